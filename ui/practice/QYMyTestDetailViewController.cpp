/*
 * Shows one subject's stored wrong answers in a table and opens a tapped question on the practice
 * screen in notebook mode. viewDidLoad builds the loading footer, ties it and the table to
 * m_paging and asks for the first page. The scroll callbacks go to m_paging, which was built with
 * req as its way to ask for more. NetWorkFinished appends each reply's questions to arrayData, and
 * the row methods read only arrayData: one question a row on the phone and a pair a row on the
 * tablet. On the tablet the cell opens questions through a weak link back to this screen.
 */
#include "ui/practice/QYMyTestDetailViewController.h"

#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "ui/shell/NavChrome.h"
#include "ui/practice/MyTestDetailCell_iPad.h"
#include "ui/practice/NotebookTexts.h"
#include "ui/practice/QYTestDetailViewController.h"

namespace {

constexpr const char* kWaitText = "请稍候..";

}  // namespace

void QYMyTestDetailViewController::registerNib() {
    // Both nibs build this same class; make picks between them by device.
    for (const char* nib : {"QYMyTestDetailViewController", "QYMyTestDetailViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYMyTestDetailViewController>(nib); });
}

std::shared_ptr<QYMyTestDetailViewController> QYMyTestDetailViewController::make(int ntype) {
    auto screen = std::make_shared<QYMyTestDetailViewController>(UIDevice::currentDevice().isPad()
                                                                     ? "QYMyTestDetailViewController_iPad"
                                                                     : "QYMyTestDetailViewController");
    // Set before the view loads, since the first request in viewDidLoad reads m_ntype.
    screen->setNtype(ntype);
    return screen;
}

QYMyTestDetailViewController::QYMyTestDetailViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {}

QYMyTestDetailViewController::~QYMyTestDetailViewController() {
    // Detaches the table and footer from the paging helper, which holds plain pointers to them.
    m_paging.attach(nullptr, nullptr);
    // The table can outlive this screen, so it must stop calling back into it.
    if (tableview) {
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

std::string QYMyTestDetailViewController::getNavShowTitleBy(int ntype) { return NotebookTexts::title(ntype); }

bool QYMyTestDetailViewController::isPad() const { return UIDevice::currentDevice().isPad(); }

void QYMyTestDetailViewController::declareNibConnections(NibConnections& c) {
    c.outlet("tableview", tableview);
    c.outlet("labelShowSth", labelShowSth);
}

void QYMyTestDetailViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    // The footer is as wide as the table and 22 high. It must exist before attach, which receives
    // its raw pointer.
    m_footer = std::make_shared<LoadingCell>(CGRectMake(0, 0, tableview->frame().size.width, 22));
    tableview->setTableFooterView(m_footer);
    m_paging.attach(tableview.get(), m_footer.get());
    // The first page is asked for once the table and the paging helper are wired.
    req();
}

void QYMyTestDetailViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    const std::string title = getNavShowTitleBy(m_ntype);
    setTitle(title);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::PushedList);
    NavChrome::setBackButton(this, this, &QYMyTestDetailViewController::btOnExit);
}

// ---- Pages ----

void QYMyTestDetailViewController::req() {
    // Removes any overlay still standing so that only one waits on the view.
    ProgressOverlay::hideAllOn(view().get(), true);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    send(m_networkMyTestlist, this, [&](NetWorkMyTestList& r) {
        // The page index is derived from how many questions are already held, so each page follows
        // the last one appended.
        r.index = m_paging.pageIndex(arrayData.size());
        r.count = kPageSize;
        r.type = m_ntype;
    });
}

void QYMyTestDetailViewController::NetWorkFinished(NetWork* request) {
    // Only the page request is acted on, but the empty label and the overlay are refreshed for any
    // finished request.
    if (!request) return;
    if (request->rCode != 1) {
        // A failed page leaves the list as it was and says so; the next pull asks again.
        if (request == m_networkMyTestlist.get()) m_paging.failed(*request);
    } else if (request == m_networkMyTestlist.get()) {
        // m_paging appends the reply's questions to arrayData.
        m_paging.append(arrayData, m_networkMyTestlist->datas);
    }
    // The label shows only while no question is held, for example after the first page failed or
    // came back empty.
    labelShowSth->setHidden(!arrayData.empty());
    ProgressOverlay::hideOn(view().get(), true);
}

void QYMyTestDetailViewController::scrollViewDidScroll(UIScrollView* scrollView) { m_paging.didScroll(scrollView); }

void QYMyTestDetailViewController::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    m_paging.didEndDecelerating(scrollView);
}

// ---- Rows ----

int QYMyTestDetailViewController::tableViewnumberOfRowsInSection(UITableView* tableView, int) {
    if (tableView != tableview.get()) return 0;
    const int n = int(arrayData.size());
    // Two questions share a tablet row, rounding up: 5 questions give (5 + 1) / 2 = 3 rows, and
    // the last row has one.
    return isPad() ? (n + 1) / 2 : n;
}

CGFloat QYMyTestDetailViewController::tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) {
    return isPad() ? 90 : 44;
}

std::shared_ptr<UITableViewCell> QYMyTestDetailViewController::tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                                              NSIndexPath indexPath) {
    const int row = indexPath.row;
    // Out-of-range indexes give nullptr, which covers the missing second half of a tablet row.
    auto at = [this](int index) {
        return index >= 0 && index < int(arrayData.size()) ? arrayData[size_t(index)] : nullptr;
    };
    if (isPad()) {
        auto cell = std::dynamic_pointer_cast<MyTestDetailCell_iPad>(
            tableView->dequeueReusableCellWithIdentifier(MyTestDetailCell_iPad::kReuseIdentifier));
        if (!cell) cell = std::make_shared<MyTestDetailCell_iPad>();
        // The cell is refilled on every reuse, so a dequeued cell never keeps an earlier row's
        // subject or opener.
        cell->nav = navigationController();
        cell->ntype = m_ntype;
        // The cell opens the practice screen through this screen while it lives.
        std::weak_ptr<UIViewController> self = weak_from_this();
        // The lambda holds only a weak pointer, so a cell that outlives the screen gets nullptr
        // instead of keeping the screen alive.
        cell->opener = [self](int ntype, const std::shared_ptr<TestInfo>& q) -> std::shared_ptr<UIViewController> {
            auto screen = std::dynamic_pointer_cast<QYMyTestDetailViewController>(self.lock());
            return screen ? screen->makeTestDetailViewController(ntype, q) : nullptr;
        };
        cell->row = row;
        // Tablet row 2 shows questions 4 and 5. With 5 questions, at(5) is nullptr.
        cell->setData(at(2 * row), at(2 * row + 1));
        return cell;
    }
    auto cell = tableView->dequeueReusableCellWithIdentifier(kPhoneCellIdentifier);
    if (!cell) {
        // Colours and the selection style are set only when the cell is created, because dequeued
        // cells keep them.
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kPhoneCellIdentifier);
        cell->setBackgroundColor(UIColor::whiteColor());
        cell->textLabel()->setBackgroundColor(UIColor::clearColor());
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    }
    const auto q = at(row);
    // Numbers count from 1: row 0 shows "1，" and its stem.
    cell->textLabel()->setText(q ? NotebookTexts::questionText(row + 1, *q) : std::string());
    return cell;
}

void QYMyTestDetailViewController::tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) {
    // On the tablet the cell's buttons take every tap.
    if (tableView != tableview.get() || isPad()) return;
    const int row = indexPath.row;
    // Guards against a tap on a row the list no longer holds.
    if (row < 0 || row >= int(arrayData.size())) return;
    auto screen = makeTestDetailViewController(m_ntype, arrayData[size_t(row)]);
    // A null screen from an overriding factory opens nothing.
    if (!screen) return;
    if (UINavigationController* nav = navigationController()) nav->pushViewControlleranimated(std::move(screen), true);
}

void QYMyTestDetailViewController::btOnExit() {
    if (UINavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// QYTestDetailViewController, nib "QYTestDetailViewController_iPad" (tablet) or
// "QYTestDetailViewController" (phone), nfromtype 1, ntype and fromTestinfo.
std::shared_ptr<UIViewController> QYMyTestDetailViewController::makeTestDetailViewController(
    int ntype, const std::shared_ptr<TestInfo>& q) {
    // Goes through the overridable factory so that a subclass can supply another screen.
    return QYTestDetailViewController::make(ntype, QYTestDetailViewController::kNotebook, q);
}
