#pragma once
// The contents of one resource category of a value-added book, for the
// province and subject chosen before, in pages of 15, each row with one
// button. In a listening category (title holding "听力") the button checks
// ownership of the content's listening exercise, offers to buy it, and opens
// it in the listening exercise screen. Otherwise an ".mp4" content is
// streamed in the movie player, and any other content is downloaded into the
// value-added folder, unpacked (RAR, ZIP) or copied into its content folder,
// entered once per book in the record of downloaded contents, and from then
// on opened by handing one of its files to another program.
//
// The screen owns its three requests and the download. A content is entered
// in the record only after it was unpacked or placed; a failed unpacking
// leaves no content folder behind. Each download report is tied to its own
// transfer: a stale report is ignored, and leaving the screen cancels the
// download without any report reaching it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AppreciationInfo.h"
#include "net/NetWork.h"
#include "platform/archive/SharedDownload.h"
#include "platform/kit/UIKit.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "ui/DownloadProgress.h"
#include "ui/shell/ListPaging.h"
#include "ui/shell/LoadingCell.h"
#include "ui/valueadded/DirectionMPMoviePlayerViewController.h"

class NetWorkBuyTing;
class NetWorkGetAppreciationContent;
class NetWorkGetTingIsBuy;
class TingInfo;

class QYResourceDownLoadViewController : public UIViewController,
                                         public NetWorkDelegate,
                                         public UITableViewDataSource,
                                         public UITableViewDelegate,
                                         public UIAlertViewDelegate,
                                         public UIActionSheetDelegate,
                                         public UIDocumentInteractionControllerDelegate {
public:
    static constexpr int kPageSize = 15;
    static constexpr const char* kWaitText = "请稍候..";
    static constexpr const char* kUnpackText = DownloadText::kUnpackText;
    static constexpr const char* kUnpackFailed = DownloadText::kUnpackFailed;
    static constexpr const char* kDownloadFailed = DownloadText::kDownloadFailed;
    static constexpr const char* kDownloadDone = "下载完成，您现在可以点击打开按钮进行阅读(建议使用WPS获得最优体验)~";
    enum : int { kAlertBuy = 102 };

    // The screen of this device ("QYResourceDownLoadViewController_iPad" or
    // "QYResourceDownLoadViewController") for the category, with the province
    // (SF) and subject (XK) names and the navigation title.
    static std::shared_ptr<QYResourceDownLoadViewController> make(std::shared_ptr<AppreciationServiceInfo> info,
                                                                  std::string sfName, std::string xkName,
                                                                  std::string title);
    // initWithNibName:bundle:.
    explicit QYResourceDownLoadViewController(std::string nibName);
    ~QYResourceDownLoadViewController() override;
    static void registerNib();

    // Outlet.
    std::shared_ptr<UITableView> tableview;

    // Set by the opener.
    void setInfo(std::shared_ptr<AppreciationServiceInfo> info) { m_info = std::move(info); }
    void setSFNAME(std::string name) { SFNAME = std::move(name); }
    void setXKNAME(std::string name) { XKNAME = std::move(name); }
    void setStrtitle(std::string title) { strtitle = std::move(title); }
    const std::shared_ptr<AppreciationServiceInfo>& info() const { return m_info; }
    const std::string& sfName() const { return SFNAME; }
    const std::string& xkName() const { return XKNAME; }
    const std::string& title() const { return strtitle; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The next page.
    void ReqAppreciationBookContent();
    // The row buttons (tag: the content's index in the list).
    void OnDown(UIButton* sender);
    void btOnExit();
    // Whether this is a listening category.
    bool bITing() const;

    // The "下载中 %d/100" percent of `received` bytes of `total`: 0 while the
    // length is unknown or zero, otherwise truncated and held within 0-100.
    static int downloadPercent(int64_t received, int64_t total);

    // NetWorkDelegate.
    void NetWorkFinished(NetWork* request) override;
    // The list.
    int tableViewnumberOfRowsInSection(UITableView* tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                    NSIndexPath indexPath) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;
    // The purchase question and the file chooser.
    void alertViewclickedButtonAtIndex(UIAlertView* alert, int index) override;
    void actionSheetclickedButtonAtIndex(UIActionSheet* sheet, int index) override;
    UIViewController* documentInteractionControllerViewControllerForPreview(UIDocumentInteractionController*) override {
        return this;
    }
    // The movie player's end.
    void myMovieFinishedCallback(const NSNotification& notification);

    // Read-only state for tests.
    const std::vector<std::shared_ptr<AppreciationContentInfo>>& contents() const { return arrayData; }
    LoadingCell* footer() const { return loadingCell.get(); }
    bool downloading() const { return downloadSongRequst != nullptr; }
    ProgressOverlay* hud() const { return m_hud.get(); }
    DirectionMPMoviePlayerViewController* playerView() const { return m_playerView.get(); }

private:
    friend struct FolderOpening;  // keeps arrayToOpen and documentInteractionController
    void onDownload(const std::shared_ptr<AppreciationContentInfo>& content);
    void OpenPdf(const std::filesystem::path& folder);
    void playMovieAtURL(std::shared_ptr<NSURL> url);
    void ReqTingIsBuy(const std::shared_ptr<AppreciationContentInfo>& content);
    void openTing(const std::shared_ptr<TingInfo>& info);
    // The download's reports (for downcurrentinfo, the one content downloading).
    void requestFinished(SharedDownload& transfer, const DownloadPlacement& placed);
    void requestFailed(SharedDownload& transfer);
    void didReceiveBytes(SharedDownload& transfer, int64_t received, int64_t total);
    // Enters the content once in its book's entry of the download record.
    void recordDownload(const std::shared_ptr<AppreciationContentInfo>& content);
    // The "请稍候.." overlay of the page request, the check and the purchase.
    void showWaitOverlay();
    void hideWaitOverlay();
    std::shared_ptr<AppreciationContentInfo> contentAt(int index) const;

    std::string strtitle;
    std::shared_ptr<AppreciationServiceInfo> m_info;
    std::string XKNAME, SFNAME;
    std::vector<std::shared_ptr<AppreciationContentInfo>> arrayData;
    bool mEnd = false;
    bool _reloading = true;
    ListPaging m_paging{kPageSize, mEnd, _reloading, [this] { ReqAppreciationBookContent(); }};
    std::shared_ptr<LoadingCell> loadingCell;

    std::unique_ptr<NetWorkGetAppreciationContent> mTask;
    std::unique_ptr<NetWorkGetTingIsBuy> m_netWorkGetTingIsBuy;
    std::unique_ptr<NetWorkBuyTing> m_netWorkBuyTing;

    std::shared_ptr<AppreciationContentInfo> downcurrentinfo;
    std::shared_ptr<SharedDownload> downloadSongRequst;
    std::shared_ptr<ProgressOverlay> m_hud;
    std::shared_ptr<ProgressOverlay> m_wait;
    std::shared_ptr<UIDocumentInteractionController> documentInteractionController;
    std::vector<std::filesystem::path> arrayToOpen;
    std::shared_ptr<DirectionMPMoviePlayerViewController> m_playerView;
};
