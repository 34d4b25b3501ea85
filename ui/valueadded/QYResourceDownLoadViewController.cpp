/*
 * Runs one category's content list and what its row buttons lead to. viewDidLoad hooks the paging
 * helper to the table and its loading footer and asks for the first page; the helper asks for each
 * later page through ReqAppreciationBookContent. NetWorkFinished tells the three owned requests
 * apart by pointer. A row button's tag is a content index, and OnDown sends the content to the
 * ownership check, to its present folder, to the movie player or to a new download. Download
 * reports act only when they come from the transfer held in downloadSongRequst, and the wait
 * overlay (m_wait) is kept apart from the download overlay (m_hud).
 */
#include "ui/valueadded/QYResourceDownLoadViewController.h"

#include <algorithm>

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Utility.h"
#include "model/TingInfo.h"
#include "net/NetWorkAppreciation.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "platform/archive/ArchiveUnpacker.h"
#include "platform/archive/DownloadName.h"
#include "platform/archive/DownloadPlacement.h"
#include "platform/archive/FolderListing.h"
#include "ui/CellViews.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/shell/NavChrome.h"
#include "ui/valueadded/ResourceDownLoadCell.h"
#include "ui/valueadded/ResourceDownLoadCell_iPad.h"
#include "ui/valueadded/FolderOpening.h"
#include "ui/DownloadProgress.h"
#include "ui/SellingAlerts.h"

namespace fs = std::filesystem;

namespace {

// Picks between the phone layout (one content per row) and the tablet layout (two per row).
bool isPad() { return UIDevice::currentDevice().isPad(); }


// The height a title needs in the system font of 17 points within 239 points.
CGFloat titleHeight(const std::shared_ptr<AppreciationContentInfo>& content) {
    // A missing content counts as 0 high. With 5 contents on the tablet, row 2 holds indexes 4 and
    // 5; index 5 has no content, so that row takes the height of index 4's title.
    if (!content) return 0;
    return sizeWithFontconstrainedToSizelineBreakMode(content->STMC, UIFont::systemFontOfSize(17),
                                                      CGSizeMake(239, 0), NSLineBreakByWordWrapping)
        .height;
}

}  // namespace

void QYResourceDownLoadViewController::registerNib() {
    // Both nib names build this class; make picks one by device.
    for (const char* nib : {"QYResourceDownLoadViewController", "QYResourceDownLoadViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYResourceDownLoadViewController>(nib); });
}

std::shared_ptr<QYResourceDownLoadViewController> QYResourceDownLoadViewController::make(
    std::shared_ptr<AppreciationServiceInfo> info, std::string sfName, std::string xkName, std::string title) {
    auto screen = std::make_shared<QYResourceDownLoadViewController>(
        isPad() ? "QYResourceDownLoadViewController_iPad" : "QYResourceDownLoadViewController");
    // These fields must be set before the view loads, because viewDidLoad's first request reads
    // m_info, XKNAME and SFNAME.
    screen->setInfo(std::move(info));
    screen->setSFNAME(std::move(sfName));
    screen->setXKNAME(std::move(xkName));
    screen->setStrtitle(std::move(title));
    return screen;
}

QYResourceDownLoadViewController::QYResourceDownLoadViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {}

QYResourceDownLoadViewController::~QYResourceDownLoadViewController() {
    // No report of the download comes after its cancel.
    if (downloadSongRequst) downloadSongRequst->cancel();
    // Unhooks the document controller, so it can no longer call back into this screen once the
    // screen is gone.
    if (documentInteractionController) documentInteractionController->setDelegate(nullptr);
    // Removes the observer for the movie's end that playMovieAtURL adds.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (m_playerView && m_playerView->moviePlayer()) m_playerView->moviePlayer()->stop();
    if (tableview) {
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

// Uses the shared rule: 512 of 1024 bytes gives 50, and any count against a total of 0 gives 0.
int QYResourceDownLoadViewController::downloadPercent(int64_t received, int64_t total) { return ::downloadPercent(received, total); }

void QYResourceDownLoadViewController::declareNibConnections(NibConnections& c) { c.outlet("tableview", tableview); }

void QYResourceDownLoadViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The list starts below the bar on system 7 too.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    // The footer is as wide as the table and 22 points high, and it shows the paging state.
    loadingCell = std::make_shared<LoadingCell>(CGRectMake(0, 0, tableview->bounds().size.width, 22));
    tableview->setTableFooterView(loadingCell);
    m_paging.attach(tableview.get(), loadingCell.get());
    // The page number comes from how many contents are already in arrayData, so clearing it and
    // restarting the helper makes the request start the list over.
    arrayData.clear();
    m_paging.restart();
    ReqAppreciationBookContent();
}

void QYResourceDownLoadViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(strtitle, isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::PushedList);
    NavChrome::setBackButton(this, this, &QYResourceDownLoadViewController::btOnExit);
}

void QYResourceDownLoadViewController::btOnExit() {
    // Does nothing when the screen is not inside a navigation controller.
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// A category counts as listening only if its title has "听力" in it. The resource screen makes the
// title as FWXMC plus "-资源下载", so "听力训练" gives a listening category.
bool QYResourceDownLoadViewController::bITing() const { return strtitle.find("听力") != std::string::npos; }

// ---- Requests ----

void QYResourceDownLoadViewController::showWaitOverlay() {
    // An earlier wait overlay goes at once; a download's overlay stays.
    dropOverlay(m_wait, false);
    // The overlay covers the whole view until hideWaitOverlay runs.
    showOverlay(m_wait, view().get(), kWaitText);
}

void QYResourceDownLoadViewController::hideWaitOverlay() { dropOverlay(m_wait); }

void QYResourceDownLoadViewController::ReqAppreciationBookContent() {
    showWaitOverlay();
    send(mTask, this, [&](NetWorkGetAppreciationContent& r) {
        // The server counts pages from 1, so one is added to the helper's page index.
        r.PageIndex = m_paging.pageIndex(arrayData.size()) + 1;
        r.PageSize = kPageSize;
        r.info = m_info;
        r.XK = XKNAME;
        r.SF = SFNAME;
    });
}

// OnDown calls this only after it has found a non-null content.
void QYResourceDownLoadViewController::ReqTingIsBuy(const std::shared_ptr<AppreciationContentInfo>& content) {
    showWaitOverlay();
    // The request carries only the exercise ID. NetWorkFinished reads the exercise back from the
    // request, either to open it or to ask its price.
    auto ting = std::make_shared<TingInfo>();
    ting->ID = content->iTingID;
    send(m_netWorkGetTingIsBuy, this, [&](NetWorkGetTingIsBuy& r) { r.tingInfo = ting; });
}

void QYResourceDownLoadViewController::NetWorkFinished(NetWork* request) {
    // Each report is sorted by which owned request sent it; a report from any other NetWork does
    // nothing.
    const bool page = request && request == mTask.get();
    const bool check = request && request == m_netWorkGetTingIsBuy.get();
    const bool buy = request && request == m_netWorkBuyTing.get();
    if (!page && !check && !buy) return;
    // All three requests share one wait overlay, so it is hidden before the result is handled.
    hideWaitOverlay();
    // rCode 1 means success; any other value is a failure.
    if (request->rCode != 1) {
        // A failed page stops the footer's spinner and says so (the next pull
        // asks for it again); a failed purchase says why; a failed check says nothing.
        if (page) m_paging.failed(*request);
        if (buy) Toast::show(request->error);
        return;
    }
    if (page) {
        m_paging.append(arrayData, mTask->datas);
    } else if (check) {
        const auto& ting = m_netWorkGetTingIsBuy->tingInfo;
        // An exercise already owned opens at once, with no question asked.
        if (m_netWorkGetTingIsBuy->bBuy) {
            openTing(ting);
        } else if (ting) {
            // The question carries the kAlertBuy tag, so alertViewclickedButtonAtIndex can tell
            // its answer apart from other alerts.
            askToBuyWithPoints(this, ting->point, kAlertBuy);
        }
    } else if (buy) {
        // After a successful purchase the exercise opens in the same way as an owned one.
        openTing(m_netWorkBuyTing->tingInfo);
    }
}

void QYResourceDownLoadViewController::alertViewclickedButtonAtIndex(UIAlertView* alert, int index) {
    // Only button 1 of the kAlertBuy question starts a purchase. Any other button, any other
    // alert, or no earlier check does nothing.
    if (!alert || alert->tag() != kAlertBuy || index != 1 || !m_netWorkGetTingIsBuy) return;
    // The exercise bought is the one carried by the last ownership check.
    auto ting = m_netWorkGetTingIsBuy->tingInfo;
    showWaitOverlay();
    send(m_netWorkBuyTing, this, [&](NetWorkBuyTing& r) { r.tingInfo = ting; });
}

void QYResourceDownLoadViewController::openTing(const std::shared_ptr<TingInfo>& info) {
    auto* navigation = navigationController();
    if (!info || !navigation) return;
    navigation->pushViewControlleranimated(QYiTingViewController::make(info), true);
}

// ---- Paging and rows ----

void QYResourceDownLoadViewController::scrollViewDidScroll(UIScrollView* scrollView) {
    // The paging helper decides when the next page is asked for, through the callback given to it
    // in the header.
    m_paging.didScroll(scrollView);
}

void QYResourceDownLoadViewController::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    m_paging.didEndDecelerating(scrollView);
}

std::shared_ptr<AppreciationContentInfo> QYResourceDownLoadViewController::contentAt(int index) const {
    // Tags and tablet slot indexes can point past the end; they get nullptr, and callers treat
    // that as an empty slot.
    if (index < 0 || index >= int(arrayData.size())) return nullptr;
    return arrayData[size_t(index)];
}

int QYResourceDownLoadViewController::tableViewnumberOfRowsInSection(UITableView* tableView, int) {
    // Any other table gets no rows.
    if (tableView != tableview.get()) return 0;
    const int n = int(arrayData.size());
    // Two contents per row, rounded up: 5 contents give 3 rows, and the last row has one empty
    // slot.
    return isPad() ? (n + 1) / 2 : n;
}

CGFloat QYResourceDownLoadViewController::tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath indexPath) {
    const int row = indexPath.row;
    // On the phone the row height is the title's height plus 20 points.
    if (!isPad()) return titleHeight(contentAt(row)) + 20;
    // The taller of the row's two titles.
    return std::max(titleHeight(contentAt(2 * row)), titleHeight(contentAt(2 * row + 1))) + 50;
}

std::shared_ptr<UITableViewCell> QYResourceDownLoadViewController::tableViewcellForRowAtIndexPath(
    UITableView* tableView, NSIndexPath indexPath) {
    const int row = indexPath.row;
    const bool listening = bITing();
    if (!isPad()) {
        auto cell = cellFor<ResourceDownLoadCell>(tableView, ResourceDownLoadCell::kIdentifier);
        cell->setData(contentAt(row));
        // Cells are reused, so the image, target and tag are set again every time a cell is drawn.
        if (listening) setResourceButtonImage(*cell->btDo, "btn_open");
        cell->btDo->addTargetactionforControlEvents(this, &QYResourceDownLoadViewController::OnDown,
                                                    UIControlEventTouchUpInside);
        // On the phone the row number is the content's index, which OnDown reads back through
        // contentAt.
        cell->btDo->setTag(row);
        return cell;
    }
    auto cell = cellFor<ResourceDownLoadCell_iPad>(tableView, ResourceDownLoadCell_iPad::kIdentifier);
    cell->setData(contentAt(2 * row), contentAt(2 * row + 1));
    // Slot tags are 2*row and 2*row+1, so row 3 gives tags 6 and 7. An empty slot's tag finds no
    // content, and OnDown ignores the tap.
    int tag = 2 * row;
    for (UIButton* button : {cell->btDo1.get(), cell->btDo2.get()}) {
        if (listening) setResourceButtonImage(*button, "btn_open");
        button->addTargetactionforControlEvents(this, &QYResourceDownLoadViewController::OnDown,
                                                UIControlEventTouchUpInside);
        button->setTag(tag++);
    }
    return cell;
}

// ---- The row button ----

void QYResourceDownLoadViewController::OnDown(UIButton* sender) {
    // A missing sender, an out-of-range tag or an empty slot ends here.
    auto content = sender ? contentAt(sender->tag()) : nullptr;
    if (!content) return;
    // Listening contents go to the ownership check, even while a download is running.
    if (bITing()) {
        ReqTingIsBuy(content);
        return;
    }
    // One download at a time (its overlay covers the rows anyway).
    if (downloadSongRequst) return;
    // Saved here so requestFinished can record this content once its download has been placed.
    downcurrentinfo = content;
    // A content whose folder is already present opens. Otherwise onDownload streams it or
    // downloads it.
    if (auto folder = ResourceContent::folder(content.get()); folder && ResourceContent::present(content.get()))
        OpenPdf(*folder);
    else
        onDownload(content);
}

// ---- Download ----

void QYResourceDownLoadViewController::onDownload(const std::shared_ptr<AppreciationContentInfo>& content) {
    // Movies are never saved to disk; they are streamed from LJDZ.
    if (ResourceContent::isMovie(content.get())) {
        playMovieAtURL(NSURL::URLWithString(content->LJDZ));
        return;
    }
    auto name = ResourceContent::name(content.get());
    if (!name) {
        // No address, or a name that would leave the value-added folder.
        Toast::show(std::string(kDownloadFailed));
        return;
    }
    // The download overlay starts at 0 percent and stays up, apart from the wait overlay.
    showOverlay(m_hud, view().get(), downloadLabel(0));
    Log::line("download-path:" + *content->LJDZ);
    // The file goes into the value-added folder under the name worked out above.
    downloadSongRequst = contentDownload(*content->LJDZ, fs::path(Utility::zengzhiPath()) / name->fileName);
    // The callbacks hold this as a raw pointer. The destructor cancels the transfer, which keeps
    // any report from reaching a destroyed screen.
    downloadSongRequst->onProgress = [this](SharedDownload& t, int64_t received, int64_t total) {
        didReceiveBytes(t, received, total);
    };
    // The unpacking step replaces the percent with the unpacking text.
    downloadSongRequst->onUnpacking = [this](SharedDownload&) { showOverlay(m_hud, view().get(), kUnpackText); };
    downloadSongRequst->onFinished = [this](SharedDownload& t, const DownloadPlacement& placed) {
        requestFinished(t, placed);
    };
    downloadSongRequst->onFailed = [this](SharedDownload& t) { requestFailed(t); };
    // Started only after all four callbacks are set, so every report has somewhere to go.
    downloadSongRequst->start();
}

void QYResourceDownLoadViewController::didReceiveBytes(SharedDownload& transfer, int64_t received, int64_t total) {
    if (&transfer != downloadSongRequst.get() || !m_hud) return;
    // 512 of 1024 bytes shows "下载中 50/100".
    m_hud->setLabelText(downloadLabel(downloadPercent(received, total)));
}

void QYResourceDownLoadViewController::requestFailed(SharedDownload& transfer) {
    // Only the running download reports; an older one is no longer heard.
    if (&transfer != downloadSongRequst.get()) return;
    // Moving the pointer out clears downloadSongRequst, so OnDown accepts a new tap. keep holds
    // the transfer alive until this report returns.
    auto keep = std::move(downloadSongRequst);
    Toast::show(std::string(kDownloadFailed));
    dropOverlay(m_hud);
}

void QYResourceDownLoadViewController::requestFinished(SharedDownload& transfer, const DownloadPlacement& placed) {
    if (&transfer != downloadSongRequst.get()) return;
    // Kept alive until this report has been handled.
    auto keep = std::move(downloadSongRequst);
    // present() means the content was unpacked or placed in its folder; only then is it recorded.
    if (placed.present()) {
        recordDownload(downcurrentinfo);
        // Redraws the rows, so the downloaded content's row reflects that it is present.
        tableview->reloadData();
        Toast::show(std::string(kDownloadDone));
    } else {
        // A failed placement is reported, and nothing is recorded.
        reportPlacementFailure(placed);
    }
    dropOverlay(m_hud);
}

void QYResourceDownLoadViewController::recordDownload(const std::shared_ptr<AppreciationContentInfo>& content) {
    if (!content) return;
    auto& run = RunTimeState::sharedRun();
    // The book is the category's: a content carries no book of its own.
    const std::string bookid = m_info ? m_info->TSID.value_or("") : "";
    const std::string nrid = content->NRID.value_or("");
    bool matched = false, added = false;
    // Every entry with this book ID is checked, not only the first. For example, an entry for book
    // "B" that holds NRID "1" gains NRID "2" and the record is written once; downloading "1" again
    // finds it, adds nothing and writes nothing.
    for (const auto& entry : run.arrayLocationSaved) {
        if (!entry || entry->bookid.value_or("") != bookid) continue;
        matched = true;
        const bool known = std::any_of(entry->infocontent.begin(), entry->infocontent.end(),
                                       [&](const auto& c) { return c && c->NRID.value_or("") == nrid; });
        if (known) continue;
        entry->infocontent.push_back(content);
        added = true;
    }
    // The record is written once, whatever number of entries took the content.
    if (added) run.setLocationSaved();
    // If some entry belongs to this book, no new entry is made, even when nothing was added.
    if (matched) return;
    // If no entry matches, the book gets a new entry holding just this content, and the record is
    // written.
    auto entry = std::make_shared<AppreciationContentLocationSaveInfo>();
    entry->bookid = bookid;
    entry->infocontent.push_back(content);
    run.arrayLocationSaved.push_back(std::move(entry));
    run.setLocationSaved();
}

// ---- Opening ----

void QYResourceDownLoadViewController::OpenPdf(const fs::path& folder) {
    // FolderOpening fills this screen's arrayToOpen and its document controller, then offers the
    // folder's files in an action sheet.
    FolderOpening::open(this, folder);
}

void QYResourceDownLoadViewController::actionSheetclickedButtonAtIndex(UIActionSheet*, int index) {
    // The chosen index goes back to FolderOpening, which holds the list the sheet was built from.
    FolderOpening::chose(this, index);
}

// ---- Video ----

void QYResourceDownLoadViewController::playMovieAtURL(std::shared_ptr<NSURL> url) {
    if (!url) return;
    // A player that already exists is used again.
    if (!m_playerView) m_playerView = std::make_shared<DirectionMPMoviePlayerViewController>(url);
    auto player = m_playerView;
    // Watches for the end of this player's movie. The observer is removed in
    // myMovieFinishedCallback and in the destructor.
    NSNotificationCenter::defaultCenter().addObserverselectornameobject(
        this, [this](const NSNotification& n) { myMovieFinishedCallback(n); },
        MPMoviePlayerPlaybackDidFinishNotification, player->moviePlayer());
    player->moviePlayer()->prepareToPlay();
    player->moviePlayer()->setAllowsAirPlay(true);
    player->moviePlayer()->play();
    presentMoviePlayerViewControllerAnimated(*this, player);
}

void QYResourceDownLoadViewController::myMovieFinishedCallback(const NSNotification&) {
    // The local copy keeps the player alive until the reset below.
    auto player = m_playerView;
    if (!player) return;
    // The observer is removed first, so the same player sends no second end report.
    NSNotificationCenter::defaultCenter().removeObservernameobject(this, MPMoviePlayerPlaybackDidFinishNotification,
                                                                  player->moviePlayer());
    player->moviePlayer()->stop();
    dismissMoviePlayerViewControllerAnimated(*this);
    // Dropping the player makes the next playMovieAtURL build a new one for its own URL.
    m_playerView.reset();
}
