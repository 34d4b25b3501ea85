// The home screen's list tabs (100 listening items, 101 value-added books):
// page requests and replies, paging on scroll, rows per device, item taps,
// the purchase road of a listening item and the value-added choice.

#include "core/Log.h"
#include "net/NetWorkAppreciation.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "ui/CellViews.h"
#include "ui/listening/iTingListCell.h"
#include "ui/listening/iTingListCell4Pad.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYMainViewControllerTabs.h"
#include "ui/valueadded/iZengZhiListCell.h"
#include "ui/SellingAlerts.h"

using namespace ScreenNumber;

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
        r.index = m_paging.pageIndex(arrayData.size());
        r.count = kPageSize;
    });
}

void QYMainViewController::ReqAppreciationBooks() {
    showWaitOverlay();
    send(m_networkGetAppreciationBook, this, [&](NetWorkGetAppreciationBook& r) {
        r.PageIndex = m_paging.pageIndex(arrayData.size()) + 1;
        r.PageSize = kPageSize;
    });
}

void QYMainViewController::requestNextPage() {
    if (const Tab* tab = currentTab(); tab && tab->table) (this->*tab->request)();
}

bool QYMainViewController::takePage(int tab) {
    // A page of the other list tab is never mixed into this one.
    if (tab != m_tagType) {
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
    return isPad() ? (n + tab->perPadRow - 1) / tab->perPadRow : n;
}

CGFloat QYMainViewController::tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath) {
    const Tab* tab = currentTab();
    if (tableView != tableview.get() || !tab) return 44;
    return isPad() ? tab->padRowHeight : tab->phoneRowHeight;
}

std::shared_ptr<UITableViewCell> QYMainViewController::tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                                      NSIndexPath indexPath) {
    const Tab* tab = currentTab();
    if (tableView != tableview.get()) return nullptr;
    if (!tab || !tab->cell) return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "");
    return (this->*tab->cell)(tableView, indexPath.row);
}


std::shared_ptr<UITableViewCell> QYMainViewController::tingCell(UITableView* table, int r) {
    if (!isPad()) {
        auto cell = cellFor<iTingListCell>(table, "iTingListCell");
        cell->SetInfo(tingAt(r));
        return cell;
    }
    auto cell = cellFor<iTingListCell4Pad>(table, "iTingListCell4Pad");
    UIButton* buttons[3] = {cell->button1().get(), cell->button2().get(), cell->button3().get()};
    std::shared_ptr<TingInfo> items[3];
    for (int k = 0; k < 3; ++k) {
        items[k] = tingAt(3 * r + k);
        wireSlot(this, buttons[k], 3 * r + k, items[k] != nullptr, &QYMainViewController::btOnTingCellPad);
    }
    cell->SetInfo4PadInfo2Info3(items[0], items[1], items[2]);
    return cell;
}

std::shared_ptr<UITableViewCell> QYMainViewController::zengZhiCell(UITableView* table, int r) {
    auto cell = cellFor<iZengZhiListCell>(table, "iZengZhiListCell");
    if (!isPad()) {
        cell->SetInfo(bookAt(r));
        return cell;
    }
    auto first = bookAt(2 * r);
    auto second = bookAt(2 * r + 1);
    cell->SetInfo4PadInfo2(first, second);
    wireSlot(this, cell->button1().get(), 2 * r, first != nullptr, &QYMainViewController::btOnZengzhiCellPad);
    wireSlot(this, cell->button2().get(), 2 * r + 1, second != nullptr, &QYMainViewController::btOnZengzhiCellPad);
    return cell;
}

// ---- Item taps ----

bool QYMainViewController::purchaseRunning() const {
    return (m_netWorkGetTingIsBuy && m_netWorkGetTingIsBuy->isSending()) ||
           (m_netWorkBuyTing && m_netWorkBuyTing->isSending());
}

bool QYMainViewController::slotTapMatchesList(UIButton* sender, int perRow) const {
    if (!sender) return false;
    const int tag = sender->tag();
    if (tag < 0 || tag >= int(arrayData.size())) return false;
    const UITableViewCell* cell = nullptr;
    for (UIView* v = sender->superview(); v && !cell; v = v->superview()) cell = dynamic_cast<UITableViewCell*>(v);
    if (!cell) return false;
    const auto path = tableview->indexPathForCell(cell);
    return path && path->row == tag / perRow;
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
        nselect = row;
        ReqMyAppreciationBook();
    }
}

void QYMainViewController::btOnTingCellPad(UIButton* sender) {
    if (!sender) return;
    Log::line(std::to_string(sender->tag()));
    if (!slotTapMatchesList(sender, 3) || purchaseRunning()) return;
    auto info = tingAt(sender->tag());
    if (!info || !signedInOrAsk()) return;
    ReqTingIsBuy(info);
}

void QYMainViewController::btOnZengzhiCellPad(UIButton* sender) {
    if (!sender) return;
    Log::line(std::to_string(sender->tag()));
    if (!slotTapMatchesList(sender, 2) || purchaseRunning() || !bookAt(sender->tag()) || !signedInOrAsk()) return;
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
    auto info = bookAt(nselect);
    if (!info) return;
    if (!isPad()) {
        pushScreen(makeZengZhiYanZhengViewController(info, nullptr));
        return;
    }
    presentSheet(makeZengZhiYanZhengViewController(info, navigationController()), CGSizeMake(514, 422), false);
}
