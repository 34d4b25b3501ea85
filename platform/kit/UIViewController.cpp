/*
 * Implements navigation items and bars, view controllers that load their view lazily and present
 * other controllers, and a navigation controller that keeps a stack of child controllers. A
 * UINavigationItem and the UINavigationBar showing it point at each other through raw pointers,
 * and each side clears the other's pointer when it is destroyed. Item changes only mark the bar
 * for layout; the bar builds its button and title views in layoutSubviews. The navigation
 * controller's container view calls layoutContent from its own layout pass, and the stack
 * operations hand removed controllers to the main run loop's releaseLater.
 */
#include "platform/kit/UIViewController.h"

#include <algorithm>

#include "platform/kit/Nib.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIApplication.h"
#include "platform/kit/UIScrollView.h"

// ---- UINavigationItem, UINavigationBar ----

UINavigationItem::~UINavigationItem() {
    // The bar is cleared only while it still shows this item, so a bar that has moved on keeps its
    // new item; the layout mark makes it drop this item's views on its next pass.
    if (m_bar && m_bar->m_item == this) {
        m_bar->m_item = nullptr;
        m_bar->setNeedsLayout();
    }
}

// Setters only mark the bar, so several changes in a row cost a single layout pass.
void UINavigationItem::changed() {
    if (m_bar) m_bar->setNeedsLayout();
}

void UINavigationItem::setTitle(const std::optional<std::string>& t) {
    m_title = t;
    changed();
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> v) {
    m_titleView = std::move(v);
    changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    m_left = std::move(item);
    changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    m_right = std::move(item);
    changed();
}

UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) {}

UINavigationBar::~UINavigationBar() {
    // Unlinks the item only if it still names this bar, matching the item's destructor, so neither
    // side keeps a pointer to a destroyed object.
    if (m_item && m_item->m_bar == this) m_item->m_bar = nullptr;
}

void UINavigationBar::setBackgroundImageforBarMetrics(std::shared_ptr<UIImage> image, UIBarMetrics metrics) {
    m_backgrounds[metrics] = std::move(image);
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    auto it = m_backgrounds.find(metrics);
    // A metric that was never set yields nullptr, and no map entry is created for it.
    return it == m_backgrounds.end() ? nullptr : it->second;
}

void UINavigationBar::setTopItem(UINavigationItem* item) {
    // Unlinks the old item first so that it stops marking this bar; a null item leaves the bar
    // empty, and layout then removes the views it had shown.
    if (m_item && m_item->m_bar == this) m_item->m_bar = nullptr;
    m_item = item;
    if (m_item) m_item->m_bar = this;
    setNeedsLayout();
}

namespace {
// Points kept free between a bar button and the title.
constexpr double kTitleGap = 6;
}  // namespace

void UINavigationBar::layoutSubviews() {
    std::vector<std::shared_ptr<UIView>> wanted;
    if (m_item) {
        if (m_item->leftBarButtonItem() && m_item->leftBarButtonItem()->customView())
            wanted.push_back(m_item->leftBarButtonItem()->customView());
        if (m_item->rightBarButtonItem() && m_item->rightBarButtonItem()->customView())
            wanted.push_back(m_item->rightBarButtonItem()->customView());
        if (m_item->titleView()) wanted.push_back(m_item->titleView());
    }
    // Views shown last time but no longer wanted are removed, but only while they are still this
    // bar's subviews, because another bar may already have taken them.
    for (auto& v : m_shown)
        if (std::find(wanted.begin(), wanted.end(), v) == wanted.end() && v->superview() == this)
            v->removeFromSuperview();
    m_shown = wanted;
    if (!m_item) return;
    const CGSize s = bounds().size;
    // Keeps the view's size, sets its x, centres it vertically and adds it if it is not yet a
    // subview.
    auto place = [&](const std::shared_ptr<UIView>& v, double x) {
        CGRect f = v->frame();
        f.origin = {x, (s.height - f.size.height) / 2};
        v->setFrame(f);
        if (v->superview() != this) addSubview(v);
    };
    // The title keeps clear of the buttons: centred when it fits between
    // them, else moved into the space between them, and narrowed to that
    // space when it is wider (a label then ends in an ellipsis).
    double freeLeft = 0, freeRight = s.width;
    if (auto& l = m_item->leftBarButtonItem(); l && l->customView()) {
        place(l->customView(), 5);
        // The left button sits 5 points from the left edge; the title's free space starts after
        // its right edge plus kTitleGap.
        freeLeft = l->customView()->frame().origin.x + l->customView()->frame().size.width + kTitleGap;
    }
    if (auto& r = m_item->rightBarButtonItem(); r && r->customView()) {
        place(r->customView(), s.width - 5 - r->customView()->frame().size.width);
        freeRight = r->customView()->frame().origin.x - kTitleGap;
    }
    if (auto& t = m_item->titleView()) {
        CGRect f = t->frame();
        // The width is clamped to the space between the buttons, and to zero when the buttons
        // overlap.
        f.size.width = std::max(0.0, std::min(f.size.width, freeRight - freeLeft));
        f.origin = {(s.width - f.size.width) / 2, (s.height - f.size.height) / 2};
        // Example: on a 320-point bar, a 50-point left button gives freeLeft 61 and a 60-point
        // right button at x 255 gives freeRight 249. A 200-point title narrows to 188 and centres
        // at x 66, but its right edge at 254 passes 249, so it moves to x 61.
        if (f.origin.x < freeLeft) f.origin.x = freeLeft;
        if (f.origin.x + f.size.width > freeRight) f.origin.x = freeRight - f.size.width;
        t->setFrame(f);
        if (t->superview() != this) addSubview(t);
    }
}

// ---- UIViewController ----

namespace {

// Holds a presented controller's view: the whole screen, or the form sheet.
class PresentationContainerView : public UIView {
public:
    using UIView::UIView;
    std::string className() const override { return "UIPresentationContainerView"; }
};

}  // namespace

// An empty nib name makes loadView build a plain white view instead of loading a nib.
UIViewController::UIViewController(std::string nibName) : m_nibName(std::move(nibName)) {}

UIViewController::~UIViewController() {
    // The root view is unlinked only if it still names this controller, and the presented
    // controller stops pointing back at this one.
    if (m_view && m_view->viewController() == this) m_view->setViewController(nullptr, nullptr);
    if (m_presented) m_presented->m_presenting = nullptr;
}

const std::shared_ptr<UIView>& UIViewController::view() {
    // m_loading stops re-entry: a view() call made during loadView returns the still-null view
    // instead of recursing. keep holds the controller through loadView and viewDidLoad when it is
    // owned by a shared_ptr.
    if (!m_view && !m_loading) {
        m_loading = true;
        auto keep = weak_from_this().lock();
        loadView();
        if (!m_view) m_view = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
        // Links the view back to this controller whichever way loadView supplied it; viewDidLoad
        // runs after m_loading is cleared, so it can call view().
        m_view->setViewController(this, this);
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // The old view is unlinked only if it still names this controller.
    if (m_view && m_view->viewController() == this) m_view->setViewController(nullptr, nullptr);
    m_view = std::move(view);
    if (m_view) m_view->setViewController(this, this);
}

void UIViewController::loadView() {
    if (!m_nibName.empty()) {
        setView(Nib::load(m_nibName, this));
        return;
    }
    auto v = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    v->setBackgroundColor(UIColor::whiteColor());
    // The default view stretches with its superview in both directions.
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
}

UIView* UIViewController::nibOutlet(const std::string& name) const {
    auto it = m_nibOutlets.find(name);
    // Outlets are weak, so an outlet whose view has been destroyed yields nullptr, just like an
    // unknown name.
    return it == m_nibOutlets.end() ? nullptr : it->second.lock().get();
}

void UIViewController::setTitle(const std::optional<std::string>& t) {
    m_title = t;
    // Also sets the navigation item's title, which marks any bar showing that item for layout.
    m_navigationItem.setTitle(t);
}

UINavigationController* UIViewController::navigationController() const {
    for (UIViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = dynamic_cast<UINavigationController*>(p)) return nav;
    return nullptr;
}

void UIViewController::setEdgesForExtendedLayout(unsigned e) {
    m_edges = e;
    // Relayout happens only when the navigation view is already loaded, because calling view()
    // would otherwise load it.
    if (auto* nav = navigationController(); nav && nav->isViewLoaded()) nav->view()->setNeedsLayout();
}

UIViewController* UIViewController::rootAncestor() {
    UIViewController* r = this;
    while (r->m_parent) r = r->m_parent;
    return r;
}

UIViewController* UIViewController::presentingViewController() const {
    // A child of a presented container reports the presenter of its nearest presented ancestor.
    for (const UIViewController* c = this; c; c = c->m_parent)
        if (c->m_presenting) return c->m_presenting;
    return nullptr;
}

void UIViewController::presentViewControlleranimatedcompletion(std::shared_ptr<UIViewController> controller,
                                                               bool animated, std::function<void()> completion) {
    if (!controller) return;
    // The presentation belongs to the outermost container; on top of any
    // presentation already shown.
    UIViewController* presenter = rootAncestor();
    while (presenter->m_presented) presenter = presenter->m_presented.get();
    auto keep = presenter->weak_from_this().lock();

    const CGRect screen = UIScreen::mainScreen().bounds();
    const bool sheet = controller->m_presentationStyle == UIModalPresentationFormSheet ||
                       controller->m_presentationStyle == UIModalPresentationPageSheet;
    // System 6 keeps the status bar above every full-screen view, as it
    // does for the window's root view.
    CGRect frame = UIDevice::currentDevice().systemMajorVersion() < 7 ? UIScreen::mainScreen().applicationFrame() : screen;
    // On a pad, form and page sheets get a centred 540×620 frame; a 768×1024 screen puts it at
    // (114, 202).
    if (sheet && UIDevice::currentDevice().isPad())
        frame = CGRectMake((screen.size.width - 540) / 2, (screen.size.height - 620) / 2, 540, 620);
    auto container = std::make_shared<PresentationContainerView>(frame);
    // The links are set before view() is called below, so viewDidLoad can already see its
    // presenter.
    controller->m_presentationContainer = container;
    controller->m_presenting = presenter;
    presenter->m_presented = controller;

    const auto& v = controller->view();
    v->setFrame(container->bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->addSubview(v);
    // Without a key window, the container stays detached.
    if (UIWindow* w = UIApplication::sharedApplication().keyWindow()) w->addSubview(container);

    // Only full-screen presentations hide the presenter; the flag makes dismissal call appear on
    // it again. A sheet leaves the presenter appeared.
    if (!sheet && presenter->m_appeared) {
        presenter->disappear(animated);
        presenter->m_coveredByPresentation = true;
    }
    controller->appear(animated);
    container->setNeedsLayout();
    // The completion runs at once, before any animation time passes.
    if (completion) completion();
}

void UIViewController::dismissPresented(bool animated) {
    // The local copy keeps the presented controller alive after m_presented is reset below.
    auto presented = m_presented;
    if (!presented) return;
    // Nested presentations are dismissed first, starting from the innermost.
    presented->dismissPresented(animated);
    const bool sheet = presented->m_presentationStyle == UIModalPresentationFormSheet ||
                       presented->m_presentationStyle == UIModalPresentationPageSheet;
    if (presented->m_appeared) presented->disappear(animated);
    if (auto c = presented->m_presentationContainer) {
        c->removeFromSuperview();
        RunLoop::main().releaseLater(c, true);
    }
    presented->m_presentationContainer.reset();
    presented->m_presenting = nullptr;
    m_presented.reset();
    RunLoop::main().releaseLater(presented, true);
    (void)sheet;
    // The presenter reappears only if a full-screen presentation had covered it.
    if (m_coveredByPresentation) {
        m_coveredByPresentation = false;
        appear(animated);
    }
}

void UIViewController::dismissViewControllerAnimatedcompletion(bool animated, std::function<void()> completion) {
    auto keep = weak_from_this().lock();
    UIViewController* root = rootAncestor();
    // When called on the presented controller, its root has no m_presented, so the presenter
    // dismisses it. The keep locals hold both controllers alive while the references are dropped.
    if (root->m_presented) {
        root->dismissPresented(animated);
    } else if (UIViewController* presenter = root->m_presenting) {
        auto keepPresenter = presenter->weak_from_this().lock();
        presenter->dismissPresented(animated);
    }
    if (completion) completion();
}

// The view is loaded first and m_appeared is set before viewWillAppear; the forced layout between
// the will and did calls means the view is laid out by the time viewDidAppear runs.
void UIViewController::appear(bool animated) {
    auto keep = weak_from_this().lock();
    view();
    m_appeared = true;
    viewWillAppear(animated);
    m_view->setNeedsLayout();
    m_view->layoutIfNeeded();
    viewDidAppear(animated);
}

void UIViewController::disappear(bool animated) {
    auto keep = weak_from_this().lock();
    m_appeared = false;
    viewWillDisappear(animated);
    viewDidDisappear(animated);
}

// Returns nullptr until the view is loaded, or while the view has no superview.
UIResponder* UIViewController::nextResponder() const {
    return m_view ? m_view->superview() : nullptr;
}

// ---- UINavigationController ----

namespace {

// Forwards its layout pass to the navigation controller; the controller's destructor clears m_nav,
// so a later layout does nothing.
class NavigationContainerView : public UIView {
public:
    NavigationContainerView(CGRect frame, UINavigationController* nav) : UIView(frame), m_nav(nav) {}
    std::string className() const override { return "UINavigationControllerView"; }
    void layoutSubviews() override {
        if (m_nav) m_nav->layoutContent();
    }
    UINavigationController* m_nav;
};

}  // namespace

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root) : UIViewController("") {
    // The root gets this controller as its parent; a null root leaves the stack empty.
    if (root) {
        root->setParentViewController(this);
        m_stack.push_back(std::move(root));
    }
}

UINavigationController::~UINavigationController() {
    // Unlinks only the children that still name this controller, and clears the container's back
    // pointer.
    for (auto& c : m_stack)
        if (c->parentViewController() == this) c->setParentViewController(nullptr);
    if (isViewLoaded())
        if (auto* v = dynamic_cast<NavigationContainerView*>(view().get())) v->m_nav = nullptr;
}

// Builds the container and a 44-point bar across its top, applying any hidden state set before
// loading, then shows the current top controller.
void UINavigationController::loadView() {
    const CGRect b = UIScreen::mainScreen().bounds();
    auto container = std::make_shared<NavigationContainerView>(b, this);
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    container->setBackgroundColor(UIColor::whiteColor());
    m_bar = std::make_shared<UINavigationBar>(CGRectMake(0, 0, b.size.width, 44));
    m_bar->setHidden(m_barHidden);
    container->addSubview(m_bar);
    setView(container);
    if (!m_stack.empty()) show(m_stack.back().get());
}

UINavigationBar* UINavigationController::navigationBar() {
    // The view is loaded first, because the bar is created in loadView.
    view();
    return m_bar.get();
}

void UINavigationController::setNavigationBarHidden(bool hidden) {
    // The flag is stored so that it also applies to a bar created later.
    m_barHidden = hidden;
    if (m_bar) m_bar->setHidden(hidden);
    if (isViewLoaded()) view()->setNeedsLayout();
}

UIViewController* UINavigationController::visibleViewController() const {
    // A presented controller takes precedence over the top of the stack.
    if (presentedViewController()) return presentedViewController();
    return topViewController();
}

void UINavigationController::show(UIViewController* top) {
    const auto& container = view();
    // Every other stacked view is removed from the container; the top view goes below the bar so
    // that the bar stays in front. A null top only clears the bar's item.
    for (auto& c : m_stack)
        if (c.get() != top && c->isViewLoaded() && c->view()->superview() == container.get())
            c->view()->removeFromSuperview();
    if (!top) {
        m_bar->setTopItem(nullptr);
        return;
    }
    const auto& v = top->view();
    if (v->superview() != container.get()) container->insertSubviewbelowSubview(v, m_bar.get());
    m_bar->setTopItem(top->navigationItem());
    layoutContent();
}

void UINavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    UIView* container = view().get();
    const CGRect b = container->bounds();
    double barTop = 0;
    // On system 7 and later, with the status bar shown, the bar moves down 20 points when the
    // container sits at the top and fills the screen height within one point.
    if (UIDevice::currentDevice().systemMajorVersion() >= 7 && !UIApplication::sharedApplication().isStatusBarHidden()) {
        const CGPoint o = container->convertPointtoView({0, 0}, nullptr);
        if (o.y < 1 && b.size.height >= UIScreen::mainScreen().bounds().size.height - 1) barTop = 20;
    }
    m_bar->setFrame(CGRectMake(0, barTop, b.size.width, 44));
    m_bar->setBackgroundExtensionAbove(barTop);
    m_bar->setHidden(m_barHidden);
    UIViewController* top = topViewController();
    // The bar is still laid out when there is no top controller or its view is not loaded; only
    // the content step is skipped.
    if (!top || !top->isViewLoaded()) return;
    double contentTop = 0;
    if (!m_barHidden) {
        // Content starts at 0 when the bar is hidden or the top controller extends under the top
        // edge on 7 and later; otherwise it starts at barTop + 44, e.g. 64 with the status bar
        // shown.
        const bool under = UIDevice::currentDevice().systemMajorVersion() >= 7 && (top->edgesForExtendedLayout() & UIRectEdgeTop);
        contentTop = under ? 0 : barTop + 44;
    }
    top->view()->setFrame(CGRectMake(0, contentTop, b.size.width, b.size.height - contentTop));
    // A screen laid out under the bar has its scroll view (the view itself or
    // its first subview) inset by the bar, so that its content starts below.
    if (top->automaticallyAdjustsScrollViewInsets() && UIDevice::currentDevice().systemMajorVersion() >= 7) {
        UIScrollView* scroll = dynamic_cast<UIScrollView*>(top->view().get());
        if (!scroll && !top->view()->subviews().empty())
            scroll = dynamic_cast<UIScrollView*>(top->view()->subviews().front().get());
        if (scroll) {
            UIEdgeInsets inset = scroll->contentInset();
            // Only the top inset is replaced: it is barTop + 44 under a visible bar, else 0. The
            // other edges keep their values.
            inset.top = contentTop == 0 && !m_barHidden ? barTop + 44 : 0;
            scroll->setContentInset(inset);
        }
    }
    // Brought to front last, since inserting the content view may have changed the order of the
    // subviews.
    container->bringSubviewToFront(m_bar.get());
}

void UINavigationController::pushViewControlleranimated(std::shared_ptr<UIViewController> controller, bool animated) {
    // Null controllers and controllers already on the stack are ignored. Before the view loads,
    // only the stack changes, and loadView shows the top later.
    if (!controller || std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end()) return;
    auto keep = weak_from_this().lock();
    UIViewController* old = topViewController();
    controller->setParentViewController(this);
    m_stack.push_back(controller);
    if (!isViewLoaded()) return;
    if (isAppeared() && old) old->disappear(animated);
    show(controller.get());
    if (isAppeared()) controller->appear(animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    if (m_stack.size() <= 1) return nullptr;
    // Needs at least two entries; it pops to the second-to-last and returns the controller
    // removed.
    auto popped = popToViewControlleranimated(m_stack[m_stack.size() - 2].get(), animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    if (m_stack.empty()) return {};
    return popToViewControlleranimated(m_stack.front().get(), animated);
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewControlleranimated(
    UIViewController* controller, bool animated) {
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](auto& c) { return c.get() == controller; });
    // Returns an empty list when the controller is not on the stack or is already the top.
    if (it == m_stack.end() || it + 1 == m_stack.end()) return {};
    auto keep = weak_from_this().lock();
    std::vector<std::shared_ptr<UIViewController>> popped(it + 1, m_stack.end());
    m_stack.erase(it + 1, m_stack.end());
    auto top = popped.back();
    // Only the old top receives disappear, since it is the only one that appeared.
    if (isAppeared() && top->isAppeared()) top->disappear(animated);
    for (auto& c : popped) {
        if (c->isViewLoaded() && c->view()->superview() == view().get()) c->view()->removeFromSuperview();
        c->setParentViewController(nullptr);
        // Each popped controller is unparented and handed to releaseLater; the returned list holds
        // them too.
        RunLoop::main().releaseLater(c, true);
    }
    if (isViewLoaded()) {
        show(controller);
        if (isAppeared()) controller->appear(animated);
    }
    return popped;
}

void UINavigationController::setViewControllersanimated(std::vector<std::shared_ptr<UIViewController>> controllers,
                                                        bool animated) {
    auto keep = weak_from_this().lock();
    UIViewController* old = topViewController();
    // The old top disappears even when it stays in the new list; controllers kept in both lists
    // keep their parent and their view.
    if (isAppeared() && old) old->disappear(animated);
    for (auto& c : m_stack) {
        if (std::find(controllers.begin(), controllers.end(), c) != controllers.end()) continue;
        if (c->isViewLoaded() && isViewLoaded() && c->view()->superview() == view().get()) c->view()->removeFromSuperview();
        c->setParentViewController(nullptr);
        RunLoop::main().releaseLater(c, true);
    }
    m_stack = std::move(controllers);
    for (auto& c : m_stack) c->setParentViewController(this);
    if (isViewLoaded()) {
        // An empty new stack leaves show with a null top, which clears the bar's item.
        show(topViewController());
        if (isAppeared() && topViewController()) topViewController()->appear(animated);
    }
}

void UINavigationController::appear(bool animated) {
    // The container appears before its top child, and disappear below runs in the reverse order.
    UIViewController::appear(animated);
    if (auto* top = topViewController()) top->appear(animated);
}

void UINavigationController::disappear(bool animated) {
    if (auto* top = topViewController(); top && top->isAppeared()) top->disappear(animated);
    UIViewController::disappear(animated);
}
