/*
 * Runs one search screen for three kinds of item: listening items, value-added books and e-books,
 * chosen by m_tagType. kModes ties each screen number to its row layout, cell builder, search
 * request and paging rule. mode() finds the entry, and the row count, row height, cells, searches
 * and next-page requests all go through it; a tag with no entry gives an empty table and no
 * search. Return in the field clears the results and runs the mode's search, ListPaging handles
 * pulls to the bottom, and NetWorkFinished routes each reply by which owned request sent it. A
 * listening tap checks ownership, offers a purchase alert, buys and then opens the item. A
 * value-added tap opens the verification screen, and an e-book tap pushes the book's detail.
 */
#include "ui/books/QYSearchBookViewController.h"

#include "core/Log.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkAppreciation.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "ui/CatalogueRows.h"
#include "ui/account/FormSheet.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/books/BookStoreListCell.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/shell/NavChrome.h"
#include "ui/shell/ScreenNumbers.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"
#include "ui/SellingAlerts.h"

namespace {

constexpr const char* kPhoneNib = "QYSearchBookViewController";
constexpr const char* kPadNib = "QYSearchBookViewController_iPad";

bool isPad() { return UIDevice::currentDevice().isPad(); }

}  // namespace

// The modes as a table of values: rows per device and the search of each.
struct QYSearchBookViewController::Mode {
    // Compared with m_tagType to pick this mode.
    int number;
    // Items per row and row height for each device.
    CatalogueRows rows;
    // The builder for one row; it is called through this member pointer by
    // tableViewcellForRowAtIndexPath.
    std::shared_ptr<UITableViewCell> (QYSearchBookViewController::*cell)(UITableView*, int row);
    void (QYSearchBookViewController::*search)();
    // Whether a pull to the bottom asks for the next page.
    bool pagesAtBottom;
};

// The e-book mode is the only one that does not page at the bottom: its search returns a single
// page.
const QYSearchBookViewController::Mode QYSearchBookViewController::kModes[3] = {
    {ScreenNumber::kTing, kTingRows, &QYSearchBookViewController::tingCell,
     &QYSearchBookViewController::ReqSearchTing, true},
    {ScreenNumber::kZengZhi, kZengZhiRows, &QYSearchBookViewController::zengZhiCell,
     &QYSearchBookViewController::ReqSearchAppreciationBooks, true},
    {ScreenNumber::kBookStore, {3, 4, 160, 276}, &QYSearchBookViewController::bookCell,
     &QYSearchBookViewController::ReqSearchBook, false},
};

// A linear lookup over the three entries; an unknown m_tagType gives null, and every caller treats
// that as "do nothing".
const QYSearchBookViewController::Mode* QYSearchBookViewController::mode() const {
    for (const Mode& m : kModes)
        if (m.number == m_tagType) return &m;
    return nullptr;
}

void QYSearchBookViewController::registerNib() {
    // Both device nibs are registered, and each factory passes its own name on to the screen.
    for (const char* nib : {kPhoneNib, kPadNib})
        Nib::registerController(nib, [nib] { return std::make_shared<QYSearchBookViewController>(nib); });
}

std::shared_ptr<QYSearchBookViewController> QYSearchBookViewController::make(int tagType) {
    auto screen = std::make_shared<QYSearchBookViewController>(isPad() ? kPadNib : kPhoneNib);
    // The mode is set before the view loads because viewDidLoad and the table data source already
    // depend on it.
    screen->setM_tagType(tagType);
    return screen;
}

QYSearchBookViewController::QYSearchBookViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

// Clearing the delegates stops a table or field still held elsewhere from calling into a destroyed
// screen.
QYSearchBookViewController::~QYSearchBookViewController() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
    if (textSearch) textSearch->setDelegate(nullptr);
}

void QYSearchBookViewController::declareNibConnections(NibConnections& c) {
    c.outlet("textSearch", textSearch);
    c.outlet("tableView", tableView);
    c.outlet("lableshowsth", lableshowsth);
}

void QYSearchBookViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The field sits at the top of the nib: on system 7 the view starts
    // below the bar instead of under it.
    if (UIDevice::currentDevice().systemMajorVersion() >= 7) setEdgesForExtendedLayout(UIRectEdgeNone);
    // The footer is 22 points high and as wide as the table; attach lets ListPaging watch
    // scrolling and drive this footer.
    loadingCell = std::make_shared<LoadingCell>(CGRectMake(0, 0, tableView->bounds().size.width, 22));
    tableView->setTableFooterView(loadingCell);
    m_paging.attach(tableView.get(), loadingCell.get());
    // The screen opens with empty results and fresh paging; no request is sent until the user
    // searches.
    ReinitDatas();
}

void QYSearchBookViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (!isPad()) UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(std::string("墨川易搜"), isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYSearchBookViewController::btOnExit);
    // A fresh screen opens the keyboard; one shown again over its results does not.
    if (arrayData.empty()) textSearch->becomeFirstResponder();
}

void QYSearchBookViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- Searching ----

bool QYSearchBookViewController::textFieldShouldReturn(UITextField* field) {
    // Other fields keep the default Return behaviour.
    if (field != textSearch.get()) return true;
    // The keyboard is closed before any check, so an empty-keyword alert is not shown over it.
    field->resignFirstResponder();
    const Mode* m = mode();
    if (!m) return true;
    if (!hasKeyword()) {
        alertEmptyKeyword();
        return true;
    }
    // Clearing first lets the page index be derived from zero results, so a new keyword always
    // starts at the first page.
    ReinitDatas();
    (this->*m->search)();
    return true;
}

void QYSearchBookViewController::ReinitDatas() {
    m_paging.restart();
    arrayData.clear();
    // The table may not exist yet when this runs before the outlets are connected.
    if (tableView) tableView->reloadData();
}

// Any non-empty text counts as a keyword, including text made only of spaces.
bool QYSearchBookViewController::hasKeyword() const { return !textSearch->text().empty(); }

void QYSearchBookViewController::alertEmptyKeyword() {
    auto alert = std::make_shared<UIAlertView>(std::string("提醒"), std::string("请输入搜索的关键词~"), nullptr,
                                               std::string("好"));
    alert->show();
}

void QYSearchBookViewController::showWaitOverlay() {
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
}

void QYSearchBookViewController::ReqSearchTing() {
    // Each search checks the keyword again because a pull to the bottom reaches it without passing
    // through textFieldShouldReturn; a cleared field then shows the alert instead of sending.
    if (!hasKeyword()) return alertEmptyKeyword();
    showWaitOverlay();
    send(m_netWorkTingSearch, this, [&](NetWorkTingSearch& r) {
        r.index = m_paging.pageIndex(arrayData.size());
        r.count = kPageSize;
        // The keyword is read when the request is sent, so a later page uses whatever the field
        // holds at that moment.
        r.strkey = textSearch->text();
    });
}

void QYSearchBookViewController::ReqSearchAppreciationBooks() {
    if (!hasKeyword()) return alertEmptyKeyword();
    showWaitOverlay();
    send(m_networkGetAppreciationBook, this, [&](NetWorkGetAppreciationBook& r) {
        // This server counts pages from 1 while the others count from 0: a page index of 0 is sent
        // as PageIndex 1.
        r.PageIndex = m_paging.pageIndex(arrayData.size()) + 1;
        r.PageSize = kPageSize;
        r.key = textSearch->text();
    });
}

void QYSearchBookViewController::ReqSearchBook() {
    if (!hasKeyword()) return alertEmptyKeyword();
    showWaitOverlay();
    send(m_netWorkBookSearch, this, [&](NetWorkBookSearch& r) {
        r.index = m_paging.pageIndex(arrayData.size());
        r.count = kPageSize;
        r.strkey = textSearch->text();
    });
}

void QYSearchBookViewController::requestNextPage() {
    // Modes without pagesAtBottom, the e-book search among them, ignore the request for another
    // page.
    if (const Mode* m = mode(); m && m->pagesAtBottom) (this->*m->search)();
}

void QYSearchBookViewController::scrollViewDidScroll(UIScrollView* scrollView) { m_paging.didScroll(scrollView); }

void QYSearchBookViewController::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    m_paging.didEndDecelerating(scrollView);
}

// ---- Replies: failure first, then one branch per request ----

void QYSearchBookViewController::NetWorkFinished(NetWork* request) {
    if (!request) return;
    // A failed purchase shows its text and then falls through to refresh the screen and hide the
    // overlay. A failed ownership check falls through silently. A failed search returns through
    // searchFailed.
    if (request->rCode != 1) {
        // A failed search or page says so (never as an empty result): the
        // label stays hidden until a reply arrives; a refused purchase says
        // why (an absent or empty text shows nothing).
        if (request == m_netWorkBuyTing.get())
            Toast::show(request->error);
        else if (request == m_netWorkTingSearch.get() || request == m_networkGetAppreciationBook.get() ||
                 request == m_netWorkBookSearch.get())
            return searchFailed(*request);
    } else if (request == m_netWorkBuyTing.get()) {
        // A successful purchase opens the item right away.
        openTing(m_netWorkBuyTing->tingInfo);
    } else if (request == m_netWorkGetTingIsBuy.get()) {
        onTingIsBuy();
    } else if (request == m_netWorkTingSearch.get()) {
        m_paging.append(arrayData, m_netWorkTingSearch->datas);
    } else if (request == m_networkGetAppreciationBook.get()) {
        m_paging.append(arrayData, m_networkGetAppreciationBook->datas);
    } else if (request == m_netWorkBookSearch.get()) {
        m_paging.append(arrayData, m_netWorkBookSearch->datas);
        // The e-book search has one page: the footer's spinner never turns.
        mEnd = true;
    }
    // Reached after every success and after any failure that is not a search failure; it refreshes
    // what is visible and removes the overlay.
    showResults();
    ProgressOverlay::hideOn(view().get(), true);
}

void QYSearchBookViewController::searchFailed(const NetWork& request) {
    m_paging.failed(request);
    // Nothing was found out: the empty label is not shown for a failure.
    lableshowsth->setHidden(true);
    // Pages already loaded stay visible after a later page fails.
    tableView->setHidden(arrayData.empty());
    ProgressOverlay::hideOn(view().get(), true);
}

void QYSearchBookViewController::showResults() {
    // The empty label appears only when a reply arrived and nothing was found.
    lableshowsth->setHidden(!arrayData.empty());
    tableView->setHidden(arrayData.empty());
}

// ---- Rows ----

int QYSearchBookViewController::tableViewnumberOfRowsInSection(UITableView* table, int) {
    const Mode* m = mode();
    if (table != tableView.get() || !m) return 0;
    const int n = int(arrayData.size());
    const int per = isPad() ? m->rows.perPadRow : m->rows.perPhoneRow;
    // A ceiling division: 10 results at 4 per tablet row give (10 + 3) / 4 = 3 rows.
    const int rows = (n + per - 1) / per;
    if (isPad() && m->number == ScreenNumber::kTing) Log::line("count " + std::to_string(rows));
    return rows;
}

CGFloat QYSearchBookViewController::tableViewheightForRowAtIndexPath(UITableView* table, NSIndexPath) {
    const Mode* m = mode();
    // 44 is only the fallback for a foreign table or an unknown mode.
    if (table != tableView.get() || !m) return 44;
    return isPad() ? m->rows.padRowHeight : m->rows.phoneRowHeight;
}

std::shared_ptr<UITableViewCell> QYSearchBookViewController::tableViewcellForRowAtIndexPath(UITableView* table,
                                                                                            NSIndexPath indexPath) {
    const Mode* m = mode();
    // A blank cell with an empty reuse identifier is returned for a foreign table or an unknown
    // mode.
    if (table != tableView.get() || !m) return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "");
    return (this->*m->cell)(table, indexPath.row);
}

std::shared_ptr<UITableViewCell> QYSearchBookViewController::tingCell(UITableView* table, int r) {
    // Both shared row builders receive an accessor for one item type and the slot action that the
    // tablet buttons should call.
    return tingRowCell(this, table, r, [this](int i) { return itemAt<TingInfo>(i); },
                       &QYSearchBookViewController::btOnTingCellPad);
}

std::shared_ptr<UITableViewCell> QYSearchBookViewController::zengZhiCell(UITableView* table, int r) {
    return zengZhiRowCell(this, table, r, [this](int i) { return itemAt<AppreciationBookInfo>(i); },
                          &QYSearchBookViewController::btOnZengzhiCellPad);
}

std::shared_ptr<UITableViewCell> QYSearchBookViewController::bookCell(UITableView* table, int r) {
    const BookGridMetrics& metrics = isPad() ? BookGridMetrics::kPad : BookGridMetrics::kPhone;
    std::shared_ptr<BookStoreGridCell> cell;
    if (isPad())
        cell = cellFor<BookStoreListCell4Pad>(table, BookStoreListCell4Pad::kIdentifier);
    else
        cell = cellFor<BookStoreListCell>(table, BookStoreListCell::kIdentifier);
    std::vector<std::shared_ptr<BookStoreInfo>> slots(size_t(metrics.slots));
    for (int k = 0; k < metrics.slots; ++k) {
        // Slot k of row r shows item slots × r + k. For example, row 2 at 4 per tablet row shows
        // items 8 to 11, and missing items become null slots.
        slots[size_t(k)] = itemAt<BookStoreInfo>(metrics.slots * r + k);
        const auto& book = slots[size_t(k)];
        // Empty slots are wired with tag 0 and marked as unfilled.
        wireSlot(this, cell->button(k + 1), book ? book->ID : 0, book != nullptr,
                 &QYSearchBookViewController::btOnBookDetail);
    }
    cell->SetInfos(slots);
    return cell;
}

// ---- Taps ----

bool QYSearchBookViewController::purchaseRunning() const {
    // While either the ownership check or the purchase is sending, new listening taps are ignored.
    return (m_netWorkGetTingIsBuy && m_netWorkGetTingIsBuy->isSending()) ||
           (m_netWorkBuyTing && m_netWorkBuyTing->isSending());
}

bool QYSearchBookViewController::signedInOrAsk() {
    // A non-zero profile state counts as signed in; otherwise an alert tagged kAlertLogin is
    // shown, and its button 1 opens the login screen.
    if (UserMgr::sharedMgr().m_enProfileState != 0) return true;
    askToLogInFirst(this, kAlertLogin);
    return false;
}

void QYSearchBookViewController::tableViewdidSelectRowAtIndexPath(UITableView* table, NSIndexPath indexPath) {
    // On the tablet only the slot buttons act.
    if (table != tableView.get() || isPad()) return;
    const int row = indexPath.row;
    if (m_tagType == ScreenNumber::kTing) {
        auto info = itemAt<TingInfo>(row);
        // The login question is asked only after the item exists and no purchase is running.
        if (!info || purchaseRunning() || !signedInOrAsk()) return;
        ReqTingIsBuy(info);
    } else if (m_tagType == ScreenNumber::kZengZhi) {
        if (!itemAt<AppreciationBookInfo>(row) || !signedInOrAsk()) return;
        // The row is remembered in nselect, where ReqMyAppreciationBook reads it back.
        nselect = row;
        ReqMyAppreciationBook();
    }
}

void QYSearchBookViewController::btOnTingCellPad(UIButton* sender) {
    if (!sender) return;
    Log::line(std::to_string(sender->tag()));
    // Here the tag is the item's index in arrayData, whereas e-book buttons carry the book ID as
    // their tag.
    if (!slotInItsRow(tableView.get(), sender, arrayData.size(), kTingRows.perPadRow) || purchaseRunning()) return;
    auto info = itemAt<TingInfo>(sender->tag());
    if (!info || !signedInOrAsk()) return;
    ReqTingIsBuy(info);
}

void QYSearchBookViewController::btOnZengzhiCellPad(UIButton* sender) {
    if (!sender) return;
    Log::line(std::to_string(sender->tag()));
    if (!slotInItsRow(tableView.get(), sender, arrayData.size(), kZengZhiRows.perPadRow) ||
        !itemAt<AppreciationBookInfo>(sender->tag()) || !signedInOrAsk())
        return;
    nselect = sender->tag();
    ReqMyAppreciationBook();
}

void QYSearchBookViewController::btOnBookDetail(UIButton* sender) {
    if (!sender) return;
    // Only e-book items are compared; items of any other kind are skipped.
    for (const Item& item : arrayData) {
        const auto* book = std::get_if<std::shared_ptr<BookStoreInfo>>(&item);
        if (!book || !*book || (*book)->ID != sender->tag()) continue;
        if (auto* navigation = navigationController())
            navigation->pushViewControlleranimated(QYBookStoreDetailViewController::make(*book), true);
        return;
    }
}

// ---- Purchase road, value-added entry and login ----

void QYSearchBookViewController::ReqTingIsBuy(const std::shared_ptr<TingInfo>& info) {
    if (!info) return;
    showWaitOverlay();
    // The reply is read back through the request's own tingInfo, so no separate record of the
    // tapped item is kept.
    send(m_netWorkGetTingIsBuy, this, [&](NetWorkGetTingIsBuy& r) { r.tingInfo = info; });
}

void QYSearchBookViewController::onTingIsBuy() {
    const auto& info = m_netWorkGetTingIsBuy->tingInfo;
    // An item already bought opens at once; otherwise the user is asked to spend the item's
    // points, in an alert tagged kAlertBuy.
    if (m_netWorkGetTingIsBuy->bBuy) {
        openTing(info);
        return;
    }
    if (!info) return;
    askToBuyWithPoints(this, info->point, kAlertBuy);
}

void QYSearchBookViewController::openTing(const std::shared_ptr<TingInfo>& info) {
    auto* navigation = navigationController();
    if (info && navigation) navigation->pushViewControlleranimated(QYiTingViewController::make(info), true);
}

void QYSearchBookViewController::ReqMyAppreciationBook() {
    auto info = itemAt<AppreciationBookInfo>(nselect);
    if (!info) return;
    // The phone pushes the verification screen with no navigation controller. The tablet shows it
    // as a 514 × 422 form sheet and passes this screen's navigation controller to it.
    if (!isPad()) {
        auto screen = QYZengZhiYanZhengViewController::make(info, nullptr);
        if (auto* navigation = navigationController(); screen && navigation)
            navigation->pushViewControlleranimated(std::move(screen), true);
        return;
    }
    FormSheet::presentSheet(this, QYZengZhiYanZhengViewController::make(info, navigationController()),
                            CGSizeMake(514, 422), false);
}

// The login screen dismisses itself; the user taps the item again.
bool QYSearchBookViewController::loginEnd(bool) { return false; }

void QYSearchBookViewController::alertViewclickedButtonAtIndex(UIAlertView* alert, int buttonIndex) {
    // Only button 1 acts; any other index closes the alert and does nothing more.
    if (!alert || buttonIndex != 1) return;
    if (alert->tag() == kAlertLogin) {
        QYLoginViewController::presentOver(this, this);
    } else if (alert->tag() == kAlertBuy) {
        // A purchase under way is never replaced.
        if (!m_netWorkGetTingIsBuy || !m_netWorkGetTingIsBuy->tingInfo || purchaseRunning()) return;
        // The purchase uses the item from the last ownership reply, which is the item the alert
        // priced.
        send(m_netWorkBuyTing, this, [&](NetWorkBuyTing& r) { r.tingInfo = m_netWorkGetTingIsBuy->tingInfo; });
    }
}
