#pragma once
// The notebook of one subject: the stored questions, 12 a page, one a row on
// the phone and two a row on the tablet (MyTestDetailCell_iPad), with the list
// footer. Pages come while the user scrolls to the end until a short page;
// offline the stored reply of the same subject and page is shown. Tapping a
// question opens the practice screen in notebook mode. The screen owns its
// page request: a new one, or the screen going, cancels the one before.

#include <memory>
#include <string>
#include <vector>

#include "model/TestInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/shell/ListPaging.h"
#include "ui/shell/LoadingCell.h"

class NetWorkMyTestList;

class QYMyTestDetailViewController : public UIViewController,
                                     public NetWorkDelegate,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate {
public:
    static constexpr int kPageSize = 12;
    static constexpr const char* kPhoneCellIdentifier = "UITableViewCell222";

    // The notebook of subject `ntype` on this device ("QYMyTestDetailViewController"
    // or "QYMyTestDetailViewController_iPad").
    static std::shared_ptr<QYMyTestDetailViewController> make(int ntype);
    // initWithNibName:bundle:.
    explicit QYMyTestDetailViewController(std::string nibName);
    ~QYMyTestDetailViewController() override;
    static void registerNib();

    // getNavShowTitleBy: the subject's name followed by "错题本".
    static std::string getNavShowTitleBy(int ntype);

    void setNtype(int ntype) { m_ntype = ntype; }
    int ntype() const { return m_ntype; }

    // Outlets.
    std::shared_ptr<UITableView> tableview;
    std::shared_ptr<UILabel> labelShowSth;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Asks for the next page.
    void req();
    void NetWorkFinished(NetWork* request) override;

    int tableViewnumberOfRowsInSection(UITableView* tableView, int section) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                    NSIndexPath indexPath) override;
    void tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

    void btOnExit();

    // Read-only state for tests.
    const std::vector<std::shared_ptr<TestInfo>>& questions() const { return arrayData; }
    LoadingCell* footer() const { return m_footer.get(); }

protected:
    // QYTestDetailViewController in notebook mode (nfromtype 1) for the
    // question of subject `ntype`, from its device's nib.
    virtual std::shared_ptr<UIViewController> makeTestDetailViewController(int ntype,
                                                                           const std::shared_ptr<TestInfo>& q);

private:
    bool isPad() const;

    int m_ntype = 0;
    std::unique_ptr<NetWorkMyTestList> m_networkMyTestlist;
    std::vector<std::shared_ptr<TestInfo>> arrayData;
    bool mEnd = false;
    bool _reloading = true;
    std::shared_ptr<LoadingCell> m_footer;
    ListPaging m_paging{kPageSize, mEnd, _reloading, [this] { req(); }};
};
