#pragma once
// View controllers: a view loaded from the controller's nib (resources/nibs/
// <name>.json), its life cycle, its navigation item, modal presentation; the
// navigation controller with its bar.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UIImage.h"
#include "platform/kit/UIView.h"

class NibConnections;
class UINavigationBar;
class UINavigationController;

enum UIModalPresentationStyle {
    UIModalPresentationFullScreen,
    UIModalPresentationPageSheet,
    UIModalPresentationFormSheet,
    UIModalPresentationCurrentContext,
};
enum UIModalTransitionStyle {
    UIModalTransitionStyleCoverVertical,
    UIModalTransitionStyleFlipHorizontal,
    UIModalTransitionStyleCrossDissolve,
    UIModalTransitionStylePartialCurl,
};
enum UIRectEdge : unsigned {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1,
    UIRectEdgeLeft = 2,
    UIRectEdgeBottom = 4,
    UIRectEdgeRight = 8,
    UIRectEdgeAll = 15,
};
enum UIBarMetrics { UIBarMetricsDefault, UIBarMetricsLandscapePhone };

class UIBarButtonItem {
public:
    // initWithCustomView:
    explicit UIBarButtonItem(std::shared_ptr<UIView> customView) : m_customView(std::move(customView)) {}
    const std::shared_ptr<UIView>& customView() const { return m_customView; }

private:
    std::shared_ptr<UIView> m_customView;
};

class UINavigationItem {
public:
    UINavigationItem() = default;
    ~UINavigationItem();
    UINavigationItem(const UINavigationItem&) = delete;
    UINavigationItem& operator=(const UINavigationItem&) = delete;
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(const std::optional<std::string>& t);
    const std::shared_ptr<UIView>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<UIView> v);
    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool h) { m_hidesBack = h; }

private:
    friend class UINavigationBar;
    void changed();
    std::optional<std::string> m_title;
    std::shared_ptr<UIView> m_titleView;
    std::shared_ptr<UIBarButtonItem> m_left, m_right;
    bool m_hidesBack = false;
    UINavigationBar* m_bar = nullptr;
};

// Shows the top item: its title view centred, its left and right custom
// views at the edges (real subviews, so they take taps).
class UINavigationBar : public UIView {
public:
    explicit UINavigationBar(CGRect frame = CGRectZero);
    ~UINavigationBar() override;
    std::string className() const override { return "UINavigationBar"; }

    void setBackgroundImageforBarMetrics(std::shared_ptr<UIImage> image, UIBarMetrics metrics);
    std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;
    const std::shared_ptr<UIImage>& shadowImage() const { return m_shadow; }
    void setShadowImage(std::shared_ptr<UIImage> image) { m_shadow = std::move(image); }
    const UIColor& tintColor() const { return m_tint; }
    void setTintColor(const UIColor& c) { m_tint = c; }
    const UIColor& barTintColor() const { return m_barTint; }
    void setBarTintColor(const UIColor& c) { m_barTint = c; }
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool t) { m_translucent = t; }

    UINavigationItem* topItem() const { return m_item; }
    void setTopItem(UINavigationItem* item);
    void layoutSubviews() override;

    // Points the background reaches above the bar: on system 7 a bar at the
    // top of the screen lies under the status bar (20), and its background
    // (a 64-point image) shows behind the status bar's text.
    double backgroundExtensionAbove() const { return m_extensionAbove; }
    void setBackgroundExtensionAbove(double points) { m_extensionAbove = points; }

private:
    friend class UINavigationItem;
    double m_extensionAbove = 0;
    std::map<int, std::shared_ptr<UIImage>> m_backgrounds;
    std::shared_ptr<UIImage> m_shadow;
    UIColor m_tint = UIColor::whiteColor();
    UIColor m_barTint = UIColor::whiteColor();
    bool m_translucent = true;
    UINavigationItem* m_item = nullptr;
    std::vector<std::shared_ptr<UIView>> m_shown;
};

class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
public:
    // initWithNibName:bundle: (an empty name: a plain view of the screen's size).
    explicit UIViewController(std::string nibName = "");
    ~UIViewController() override;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    const std::string& nibName() const { return m_nibName; }

    // Loads the view on first use (loadView, then viewDidLoad).
    const std::shared_ptr<UIView>& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<UIView> view);
    // Default: the nib's view tree with its outlets and actions bound
    // (Nib::load), or a plain white view of the screen's size without a nib.
    virtual void loadView();

    // The one table of the outlets and actions the controller's nibs may name.
    virtual void declareNibConnections(NibConnections&) {}
    // The view a nib bound to the outlet of that name (nullptr when none).
    UIView* nibOutlet(const std::string& name) const;
    const std::map<std::string, std::weak_ptr<UIView>>& nibOutlets() const { return m_nibOutlets; }
    void recordNibOutlet(const std::string& name, const std::shared_ptr<UIView>& view) { m_nibOutlets[name] = view; }

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(const std::optional<std::string>& t);
    UINavigationItem* navigationItem() { return &m_navigationItem; }

    // The navigation controller whose stack holds this controller (or this
    // controller's container), else nullptr.
    UINavigationController* navigationController() const;
    UIViewController* parentViewController() const { return m_parent; }

    UIModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(UIModalPresentationStyle s) { m_presentationStyle = s; }
    UIModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(UIModalTransitionStyle s) { m_transitionStyle = s; }
    unsigned edgesForExtendedLayout() const { return m_edges; }
    void setEdgesForExtendedLayout(unsigned e);
    bool automaticallyAdjustsScrollViewInsets() const { return m_adjustsInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool a) { m_adjustsInsets = a; }

    // Presents over the screen (full screen) or in a form sheet: the
    // presented view lies in a container view (its superview), 540 x 620 and
    // centred for a form sheet, which the presenter may move and resize.
    // The change is made at once; the completion runs right after.
    void presentViewControlleranimatedcompletion(std::shared_ptr<UIViewController> controller, bool animated,
                                                 std::function<void()> completion = nullptr);
    // Dismisses what this controller presents, or, when it presents nothing,
    // the presentation this controller (or its container) belongs to. The
    // dismissed controller stays alive until the current event is handled.
    void dismissViewControllerAnimatedcompletion(bool animated, std::function<void()> completion = nullptr);
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimatedcompletion(animated); }
    UIViewController* presentedViewController() const { return m_presented.get(); }
    // Who presented this controller or its container.
    UIViewController* presentingViewController() const;

    // Whether viewWillAppear has run more recently than viewWillDisappear.
    bool isAppeared() const { return m_appeared; }

    // Appearance, driven by windows and containers; containers forward it
    // to the child on screen.
    virtual void appear(bool animated);
    virtual void disappear(bool animated);

    UIResponder* nextResponder() const override;
    void rootViewWillLayout() override { viewWillLayoutSubviews(); }
    std::weak_ptr<const void> lifeToken() const override { return weak_from_this(); }

    // Containers set the parent of their children.
    void setParentViewController(UIViewController* parent) { m_parent = parent; }

private:
    std::map<std::string, std::weak_ptr<UIView>> m_nibOutlets;

    UIViewController* rootAncestor();
    void dismissPresented(bool animated);

    std::string m_nibName;
    std::shared_ptr<UIView> m_view;
    std::optional<std::string> m_title;
    UINavigationItem m_navigationItem;
    UIViewController* m_parent = nullptr;
    UIViewController* m_presenting = nullptr;
    std::shared_ptr<UIViewController> m_presented;
    std::shared_ptr<UIView> m_presentationContainer;  // of this controller when presented
    UIModalPresentationStyle m_presentationStyle = UIModalPresentationFullScreen;
    UIModalTransitionStyle m_transitionStyle = UIModalTransitionStyleCoverVertical;
    unsigned m_edges = UIRectEdgeAll;
    bool m_adjustsInsets = true;
    bool m_appeared = false;
    bool m_coveredByPresentation = false;
    bool m_loading = false;
};

class UINavigationController : public UIViewController {
public:
    // initWithRootViewController:
    explicit UINavigationController(std::shared_ptr<UIViewController> root = nullptr);
    ~UINavigationController() override;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return m_stack; }
    void setViewControllersanimated(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);
    UIViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    // The top controller, or what it presents.
    UIViewController* visibleViewController() const;

    void pushViewControlleranimated(std::shared_ptr<UIViewController> controller, bool animated);
    // The popped controllers stay alive until the current event is handled.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToViewControlleranimated(UIViewController* controller,
                                                                               bool animated);

    UINavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden);
    void setNavigationBarHiddenanimated(bool hidden, bool) { setNavigationBarHidden(hidden); }

    void loadView() override;
    void appear(bool animated) override;
    void disappear(bool animated) override;

    // Places the bar and the top controller's view (called by the view's layout).
    void layoutContent();

private:
    void show(UIViewController* top);

    std::vector<std::shared_ptr<UIViewController>> m_stack;
    std::shared_ptr<UINavigationBar> m_bar;
    bool m_barHidden = false;
};
