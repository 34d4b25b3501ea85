#pragma once
// One e-book of the store: its detail from the learning server (replayed
// from the stored reply offline), the trial reading in the web page screen,
// and the main button, which for a signed-in user checks ownership, asks to
// buy, downloads the book into the e-book folder, unpacks an archive or files
// any other download in the book's folder, and hands the book's first file
// to another program.
//
// The screen owns its three requests and the download. While the ownership
// check or the purchase runs, taps on the main button are ignored; a
// purchase under way is never cancelled (it outlives the screen without a
// report). Leaving the screen cancels the download: no report reaches it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/BookStoreInfo.h"
#include "net/NetWork.h"
#include "platform/archive/FolderListing.h"
#include "platform/archive/SharedDownload.h"
#include "platform/kit/UIKit.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "ui/DownloadProgress.h"
#include "ui/account/LoginViewDelegate.h"

class NetWorkBuyBookStore;
class NetWorkGetBookStoreDetail;
class NetWorkGetBookStoreIsBuy;

class QYBookStoreDetailViewController : public UIViewController,
                                        public NetWorkDelegate,
                                        public UIAlertViewDelegate,
                                        public UIDocumentInteractionControllerDelegate,
                                        public LoginViewDelegate {
public:
    static constexpr const char* kWaitText = "请稍候..";
    static constexpr const char* kUnpackText = DownloadText::kUnpackText;
    static constexpr const char* kUnpackFailed = DownloadText::kUnpackFailed;
    static constexpr const char* kDownloadFailed = DownloadText::kDownloadFailed;
    enum : int { kAlertLogin = 100, kAlertBuy = 102 };

    // The screen of this device ("QYBookStoreDetailViewController_iPad" or
    // "QYBookStoreDetailViewController") with the book.
    static std::shared_ptr<QYBookStoreDetailViewController> make(std::shared_ptr<BookStoreInfo> info);
    explicit QYBookStoreDetailViewController(std::string nibName);
    ~QYBookStoreDetailViewController() override;
    static void registerNib();

    // Outlets.
    std::shared_ptr<UILabel> labelName, labelauth, labeldowncount, labelpoint;
    std::shared_ptr<UITextView> textContent;
    std::shared_ptr<UIImageView> imagefengmian;
    std::shared_ptr<UIButton> btDownOrReder;

    void setInfo(std::shared_ptr<BookStoreInfo> info) { m_info = std::move(info); }
    const std::shared_ptr<BookStoreInfo>& info() const { return m_info; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void OnTestRead(UIButton* sender);
    void OnDownLoad(UIButton* sender);
    void btOnExit();

    void NetWorkFinished(NetWork* request) override;
    void alertViewclickedButtonAtIndex(UIAlertView* alert, int index) override;
    bool loginEnd(bool success) override;
    UIViewController* documentInteractionControllerViewControllerForPreview(UIDocumentInteractionController*) override {
        return this;
    }

    // The book's folder in the e-book folder; nothing when the book has no
    // usable download address.
    std::optional<std::filesystem::path> bookFolder() const;
    // Whole percents of a download, 0 to 100; 0 while the length is unknown or 0.
    static int downloadPercent(int64_t received, int64_t total);
    bool downloading() const { return m_download != nullptr; }
    ProgressOverlay* hud() const { return m_hud.get(); }

private:
    void req();
    void ReqBookIsBuy(const std::shared_ptr<BookStoreInfo>& book);
    void btOnOPenTheBook();
    void onDD(const std::shared_ptr<BookStoreInfo>& book);
    void OpenPdf(const std::filesystem::path& folder);
    // Offers the first file of the listed content to other programs.
    void offerFirstFile(const std::filesystem::path& folder, const std::vector<FolderEntry>& entries);
    // The download's reports.
    void requestFinished(SharedDownload& transfer, const DownloadPlacement& placed);
    void requestFailed(SharedDownload& transfer);
    void didReceiveBytes(SharedDownload& transfer, int64_t received, int64_t total);
    bool bookPresent() const;
    void setMainImage(const std::string& name);

    std::shared_ptr<BookStoreInfo> m_info;
    std::shared_ptr<ProgressOverlay> m_hud;
    std::shared_ptr<UIDocumentInteractionController> documentInteractionController;
    std::unique_ptr<NetWorkGetBookStoreDetail> m_netWorkGetBookStoreDetail;
    std::unique_ptr<NetWorkGetBookStoreIsBuy> m_netWorkGetBookStoreIsBuy;
    std::unique_ptr<NetWorkBuyBookStore> m_netWorkBuyBookStore;
    std::shared_ptr<SharedDownload> m_download;
    // The ownership check or the purchase is under way.
    bool m_checking = false;
    bool m_buying = false;
};
