/*
 * Lists the user's value-added books from one server request. viewDidLoad sends the request, and
 * NetWorkFinished adds the reply's books to arrayData and shows labelshowsth only while the list
 * is empty. The phone draws one book per row and pushes the detail screen when a row is tapped.
 * The tablet packs two books into each row and leaves opening to the cell, which receives m_nav.
 */
#include "ui/valueadded/QYMyZengZhiViewController.h"

#include "core/Utility.h"
#include "net/NetWorkAppreciation.h"
#include "net/Send.h"
#include "ui/CellViews.h"
#include "ui/shell/NavChrome.h"
#include "ui/valueadded/QYMyZengZhiDetailViewController.h"
#include "ui/valueadded/iMyZengZhiListCell.h"
#include "ui/valueadded/iMyZengZhiListCell_iPad.h"

namespace {
bool isPad() { return UIDevice::currentDevice().isPad(); }
}  // namespace

void QYMyZengZhiViewController::registerNib() {
    for (const char* nib : {"QYMyZengZhiViewController", "QYMyZengZhiViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYMyZengZhiViewController>(nib); });
}

std::shared_ptr<QYMyZengZhiViewController> QYMyZengZhiViewController::make(UINavigationController* nav) {
    // The nib name is picked per device; registerNib registers both names.
    auto screen = std::make_shared<QYMyZengZhiViewController>(isPad() ? "QYMyZengZhiViewController_iPad"
                                                                      : "QYMyZengZhiViewController");
    // m_nav is passed to each tablet cell so its buttons can push screens.
    screen->setNav(nav);
    return screen;
}

QYMyZengZhiViewController::QYMyZengZhiViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYMyZengZhiViewController::~QYMyZengZhiViewController() {
    // The table may outlive this screen inside the personal screen's views.
    if (m_tableview) {
        m_tableview->setDataSource(nullptr);
        m_tableview->setDelegate(nullptr);
    }
}

void QYMyZengZhiViewController::declareNibConnections(NibConnections& c) {
    c.outlet("m_tableview", m_tableview);
    c.outlet("labelshowsth", labelshowsth);
}

void QYMyZengZhiViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    req();
}

void QYMyZengZhiViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Embedded on the tablet, the screen has no bar of its own.
    if (isPad()) return;
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(std::string(kTitle), 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYMyZengZhiViewController::btOnExit);
}

void QYMyZengZhiViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QYMyZengZhiViewController::req() {
    // Any earlier overlays are removed before a new one is shown, so a repeated req never stacks
    // two.
    ProgressOverlay::hideAllOn(view().get(), true);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    send(m_network, this);
}

void QYMyZengZhiViewController::NetWorkFinished(NetWork* request) {
    // A null request or a reply from any other request is ignored.
    if (!request || request != m_network.get()) return;
    // A failure leaves the list as it is, without a message.
    if (request->rCode == 1) {
        // The old list is cleared first only when reloading is set; otherwise the reply's books
        // are added after those already listed.
        if (reloading) {
            arrayData.clear();
            reloading = false;
        }
        // Null books are skipped, so bookAt returns a book for every index in range.
        for (const auto& book : m_network->datas)
            if (book) arrayData.push_back(book);
        m_tableview->reloadData();
    }
    // The empty-list label follows the list even after a failed reply.
    labelshowsth->setHidden(!arrayData.empty());
    ProgressOverlay::hideOn(view().get(), true);
}

// ---- Rows ----

std::shared_ptr<AppreciationCodeInfo> QYMyZengZhiViewController::bookAt(int index) const {
    if (index < 0 || index >= int(arrayData.size())) return nullptr;
    return arrayData[size_t(index)];
}

int QYMyZengZhiViewController::tableViewnumberOfRowsInSection(UITableView* tableView, int) {
    // Any other table gets no rows.
    if (tableView != m_tableview.get()) return 0;
    const int n = int(arrayData.size());
    // The tablet count rounds up: 5 books take 3 rows, and the last row holds a single book.
    return isPad() ? (n + 1) / 2 : n;
}

CGFloat QYMyZengZhiViewController::tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) {
    // The tablet row is 260 points high, holding two books; the phone row is 112.
    return isPad() ? 260 : 112;
}

std::shared_ptr<UITableViewCell> QYMyZengZhiViewController::tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                                           NSIndexPath indexPath) {
    const int row = indexPath.row;
    if (!isPad()) {
        auto cell = cellFor<iMyZengZhiListCell>(tableView, iMyZengZhiListCell::kIdentifier);
        cell->SetInfo(bookAt(row));
        return cell;
    }
    auto cell = cellFor<iMyZengZhiListCell_iPad>(tableView, iMyZengZhiListCell_iPad::kIdentifier);
    // Row r holds books 2r and 2r+1. With an odd count, the last row's second slot is out of
    // range, and bookAt gives nullptr for it.
    cell->SetInfo(bookAt(2 * row), bookAt(2 * row + 1));
    cell->setNav(m_nav);
    return cell;
}

void QYMyZengZhiViewController::tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) {
    // On the tablet the row's slot buttons open the books.
    if (tableView != m_tableview.get() || isPad()) return;
    auto book = bookAt(indexPath.row);
    auto* navigation = navigationController();
    if (!book || !navigation) return;
    // The detail screen receives the tapped book and is pushed with animation.
    navigation->pushViewControlleranimated(QYMyZengZhiDetailViewController::make(book), true);
}
