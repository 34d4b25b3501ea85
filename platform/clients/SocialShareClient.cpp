/*
 * Keeps every setting and record of the sharing client in one process-wide State, and shows share
 * sheets whose button indices map back to platform identifiers. Presenting a sheet builds a Sheet
 * holding the accepted platforms in button order and a draft Share. A click copies the draft, sets
 * its platform, records it and notifies the delegate. Dismissal drops the Sheet from the open
 * list, and reset wipes everything.
 */
#include "platform/clients/SocialShareClient.h"

#include <algorithm>
#include <cctype>

#include "platform/kit/NSURL.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIAlertView.h"
#include "platform/kit/UIViewController.h"

const char* const ShareToSina = "sina";
const char* const ShareToTencent = "tencent";
const char* const ShareToWechatSession = "wxsession";
const char* const ShareToWechatTimeline = "wxtimeline";

namespace {

class Sheet;

struct State {
    std::string appKey;
    std::string wechatAppId;
    std::string wechatUrl;
    std::vector<SocialShareClient::Share> shares;
    std::vector<std::string> handed;
    std::vector<std::shared_ptr<Sheet>> open;  // sheets on screen and their answers
};

// Built on first call, so it exists before any static initialiser in another file uses the client.
State& state() {
    static State s;
    return s;
}

// Each char goes through unsigned char because passing a negative char to std::tolower is
// undefined.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The answer of one sheet: which button stands for which platform.
class Sheet : public UIActionSheetDelegate {
public:
    std::vector<std::string> platforms;
    SocialShareClient::Share draft;
    SocialShareDelegate* delegate = nullptr;

    // Button index i stands for platforms[i], since titles were pushed in the same order; an index
    // outside that range records nothing.
    void actionSheetclickedButtonAtIndex(UIActionSheet*, int index) override {
        if (index >= 0 && index < static_cast<int>(platforms.size())) {
            SocialShareClient::Share s = draft;
            s.platform = platforms[static_cast<size_t>(index)];
            state().shares.push_back(s);
            if (delegate) delegate->didFinishShare(s.platform);
        }
    }
    // The Sheet is passed to RunLoop::main().releaseLater before it is erased. When open holds the
    // only owner, erasing it alone would destroy this object inside its own call.
    void actionSheetdidDismissWithButtonIndex(UIActionSheet*, int) override {
        auto& open = state().open;
        auto it = std::find_if(open.begin(), open.end(), [this](const auto& p) { return p.get() == this; });
        if (it != open.end()) {
            RunLoop::main().releaseLater(*it);
            open.erase(it);
        }
    }
};

}  // namespace

void SocialShareClient::setAppKey(const std::string& appKey) {
    state().appKey = appKey;
}

const std::string& SocialShareClient::appKey() {
    return state().appKey;
}

void SocialShareClient::setWXAppIdurl(const std::string& wechatAppId, const std::string& url) {
    state().wechatAppId = wechatAppId;
    state().wechatUrl = url;
}

const std::string& SocialShareClient::wechatAppId() {
    return state().wechatAppId;
}

const std::string& SocialShareClient::wechatUrl() {
    return state().wechatUrl;
}

bool SocialShareClient::handleOpenURL(const std::string& url) {
    const std::string& id = state().wechatAppId;
    size_t colon = url.find(':');
    if (id.empty() || colon == std::string::npos || lower(url.substr(0, colon)) != lower(id)) return false;
    state().handed.push_back(url);
    return true;
}

bool SocialShareClient::handleOpenURL(const NSURL& url) {
    return handleOpenURL(url.absoluteString());
}

// An empty result marks an unknown platform; presenting a sheet relies on this to leave it out.
std::string SocialShareClient::platformName(const std::string& platform) {
    if (platform == ShareToSina) return "新浪微博";
    if (platform == ShareToTencent) return "腾讯微博";
    if (platform == ShareToWechatSession) return "微信好友";
    if (platform == ShareToWechatTimeline) return "微信朋友圈";
    return {};
}

void SocialShareClient::presentSnsIconSheetView(UIViewController* controller, const std::string& appKey,
                                                const std::string& shareText, std::shared_ptr<UIImage> shareImage,
                                                const std::vector<std::string>& platforms,
                                                SocialShareDelegate* delegate) {
    // A null controller shows nothing and records no open sheet.
    if (!controller) return;
    auto answer = std::make_shared<Sheet>();
    std::vector<std::string> titles;
    for (const auto& p : platforms) {
        std::string name = platformName(p);
        // Duplicates are skipped as well: {sina, sina, "x"} gives one button.
        if (name.empty() || std::find(answer->platforms.begin(), answer->platforms.end(), p) != answer->platforms.end())
            continue;
        answer->platforms.push_back(p);
        titles.push_back(name);
    }
    if (titles.empty()) return;
    answer->draft.text = shareText;
    answer->draft.appKey = appKey;
    // Only the presence of an image is recorded, never the image itself.
    answer->draft.withImage = shareImage != nullptr;
    answer->delegate = delegate;
    // The action sheet gets only a raw pointer to the Sheet, so this entry is what keeps it alive
    // until dismissal.
    state().open.push_back(answer);

    auto sheet = std::make_shared<UIActionSheet>(std::string("分享到"), answer.get(), std::string("取消"),
                                                 std::nullopt, titles);
    sheet->showInView(controller->view().get());
}

const std::vector<SocialShareClient::Share>& SocialShareClient::shares() {
    return state().shares;
}

const std::vector<std::string>& SocialShareClient::handedURLs() {
    return state().handed;
}

// Replaces every field, including the recorded shares, handed URLs and open-sheet list.
void SocialShareClient::reset() {
    state() = State{};
}
