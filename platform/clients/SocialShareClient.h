#pragma once
// The social-sharing client. The application gives it its key and the WeChat
// identifier with the store address at start, and hands it the URLs WeChat
// gives back. A screen presents the share sheet for a text over itself:
//
//   SocialShareClient::presentSnsIconSheetView(this, appKey, text, nullptr,
//       {ShareToSina, ShareToTencent, ShareToWechatSession, ShareToWechatTimeline}, nullptr);
//
// The sheet is an action sheet listing the platforms by name (新浪微博,
// 腾讯微博, 微信好友, 微信朋友圈, in the order given) and "取消". There is no
// network share behind it: choosing a platform records the share.

#include <memory>
#include <string>
#include <vector>

class NSURL;
class UIImage;
class UIViewController;

extern const char* const ShareToSina;
extern const char* const ShareToTencent;
extern const char* const ShareToWechatSession;
extern const char* const ShareToWechatTimeline;

// Notified of a finished share (optional; the screens give none).
class SocialShareDelegate {
public:
    virtual ~SocialShareDelegate() = default;
    virtual void didFinishShare(const std::string& platform) = 0;
};

class SocialShareClient {
public:
    static void setAppKey(const std::string& appKey);
    static const std::string& appKey();
    static void setWXAppIdurl(const std::string& wechatAppId, const std::string& url);
    static const std::string& wechatAppId();
    static const std::string& wechatUrl();

    // A URL under the WeChat identifier's scheme is WeChat's return: taken
    // (true). Anything else is not the client's (false).
    static bool handleOpenURL(const std::string& url);
    static bool handleOpenURL(const NSURL& url);

    // The display name of a platform ("" for an unknown one).
    static std::string platformName(const std::string& platform);

    // Shows the sheet in the controller's view. Unknown platforms are left
    // out; with none left nothing is shown.
    static void presentSnsIconSheetView(UIViewController* controller, const std::string& appKey,
                                        const std::string& shareText, std::shared_ptr<UIImage> shareImage,
                                        const std::vector<std::string>& platforms, SocialShareDelegate* delegate);

    struct Share {
        std::string platform;
        std::string text;
        std::string appKey;
        bool withImage = false;
    };
    static const std::vector<Share>& shares();
    static const std::vector<std::string>& handedURLs();
    static void reset();
};
