#pragma once
// One listening exercise: fetches its detail (audio address, subtitle text,
// questions; replayed from the cache offline), makes sure its audio package
// is unpacked in the listening folder (downloading and unpacking it under
// the progress overlay when its folder is missing), then plays the audio in
// the player bar, shows the questions one per page as question cards built
// lazily, the subtitle text over them on demand, and hands the answers in to
// the results screen.
//
// The screen owns its detail request and its package download: leaving the
// screen cancels both, and no report reaches it afterwards. A failed
// download, a failed unpacking or a package folder without any file leaves
// no package folder behind, so the next opening downloads again. A package
// whose audio the player cannot read is kept: the screen is built with an
// inert player bar, says so, and the questions can be answered.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/TingInfo.h"
#include "net/NetWork.h"
#include "platform/archive/FolderListing.h"
#include "platform/archive/SharedDownload.h"
#include "platform/kit/ProgressOverlay.h"
#include "platform/kit/UIKit.h"
#include "ui/listening/SpokePlayAudioView.h"
#include "ui/practice/QuestionView.h"

class NetWorkGetTingDetail;

class QYiTingViewController : public UIViewController, public NetWorkDelegate, public UIScrollViewDelegate {
public:
    static constexpr const char* kNib = "QYiTingViewController";
    static constexpr const char* kTitle = "在线答题";
    static constexpr double kSubtitleSlide = 0.1;

    // The screen (nib "QYiTingViewController" on both devices) for the exercise.
    static std::shared_ptr<QYiTingViewController> make(std::shared_ptr<TingInfo> info);
    // initWithNibName:bundle:.
    explicit QYiTingViewController(std::string nibName);
    ~QYiTingViewController() override;
    static void registerNib();

    // The "下载中 %d/100" percent of `received` bytes of `total`: 0 while the
    // length is unknown or zero, otherwise truncated and held within 0-100.
    static int downloadPercent(int64_t received, int64_t total);
    // The audio file of an unpacked package folder, from its listing: the
    // first regular file of the sorted listing that is neither hidden nor
    // below "__MACOSX", one with an audio suffix first; empty when there is
    // none.
    static std::filesystem::path audioFileIn(const std::filesystem::path& folder,
                                             const std::vector<FolderEntry>& entries);

    void setInfo(std::shared_ptr<TingInfo> info) { m_info = std::move(info); }
    const std::shared_ptr<TingInfo>& info() const { return m_info; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void btOnExit();
    void btOnNext();
    void btOnEndTest();
    void btOnZiMU();

    // NetWorkDelegate: the detail.
    void NetWorkFinished(NetWork* request) override;
    // The package download's reports.
    void requestFinished(SharedDownload& transfer, const DownloadPlacement& placed);
    void requestFailed(SharedDownload& transfer);
    void requestdidReceiveBytes(SharedDownload& transfer, int64_t received, int64_t total);
    // UIScrollViewDelegate: the question pages.
    void scrollViewDidScroll(UIScrollView* scrollView) override;

    // Read-only state for tests.
    UIScrollView* scrollView() const { return m_scrollView.get(); }
    const std::vector<std::shared_ptr<QuestionView>>& viewControllers() const { return m_viewControllers; }
    UIView* viewzimu() const { return m_viewzimu.get(); }
    SpokePlayAudioView* mPlay() const { return m_mPlay.get(); }
    UIButton* endTestButton() const { return m_btEndTest.get(); }
    int ncurrentpage() const { return m_ncurrentpage; }
    int totalNumberOfPages() const { return m_totalNumberOfPages; }

private:
    void req();
    void OnDown();
    void onDownload(const std::string& audio);
    // Builds the screen on the unpacked package's audio file (with an inert
    // player bar when it cannot be played); false when the package holds no
    // file at all (`audio` empty: nothing is built then).
    bool initview(const std::filesystem::path& audio);
    void ShowNewData();
    void initScrollView();
    void loadScrollViewWithPage(int page);
    // The package `file` unpacked (or not) into its folder; `entries` its
    // listing when it was placed.
    void unpacked(const std::filesystem::path& file, const DownloadPlacement& placed,
                  const std::vector<FolderEntry>& entries);
    // Drops the package folder and the downloaded file of a package that
    // cannot be used.
    static void removePackage(const std::filesystem::path& file, const std::filesystem::path& folder);

    std::shared_ptr<TingInfo> m_info;
    std::unique_ptr<NetWorkGetTingDetail> m_netWorkGetTingDetail;
    std::shared_ptr<SharedDownload> downloadSongRequst;
    std::shared_ptr<ProgressOverlay> m_hud;
    std::shared_ptr<SpokePlayAudioView> m_mPlay;
    std::shared_ptr<UIScrollView> m_scrollView;
    std::vector<std::shared_ptr<QuestionView>> m_viewControllers;
    std::shared_ptr<UIButton> m_btEndTest;
    std::shared_ptr<UIView> m_viewzimu;
    int m_totalNumberOfPages = 0;
    int m_ncurrentpage = 0;
};
