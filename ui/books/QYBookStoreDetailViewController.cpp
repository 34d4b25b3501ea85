/*
 * Runs the e-book detail screen. viewDidLoad sends the detail request, and NetWorkFinished fills
 * the labels and picks the main button's image from the sign-in state and whether the book's
 * folder already exists. The main button then goes through sign-in, the purchase check, an
 * optional purchase by points through an alert, and the download, each step waiting for the
 * previous reply. m_checking, m_buying and m_download keep one step running at a time. A finished
 * download is opened by listing its folder in the background and offering its first file through a
 * document interaction controller.
 */
#include "ui/books/QYBookStoreDetailViewController.h"

#include <algorithm>
#include <system_error>

#include "core/Log.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "platform/archive/ArchiveUnpacker.h"
#include "platform/archive/DownloadName.h"
#include "platform/archive/DownloadPlacement.h"
#include "platform/archive/FolderListing.h"
#include "platform/clients/ImageCache.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/shell/NavChrome.h"
#include "ui/shell/QYWebViewController.h"
#include "ui/DownloadProgress.h"
#include "ui/HandOver.h"
#include "ui/SellingAlerts.h"

namespace fs = std::filesystem;

namespace {

bool isPad() { return UIDevice::currentDevice().isPad(); }
// Only profile state 1 counts as signed in on this screen.
bool signedIn() { return UserMgr::sharedMgr().m_enProfileState == 1; }


std::optional<DownloadName> nameOf(const BookStoreInfo* book) {
    // No book or no address gives no name; fromAddress may also refuse an address and give no
    // name.
    if (!book || !book->bookurl) return std::nullopt;
    return DownloadName::fromAddress(*book->bookurl);
}

}  // namespace

// Forwards to the shared ::downloadPercent, from which the overlay label is built.
int QYBookStoreDetailViewController::downloadPercent(int64_t received, int64_t total) { return ::downloadPercent(received, total); }

void QYBookStoreDetailViewController::registerNib() {
    for (const char* nib : {"QYBookStoreDetailViewController", "QYBookStoreDetailViewController_iPad"})
        Nib::registerController(nib, [nib] { return std::make_shared<QYBookStoreDetailViewController>(nib); });
}

std::shared_ptr<QYBookStoreDetailViewController> QYBookStoreDetailViewController::make(
    std::shared_ptr<BookStoreInfo> info) {
    auto screen = std::make_shared<QYBookStoreDetailViewController>(isPad() ? "QYBookStoreDetailViewController_iPad"
                                                                            : "QYBookStoreDetailViewController");
    screen->setInfo(std::move(info));
    return screen;
}

QYBookStoreDetailViewController::QYBookStoreDetailViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {}

QYBookStoreDetailViewController::~QYBookStoreDetailViewController() {
    // A running download is cancelled, and the document controller loses this screen as its
    // delegate.
    if (m_download) m_download->cancel();
    if (documentInteractionController) documentInteractionController->setDelegate(nullptr);
    // A purchase under way still reaches the server; its reply has no reader.
    if (m_netWorkBuyBookStore) {
        m_netWorkBuyBookStore->delegate = nullptr;
        runOn(std::move(m_netWorkBuyBookStore));
    }
}

void QYBookStoreDetailViewController::declareNibConnections(NibConnections& c) {
    c.outlet("labelName", labelName);
    c.outlet("labelauth", labelauth);
    c.outlet("labeldowncount", labeldowncount);
    c.outlet("labelpoint", labelpoint);
    c.outlet("textContent", textContent);
    c.outlet("imagefengmian", imagefengmian);
    c.outlet("btDownOrReder", btDownOrReder);
    c.action("OnTestRead", this, &QYBookStoreDetailViewController::OnTestRead);
    c.action("OnDownLoad", this, &QYBookStoreDetailViewController::OnDownLoad);
}

void QYBookStoreDetailViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The nibs place the book below the bar: on system 7 the view starts
    // there too instead of under the bar.
    if (UIDevice::currentDevice().systemMajorVersion() >= 7) setEdgesForExtendedLayout(UIRectEdgeNone);
    // Without a book the name is empty and the cover gets no address; the detail request goes out
    // right away either way.
    labelName->setText(m_info ? m_info->bookname.value_or("") : "");
    setImageWithURL(*imagefengmian, m_info ? m_info->image : std::nullopt);
    req();
}

void QYBookStoreDetailViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(
        Utility::getNavigateLabelFor(m_info ? m_info->bookname : std::nullopt, isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYBookStoreDetailViewController::btOnExit);
}

void QYBookStoreDetailViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- The book's files ----

std::optional<fs::path> QYBookStoreDetailViewController::bookFolder() const {
    auto name = nameOf(m_info.get());
    if (!name) return std::nullopt;
    // The folder is the download name's folderName inside the e-book folder, so there is one only
    // for a book with a usable address.
    return fs::path(Utility::bookstorePath()) / name->folderName;
}

bool QYBookStoreDetailViewController::bookPresent() const {
    auto folder = bookFolder();
    std::error_code ec;
    // Any entry at the path counts, a symbolic link included without following it; an error while
    // checking counts as absent.
    return folder && fs::symlink_status(*folder, ec).type() != fs::file_type::not_found && !ec;
}

void QYBookStoreDetailViewController::setMainImage(const std::string& name) {
    btDownOrReder->setImageforState(Utility::GetPic(name), UIControlStateNormal);
}

// ---- Requests ----

void QYBookStoreDetailViewController::req() {
    // Earlier overlays are removed first, so only one waiting overlay shows.
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    send(m_netWorkGetBookStoreDetail, this, [&](NetWorkGetBookStoreDetail& r) { r.bookStoreInfo = m_info; });
}

void QYBookStoreDetailViewController::ReqBookIsBuy(const std::shared_ptr<BookStoreInfo>& book) {
    // Set before sending, so OnDownLoad ignores taps until the reply clears it.
    m_checking = true;
    send(m_netWorkGetBookStoreIsBuy, this, [&](NetWorkGetBookStoreIsBuy& r) { r.bookStoreInfo = book; });
}

void QYBookStoreDetailViewController::NetWorkFinished(NetWork* request) {
    // Replies are told apart by comparing them with the requests this screen holds; any other
    // request is ignored.
    const bool detail = request == m_netWorkGetBookStoreDetail.get();
    const bool check = request == m_netWorkGetBookStoreIsBuy.get();
    const bool buy = request == m_netWorkBuyBookStore.get();
    if (!request || (!detail && !check && !buy)) return;
    // The busy flags are cleared before the result code is read, so a failed check or purchase
    // frees the button again.
    if (check) m_checking = false;
    if (buy) m_buying = false;
    ProgressOverlay::hideOn(view().get(), true);
    // Any code other than 1 shows the request's error and changes nothing else.
    if (request->rCode != 1) {
        Toast::show(request->error);
    } else if (detail) {
        labelauth->setText(m_info->author.value_or(""));
        labeldowncount->setText("下载：" + std::to_string(m_info->down) + "人");
        labelpoint->setText("消费点：" + std::to_string(m_info->point) + "点");
        textContent->setText(m_info->intro.value_or(""));
        setImageWithURL(*imagefengmian, m_info->image);
        // Signed out, the button keeps its nib image. Signed in, it shows read when the folder
        // exists, download for a book that costs points, and the free-book image when point is 0.
        if (signedIn())
            setMainImage(bookPresent() ? "btn_read" : m_info->point != 0 ? "btn_book_download.png"
                                                                         : "btn_book_ddddd.png");
    } else if (check) {
        // A book already bought or costing 0 points opens straight away; otherwise the purchase
        // waits for the user's answer to the points alert.
        if (m_netWorkGetBookStoreIsBuy->bBuy || m_info->point == 0) {
            btOnOPenTheBook();
        } else {
            askToBuyWithPoints(this, m_info->point, kAlertBuy);
        }
    } else if (buy) {
        // After a purchase the book opens, which downloads it when its folder is missing.
        btOnOPenTheBook();
    }
}

// ---- The main button ----

void QYBookStoreDetailViewController::OnDownLoad(UIButton*) {
    if (!signedIn()) {
        askToLogInFirst(this, kAlertLogin);
        return;
    }
    // One check or purchase at a time; a download under way keeps its overlay.
    if (m_checking || m_buying || m_download) return;
    // A book already on the device opens without asking the server; otherwise the purchase check
    // decides.
    if (bookPresent())
        btOnOPenTheBook();
    else
        ReqBookIsBuy(m_info);
}

void QYBookStoreDetailViewController::alertViewclickedButtonAtIndex(UIAlertView* alert, int index) {
    // Index 1 is the confirming button of both alerts; the cancel button and a missing alert do
    // nothing.
    if (!alert || index != 1) return;
    if (alert->tag() == kAlertLogin) {
        QYLoginViewController::presentOver(this, this);
    } else if (alert->tag() == kAlertBuy && !m_buying) {
        m_buying = true;
        send(m_netWorkBuyBookStore, this, [&](NetWorkBuyBookStore& r) { r.bookStoreInfo = m_info; });
    }
}

bool QYBookStoreDetailViewController::loginEnd(bool) { return false; }

void QYBookStoreDetailViewController::btOnOPenTheBook() {
    // Opens the folder when it exists; otherwise starts the download, which opens the book once it
    // is placed.
    if (auto folder = bookFolder(); folder && bookPresent())
        OpenPdf(*folder);
    else
        onDD(m_info);
}

// ---- Download ----

void QYBookStoreDetailViewController::onDD(const std::shared_ptr<BookStoreInfo>& book) {
    auto name = nameOf(book.get());
    if (!name) {
        // No address, or a name that would leave the e-book folder.
        Toast::show(std::string(kDownloadFailed));
        return;
    }
    // The overlay starts at 0 percent and is replaced by the unpack text when unpacking begins.
    showOverlay(m_hud, view().get(), downloadLabel(0));
    Log::line("download-path:" + *book->bookurl);
    // A transfer still under way is cancelled before the new one takes its place.
    if (m_download) m_download->cancel();
    m_download = contentDownload(*book->bookurl, fs::path(Utility::bookstorePath()) / name->fileName);
    m_download->onProgress = [this](SharedDownload& t, int64_t received, int64_t total) {
        didReceiveBytes(t, received, total);
    };
    m_download->onUnpacking = [this](SharedDownload&) { showOverlay(m_hud, view().get(), kUnpackText); };
    m_download->onFinished = [this](SharedDownload& t, const DownloadPlacement& placed) { requestFinished(t, placed); };
    m_download->onFailed = [this](SharedDownload& t) { requestFailed(t); };
    m_download->start();
}

void QYBookStoreDetailViewController::didReceiveBytes(SharedDownload& transfer, int64_t received, int64_t total) {
    // Progress from a transfer that is no longer current, or that arrives with no overlay, is
    // dropped.
    if (&transfer != m_download.get() || !m_hud) return;
    m_hud->setLabelText(downloadLabel(downloadPercent(received, total)));
}

void QYBookStoreDetailViewController::requestFailed(SharedDownload& transfer) {
    // Kept alive until this report has been handled.
    auto keep = m_download;
    // Only the current transfer is cleared, but the message is shown for any transfer; an empty
    // error description falls back to kDownloadFailed.
    if (&transfer == m_download.get()) m_download.reset();
    Toast::show(transfer.errorDescription().empty() ? std::string(kDownloadFailed) : transfer.errorDescription());
    dropOverlay(m_hud);
    ProgressOverlay::hideOn(view().get(), true);
}

void QYBookStoreDetailViewController::requestFinished(SharedDownload& transfer, const DownloadPlacement& placed) {
    auto keep = m_download;
    if (&transfer == m_download.get()) m_download.reset();
    // The button switches to read whenever the placement leaves the book present, even if it is
    // not opened now; only a fresh placement opens it.
    if (placed.present()) setMainImage("btn_read.png");
    if (placed.outcome == DownloadPlacement::Outcome::Placed) OpenPdf(placed.folder);
    // Every outcome is passed on, the placed one included, and the overlay is removed in every
    // case.
    reportPlacementFailure(placed);
    dropOverlay(m_hud);
}

// ---- Hand-over and trial ----

void QYBookStoreDetailViewController::OpenPdf(const fs::path& folder) {
    // Looked through off the main loop (a content may hold many files).
    listFolderInBackground(folder, lifeToken(),
                           [this, folder](std::vector<FolderEntry> entries) { offerFirstFile(folder, entries); });
}

void QYBookStoreDetailViewController::offerFirstFile(const fs::path& folder, const std::vector<FolderEntry>& entries) {
    // The first file of the book, not a hidden one or a Mac's resource fork.
    const auto first = std::find_if(entries.begin(), entries.end(), [](const FolderEntry& e) {
        // Entries are taken in listing order, and the first plain file that isn't hidden is the
        // one offered.
        return e.type == FolderEntry::Type::File && !isHiddenEntry(e.path);
    });
    // With no such file, or no URL for it, nothing is offered and nothing is shown.
    if (first == entries.end()) return;
    auto url = NSURL::fileURLWithPath(folder / first->path);
    if (!url) return;
    // The controller is kept in the member, so it outlives this call while the offer is on screen.
    documentInteractionController = UIDocumentInteractionController::interactionControllerWithURL(url);
    documentInteractionController->setDelegate(this);
    // On the tablet the offer is anchored to the main button; on the phone it is anchored to the
    // whole view.
    const CGRect rect = isPad() ? btDownOrReder->frame() : view()->frame();
    const bool shown = HandOver::offerFile(*documentInteractionController, rect, view().get());
    Log::line(shown ? "open succ" : "open no succ");
}

void QYBookStoreDetailViewController::OnTestRead(UIButton*) {
    // A book without a trial address does nothing; otherwise the trial opens in a web screen
    // titled with the book name.
    if (!m_info || !m_info->trial || m_info->trial->empty()) return;
    auto screen = QYWebViewController::make(m_info->bookname, *m_info->trial);
    if (auto* navigation = navigationController()) navigation->pushViewControlleranimated(std::move(screen), true);
}
