#pragma once
// "我的i听": the signed-in user's bought listening exercises (tab 0) and stored
// listening results (tab 1), each paged by 12 from the learning server. A tap
// on an entry opens the listening exercise screen without a purchase check.
// The phone pushes it from the home screen and shows one entry per row; the
// tablet's personal screen embeds it, hands it its navigation controller
// (setNav) and shows two entries per row, the row opening the entry itself.
//
// It owns the page request of each tab; switching tabs releases the other
// tab's request (its transfer is cancelled, no report arrives), and a reply
// of a tab no longer in view is never mixed into the list. Tapping the tab in
// view reloads it from its first page.

#include <memory>
#include <string>
#include <vector>

#include "model/TingInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/listening/MyTingListCell.h"
#include "ui/shell/ListPaging.h"
#include "ui/shell/LoadingCell.h"

class NetWorkGetTingResultList;
class NetWorkMyTingList;

class QYMyiTingViewController : public UIViewController,
                                public NetWorkDelegate,
                                public UITableViewDataSource,
                                public UITableViewDelegate {
public:
    static constexpr int kPageSize = 12;
    static constexpr const char* kWaitText = "请稍候..";
    static constexpr const char* kTitle = "我的i听";
    // The tabs (ntype).
    enum : int { kTabNone = -1, kTabBought = 0, kTabResults = 1 };

    // The screen of this device ("QYMyiTingViewController" or
    // "QYMyiTingViewController_iPad"), given `nav` (the tablet's personal
    // screen's navigation controller; nullptr on the phone).
    static std::shared_ptr<QYMyiTingViewController> make(UINavigationController* nav = nullptr);
    // initWithNibName:bundle:.
    explicit QYMyiTingViewController(std::string nibName);
    ~QYMyiTingViewController() override;
    static void registerNib();

    // Outlets.
    std::shared_ptr<UIButton> btLeft, btRight;
    std::shared_ptr<UITableView> tableview;
    std::shared_ptr<UILabel> labelShowSth;

    void setNav(UINavigationController* nav) { m_nav = nav; }
    UINavigationController* nav() const { return m_nav; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Tab actions.
    void OnRecord(UIButton* sender);
    void OnResult(UIButton* sender);
    void btOnExit();
    // The next page of tab 0 / tab 1.
    void ReqTingList();
    void ReqResultList();

    // NetWorkDelegate.
    void NetWorkFinished(NetWork* request) override;
    // The list.
    int tableViewnumberOfRowsInSection(UITableView* tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                    NSIndexPath indexPath) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

    // Read-only state for tests.
    int ntype() const { return m_ntype; }
    const std::vector<MyTingEntry>& entries() const { return arrayData; }
    LoadingCell* footer() const { return loadingCell.get(); }

protected:
    // The listening exercise screen QYiTingViewController, nib
    // "QYiTingViewController" (both devices), with setInfo(info).
    virtual std::shared_ptr<UIViewController> makeiTingViewController(const std::shared_ptr<TingInfo>& info);

private:
    bool isPad() const;
    // Shows a tab from its first page (also when it is already in view).
    void openTab(int tab);
    void requestNextPage();
    void showWaitOverlay();
    void hideWaitOverlay();
    // The empty-list label and the table after the list changed.
    void showList();
    MyTingEntry entryAt(int index) const;

    int m_ntype = kTabNone;
    bool _reloading = true;
    bool mEnd = false;
    std::vector<MyTingEntry> arrayData;
    ListPaging m_paging{kPageSize, mEnd, _reloading, [this] { requestNextPage(); }};
    UINavigationController* m_nav = nullptr;
    std::shared_ptr<LoadingCell> loadingCell;

    std::unique_ptr<NetWorkMyTingList> m_netWorkMyTingList;
    std::unique_ptr<NetWorkGetTingResultList> m_netWorkGetTingResultList;
};
