/*
 * Shows one listening exercise: it fetches the exercise's detail, makes sure its audio package is
 * on disk, then lays out paged question cards above a player bar. viewDidLoad calls req, and a
 * successful reply leads to OnDown. OnDown reuses an existing package folder or starts a download
 * whose progress, unpacking, failure and finish callbacks drive one progress overlay. After a
 * folder is listed off the main loop, initview takes its audio file, builds the player bar and
 * calls ShowNewData, which rebuilds the scroll view, the hand-in button and a hidden subtitle
 * overlay. Cards are made lazily near the page in view, and btOnEndTest scores them.
 */
#include "ui/listening/QYiTingViewController.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <system_error>

#include "core/Log.h"
#include "core/Utility.h"
#include "net/NetWorkLearning.h"
#include "net/Send.h"
#include "platform/archive/DownloadName.h"
#include "platform/archive/FolderListing.h"
#include "platform/archive/StagedFolder.h"
#include "ui/shell/NavChrome.h"
#include "ui/DownloadProgress.h"
#include "ui/practice/QYiTingTestResultViewController.h"

namespace fs = std::filesystem;

namespace {

using namespace DownloadText;
constexpr const char* kWaitText = "请稍候..";
// The question area ends where the player bar begins, so both use this height.
constexpr CGFloat kBarHeight = SpokePlayAudioView::kHeight;
// The package's audio cannot be played: the questions still can be answered.
constexpr const char* kAudioUnplayable = "音频无法播放，题目仍可作答~";

// The suffixes of what the player decodes.
bool hasAudioSuffix(const std::string& path) {
    // The suffixes are compared in lower case, so ".MP3" matches ".mp3".
    static constexpr std::array<const char*, 11> kSuffixes{".mp3", ".m4a", ".aac", ".wav", ".aif", ".aiff",
                                                           ".aifc", ".caf", ".wma", ".flac", ".ogg"};
    const size_t dot = path.rfind('.');
    // The dot must come after the last slash: "a.b/track" has a dot only in a folder name and is
    // rejected, while "dir/Song.MP3" yields ".mp3" and is accepted.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string suffix = path.substr(dot);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(kSuffixes.begin(), kSuffixes.end(), suffix) != kSuffixes.end();
}

}  // namespace

void QYiTingViewController::registerNib() {
    Nib::registerController(kNib, [] { return std::make_shared<QYiTingViewController>(kNib); });
}

std::shared_ptr<QYiTingViewController> QYiTingViewController::make(std::shared_ptr<TingInfo> info) {
    auto screen = std::make_shared<QYiTingViewController>(kNib);
    screen->setInfo(std::move(info));
    return screen;
}

QYiTingViewController::QYiTingViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

QYiTingViewController::~QYiTingViewController() {
    // Stopped so that no audio keeps playing once the screen is destroyed.
    if (m_mPlay) m_mPlay->stop();
    // No report of the download reaches the screen once it is gone: none comes after a cancel.
    if (downloadSongRequst) downloadSongRequst->cancel();
    // Cleared so the scroll view cannot report scrolling to a destroyed delegate.
    if (m_scrollView) m_scrollView->setDelegate(nullptr);
}

void QYiTingViewController::declareNibConnections(NibConnections&) {}

int QYiTingViewController::downloadPercent(int64_t received, int64_t total) { return ::downloadPercent(received, total); }

fs::path QYiTingViewController::audioFileIn(const fs::path& folder, const std::vector<FolderEntry>& entries) {
    // Entries are walked in order, skipping anything that is not a file and any hidden entry. The
    // first visible file is remembered, and the walk stops at the first file with an audio suffix.
    // With "readme.txt" then "a.mp3" it yields folder/a.mp3. With only "readme.txt" it yields
    // folder/readme.txt. With no visible file it yields an empty path, which initview rejects.
    std::string first, firstAudio;
    for (const FolderEntry& entry : entries) {
        if (entry.type != FolderEntry::Type::File || isHiddenEntry(entry.path)) continue;
        if (first.empty()) first = entry.path;
        if (hasAudioSuffix(entry.path)) {
            firstAudio = entry.path;
            break;
        }
    }
    const std::string& chosen = firstAudio.empty() ? first : firstAudio;
    return chosen.empty() ? fs::path() : folder / chosen;
}

// ---- Loading and appearing ----

void QYiTingViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Content starts below the navigation bar rather than under it.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    req();
}

void QYiTingViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(
        Utility::getNavigateLabelFor(std::string(kTitle), UIDevice::currentDevice().isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYiTingViewController::btOnExit);
}

void QYiTingViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Stopped when the screen leaves, including when the result screen is pushed over it.
    if (m_mPlay) m_mPlay->stop();
}

void QYiTingViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- Detail ----

void QYiTingViewController::req() {
    // Any earlier overlay is removed without animation before the wait overlay appears.
    ProgressOverlay::hideAllOn(view().get(), false);
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    // The detail request carries this screen's exercise.
    send(m_netWorkGetTingDetail, this, [&](NetWorkGetTingDetail& r) { r.tingInfo = m_info; });
}

void QYiTingViewController::NetWorkFinished(NetWork* request) {
    // The wait overlay goes whatever the outcome. A failure shows the request's own error text,
    // and only a successful detail reply moves on to the package.
    ProgressOverlay::hideOn(view().get(), true);
    if (request->rCode != 1) {
        Toast::show(request->error);
    } else if (request == m_netWorkGetTingDetail.get()) {
        OnDown();
    }
}

// ---- Package ----

void QYiTingViewController::OnDown() {
    // A missing exercise or audio address gives an empty address, which must yield no name to stop
    // here.
    const std::optional<std::string>& audio = m_info ? m_info->audio : std::nullopt;
    const auto name = DownloadName::fromAddress(audio.value_or(""));
    if (!name) {
        // No file or folder can be named after this address.
        Toast::show(std::string(kDownloadFailed));
        return;
    }
    // The unpacked folder and the downloaded file both sit under the listening directory, named
    // from the audio address.
    const fs::path folder = fs::path(Utility::tingPath()) / name->folderName;
    const fs::path file = fs::path(Utility::tingPath()) / name->fileName;
    std::error_code ec;
    // The link status is checked, so a link counts as present; the error code keeps a failed check
    // from throwing and counts it as absent, which leads to a download.
    if (fs::exists(fs::symlink_status(folder, ec))) {
        // The package is there: looked through off the main loop (it may
        // hold many files).
        listFolderInBackground(folder, lifeToken(),
                               [this, folder, file, address = *audio](std::vector<FolderEntry> entries) {
                                   // An audio or other visible file is enough to show the
                                   // exercise; otherwise the package is removed and fetched again.
                                   if (initview(audioFileIn(folder, entries))) return;
                                   // A folder left without any file is replaced by a new download.
                                   removePackage(file, folder);
                                   onDownload(address);
                               });
        return;
    }
    onDownload(*audio);
}

void QYiTingViewController::onDownload(const std::string& audio) {
    // The overlay opens at 0% before the transfer starts.
    showOverlay(m_hud, view().get(), downloadLabel(0));
    const auto name = DownloadName::fromAddress(audio);
    // A package of another kind stays as downloaded, beside an empty folder.
    auto transfer = contentDownload(audio, fs::path(Utility::tingPath()) / name->fileName,
                                    DownloadPlacement::OtherFiles::LeftBeside);
    // Each callback goes through a member handler that ignores transfers other than the current
    // one.
    transfer->onUnpacking = [this](SharedDownload&) { showOverlay(m_hud, view().get(), kUnpackText); };
    transfer->onFinished = [this](SharedDownload& t, const DownloadPlacement& placed) { requestFinished(t, placed); };
    transfer->onFailed = [this](SharedDownload& t) { requestFailed(t); };
    transfer->onProgress = [this](SharedDownload& t, int64_t received, int64_t total) {
        requestdidReceiveBytes(t, received, total);
    };
    // Kept so the handlers can tell the current transfer from an older one, and so the destructor
    // can cancel it.
    downloadSongRequst = transfer;
    transfer->start();
}

void QYiTingViewController::requestdidReceiveBytes(SharedDownload& transfer, int64_t received, int64_t total) {
    // Progress from an older transfer, or with no overlay up, changes nothing.
    if (&transfer != downloadSongRequst.get() || !m_hud) return;
    m_hud->setLabelText(downloadLabel(downloadPercent(received, total)));
}

void QYiTingViewController::requestFailed(SharedDownload& transfer) {
    if (&transfer != downloadSongRequst.get()) return;
    // Moved out so the member is empty while the local keeps the transfer alive until this handler
    // returns.
    auto keep = std::move(downloadSongRequst);
    dropOverlay(m_hud);
    Log::line("download failed: " + transfer.errorDescription());
    Toast::show(std::string(kDownloadFailed));
}

void QYiTingViewController::requestFinished(SharedDownload& transfer, const DownloadPlacement& placed) {
    // Only the current transfer clears the member; an older one leaves it untouched.
    auto keep = &transfer == downloadSongRequst.get() ? std::move(downloadSongRequst) : nullptr;
    using Outcome = DownloadPlacement::Outcome;
    // No folder could be made, or the package is of another kind: nothing more.
    if (placed.outcome == Outcome::Nothing || placed.outcome == Outcome::LeftBeside) {
        dropOverlay(m_hud);
        return;
    }
    // With no placed folder, unpacked runs at once with no entries and does the logging and
    // cleanup.
    if (!placed.present()) {
        unpacked(transfer.destination(), placed, {});
        return;
    }
    // The content is looked through off the main loop (it may hold many
    // files); the unpacking message stays until then.
    listFolderInBackground(placed.folder, lifeToken(),
                           [this, file = transfer.destination(), placed](std::vector<FolderEntry> entries) {
                               unpacked(file, placed, entries);
                           });
}

void QYiTingViewController::unpacked(const fs::path& file, const DownloadPlacement& placed,
                                     const std::vector<FolderEntry>& entries) {
    // The placement's error is logged whenever no content was placed.
    if (!placed.present()) Log::line("unpack failed: " + placed.error);
    if (placed.present() && initview(audioFileIn(placed.folder, entries))) {
        // Ready.
    } else if (placed.outcome == DownloadPlacement::Outcome::ZipCannotOpen) {
        // Not a ZIP archive: nothing to say, and nothing left to skip the next download.
        removePackage(file, {});
    } else {
        // A content placed without audio goes; after a failed placement the
        // folder is as it was before (a complete older copy stays).
        removePackage(file, placed.present() ? placed.folder : fs::path());
        Toast::show(std::string(kUnpackFailed));
    }
    // The overlay is dropped on every branch.
    dropOverlay(m_hud);
}

void QYiTingViewController::removePackage(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    // A package may hold many files: its folder goes off the main loop.
    if (!folder.empty()) StagedFolder::removeInBackground(folder);
    fs::remove(file, ec);
}

// ---- Screen ----

bool QYiTingViewController::initview(const fs::path& audio) {
    // An empty path means no usable file, so callers remove the package or download it again.
    if (audio.empty()) return false;
    // An earlier bar is removed, so repeated calls leave exactly one bar.
    if (m_mPlay) m_mPlay->removeFromSuperview();
    const CGRect b = view()->bounds();
    // The bar sits at the bottom of the view, full width and kBarHeight tall.
    auto bar = std::make_shared<SpokePlayAudioView>(CGRectMake(0, b.size.height - kBarHeight, b.size.width, kBarHeight));
    bar->setContentURL(NSURL::fileURLWithPath(audio));
    // Audio the player cannot read leaves the bar inert; the package stays,
    // since downloading it again would bring the same file.
    if (!bar->player()) Toast::show(std::string(kAudioUnplayable));
    // The bar's text button toggles the subtitle overlay.
    bar->buttonText()->addTargetactionforControlEvents(this, &QYiTingViewController::btOnZiMU,
                                                      UIControlEventTouchUpInside);
    view()->addSubview(bar);
    m_mPlay = bar;
    ShowNewData();
    navigationItem()->setRightBarButtonItem(
        NavChrome::barItem(NavChrome::twoCharacterButton("下一题", 15), this, &QYiTingViewController::btOnNext));
    return true;
}

void QYiTingViewController::ShowNewData() {
    // There is one page per test of the exercise, or none without an exercise.
    m_totalNumberOfPages = m_info ? static_cast<int>(m_info->testInfos.size()) : 0;
    // Old cards and views are removed first, so a rebuild never stacks a second set.
    for (const auto& card : m_viewControllers)
        if (card) card->removeFromSuperview();
    for (UIView* v : {static_cast<UIView*>(m_scrollView.get()), static_cast<UIView*>(m_btEndTest.get()), m_viewzimu.get()})
        if (v) v->removeFromSuperview();
    // The current page is reset before the new scroll view starts at offset 0.
    m_ncurrentpage = 0;
    initScrollView();

    const CGRect s = m_scrollView->frame();
    m_btEndTest = UIButton::buttonWithType(UIButtonTypeCustom);
    auto image = Utility::GetPic("btn_jiaojuan");
    // The button is half the image's size and sits at the scroll view's bottom-right corner; with
    // no image it has zero size.
    const CGSize half = image ? CGSizeMake(image->size().width / 2, image->size().height / 2) : CGSizeMake(0, 0);
    m_btEndTest->setImageforState(image, UIControlStateNormal);
    m_btEndTest->setFrame(CGRectMake(s.origin.x + s.size.width - half.width, s.origin.y + s.size.height - half.height,
                                     half.width, half.height));
    m_btEndTest->addTargetactionforControlEvents(this, &QYiTingViewController::btOnEndTest,
                                                 UIControlEventTouchUpInside);
    view()->addSubview(m_btEndTest);

    // The subtitle overlay covers the scroll view's frame and stays hidden until the subtitle
    // button is tapped.
    m_viewzimu = std::make_shared<UIView>(s);
    m_viewzimu->setBackgroundColor(UIColor::blackColor());
    m_viewzimu->setAlpha(0.85);
    auto text = std::make_shared<UITextView>(CGRectMake(15, 15, s.size.width - 30, s.size.height - 30));
    text->setBackgroundColor(UIColor::clearColor());
    text->setFont(UIFont::systemFontOfSize(15));
    text->setTextColor(UIColor::whiteColor());
    text->setEditable(false);
    text->setSelectable(false);
    text->setShowsVerticalScrollIndicator(false);
    text->setShowsHorizontalScrollIndicator(false);
    text->setText(m_info ? m_info->subtitle : std::nullopt);
    m_viewzimu->addSubview(text);
    m_viewzimu->setHidden(true);
    view()->addSubview(m_viewzimu);
}

void QYiTingViewController::initScrollView() {
    // One empty slot per page; loadScrollViewWithPage fills slots on demand.
    m_viewControllers.assign(static_cast<size_t>(m_totalNumberOfPages), nullptr);
    const CGRect b = view()->bounds();
    m_scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, b.size.width, b.size.height - kBarHeight));
    m_scrollView->setPagingEnabled(true);
    // Finger scrolling is off, so pages change only through btOnNext.
    m_scrollView->setScrollEnabled(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setScrollsToTop(false);
    const CGSize size = m_scrollView->frame().size;
    // Content width is pages times frame width; for example, 5 questions on a 320-point-wide view
    // give 1600.
    m_scrollView->setContentSize(CGSizeMake(size.width * m_totalNumberOfPages, size.height));
    m_scrollView->setDelegate(this);
    m_scrollView->setContentOffset(CGPointMake(0, 0));
    view()->addSubview(m_scrollView);
    // The first two pages are prepared; a page index out of range, as with a single question, is
    // ignored.
    loadScrollViewWithPage(0);
    loadScrollViewWithPage(1);
}

void QYiTingViewController::loadScrollViewWithPage(int page) {
    if (page < 0 || page >= m_totalNumberOfPages || !m_scrollView) return;
    auto& card = m_viewControllers[static_cast<size_t>(page)];
    if (!card) card = std::make_shared<QuestionView>(CGRectZero);
    // A card already placed is neither re-added nor given its data again, so its chosen answer
    // stays.
    if (card->superview()) return;
    const CGSize size = m_scrollView->frame().size;
    card->setFrame(CGRectMake(size.width * page, 0, size.width, size.height));
    m_scrollView->addSubview(card);
    card->setdata(m_info->testInfos[static_cast<size_t>(page)]);
}

void QYiTingViewController::scrollViewDidScroll(UIScrollView* scrollView) {
    if (scrollView != m_scrollView.get()) return;
    const CGFloat width = scrollView->frame().size.width;
    if (width <= 0) return;
    // The page changes once the offset passes half a page. At width 320, offset 0 gives
    // floor(-160/320) + 1 = 0, and offset 200 gives floor(40/320) + 1 = 1.
    const int page = static_cast<int>(std::floor((scrollView->contentOffset().x - width / 2) / width)) + 1;
    loadScrollViewWithPage(page - 1);
    loadScrollViewWithPage(page);
    loadScrollViewWithPage(page + 1);
    m_ncurrentpage = page;
}

// ---- Questions ----

void QYiTingViewController::btOnNext() {
    const bool onPage = m_ncurrentpage >= 0 && m_ncurrentpage < m_totalNumberOfPages;
    const QuestionView* card = onPage ? m_viewControllers[static_cast<size_t>(m_ncurrentpage)].get() : nullptr;
    // A value of -1 means no answer was chosen on the current card, so moving on is refused.
    if (card && card->ncurrentSelect() == -1) {
        Toast::show(std::string("这道题还没答呢，休想跳过~"));
    } else if (card && m_ncurrentpage + 1 != m_totalNumberOfPages) {
        const CGSize size = m_scrollView->frame().size;
        // Scrolling to the next page makes scrollViewDidScroll load its neighbours and update
        // m_ncurrentpage.
        m_scrollView->scrollRectToVisibleanimated(
            CGRectMake(size.width * (m_ncurrentpage + 1), 0, size.width, size.height), true);
    } else {
        // The last page, or no question at all.
        Toast::show(std::string("没有下一道了，请交卷~"));
    }
}

void QYiTingViewController::btOnEndTest() {
    int total = m_totalNumberOfPages;
    int right = 0;
    bool complete = true;
    // A slot never loaded is taken off the total. A card counts as right when its choice equals
    // the test's result, and an unanswered card blocks hand-in.
    for (int k = 0; k < m_totalNumberOfPages && k < static_cast<int>(m_viewControllers.size()); ++k) {
        const auto& card = m_viewControllers[static_cast<size_t>(k)];
        if (!card) {
            --total;
            continue;
        }
        if (card->ncurrentSelect() == m_info->testInfos[static_cast<size_t>(k)]->result) ++right;
        if (card->ncurrentSelect() == -1) {
            --total;
            complete = false;
        }
    }
    if (!complete) {
        Toast::show(std::string("您还有没答完的题目，不能交卷~"));
        return;
    }
    if (auto* navigation = navigationController())
        navigation->pushViewControlleranimated(QYiTingTestResultViewController::make(total, right), true);
}

void QYiTingViewController::btOnZiMU() {
    if (!m_viewzimu || !m_scrollView) return;
    const CGSize size = m_scrollView->frame().size;
    // The hidden position lies just past the view's right edge, at the scroll view's size.
    const CGRect outside = CGRectMake(view()->frame().size.width, 0, size.width, size.height);
    UIView* overlay = m_viewzimu.get();
    // To show the overlay, it is unhidden, placed outside and slid over the question area.
    if (overlay->isHidden()) {
        overlay->setHidden(false);
        overlay->setFrame(outside);
        UIView::animateWithDurationdelayoptionsanimationscompletion(
            kSubtitleSlide, 0, UIViewAnimationOptionCurveLinear,
            [&] { overlay->setFrame(CGRectMake(0, 0, size.width, size.height)); }, nullptr);
    } else {
        // A weak pointer is used because ShowNewData may replace the overlay before the slide out
        // ends.
        std::weak_ptr<UIView> weak = m_viewzimu;
        UIView::animateWithDurationdelayoptionsanimationscompletion(
            kSubtitleSlide, 0, UIViewAnimationOptionCurveLinear, [&] { overlay->setFrame(outside); },
            [weak, outside](bool) {
                // Not when it was shown again meanwhile.
                if (auto v = weak.lock(); v && v->frame().origin.x == outside.origin.x) v->setHidden(true);
            });
    }
}
