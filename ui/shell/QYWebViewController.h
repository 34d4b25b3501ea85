#pragma once
// A titled web page: the address shown in a web view under the navigation
// title. Presented alone in a navigation controller of its own (a pushed
// notice), its back button dismisses it; pushed onto a stack (trial reading),
// it pops. Only http and https addresses are loaded.
//
// The smallest screen: copy it to start a new one (make(), the nib table,
// the bar chrome, one line in ui/ScreenRegistry.cpp).

#include <memory>
#include <optional>
#include <string>

#include "platform/kit/UIViewController.h"
#include "platform/kit/UIWebView.h"

class UIButton;

class QYWebViewController : public UIViewController {
public:
    // The page screen with its title and address (one nib on both devices).
    static std::shared_ptr<QYWebViewController> make(const std::optional<std::string>& title,
                                                     const std::optional<std::string>& url);
    explicit QYWebViewController(std::string nibName = "QYWebViewController");
    // Registers the nib "QYWebViewController" with its controller.
    static void registerNib();

    const std::optional<std::string>& strtilte() const { return m_strtilte; }
    void setStrtilte(const std::optional<std::string>& t) { m_strtilte = t; }
    const std::optional<std::string>& url() const { return m_url; }
    void setUrl(const std::optional<std::string>& u) { m_url = u; }

    std::shared_ptr<UIWebView> webview;  // outlet

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btOnExit();

    // Whether the screen loads this address (http or https only).
    static bool isLoadableAddress(const std::optional<std::string>& address);

private:
    std::optional<std::string> m_strtilte;
    std::optional<std::string> m_url;
};
