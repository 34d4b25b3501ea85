/*
 * Keeps a tree of views: parents own their subviews through shared_ptr, and each child holds a raw
 * pointer back to its parent. Layout is deferred: setNeedsLayout queues a weak reference, and
 * layoutAllPending later lays out each affected tree from its root. Points move between views by
 * converting through the root's coordinates, and that conversion drives hit testing. Hit testing
 * drives tap delivery, which tries an enabled control, then tap recognisers, then the plain touch
 * methods. Focus is one global first responder shared by all responders. Animation blocks run at
 * once, and only their completion waits on the run loop.
 */
#include "platform/kit/UIView.h"

#include <algorithm>

#include "platform/kit/RunLoop.h"
#include "platform/kit/UIControl.h"

namespace {

// The single focused responder, as a raw pointer. The responder's destructor clears it, so it
// never outlives its target.
UIResponder* g_firstResponder = nullptr;

// Views waiting for layout, held weakly so a queued view can still be destroyed. The view's
// m_pending flag keeps each view in the list at most once.
std::vector<std::weak_ptr<UIView>>& pendingLayout() {
    static std::vector<std::weak_ptr<UIView>> list;
    return list;
}

}  // namespace

// ---- UITouch, UIResponder, gestures ----

CGPoint UITouch::locationInView(const UIView* view) const {
    if (!view) return m_root;
    return view->convertPointfromView(m_root, nullptr);
}

UIResponder::~UIResponder() {
    if (g_firstResponder == this) g_firstResponder = nullptr;
}

// Default handling passes the touch to nextResponder, so an unhandled touch climbs from the view
// to its controller or superview.
void UIResponder::touchesBeganwithEvent(const UITouch& touch, UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesBeganwithEvent(touch, event);
}

void UIResponder::touchesEndedwithEvent(const UITouch& touch, UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesEndedwithEvent(touch, event);
}

// Order matters: the current holder is asked to resign before the slot changes, and a refusal
// leaves the focus where it was. Asking again while already focused returns true and calls
// nothing.
bool UIResponder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    if (g_firstResponder == this) return true;
    if (g_firstResponder && !g_firstResponder->resignFirstResponder()) return false;
    g_firstResponder = this;
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (g_firstResponder == this) g_firstResponder = nullptr;
    return true;
}

bool UIResponder::isFirstResponder() const {
    return g_firstResponder == this;
}

UIResponder* UIResponder::currentFirstResponder() {
    return g_firstResponder;
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    if (!view) return m_rootLocation;
    return view->convertPointfromView(m_rootLocation, nullptr);
}

// Stores the location before calling the action, so locationInView inside the action sees this
// tap.
void UITapGestureRecognizer::recognize(CGPoint rootLocation) {
    m_rootLocation = rootLocation;
    if (m_action) {
        auto action = m_action;  // the action may remove the recogniser
        action(this);
    }
}

// ---- UIView ----

UIView::UIView(CGRect frame) : m_origin(frame.origin), m_size(frame.size) {}

// Subviews and recognisers can outlive this view through other shared_ptrs, so their back-pointers
// are cleared to avoid dangling.
UIView::~UIView() {
    for (auto& v : m_subviews) v->m_superview = nullptr;
    for (auto& g : m_gestures) g->m_view = nullptr;
}

// Only a change of size resizes subviews and asks for layout; moving the view alone triggers
// neither.
void UIView::setFrame(const CGRect& frame) {
    const CGSize old = m_size;
    m_origin = frame.origin;
    m_size = frame.size;
    if (!(old == m_size)) {
        resizeSubviewsWithOldSize(old);
        setNeedsLayout();
    }
}

// Keeps the centre fixed. With centre (50,50) and a new size of 40x20, the origin becomes (30,40).
void UIView::setBounds(const CGRect& bounds) {
    const CGSize old = m_size;
    // The centre stays where it is when the size changes.
    const CGPoint c = center();
    m_boundsOrigin = bounds.origin;
    m_size = bounds.size;
    m_origin = {c.x - m_size.width / 2, c.y - m_size.height / 2};
    if (!(old == m_size)) {
        resizeSubviewsWithOldSize(old);
        setNeedsLayout();
    }
}

void UIView::setCenter(CGPoint c) {
    m_origin = {c.x - m_size.width / 2, c.y - m_size.height / 2};
}

// Each axis's change is split evenly among its flexible parts. For example, if the width grows by
// 30 and the left margin and width are flexible, n is 2: origin.x gains 15 and the width gains 15.
// A flexible trailing margin takes its share by leaving the view where it is.
void UIView::resizeSubviewsWithOldSize(CGSize oldSize) {
    if (!m_autoresizesSubviews) return;
    const double dw = m_size.width - oldSize.width;
    const double dh = m_size.height - oldSize.height;
    for (auto& v : m_subviews) {
        const unsigned m = v->m_autoresizing;
        if (m == UIViewAutoresizingNone) continue;
        CGRect f = v->frame();
        auto spread = [](double delta, bool lead, bool size, bool trail, double& origin, double& extent) {
            int n = int(lead) + int(size) + int(trail);
            if (n == 0) return;
            double share = delta / n;
            if (lead) origin += share;
            if (size) extent += share;
        };
        spread(dw, m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
               m & UIViewAutoresizingFlexibleRightMargin, f.origin.x, f.size.width);
        spread(dh, m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
               m & UIViewAutoresizingFlexibleBottomMargin, f.origin.y, f.size.height);
        v->setFrame(f);
    }
}

// Depth-first search that checks the view itself before its subviews, in subview order, and
// returns the first match.
UIView* UIView::viewWithTag(int tag) {
    if (m_tag == tag) return this;
    for (auto& v : m_subviews)
        if (UIView* f = v->viewWithTag(tag)) return f;
    return nullptr;
}

// willRemoveSubview runs while the child is still listed. keep holds the child alive until its
// back-pointer is cleared after the erase.
void UIView::detachChild(UIView* child) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& p) { return p.get() == child; });
    if (it == m_subviews.end()) return;
    willRemoveSubview(child);
    auto keep = *it;
    m_subviews.erase(it);
    keep->m_superview = nullptr;
}

void UIView::addSubview(std::shared_ptr<UIView> view) {
    insertSubviewatIndex(std::move(view), -1);
}

// Ignores null and the view itself. The view leaves any old parent first, including this one, so
// the index applies to the list after that removal. A negative or out-of-range index appends.
// After insertion, layout is requested, then didAddSubview and didMoveToSuperview are called, in
// that order.
void UIView::insertSubviewatIndex(std::shared_ptr<UIView> view, int index) {
    if (!view || view.get() == this) return;
    if (view->m_superview) view->m_superview->detachChild(view.get());
    view->m_superview = this;
    UIView* raw = view.get();
    if (index < 0 || index >= static_cast<int>(m_subviews.size()))
        m_subviews.push_back(std::move(view));
    else
        m_subviews.insert(m_subviews.begin() + index, std::move(view));
    raw->setNeedsLayout();
    didAddSubview(raw);
    raw->didMoveToSuperview();
}

void UIView::insertSubviewbelowSubview(std::shared_ptr<UIView> view, UIView* sibling) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& p) { return p.get() == sibling; });
    if (view && view->m_superview == this) detachChild(view.get());
    // Searches again because detaching the view can shift the sibling's position. If the sibling
    // is not found, the view is appended in front.
    it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& p) { return p.get() == sibling; });
    insertSubviewatIndex(std::move(view), it == m_subviews.end() ? -1 : int(it - m_subviews.begin()));
}

void UIView::insertSubviewaboveSubview(std::shared_ptr<UIView> view, UIView* sibling) {
    if (view && view->m_superview == this) detachChild(view.get());
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& p) { return p.get() == sibling; });
    // Adding 1 places the view directly after the sibling; a missing sibling appends it.
    insertSubviewatIndex(std::move(view), it == m_subviews.end() ? -1 : int(it - m_subviews.begin()) + 1);
}

// The end of the list is the front, since hitTestwithEvent checks subviews from the back.
void UIView::bringSubviewToFront(UIView* view) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& p) { return p.get() == view; });
    if (it == m_subviews.end()) return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.push_back(std::move(keep));
}

void UIView::sendSubviewToBack(UIView* view) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& p) { return p.get() == view; });
    if (it == m_subviews.end()) return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), std::move(keep));
}

// If focus is inside the removed subtree, it is resigned first. After detaching, the view's own
// strong reference goes to the run loop's releaseLater instead of being dropped inside this call.
void UIView::removeFromSuperview() {
    if (!m_superview) return;
    auto keep = weak_from_this().lock();
    if (UIResponder* fr = UIResponder::currentFirstResponder()) {
        if (auto* v = dynamic_cast<UIView*>(fr); v && v->isDescendantOfView(this)) v->resignFirstResponder();
    }
    m_superview->detachChild(this);
    didMoveToSuperview();
    if (keep) RunLoop::main().releaseLater(keep);
}

// A view counts as its own descendant.
bool UIView::isDescendantOfView(const UIView* view) const {
    for (const UIView* v = this; v; v = v->m_superview)
        if (v == view) return true;
    return false;
}

UIView* UIView::rootView() {
    UIView* v = this;
    while (v->m_superview) v = v->m_superview;
    return v;
}

// Only views owned by a shared_ptr are queued. Others just set the flag and are laid out when an
// ancestor's layoutIfNeeded reaches them.
void UIView::setNeedsLayout() {
    m_needsLayout = true;
    if (!m_pending) {
        auto w = weak_from_this();
        if (!w.expired()) {
            m_pending = true;
            pendingLayout().push_back(std::move(w));
        }
    }
}

// The parent's layoutSubviews runs before its children are visited. The children are walked from a
// copy, so layout that adds or removes subviews does not disturb the loop.
void UIView::layoutIfNeeded() {
    auto keep = weak_from_this().lock();
    if (m_needsLayout) {
        m_needsLayout = false;
        m_pending = false;
        if (m_controllerResponder) m_controllerResponder->rootViewWillLayout();
        layoutSubviews();
    }
    auto children = m_subviews;
    for (auto& c : children) c->layoutIfNeeded();
}

// Layout can queue more views, so this runs up to 8 rounds; anything still queued after that stays
// for the next call. Each round takes the whole queue and skips expired views and views already
// laid out. Each distinct root is laid out once, covering its whole tree. A view whose root has no
// shared owner is laid out on its own.
void UIView::layoutAllPending() {
    for (int round = 0; round < 8 && !pendingLayout().empty(); ++round) {
        auto list = std::move(pendingLayout());
        // The moved-from vector is cleared explicitly, so requests made during this round start a
        // fresh queue.
        pendingLayout().clear();
        std::vector<std::shared_ptr<UIView>> roots;
        for (auto& w : list) {
            auto v = w.lock();
            if (!v) continue;
            v->m_pending = false;
            if (!v->m_needsLayout) continue;
            UIView* r = v->rootView();
            auto rs = r->weak_from_this().lock();
            if (rs && std::find(roots.begin(), roots.end(), rs) == roots.end()) roots.push_back(rs);
            if (!rs) v->layoutIfNeeded();
        }
        for (auto& r : roots) r->layoutIfNeeded();
    }
}

void UIView::sizeToFit() {
    CGSize s = sizeThatFits(m_size);
    setFrame({m_origin, s});
}

namespace {
// The point in the coordinates of the topmost ancestor.
CGPoint toRoot(const UIView* v, CGPoint p) {
    for (; v && v->superview(); v = v->superview()) {
        p.x += v->frame().origin.x - v->bounds().origin.x;
        p.y += v->frame().origin.y - v->bounds().origin.y;
    }
    return p;
}
}  // namespace

CGPoint UIView::convertPointtoView(CGPoint p, const UIView* view) const {
    CGPoint r = toRoot(this, p);
    // A null view means the root's coordinates.
    if (!view) return r;
    CGPoint o = toRoot(view, CGPoint{0, 0});
    return {r.x - o.x, r.y - o.y};
}

CGPoint UIView::convertPointfromView(CGPoint p, const UIView* view) const {
    CGPoint r = view ? toRoot(view, p) : p;
    CGPoint o = toRoot(this, CGPoint{0, 0});
    return {r.x - o.x, r.y - o.y};
}

// Only the origin is converted; the size is unchanged, since no view here is scaled.
CGRect UIView::convertRecttoView(const CGRect& r, const UIView* view) const {
    return {convertPointtoView(r.origin, view), r.size};
}

CGRect UIView::convertRectfromView(const CGRect& r, const UIView* view) const {
    return {convertPointfromView(r.origin, view), r.size};
}

bool UIView::pointInsidewithEvent(CGPoint p, UIEvent*) const {
    return CGRectContainsPoint(bounds(), p);
}

// Hidden, nearly transparent or non-interactive views hide their whole subtree. Children are tried
// from front to back with p shifted by the child's frame origin and bounds origin. If no child is
// hit, this view is the result.
UIView* UIView::hitTestwithEvent(CGPoint p, UIEvent* event) {
    if (m_hidden || m_alpha < 0.01 || !m_interaction) return nullptr;
    if (!pointInsidewithEvent(p, event)) return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        UIView* c = it->get();
        CGPoint cp{p.x - c->m_origin.x + c->m_boundsOrigin.x, p.y - c->m_origin.y + c->m_boundsOrigin.y};
        if (UIView* hit = c->hitTestwithEvent(cp, event)) return hit;
    }
    return this;
}

void UIView::addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> g) {
    if (!g) return;
    g->m_view = this;
    m_gestures.push_back(std::move(g));
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* g) {
    auto it = std::find_if(m_gestures.begin(), m_gestures.end(), [&](auto& p) { return p.get() == g; });
    if (it == m_gestures.end()) return;
    (*it)->m_view = nullptr;
    m_gestures.erase(it);
}

// A view's controller responder comes before its superview in the responder chain.
UIResponder* UIView::nextResponder() const {
    if (m_controllerResponder) return m_controllerResponder;
    return m_superview;
}

bool UIView::isVisibleInTree() const {
    for (const UIView* v = this; v; v = v->m_superview)
        if (v->m_hidden || v->m_alpha < 0.01) return false;
    return true;
}

// Root and hit are held alive while handlers run. The nearest control above the hit view takes the
// tap if it is enabled. A disabled one ends that search, and the tap goes on to the recognisers.
// The first view upward with enabled tap recognisers fires all of them: if any cancels touches,
// delivery ends; otherwise the hit view still gets touchesBegan and touchesEnded. The return value
// is always the hit view.
UIView* UIView::deliverTap(UIView* root, CGPoint rootPoint) {
    if (!root) return nullptr;
    auto keepRoot = root->weak_from_this().lock();
    UIView* hit = root->hitTestwithEvent(rootPoint, nullptr);
    if (!hit) return nullptr;
    auto keepHit = hit->weak_from_this().lock();
    UITouch touch(hit, rootPoint);
    // An enabled control under the finger takes the tap.
    for (UIView* v = hit; v; v = v->m_superview) {
        if (auto* c = dynamic_cast<UIControl*>(v)) {
            if (c->isEnabled()) {
                c->handleTap(touch);
                return hit;
            }
            break;
        }
    }
    // Else the deepest view with an enabled tap recogniser.
    for (UIView* v = hit; v; v = v->m_superview) {
        bool recognised = false;
        bool cancels = false;
        // Iterates over a copy because an action may add or remove recognisers on this view.
        auto gestures = v->m_gestures;
        for (auto& g : gestures) {
            auto* tap = dynamic_cast<UITapGestureRecognizer*>(g.get());
            if (!tap || !tap->isEnabled()) continue;
            tap->recognize(rootPoint);
            recognised = true;
            cancels = cancels || tap->cancelsTouchesInView();
        }
        if (recognised) {
            if (cancels) return hit;
            break;
        }
    }
    hit->touchesBeganwithEvent(touch, nullptr);
    hit->touchesEndedwithEvent(touch, nullptr);
    return hit;
}

void UIView::animateWithDurationanimations(double duration, const std::function<void()>& animations) {
    animateWithDurationdelayoptionsanimationscompletion(duration, 0, 0, animations, nullptr);
}

void UIView::animateWithDurationanimationscompletion(double duration, const std::function<void()>& animations,
                                                     std::function<void(bool)> completion) {
    animateWithDurationdelayoptionsanimationscompletion(duration, 0, 0, animations, std::move(completion));
}

// The animation block runs synchronously and the options are ignored. The completion fires from a
// run-loop timer after the duration plus the delay, each clamped at zero, and always receives
// true.
void UIView::animateWithDurationdelayoptionsanimationscompletion(double duration, double delay, unsigned,
                                                                 const std::function<void()>& animations,
                                                                 std::function<void(bool)> completion) {
    if (animations) animations();
    if (completion) {
        RunLoop::main().scheduleTimer(std::max(0.0, duration) + std::max(0.0, delay), false,
                                      [completion = std::move(completion)] { completion(true); });
    }
}
