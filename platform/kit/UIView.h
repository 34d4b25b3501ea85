#pragma once
// The view tree. Views are held by std::shared_ptr: a superview owns its
// subviews, a subview knows its superview without owning it. Layout runs in
// layoutIfNeeded() (or UIView::layoutAllPending(), which the window and the
// test harness call after each event), never behind the caller's back.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/Geometry.h"
#include "platform/kit/UIColor.h"

class UIView;
class UIViewController;

// One finger on the screen; its location is kept in window (root) coordinates.
class UITouch {
public:
    UITouch(UIView* view, CGPoint rootPoint) : m_view(view), m_root(rootPoint) {}
    UIView* view() const { return m_view; }
    CGPoint locationInView(const UIView* view) const;

private:
    UIView* m_view;
    CGPoint m_root;
};

class UIEvent {};

class UIResponder {
public:
    virtual ~UIResponder();
    virtual UIResponder* nextResponder() const { return nullptr; }

    // Touches travel up the responder chain unless a responder keeps them.
    virtual void touchesBeganwithEvent(const UITouch& touch, UIEvent* event);
    virtual void touchesEndedwithEvent(const UITouch& touch, UIEvent* event);

    // Called on a view controller just before its root view lays out.
    virtual void rootViewWillLayout() {}
    // Expires when the responder is destroyed (empty for responders not held
    // by a shared_ptr). Non-owning pointers to targets and delegates check it.
    virtual std::weak_ptr<const void> lifeToken() const { return {}; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The responder that has the keyboard focus, or nullptr.
    static UIResponder* currentFirstResponder();
};

class UIGestureRecognizer {
public:
    virtual ~UIGestureRecognizer() = default;
    UIView* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e) { m_enabled = e; }
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool c) { m_cancelsTouches = c; }
    // The location of the last recognised touch in the given view.
    CGPoint locationInView(const UIView* view) const;

protected:
    friend class UIView;
    UIView* m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
    CGPoint m_rootLocation;
};

// A single tap; the action receives the recogniser.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    explicit UITapGestureRecognizer(std::function<void(UITapGestureRecognizer*)> action) : m_action(std::move(action)) {}
    template <class T>
    UITapGestureRecognizer(T* target, void (T::*action)(UITapGestureRecognizer*))
        : m_action([target, action](UITapGestureRecognizer* g) { (target->*action)(g); }) {}
    int numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(int n) { m_taps = n; }
    // Recognises a tap at the given root location (called by the event delivery).
    void recognize(CGPoint rootLocation);

private:
    std::function<void(UITapGestureRecognizer*)> m_action;
    int m_taps = 1;
};

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum UIViewContentMode {
    UIViewContentModeScaleToFill,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
};

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionCurveEaseInOut = 0,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
};

// The layer's look (corner radius, border), as screens set it through view.layer.
struct CALayer {
    CGFloat cornerRadius = 0;
    CGFloat borderWidth = 0;
    UIColor borderColor = UIColor::blackColor();
    bool masksToBounds = false;
    void setCornerRadius(CGFloat r) { cornerRadius = r; }
    void setBorderWidth(CGFloat w) { borderWidth = w; }
    void setBorderColor(const UIColor& c) { borderColor = c; }
    void setMasksToBounds(bool m) { masksToBounds = m; }
};

class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
public:
    explicit UIView(CGRect frame = CGRectZero);  // initWithFrame:
    ~UIView() override;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // Class name for nibs, tests and the renderer ("UIView", "UILabel"...).
    virtual std::string className() const { return "UIView"; }

    // Geometry. The frame is in the superview's coordinates; the bounds'
    // origin is the scrolled position of the content (scroll views).
    CGRect frame() const { return {m_origin, m_size}; }
    virtual void setFrame(const CGRect& frame);
    CGRect bounds() const { return {m_boundsOrigin, m_size}; }
    virtual void setBounds(const CGRect& bounds);
    CGPoint center() const { return {m_origin.x + m_size.width / 2, m_origin.y + m_size.height / 2}; }
    void setCenter(CGPoint c);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The first view with that tag: this view or a descendant, depth first.
    UIView* viewWithTag(int tag);

    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden) { m_hidden = hidden; }
    CGFloat alpha() const { return m_alpha; }
    void setAlpha(CGFloat a) { m_alpha = a; }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool o) { m_opaque = o; }
    const UIColor& backgroundColor() const { return m_background; }
    virtual void setBackgroundColor(const UIColor& c) { m_background = c; }
    bool clipsToBounds() const { return m_clips; }
    void setClipsToBounds(bool c) { m_clips = c; }
    CALayer& layer() { return m_layer; }
    const CALayer& layer() const { return m_layer; }
    bool isUserInteractionEnabled() const { return m_interaction; }
    void setUserInteractionEnabled(bool e) { m_interaction = e; }
    unsigned autoresizingMask() const { return m_autoresizing; }
    void setAutoresizingMask(unsigned m) { m_autoresizing = m; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool a) { m_autoresizesSubviews = a; }
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode m) { m_contentMode = m; }
    bool isMultipleTouchEnabled() const { return m_multiTouch; }
    void setMultipleTouchEnabled(bool m) { m_multiTouch = m; }

    // Tree. Subviews are kept back to front.
    UIView* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<UIView> view);
    void insertSubviewatIndex(std::shared_ptr<UIView> view, int index);
    void insertSubviewbelowSubview(std::shared_ptr<UIView> view, UIView* sibling);
    void insertSubviewaboveSubview(std::shared_ptr<UIView> view, UIView* sibling);
    void bringSubviewToFront(UIView* view);
    void sendSubviewToBack(UIView* view);
    // Removes the view from its superview; the view survives the call even
    // when the superview held the last reference.
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // The topmost ancestor (the window when the view is on screen).
    UIView* rootView();
    std::shared_ptr<UIView> sharedFromThis() { return weak_from_this().lock(); }
    std::weak_ptr<const void> lifeToken() const override { return weak_from_this(); }

    // Subviews' hooks, called after the tree changed.
    virtual void didAddSubview(UIView*) {}
    virtual void willRemoveSubview(UIView*) {}
    virtual void didMoveToSuperview() {}

    // Layout.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays this view and its subviews out where marked.
    void layoutIfNeeded();
    // Lays out every view marked by setNeedsLayout (ancestors first).
    static void layoutAllPending();
    virtual CGSize sizeThatFits(CGSize size) const { return m_size; (void)size; }
    void sizeToFit();
    virtual void setNeedsDisplay() {}

    // Coordinates.
    CGPoint convertPointtoView(CGPoint p, const UIView* view) const;
    CGPoint convertPointfromView(CGPoint p, const UIView* view) const;
    CGRect convertRecttoView(const CGRect& r, const UIView* view) const;
    CGRect convertRectfromView(const CGRect& r, const UIView* view) const;
    virtual bool pointInsidewithEvent(CGPoint p, UIEvent* event) const;
    // The deepest visible, interactive view under the point (own coordinates).
    virtual UIView* hitTestwithEvent(CGPoint p, UIEvent* event);

    // Gestures.
    void addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> g);
    void removeGestureRecognizer(UIGestureRecognizer* g);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return m_gestures; }

    // Responder chain: the view controller whose root view this is, else the superview.
    UIResponder* nextResponder() const override;
    UIViewController* viewController() const { return m_controller; }
    // Set by UIViewController for its root view (both pointers name it).
    void setViewController(UIViewController* c, UIResponder* asResponder) {
        m_controller = c;
        m_controllerResponder = asResponder;
    }

    // Whether the view and all its ancestors are shown.
    bool isVisibleInTree() const;

    // A tap at a location in the root view's coordinates: an enabled control
    // under it acts (touch-up-inside); else the deepest tap recogniser; else
    // the touches go along the responder chain. Returns the view that was hit,
    // or nullptr when nothing could take the tap.
    static UIView* deliverTap(UIView* root, CGPoint rootPoint);

    // Animations: the changes are made at once, the completion runs when the
    // duration (and delay) has passed on the run loop's clock.
    static void animateWithDurationanimations(double duration, const std::function<void()>& animations);
    static void animateWithDurationanimationscompletion(double duration, const std::function<void()>& animations,
                                                        std::function<void(bool)> completion);
    static void animateWithDurationdelayoptionsanimationscompletion(double duration, double delay, unsigned options,
                                                                    const std::function<void()>& animations,
                                                                    std::function<void(bool)> completion);

protected:
    // Applies the subviews' autoresizing masks after a size change.
    virtual void resizeSubviewsWithOldSize(CGSize oldSize);

private:
    void detachChild(UIView* child);

    CGPoint m_origin;
    CGSize m_size;
    CGPoint m_boundsOrigin;
    int m_tag = 0;
    bool m_hidden = false;
    CGFloat m_alpha = 1;
    bool m_opaque = true;
    UIColor m_background = UIColor::clearColor();
    bool m_clips = false;
    CALayer m_layer;
    bool m_interaction = true;
    unsigned m_autoresizing = UIViewAutoresizingNone;
    bool m_autoresizesSubviews = true;
    UIViewContentMode m_contentMode = UIViewContentModeScaleToFill;
    bool m_multiTouch = false;
    bool m_needsLayout = true;
    UIView* m_superview = nullptr;
    UIViewController* m_controller = nullptr;
    UIResponder* m_controllerResponder = nullptr;
    bool m_pending = false;
    std::vector<std::shared_ptr<UIView>> m_subviews;
    std::vector<std::shared_ptr<UIGestureRecognizer>> m_gestures;
};
