#pragma once
// The search screen: finds listening exercises (mode 100), value-added books
// (101) or e-books (104) by the keyword typed in its field, in pages of 10
// (the e-books in one page), shown in the home screen's and the store's
// cells. A listening exercise opens after the log-in question, the purchase
// check and a confirmed purchase; a value-added book opens the value-added
// entry screen; an e-book opens its detail. Any other mode finds nothing.
//
// The screen owns its requests: a new search replaces (and so cancels) the
// one of its mode, and the screen's destruction cancels all of them without
// a report. While the purchase check or the purchase runs, taps on items are
// ignored, so a purchase is never cancelled by a new tap.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/AppreciationInfo.h"
#include "model/BookStoreInfo.h"
#include "model/TingInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/account/LoginViewDelegate.h"
#include "ui/shell/ListPaging.h"
#include "ui/shell/LoadingCell.h"

class NetWorkBookSearch;
class NetWorkBuyTing;
class NetWorkGetAppreciationBook;
class NetWorkGetTingIsBuy;
class NetWorkTingSearch;

class QYSearchBookViewController : public UIViewController,
                                   public NetWorkDelegate,
                                   public LoginViewDelegate,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate,
                                   public UITextFieldDelegate,
                                   public UIAlertViewDelegate {
public:
    // Alert tags.
    enum : int { kAlertLogin = 100, kAlertBuy = 102 };
    static constexpr int kPageSize = 10;
    static constexpr const char* kWaitText = "请稍候..";

    // The screen for this device ("QYSearchBookViewController_iPad" on the
    // tablet, else "QYSearchBookViewController") in mode `tagType`.
    static std::shared_ptr<QYSearchBookViewController> make(int tagType);
    // initWithNibName:bundle:.
    explicit QYSearchBookViewController(std::string nibName);
    ~QYSearchBookViewController() override;
    static void registerNib();

    // Outlets.
    std::shared_ptr<UITextField> textSearch;
    std::shared_ptr<UITableView> tableView;
    std::shared_ptr<UILabel> lableshowsth;

    void setM_tagType(int tagType) { m_tagType = tagType; }
    int tagType() const { return m_tagType; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btOnExit();

    // Search steps.
    void ReinitDatas();
    void ReqSearchTing();
    void ReqSearchAppreciationBooks();
    void ReqSearchBook();

    // Tablet slot buttons (tag = index in the list) and the e-book slots of
    // both devices (tag = the book's ID).
    void btOnTingCellPad(UIButton* sender);
    void btOnZengzhiCellPad(UIButton* sender);
    void btOnBookDetail(UIButton* sender);
    // Purchase road and value-added entry.
    void ReqTingIsBuy(const std::shared_ptr<TingInfo>& info);
    void ReqMyAppreciationBook();

    void NetWorkFinished(NetWork* request) override;
    bool loginEnd(bool success) override;
    void alertViewclickedButtonAtIndex(UIAlertView* alert, int buttonIndex) override;
    bool textFieldShouldReturn(UITextField* field) override;
    int tableViewnumberOfRowsInSection(UITableView* table, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* table,
                                                                    NSIndexPath indexPath) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* table, NSIndexPath indexPath) override;
    void tableViewdidSelectRowAtIndexPath(UITableView* table, NSIndexPath indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

    // Read-only state for tests: the results loaded so far (TingInfo in mode
    // 100, AppreciationBookInfo in 101, BookStoreInfo in 104), in server order.
    using Item = std::variant<std::shared_ptr<TingInfo>, std::shared_ptr<AppreciationBookInfo>,
                              std::shared_ptr<BookStoreInfo>>;
    const std::vector<Item>& items() const { return arrayData; }
    template <class Record>
    std::shared_ptr<Record> itemAt(int index) const {
        if (index < 0 || index >= int(arrayData.size())) return nullptr;
        const auto* item = std::get_if<std::shared_ptr<Record>>(&arrayData[size_t(index)]);
        return item ? *item : nullptr;
    }
    LoadingCell* footer() const { return loadingCell.get(); }

private:
    struct Mode;
    static const Mode kModes[3];
    // The row of the mode in the table of modes (nullptr for a mode that finds nothing).
    const Mode* mode() const;

    bool hasKeyword() const;
    void alertEmptyKeyword();
    void showWaitOverlay();
    void requestNextPage();
    // The list changed: the empty-result label or the table.
    void showResults();
    void searchFailed(const NetWork& request);

    std::shared_ptr<UITableViewCell> tingCell(UITableView* table, int row);
    std::shared_ptr<UITableViewCell> zengZhiCell(UITableView* table, int row);
    std::shared_ptr<UITableViewCell> bookCell(UITableView* table, int row);

    bool purchaseRunning() const;
    bool signedInOrAsk();
    void onTingIsBuy();
    void openTing(const std::shared_ptr<TingInfo>& info);

    int m_tagType = 0;
    std::vector<Item> arrayData;
    bool _reloading = true;
    bool mEnd = false;
    int nselect = -1;
    ListPaging m_paging{kPageSize, mEnd, _reloading, [this] { requestNextPage(); }};
    std::shared_ptr<LoadingCell> loadingCell;

    std::unique_ptr<NetWorkTingSearch> m_netWorkTingSearch;
    std::unique_ptr<NetWorkGetAppreciationBook> m_networkGetAppreciationBook;
    std::unique_ptr<NetWorkBookSearch> m_netWorkBookSearch;
    std::unique_ptr<NetWorkGetTingIsBuy> m_netWorkGetTingIsBuy;
    std::unique_ptr<NetWorkBuyTing> m_netWorkBuyTing;
};
