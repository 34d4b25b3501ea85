/*
 * Lists the signed-in user's bought exercises or stored results in a paged table, one tab at a
 * time. openTab resets the list and the paging, releases the other tab's request and asks for the
 * first page. After that, ListPaging calls requestNextPage as the user scrolls, and that sends the
 * request of the tab in view under a wait overlay. NetWorkFinished matches each reply by pointer
 * against the two owned requests, drops the reply of a tab no longer shown, and hands a good page
 * to the paging, which appends it to arrayData. On the tablet each row shows two consecutive
 * entries, so row r reads entries 2r and 2r+1.
 */
#include "ui/CellViews.h"
#include "ui/listening/QYMyiTingViewController.h"

#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "ui/listening/MyTingListCell_iPad.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/shell/NavChrome.h"

void QYMyiTingViewController::registerNib() {
    // Both nibs build the same class; the lambda captures the name so each registered factory
    // builds the screen from its own nib.
    for (const char* nib : {"QYMyiTingViewController", "QYMyiTingViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYMyiTingViewController>(nib); });
}

std::shared_ptr<QYMyiTingViewController> QYMyiTingViewController::make(UINavigationController* nav) {
    // The nib is chosen by device at creation, so the phone and tablet layouts never mix within
    // one screen.
    auto screen = std::make_shared<QYMyiTingViewController>(
        UIDevice::currentDevice().isPad() ? "QYMyiTingViewController_iPad" : "QYMyiTingViewController");
    screen->setNav(nav);
    return screen;
}

QYMyiTingViewController::QYMyiTingViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYMyiTingViewController::~QYMyiTingViewController() {
    // The table may outlive this screen inside the personal screen's views.
    if (tableview) {
        // Cleared so that a table still alive in another view never calls back into this destroyed
        // object as data source or delegate.
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

bool QYMyiTingViewController::isPad() const { return UIDevice::currentDevice().isPad(); }

void QYMyiTingViewController::declareNibConnections(NibConnections& c) {
    c.outlet("btLeft", btLeft);
    c.outlet("btRight", btRight);
    c.outlet("tableview", tableview);
    c.outlet("labelShowSth", labelShowSth);
    c.action("OnRecord", this, &QYMyiTingViewController::OnRecord);
    c.action("OnResult", this, &QYMyiTingViewController::OnResult);
}

void QYMyiTingViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The tab buttons lie at the top of the view: below the bar, not under it.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    // The footer is as wide as the table and 22 points tall; it carries the spinner that the
    // paging starts and stops.
    loadingCell = std::make_shared<LoadingCell>(CGRectMake(0, 0, tableview->bounds().size.width, 22));
    tableview->setTableFooterView(loadingCell);
    // The paging must know the table and footer before the first request, since it drives both
    // from then on.
    m_paging.attach(tableview.get(), loadingCell.get());
    // Opens tab 0 as if its button were tapped, which also sends the first page request.
    OnRecord(btLeft.get());
}

void QYMyiTingViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(std::string(kTitle), 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYMyiTingViewController::btOnExit);
}

void QYMyiTingViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- Tabs and pages ----

void QYMyiTingViewController::OnRecord(UIButton*) { openTab(kTabBought); }

void QYMyiTingViewController::OnResult(UIButton*) { openTab(kTabResults); }

void QYMyiTingViewController::openTab(int tab) {
    // Exactly one of the two buttons ends up selected for either tab value.
    btLeft->setSelected(tab == kTabBought);
    btRight->setSelected(tab == kTabResults);
    m_ntype = tab;
    // The other tab's page can no longer arrive; this tab starts afresh.
    if (tab == kTabBought)
        m_netWorkGetTingResultList.reset();
    else
        m_netWorkMyTingList.reset();
    // Cleared before requestNextPage, because the page index sent is derived from the number of
    // entries already listed.
    arrayData.clear();
    m_paging.restart();
    // A spinner left running by the previous tab's pull is stopped, so the footer starts idle.
    loadingCell->activityIndicatorView()->stopAnimating();
    // Shows the empty label and reloads the table with no rows until the first page arrives.
    showList();
    requestNextPage();
}

void QYMyiTingViewController::requestNextPage() {
    // Only the request of the tab in view is sent; with kTabNone neither is.
    if (m_ntype == kTabBought) ReqTingList();
    if (m_ntype == kTabResults) ReqResultList();
}

void QYMyiTingViewController::ReqTingList() {
    showWaitOverlay();
    send(m_netWorkMyTingList, this, [&](NetWorkMyTingList& r) {
        // ListPaging turns the count already listed into the page index, and each request asks for
        // kPageSize (12) entries.
        r.index = m_paging.pageIndex(arrayData.size());
        r.count = kPageSize;
    });
}

void QYMyiTingViewController::ReqResultList() {
    showWaitOverlay();
    send(m_netWorkGetTingResultList, this, [&](NetWorkGetTingResultList& r) {
        r.index = m_paging.pageIndex(arrayData.size());
        r.count = kPageSize;
    });
}

void QYMyiTingViewController::NetWorkFinished(NetWork* request) {
    const bool bought = request == m_netWorkMyTingList.get();
    const bool results = request == m_netWorkGetTingResultList.get();
    // A null report, or one from neither owned request, is ignored.
    if (!request || (!bought && !results)) return;
    // A page of a tab no longer in view is dropped, never mixed into this list.
    if ((bought && m_ntype != kTabBought) || (results && m_ntype != kTabResults)) {
        // The stale request is released, so a later reply from it can no longer match.
        if (bought) m_netWorkMyTingList.reset(); else m_netWorkGetTingResultList.reset();
        return;
    }
    // Hidden first: a page that leaves the table unfilled asks for the next
    // one at once, under an overlay of its own.
    hideWaitOverlay();
    // Any code other than 1 is treated as a failed page and nothing is appended.
    if (request->rCode != 1) {
        // Said, and the spinner stopped: the next pull asks for the same page.
        m_paging.failed(*request);
        showList();
        return;
    }
    if (bought)
        m_paging.append(arrayData, m_netWorkMyTingList->datas);
    else
        m_paging.append(arrayData, m_netWorkGetTingResultList->datas);
    // The paging has reloaded the table.
    labelShowSth->setHidden(!arrayData.empty());
}

void QYMyiTingViewController::showList() {
    labelShowSth->setHidden(!arrayData.empty());
    tableview->reloadData();
}

void QYMyiTingViewController::showWaitOverlay() {
    // Earlier overlays are removed first, so back-to-back page requests never stack overlays.
    ProgressOverlay::hideAllOn(view().get(), true);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
}

void QYMyiTingViewController::hideWaitOverlay() { ProgressOverlay::hideOn(view().get(), true); }

void QYMyiTingViewController::scrollViewDidScroll(UIScrollView* scrollView) { m_paging.didScroll(scrollView); }

void QYMyiTingViewController::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    m_paging.didEndDecelerating(scrollView);
}

// ---- Rows ----

MyTingEntry QYMyiTingViewController::entryAt(int index) const {
    // Out of range yields an empty entry. For example, with 5 entries the tablet's row 2 reads
    // entries 4 and 5, and slot 5 comes back empty.
    if (index < 0 || index >= int(arrayData.size())) return {};
    return arrayData[size_t(index)];
}

int QYMyiTingViewController::tableViewnumberOfRowsInSection(UITableView* tableView, int) {
    if (tableView != tableview.get()) return 0;
    const int n = int(arrayData.size());
    // On the tablet each row holds two entries, rounded up: 5 entries give (5 + 1) / 2 = 3 rows.
    return isPad() ? (n + 1) / 2 : n;
}

CGFloat QYMyiTingViewController::tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) {
    return isPad() ? 98 : 60;
}

std::shared_ptr<UITableViewCell> QYMyiTingViewController::tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                                         NSIndexPath indexPath) {
    const int row = indexPath.row;
    if (!isPad()) {
        auto cell = cellFor<MyTingListCell>(tableView, MyTingListCell::kIdentifier);
        const MyTingEntry entry = entryAt(row);
        // A stored result is shown as a result; any other entry is taken to hold a TingInfo.
        if (const auto* result = std::get_if<std::shared_ptr<TingResultInfo>>(&entry))
            cell->SetResultInfo(*result);
        else
            cell->SetTingInfo(std::get<std::shared_ptr<TingInfo>>(entry));
        return cell;
    }
    auto cell = cellFor<MyTingListCell_iPad>(tableView, MyTingListCell_iPad::kIdentifier);
    cell->setNav(m_nav);
    // The opener goes through the virtual factory, so the tablet cells open whatever screen an
    // override returns.
    cell->setOpener([this](const std::shared_ptr<TingInfo>& info) { return makeiTingViewController(info); });
    cell->SetInfo(entryAt(2 * row), entryAt(2 * row + 1));
    cell->setRow(row);
    return cell;
}

void QYMyiTingViewController::tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) {
    // On the tablet the row's own slot buttons open the entries.
    if (tableView != tableview.get() || isPad()) return;
    // Nothing is pushed when no exercise can be taken from the tapped entry.
    auto info = tingToOpen(entryAt(indexPath.row));
    if (!info) return;
    auto* navigation = navigationController();
    // Pushed only when both a screen and a navigation controller exist.
    if (auto screen = makeiTingViewController(info); screen && navigation)
        navigation->pushViewControlleranimated(std::move(screen), true);
}

// ---- Screens opened from here ----

// QYiTingViewController, nib "QYiTingViewController" (both devices), with setInfo(info).
std::shared_ptr<UIViewController> QYMyiTingViewController::makeiTingViewController(
    const std::shared_ptr<TingInfo>& info) {
    // Kept virtual so that a subclass can supply another screen for the same tap.
    return QYiTingViewController::make(info);
}
