/*
 * Lays out a centre controller over two full-width panels inside a SidePanelView, whose
 * layoutSubviews calls layoutPanels(). Opening a side unhides its panel and shifts the centre's
 * frame. It then raises the centre and a shield view over it, and a tap on the shield calls
 * cancel(). The children are parented to the container, which forwards appear and disappear to
 * them. cancelOpenPanelIn() searches a view tree for an open container's view.
 */
#include "platform/kit/SidePanelController.h"

#include "platform/kit/UIApplication.h"

namespace {

class SidePanelView : public UIView {
public:
    SidePanelView(CGRect f, SidePanelController* c) : UIView(f), m_c(c) {}
    std::string className() const override { return "SidePanelView"; }
    void layoutSubviews() override {
        if (m_c) m_c->layoutPanels();
    }
    // A raw back-pointer, cleared by the controller's destructor so that a later layout never
    // reaches a destroyed controller.
    SidePanelController* m_c;
};

// Finds the open container shown under `v`.
SidePanelController* openContainerUnder(UIView* v) {
    // Hidden subtrees are skipped, so only a visible container counts.
    if (!v || v->isHidden()) return nullptr;
    if (auto* panel = dynamic_cast<SidePanelView*>(v); panel && panel->m_c && panel->m_c->isOpen()) return panel->m_c;
    const auto& subs = v->subviews();
    // Reverse order visits the front-most subviews first, and the first open container found wins.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto* c = openContainerUnder(it->get())) return c;
    return nullptr;
}

}  // namespace

SidePanelController::SidePanelController(std::shared_ptr<UIViewController> center) {
    setCenterViewController(std::move(center));
}

SidePanelController::~SidePanelController() {
    // Only children still parented here are detached, in case one now belongs to another
    // container.
    for (auto* c : {m_center.get(), m_left.get(), m_right.get()})
        if (c && c->parentViewController() == this) c->setParentViewController(nullptr);
    if (isViewLoaded())
        if (auto* v = dynamic_cast<SidePanelView*>(view().get())) v->m_c = nullptr;
}

void SidePanelController::loadView() {
    auto v = std::make_shared<SidePanelView>(UIScreen::mainScreen().bounds(), this);
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
    // The panels go in first and hidden, so they sit below the centre.
    for (auto* p : {m_left.get(), m_right.get()})
        if (p) {
            p->view()->setHidden(true);
            v->addSubview(p->view());
        }
    if (m_center) v->addSubview(m_center->view());
    m_centerShield = std::make_shared<UIView>(CGRectZero);
    m_centerShield->setHidden(true);
    // The closure holds a weak pointer because the controller owns the view, which owns the
    // recognizer, which owns the closure.
    std::weak_ptr<UIViewController> self = weak_from_this();
    m_centerShield->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([self](UITapGestureRecognizer*) {
        if (auto c = self.lock()) static_cast<SidePanelController*>(c.get())->cancel();
    }));
    v->addSubview(m_centerShield);
    layoutPanels();
}

void SidePanelController::setCenterViewController(std::shared_ptr<UIViewController> c) {
    if (m_center) {
        // The old centre is told to disappear only when both it and the container have appeared.
        if (isAppeared() && m_center->isAppeared()) m_center->disappear(false);
        if (m_center->isViewLoaded() && isViewLoaded() && m_center->view()->superview() == view().get())
            m_center->view()->removeFromSuperview();
        m_center->setParentViewController(nullptr);
    }
    m_center = std::move(c);
    if (!m_center) return;
    m_center->setParentViewController(this);
    if (isViewLoaded()) {
        view()->addSubview(m_center->view());
        layoutPanels();
        if (isAppeared()) m_center->appear(false);
    }
}

void SidePanelController::setPanel(SidePanelSide side, std::shared_ptr<UIViewController> panel) {
    auto& slot = side == SidePanelSide::Left ? m_left : m_right;
    if (slot) {
        if (slot->isViewLoaded()) slot->view()->removeFromSuperview();
        slot->setParentViewController(nullptr);
    }
    slot = std::move(panel);
    if (!slot) return;
    slot->setParentViewController(this);
    slot->view();  // preloaded
    if (isViewLoaded()) {
        // Inserted at index 0, behind the centre and the shield, and shown only if this side is
        // already open.
        slot->view()->setHidden(!(m_open && m_side == side));
        view()->insertSubviewatIndex(slot->view(), 0);
        layoutPanels();
    }
}

UIViewController* SidePanelController::panel(SidePanelSide side) const {
    return side == SidePanelSide::Left ? m_left.get() : m_right.get();
}

void SidePanelController::layoutPanels() {
    if (!isViewLoaded()) return;
    const CGRect b = view()->bounds();
    const double w = b.size.width;
    if (m_left) m_left->view()->setFrame(CGRectMake(0, 0, w, b.size.height));
    if (m_right) m_right->view()->setFrame(CGRectMake(0, 0, w, b.size.height));
    if (m_center) {
        double x = 0;
        // Example: width 320, offset 60. Left puts the centre at x 260, leaving 60 points visible
        // on the right. Right puts it at x -260, so its right edge is at 60.
        if (m_open) x = m_side == SidePanelSide::Left ? w - m_offset : -(w - m_offset);
        m_center->view()->setFrame(CGRectMake(x, 0, w, b.size.height));
        // Raised after the frames are set, so the centre covers the full-width panels except where
        // it has moved aside.
        view()->bringSubviewToFront(m_center->view().get());
    }
    if (m_centerShield) {
        m_centerShield->setHidden(!m_open || !m_center);
        // The shield copies the centre's frame, so on screen it covers exactly the centre's
        // visible strip.
        if (m_center) m_centerShield->setFrame(m_center->view()->frame());
        view()->bringSubviewToFront(m_centerShield.get());
    }
}

void SidePanelController::openSide(SidePanelSide side, double offset, bool animated) {
    UIViewController* p = panel(side);
    if (!p) return;
    // Keeps the controller alive in case a delegate callback drops its last other reference.
    auto keep = weak_from_this().lock();
    view();
    // Switching sides closes the other side without animation first, so the delegate hears
    // did-close before will-open.
    if (m_open && m_side != side) closePanel(false);
    if (m_delegate) m_delegate->sidePanelWillOpen(this, side);
    m_open = true;
    m_side = side;
    m_offset = offset;
    p->view()->setHidden(false);
    layoutPanels();
    // The panel is told to appear only when the container has appeared.
    if (isAppeared() && !p->isAppeared()) p->appear(animated);
    if (m_delegate) m_delegate->sidePanelDidOpen(this, side);
}

void SidePanelController::closePanel(bool animated) {
    if (!m_open) return;
    auto keep = weak_from_this().lock();
    UIViewController* p = panel(m_side);
    // m_open is cleared first, so the layout below puts the centre back at x 0 and hides the
    // shield before did-close.
    m_open = false;
    if (p) {
        if (p->isAppeared()) p->disappear(animated);
        p->view()->setHidden(true);
    }
    layoutPanels();
    if (m_delegate) m_delegate->sidePanelDidClose(this);
}

void SidePanelController::cancel() {
    if (!m_open) return;
    if (isViewLoaded()) view()->setTag(0);
    closePanel(true);
}

bool SidePanelController::cancelOpenPanelIn(UIView* root) {
    SidePanelController* c = openContainerUnder(root);
    if (!c) return false;
    c->cancel();
    return true;
}

SidePanelController* SidePanelController::of(UIViewController* controller) {
    // Walks up the parent chain, which reaches the container from its panels too, since setPanel()
    // parents them to it.
    for (UIViewController* c = controller; c; c = c->parentViewController())
        if (auto* s = dynamic_cast<SidePanelController*>(c)) return s;
    return nullptr;
}

void SidePanelController::appear(bool animated) {
    // Appear runs the base first, then the children; disappear runs in the reverse order.
    UIViewController::appear(animated);
    if (m_center) m_center->appear(animated);
    if (m_open)
        if (auto* p = panel(m_side)) p->appear(animated);
}

void SidePanelController::disappear(bool animated) {
    if (m_open)
        if (auto* p = panel(m_side); p && p->isAppeared()) p->disappear(animated);
    if (m_center && m_center->isAppeared()) m_center->disappear(animated);
    UIViewController::disappear(animated);
}
