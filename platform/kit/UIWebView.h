#pragma once
// The web view records every request it is asked to load; only http and
// https addresses are loaded (the renderer shows the loaded address).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/NSURL.h"
#include "platform/kit/UIView.h"

class UIWebView : public UIView {
public:
    explicit UIWebView(CGRect frame = CGRectZero) : UIView(frame) {}
    std::string className() const override { return "UIWebView"; }

    void loadRequest(const NSURLRequest& request);
    // Every address asked for, in order (an absent URL is recorded as "").
    const std::vector<std::string>& requestedAddresses() const { return m_requested; }
    // The page shown: the last http or https address loaded, if any.
    const std::optional<std::string>& loadedAddress() const { return m_loaded; }
    bool scalesPageToFit() const { return m_scales; }
    void setScalesPageToFit(bool s) { m_scales = s; }
    void stopLoading() {}

private:
    std::vector<std::string> m_requested;
    std::optional<std::string> m_loaded;
    bool m_scales = false;
};
