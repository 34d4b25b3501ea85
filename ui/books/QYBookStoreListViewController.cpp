/*
 * Shows one store category's books as a paged grid of covers. viewDidLoad puts a loading footer
 * under the table, gives the table and footer to ListPaging, and asks for the first page. After
 * that, ListPaging calls req() again through the callback it was built with when the user pulls to
 * the bottom. Each reply that belongs to the owned request is appended to arraydata by the paging
 * helper. The table data source slices arraydata into rows of metrics().slots covers. Each cover
 * button carries its book's ID as its tag, so btOnBookDetail can find the book again and push its
 * detail.
 */
#include "ui/books/QYBookStoreListViewController.h"

#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "ui/shell/NavChrome.h"

namespace {

constexpr const char* kNib = "QYBookStoreListViewController";

bool isPad() { return UIDevice::currentDevice().isPad(); }

}  // namespace

// Registers a factory so the nib loader can build this screen by name; the factory hands the same
// name back to the constructor.
void QYBookStoreListViewController::registerNib() {
    Nib::registerController(kNib, [] { return std::make_shared<QYBookStoreListViewController>(kNib); });
}

std::shared_ptr<QYBookStoreListViewController> QYBookStoreListViewController::make(
    std::shared_ptr<BookStoreCategory> category) {
    auto screen = std::make_shared<QYBookStoreListViewController>(kNib);
    // The category is set before the view loads because both the title in viewWillAppear and every
    // page request in req() read it.
    screen->setBookStoreCategory(std::move(category));
    return screen;
}

QYBookStoreListViewController::QYBookStoreListViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {}

// The table is shared and may still be held elsewhere; clearing its data source and delegate stops
// it from calling back into a destroyed screen.
QYBookStoreListViewController::~QYBookStoreListViewController() {
    if (tableview) {
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

const BookGridMetrics& QYBookStoreListViewController::metrics() const {
    // Slots per row, row height and cell identifier all come from this choice; the grid and the
    // row count must agree on it.
    return isPad() ? BookGridMetrics::kPad : BookGridMetrics::kPhone;
}

void QYBookStoreListViewController::declareNibConnections(NibConnections& c) { c.outlet("tableview", tableview); }

void QYBookStoreListViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The footer is 22 points high and as wide as the table; attach lets ListPaging watch
    // scrolling and drive this footer.
    loadingCell = std::make_shared<LoadingCell>(CGRectMake(0, 0, tableview->bounds().size.width, 22));
    tableview->setTableFooterView(loadingCell);
    m_paging.attach(tableview.get(), loadingCell.get());
    req();
}

void QYBookStoreListViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(
        Utility::getNavigateLabelFor(bookStoreCategory ? bookStoreCategory->name : std::nullopt, isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYBookStoreListViewController::btOnExit);
}

void QYBookStoreListViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QYBookStoreListViewController::req() {
    // Overlays left by an earlier request are cleared without animation first, so that
    // back-to-back page requests do not stack overlays.
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    send(m_network, this, [&](NetWorkGetBookStoreList& r) {
        // The page to ask for is derived by the paging helper from how many books are already
        // loaded.
        r.index = m_paging.pageIndex(arraydata.size());
        r.count = kPageSize;
        r.bookStoreCategory = bookStoreCategory;
    });
}

void QYBookStoreListViewController::NetWorkFinished(NetWork* request) {
    // Only a reply from the request this screen owns right now is handled.
    if (!request || request != m_network.get()) return;
    // Hidden first: a page that leaves the table unfilled asks for the next
    // one at once, under an overlay of its own.
    ProgressOverlay::hideOn(view().get(), true);
    // A failed page is said and changes nothing else: a later pull asks for the same page.
    if (request->rCode != 1) return m_paging.failed(*request);
    m_paging.append(arraydata, m_network->datas);
}

void QYBookStoreListViewController::scrollViewDidScroll(UIScrollView* scrollView) { m_paging.didScroll(scrollView); }

void QYBookStoreListViewController::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    m_paging.didEndDecelerating(scrollView);
}

// ---- Rows ----

int QYBookStoreListViewController::tableViewnumberOfRowsInSection(UITableView* tableView, int) {
    if (tableView != tableview.get()) return 0;
    // Rows are a ceiling division: 10 books at 3 per row give (10 + 2) / 3 = 4 rows, and the last
    // row holds one book.
    const int n = int(arraydata.size()), per = metrics().slots;
    return (n + per - 1) / per;
}

CGFloat QYBookStoreListViewController::tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) {
    return metrics().rowHeight;
}

std::shared_ptr<UITableViewCell> QYBookStoreListViewController::tableViewcellForRowAtIndexPath(
    UITableView* tableView, NSIndexPath indexPath) {
    const BookGridMetrics& m = metrics();
    std::shared_ptr<BookStoreGridCell> cell =
        std::dynamic_pointer_cast<BookStoreGridCell>(tableView->dequeueReusableCellWithIdentifier(m.identifier));
    if (!cell) {
        if (isPad())
            cell = std::make_shared<BookStoreListCell4Pad>();
        else
            cell = std::make_shared<BookStoreListCell>();
    }
    // Slots past the last book stay null. For example, with 10 books at 3 per row, row 3 covers
    // indexes 9 to 11, and only slot 0 gets a book.
    std::vector<std::shared_ptr<BookStoreInfo>> slots(size_t(m.slots));
    for (int k = 0; k < m.slots; ++k) {
        const size_t index = size_t(m.slots * indexPath.row + k);
        if (index >= arraydata.size()) continue;
        slots[size_t(k)] = arraydata[index];
        // Cell buttons are numbered from 1, so slot k uses button k + 1.
        UIButton* button = cell->button(k + 1);
        button->addTargetactionforControlEvents(this, &QYBookStoreListViewController::btOnBookDetail,
                                                UIControlEventTouchUpInside);
        button->setTag(arraydata[index]->ID);
    }
    cell->SetInfos(slots);
    return cell;
}

void QYBookStoreListViewController::btOnBookDetail(UIButton* sender) {
    if (!sender) return;
    // The first loaded book whose ID equals the tag wins; an unknown tag, or a screen with no
    // navigation controller, does nothing.
    for (const auto& book : arraydata) {
        if (!book || book->ID != sender->tag()) continue;
        auto screen = makeBookStoreDetailViewController(book);
        if (auto* navigation = navigationController(); screen && navigation)
            navigation->pushViewControlleranimated(std::move(screen), true);
        return;
    }
}

// ---- Screens opened from here ----

std::shared_ptr<UIViewController> QYBookStoreListViewController::makeBookStoreDetailViewController(
    const std::shared_ptr<BookStoreInfo>& info) {
    // Kept virtual so a subclass can supply a different detail screen.
    return QYBookStoreDetailViewController::make(info);
}
