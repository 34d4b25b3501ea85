#pragma once
// The books of one e-book store category as a grid of covers, three per row
// on the phone and four on the tablet, loaded in pages of 8 as the user pulls
// to the bottom (one nib on both devices). A tap on a cover opens the book's
// detail, found by its id among the books loaded; the screen owns its page
// request, and releasing it cancels the transfer without a report.

#include <memory>
#include <string>
#include <vector>

#include "model/BookStoreInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/books/BookStoreListCell.h"
#include "ui/shell/ListPaging.h"
#include "ui/shell/LoadingCell.h"

class NetWorkGetBookStoreList;

class QYBookStoreListViewController : public UIViewController,
                                      public NetWorkDelegate,
                                      public UITableViewDataSource,
                                      public UITableViewDelegate {
public:
    static constexpr int kPageSize = 8;
    static constexpr const char* kWaitText = "请稍候..";

    // The screen from nib "QYBookStoreListViewController" with the category.
    static std::shared_ptr<QYBookStoreListViewController> make(std::shared_ptr<BookStoreCategory> category);
    // initWithNibName:bundle:.
    explicit QYBookStoreListViewController(std::string nibName);
    ~QYBookStoreListViewController() override;
    static void registerNib();

    // Outlet.
    std::shared_ptr<UITableView> tableview;

    void setBookStoreCategory(std::shared_ptr<BookStoreCategory> category) { bookStoreCategory = std::move(category); }
    const std::shared_ptr<BookStoreCategory>& getBookStoreCategory() const { return bookStoreCategory; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btOnExit();
    // One page request.
    void req();
    // A cover's button (tag = the book's ID).
    void btOnBookDetail(UIButton* sender);

    void NetWorkFinished(NetWork* request) override;
    int tableViewnumberOfRowsInSection(UITableView* tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                    NSIndexPath indexPath) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewdidSelectRowAtIndexPath(UITableView*, NSIndexPath) override {}
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

    // Read-only state for tests.
    const std::vector<std::shared_ptr<BookStoreInfo>>& books() const { return arraydata; }
    LoadingCell* footer() const { return loadingCell.get(); }

protected:
    // The detail screen of the book (QYBookStoreDetailViewController, nib
    // "QYBookStoreDetailViewController_iPad" on the tablet, else
    // "QYBookStoreDetailViewController", with setInfo(info)).
    virtual std::shared_ptr<UIViewController> makeBookStoreDetailViewController(
        const std::shared_ptr<BookStoreInfo>& info);

private:
    const BookGridMetrics& metrics() const;

    std::shared_ptr<BookStoreCategory> bookStoreCategory;
    std::vector<std::shared_ptr<BookStoreInfo>> arraydata;
    bool mEnd = false;
    bool _reloading = true;
    ListPaging m_paging{kPageSize, mEnd, _reloading, [this] { req(); }};
    std::shared_ptr<LoadingCell> loadingCell;
    std::unique_ptr<NetWorkGetBookStoreList> m_network;
};
