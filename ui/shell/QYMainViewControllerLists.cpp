// The home screen's list tabs (100 listening items, 101 value-added books):
// page requests and replies, paging on scroll, rows per device, item taps,
// the purchase road of a listening item and the value-added choice.

#include "core/Log.h"
#include "net/NetWorkAppreciation.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "ui/CatalogueRows.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYMainViewControllerTabs.h"
#include "ui/SellingAlerts.h"

using namespace ScreenNumber;

// Fills the two list tabs from arrayData, which holds one kind of record per tab. The paging
// helper asks for pages through requestNextPage, and NetWorkFinished hands each reply to takePage,
// which drops pages of a tab that is no longer shown. Phone rows hold one item each, and tablet
// rows hold several slots whose button tags are item indices. Row and slot taps check that the
// item exists, that no purchase is running and that the user is signed in. A listening item then
// goes through the purchase check, and a value-added book opens its entry screen.
std::shared_ptr<TingInfo> QYMainViewController::tingAt(int index) const {
    if (index < 0 || index >= int(arrayData.size())) return nullptr;
    const auto* item = std::get_if<std::shared_ptr<TingInfo>>(&arrayData[index]);
    return item ? *item : nullptr;
}

std::shared_ptr<AppreciationBookInfo> QYMainViewController::bookAt(int index) const {
    if (index < 0 || index >= int(arrayData.size())) return nullptr;
    const auto* item = std::get_if<std::shared_ptr<AppreciationBookInfo>>(&arrayData[index]);
    return item ? *item : nullptr;
}

// ---- Pages ----

void QYMainViewController::ReqiTing() {
    showWaitOverlay();
    send(m_netWorkGetTingList, this, [&](NetWorkGetTingList& r) {
        // The page index is worked out from the number of items already loaded.
        r.index = m_paging.pageIndex(arrayData.size());
        r.count = kPageSize;
    });
}

void QYMainViewController::ReqAppreciationBooks() {
    showWaitOverlay();
    send(m_networkGetAppreciationBook, this, [&](NetWorkGetAppreciationBook& r) {
        // For the same number of loaded items, the value-added request sends one more than the
        // listening request.
        r.PageIndex = m_paging.pageIndex(arrayData.size()) + 1;
        r.PageSize = kPageSize;
    });
}

void QYMainViewController::requestNextPage() {
    // This is called by the paging helper, and it sends a request only for a tab that shows the
    // table.
    if (const Tab* tab = currentTab(); tab && tab->table) (this->*tab->request)();
}

bool QYMainViewController::takePage(int tab) {
    // A page of the other list tab is never mixed into this one.
    if (tab != m_tagType) {
        // The stale request is dropped, so its data is never appended.
        if (tab == kTing) m_netWorkGetTingList.reset(); else m_networkGetAppreciationBook.reset();
        return false;
    }
    if (tab == kTing)
        m_paging.append(arrayData, m_netWorkGetTingList->datas);
    else
        m_paging.append(arrayData, m_networkGetAppreciationBook->datas);
    return true;
}

void QYMainViewController::scrollViewDidScroll(UIScrollView* scrollView) { m_paging.didScroll(scrollView); }

void QYMainViewController::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    m_paging.didEndDecelerating(scrollView);
}

// ---- Rows ----

int QYMainViewController::tableViewnumberOfRowsInSection(UITableView* tableView, int) {
    const Tab* tab = currentTab();
    if (tableView != tableview.get() || !tab || !tab->table) return 0;
    const int n = int(arrayData.size());
    // On the tablet, perPadRow items share a row, rounded up. For example, 7 items at 3 per row
    // give (7 + 2) / 3 = 3 rows.
    return isPad() ? (n + tab->rows.perPadRow - 1) / tab->rows.perPadRow : n;
}

CGFloat QYMainViewController::tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath) {
    const Tab* tab = currentTab();
    // Other tables, or a missing tab, get the default 44-point height.
    if (tableView != tableview.get() || !tab) return 44;
    return isPad() ? tab->rows.padRowHeight : tab->rows.phoneRowHeight;
}

std::shared_ptr<UITableViewCell> QYMainViewController::tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                                      NSIndexPath indexPath) {
    const Tab* tab = currentTab();
    if (tableView != tableview.get()) return nullptr;
    // A tab without a cell function gets an empty default cell, so the table never receives null
    // for its own rows.
    if (!tab || !tab->cell) return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "");
    return (this->*tab->cell)(tableView, indexPath.row);
}

std::shared_ptr<UITableViewCell> QYMainViewController::tingCell(UITableView* table, int r) {
    // The lookup goes through tingAt, so slots past the end or of the wrong kind get nullptr.
    return tingRowCell(this, table, r, [this](int i) { return tingAt(i); }, &QYMainViewController::btOnTingCellPad);
}

std::shared_ptr<UITableViewCell> QYMainViewController::zengZhiCell(UITableView* table, int r) {
    return zengZhiRowCell(this, table, r, [this](int i) { return bookAt(i); },
                          &QYMainViewController::btOnZengzhiCellPad);
}

// ---- Item taps ----

bool QYMainViewController::purchaseRunning() const {
    return (m_netWorkGetTingIsBuy && m_netWorkGetTingIsBuy->isSending()) ||
           (m_netWorkBuyTing && m_netWorkBuyTing->isSending());
}

void QYMainViewController::tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) {
    // On the tablet only the slot buttons act.
    if (tableView != tableview.get() || isPad()) return;
    const int row = indexPath.row;
    if (m_tagType == kTing) {
        auto info = tingAt(row);
        if (!info || purchaseRunning() || !signedInOrAsk()) return;
        ReqTingIsBuy(info);
    } else if (m_tagType == kZengZhi) {
        if (!bookAt(row) || purchaseRunning() || !signedInOrAsk()) return;
        // The row is stored in nselect, because ReqMyAppreciationBook reads the book from there.
        nselect = row;
        ReqMyAppreciationBook();
    }
}

void QYMainViewController::btOnTingCellPad(UIButton* sender) {
    if (!sender) return;
    Log::line(std::to_string(sender->tag()));
    // The slot must belong to its row before its tag is used as an item index.
    if (!slotInItsRow(tableview.get(), sender, arrayData.size(), kTingRows.perPadRow) || purchaseRunning()) return;
    auto info = tingAt(sender->tag());
    if (!info || !signedInOrAsk()) return;
    ReqTingIsBuy(info);
}

void QYMainViewController::btOnZengzhiCellPad(UIButton* sender) {
    if (!sender) return;
    Log::line(std::to_string(sender->tag()));
    if (!slotInItsRow(tableview.get(), sender, arrayData.size(), kZengZhiRows.perPadRow) || purchaseRunning() ||
        !bookAt(sender->tag()) || !signedInOrAsk())
        return;
    nselect = sender->tag();
    ReqMyAppreciationBook();
}

// ---- Purchase road and value-added entry ----

void QYMainViewController::ReqTingIsBuy(const std::shared_ptr<TingInfo>& info) {
    if (!info) return;
    showWaitOverlay();
    send(m_netWorkGetTingIsBuy, this, [&](NetWorkGetTingIsBuy& r) { r.tingInfo = info; });
}

void QYMainViewController::onTingIsBuy() {
    // A bought item opens at once. Otherwise the user is asked to pay its points, and the answer
    // comes back under kAlertBuy.
    const auto& info = m_netWorkGetTingIsBuy->tingInfo;
    if (m_netWorkGetTingIsBuy->bBuy) {
        openTing(info);
        return;
    }
    if (!info) return;
    askToBuyWithPoints(this, info->point, kAlertBuy);
}

void QYMainViewController::openTing(const std::shared_ptr<TingInfo>& info) {
    if (info) pushScreen(makeiTingViewController(info));
}

void QYMainViewController::ReqMyAppreciationBook() {
    // The book is read again through nselect, so a stale index opens nothing.
    auto info = bookAt(nselect);
    if (!info) return;
    if (!isPad()) {
        pushScreen(makeZengZhiYanZhengViewController(info, nullptr));
        return;
    }
    // The tablet shows the entry screen in a 514 by 422 sheet with its bar visible. It passes this
    // screen's navigation controller, where the entry screen pushes its next screen.
    presentSheet(makeZengZhiYanZhengViewController(info, navigationController()), CGSizeMake(514, 422), false);
}
