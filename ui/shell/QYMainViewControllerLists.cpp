// The home screen's list tabs (100 listening items, 101 value-added books):
// page requests, paging on scroll, rows per device, item taps, the purchase
// road of a listening item, and the reply dispatcher of every request.

#include <algorithm>

#include "core/Log.h"
#include "net/NetWorkAccount.h"
#include "net/NetWorkAppreciation.h"
#include "net/NetWorkLearning.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/listening/iTingListCell.h"
#include "ui/listening/iTingListCell4Pad.h"
#include "ui/valueadded/iZengZhiListCell.h"

namespace {

constexpr const char* kTingCell = "iTingListCell";
constexpr const char* kTingCellPad = "iTingListCell4Pad";
constexpr const char* kZengZhiCell = "iZengZhiListCell";

// A reused cell of the identifier, or a new one.
template <class Cell>
std::shared_ptr<Cell> cellFor(UITableView* table, const char* identifier) {
    if (auto cell = std::dynamic_pointer_cast<Cell>(table->dequeueReusableCellWithIdentifier(identifier)))
        return cell;
    return std::make_shared<Cell>(UITableViewCellStyleDefault, identifier);
}

}  // namespace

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

// ---- Page requests ----

void QYMainViewController::ReqiTing() {
    showWaitOverlay();
    m_netWorkGetTingList = std::make_unique<NetWorkGetTingList>();
    m_netWorkGetTingList->delegate = this;
    m_netWorkGetTingList->index = int(arrayData.size()) / kPageSize;
    m_netWorkGetTingList->count = kPageSize;
    m_netWorkGetTingList->SendMessage();
}

void QYMainViewController::ReqAppreciationBooks() {
    showWaitOverlay();
    m_networkGetAppreciationBook = std::make_unique<NetWorkGetAppreciationBook>();
    m_networkGetAppreciationBook->delegate = this;
    m_networkGetAppreciationBook->PageIndex = int(arrayData.size()) / kPageSize + 1;
    m_networkGetAppreciationBook->PageSize = kPageSize;
    m_networkGetAppreciationBook->SendMessage();
}

// ---- Reply dispatcher ----

void QYMainViewController::NetWorkFinished(NetWork* request) {
    if (!request) return;
    const bool ok = request->rCode == 1;
    if (ok && (request == m_networkGetAppreciationBook.get() || request == m_netWorkGetTingList.get())) {
        // A page of the other list tab is never mixed into this one.
        const int tab = request == m_netWorkGetTingList.get() ? kTabTing : kTabZengZhi;
        if (tab != m_tagType) {
            if (tab == kTabTing) m_netWorkGetTingList.reset(); else m_networkGetAppreciationBook.reset();
            return;
        }
        appendPage(request);
    } else if (ok && request == m_netWorkGetBookStoreIndex.get()) {
        initBookStore();
    } else if (ok && request == m_netWorkGetTingIsBuy.get()) {
        const auto& info = m_netWorkGetTingIsBuy->tingInfo;
        if (m_netWorkGetTingIsBuy->bBuy) {
            openTing(info);
        } else if (info) {
            auto alert = std::make_shared<UIAlertView>(
                std::nullopt, "购买需要扣除" + std::to_string(info->point) + "点，是否继续？", this, std::string("取消"),
                std::vector<std::string>{"购买"});
            alert->setTag(kAlertBuy);
            alert->show();
        }
    } else if (ok && request == m_netWorkBuyTing.get()) {
        openTing(m_netWorkBuyTing->tingInfo);
    } else {
        // An absent or empty status text shows nothing.
        Toast::show(request->error);
    }
    hideWaitOverlay(true);
}

void QYMainViewController::appendPage(NetWork* request) {
    if (_reloading) {
        arrayData.clear();
        _reloading = false;
    }
    if (request == m_netWorkGetTingList.get()) {
        const auto& page = m_netWorkGetTingList->datas;
        mEnd = int(page.size()) < kPageSize;
        arrayData.insert(arrayData.end(), page.begin(), page.end());
    } else {
        const auto& page = m_networkGetAppreciationBook->datas;
        mEnd = int(page.size()) < kPageSize;
        arrayData.insert(arrayData.end(), page.begin(), page.end());
    }
    if (loadingCell) loadingCell->activityIndicatorView()->stopAnimating();
    if (tableview) tableview->reloadData();
}

// ---- Rows ----

int QYMainViewController::tableViewnumberOfRowsInSection(UITableView* tableView, int) {
    if (tableView != tableview.get()) return 0;
    const int n = int(arrayData.size());
    switch (m_tagType) {
        case kTabTing: return isPad() ? (n + 2) / 3 : n;
        case kTabZengZhi: return isPad() ? (n + 1) / 2 : n;
        default: return 0;
    }
}

CGFloat QYMainViewController::tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath) {
    if (tableView != tableview.get()) return 44;
    switch (m_tagType) {
        case kTabTing: return isPad() ? 205 : 60;
        case kTabZengZhi: return isPad() ? 315 : 115;
        default: return 44;
    }
}

std::shared_ptr<UITableViewCell> QYMainViewController::tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                                      NSIndexPath indexPath) {
    if (tableView != tableview.get()) return nullptr;
    const int r = indexPath.row;
    // Only the slots that hold an item keep a shown, wired button; an empty
    // slot of a reused cell hides its button so it opens nothing.
    auto wire = [this](UIButton* button, int index, bool present, void (QYMainViewController::*action)(UIButton*)) {
        if (!button) return;
        button->setHidden(!present);
        if (!present) {
            button->removeTargetactionforControlEvents(this, action, UIControlEventTouchUpInside);
            return;
        }
        button->addTargetactionforControlEvents(this, action, UIControlEventTouchUpInside);
        button->setTag(index);
    };

    if (m_tagType == kTabTing) {
        if (!isPad()) {
            auto cell = cellFor<iTingListCell>(tableView, kTingCell);
            cell->SetInfo(tingAt(r));
            return cell;
        }
        auto cell = cellFor<iTingListCell4Pad>(tableView, kTingCellPad);
        UIButton* buttons[3] = {cell->button1().get(), cell->button2().get(), cell->button3().get()};
        std::shared_ptr<TingInfo> items[3];
        for (int k = 0; k < 3; ++k) {
            items[k] = tingAt(3 * r + k);
            wire(buttons[k], 3 * r + k, items[k] != nullptr, &QYMainViewController::btOnTingCellPad);
        }
        cell->SetInfo4PadInfo2Info3(items[0], items[1], items[2]);
        return cell;
    }
    if (m_tagType == kTabZengZhi) {
        auto cell = cellFor<iZengZhiListCell>(tableView, kZengZhiCell);
        if (!isPad()) {
            cell->SetInfo(bookAt(r));
            return cell;
        }
        auto first = bookAt(2 * r);
        auto second = bookAt(2 * r + 1);
        cell->SetInfo4PadInfo2(first, second);
        wire(cell->button1().get(), 2 * r, first != nullptr, &QYMainViewController::btOnZengzhiCellPad);
        wire(cell->button2().get(), 2 * r + 1, second != nullptr, &QYMainViewController::btOnZengzhiCellPad);
        return cell;
    }
    return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "");
}

// ---- Paging ----

void QYMainViewController::scrollViewDidScroll(UIScrollView* scrollView) {
    if (!tableview || scrollView != tableview.get()) return;
    const double bottom = scrollView->contentOffset().y + scrollView->bounds().size.height;
    if (bottom > scrollView->contentSize().height && !mEnd && loadingCell)
        loadingCell->activityIndicatorView()->startAnimating();
}

void QYMainViewController::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    if (!tableview || scrollView != tableview.get()) return;
    const double bottom = scrollView->contentOffset().y + scrollView->bounds().size.height;
    if (bottom != scrollView->contentSize().height || mEnd || !loadingCell ||
        !loadingCell->activityIndicatorView()->isAnimating())
        return;
    if (m_tagType == kTabTing)
        ReqiTing();
    else if (m_tagType == kTabZengZhi)
        ReqAppreciationBooks();
}

// ---- Item taps ----

bool QYMainViewController::purchaseRunning() const {
    return (m_netWorkGetTingIsBuy && m_netWorkGetTingIsBuy->isSending()) ||
           (m_netWorkBuyTing && m_netWorkBuyTing->isSending());
}

bool QYMainViewController::slotTapMatchesList(UIButton* sender, int perRow) const {
    if (!sender || !tableview) return false;
    const int tag = sender->tag();
    if (tag < 0 || tag >= int(arrayData.size())) return false;
    const UITableViewCell* cell = nullptr;
    for (UIView* v = sender->superview(); v && !cell; v = v->superview()) cell = dynamic_cast<UITableViewCell*>(v);
    if (!cell) return false;
    const auto path = tableview->indexPathForCell(cell);
    return path && path->row == tag / perRow;
}

void QYMainViewController::tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) {
    if (tableView != tableview.get() || isPad()) return;
    const int row = indexPath.row;
    if (m_tagType == kTabTing) {
        auto info = tingAt(row);
        if (!info || purchaseRunning()) return;
        if (!isSignedIn()) {
            askLogin();
            return;
        }
        ReqTingIsBuy(info);
    } else if (m_tagType == kTabZengZhi) {
        if (!bookAt(row) || purchaseRunning()) return;
        if (!isSignedIn()) {
            askLogin();
            return;
        }
        nselect = row;
        ReqMyAppreciationBook();
    }
}

void QYMainViewController::btOnTingCellPad(UIButton* sender) {
    if (!sender) return;
    Log::line(std::to_string(sender->tag()));
    if (!slotTapMatchesList(sender, 3) || purchaseRunning()) return;
    auto info = tingAt(sender->tag());
    if (!info) return;
    if (!isSignedIn()) {
        askLogin();
        return;
    }
    ReqTingIsBuy(info);
}

void QYMainViewController::btOnZengzhiCellPad(UIButton* sender) {
    if (!sender) return;
    Log::line(std::to_string(sender->tag()));
    if (!slotTapMatchesList(sender, 2) || purchaseRunning() || !bookAt(sender->tag())) return;
    if (!isSignedIn()) {
        askLogin();
        return;
    }
    nselect = sender->tag();
    ReqMyAppreciationBook();
}

// ---- Purchase road and value-added entry ----

void QYMainViewController::ReqTingIsBuy(const std::shared_ptr<TingInfo>& info) {
    if (!info) return;
    showWaitOverlay();
    m_netWorkGetTingIsBuy = std::make_unique<NetWorkGetTingIsBuy>();
    m_netWorkGetTingIsBuy->delegate = this;
    m_netWorkGetTingIsBuy->tingInfo = info;
    m_netWorkGetTingIsBuy->SendMessage();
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
