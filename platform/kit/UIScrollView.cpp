/*
 * Treats the bounds origin as the content offset. Offsets set by code are clamped between the
 * minimum (the negated left and top insets) and the maximum. Every move goes through moveTo, which
 * always calls contentOffsetDidChange for subclasses but calls scrollViewDidScroll only when the
 * origin really changed. A user drag may overshoot while bouncing, and userEndDecelerating settles
 * it back inside, optionally onto page multiples.
 */
#include "platform/kit/UIScrollView.h"

#include <algorithm>
#include <cmath>

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) {
    setClipsToBounds(true);
}

void UIScrollView::setContentSize(CGSize s) {
    m_contentSize = s;
    contentOffsetDidChange();
}

CGPoint UIScrollView::maximumContentOffset() const {
    const CGPoint low = minimumContentOffset();
    // The maximum is content plus far inset minus bounds, floored at the minimum. Content 1000
    // high in bounds 400 gives 600; content 300 high gives the minimum y.
    return {std::max(low.x, m_contentSize.width + m_inset.right - bounds().size.width),
            std::max(low.y, m_contentSize.height + m_inset.bottom - bounds().size.height)};
}

CGPoint UIScrollView::clampOffset(CGPoint p) const {
    const CGPoint low = minimumContentOffset(), high = maximumContentOffset();
    return {std::clamp(p.x, low.x, high.x), std::clamp(p.y, low.y, high.y)};
}

void UIScrollView::setContentInset(const UIEdgeInsets& inset) {
    if (inset == m_inset) return;
    const CGPoint was = contentOffset(), wasLow = minimumContentOffset();
    m_inset = inset;
    CGPoint p = was;
    // An axis resting at the old minimum follows to the new one: at offset 0, raising the top
    // inset from 0 to 64 moves y to -64.
    if (was.x == wasLow.x) p.x = -inset.left;
    if (was.y == wasLow.y) p.y = -inset.top;
    moveTo(clampOffset(p));
}

void UIScrollView::moveTo(CGPoint p) {
    CGRect b = bounds();
    // The comparison is taken before the bounds change, so the delegate hears only about real
    // moves.
    const bool moved = !(b.origin == p);
    b.origin = p;
    UIView::setBounds(b);
    contentOffsetDidChange();
    if (moved && m_delegate) {
        // Holds a strong reference while the delegate runs, so the view outlives a delegate that
        // drops it.
        auto keep = weak_from_this().lock();
        m_delegate->scrollViewDidScroll(this);
    }
}

void UIScrollView::setContentOffset(CGPoint p) {
    moveTo(clampOffset(p));
}

void UIScrollView::setContentOffsetanimated(CGPoint p, bool animated) {
    setContentOffset(p);
    // Nothing animates, so the end of the animation is reported at once.
    if (animated && m_delegate) m_delegate->scrollViewDidEndScrollingAnimation(this);
}

void UIScrollView::scrollRectToVisibleanimated(const CGRect& r, bool animated) {
    CGPoint o = contentOffset();
    const CGSize s = bounds().size;
    // Scrolls as little as possible on each axis. With offset 0 and width 320, a rect at x 400 and
    // width 100 needs an offset of 400 + 100 - 320 = 180.
    if (r.origin.x < o.x) o.x = r.origin.x;
    else if (r.origin.x + r.size.width > o.x + s.width) o.x = r.origin.x + r.size.width - s.width;
    if (r.origin.y < o.y) o.y = r.origin.y;
    else if (r.origin.y + r.size.height > o.y + s.height) o.y = r.origin.y + r.size.height - s.height;
    setContentOffsetanimated(o, animated);
}

bool UIScrollView::userDragTo(CGPoint offset) {
    if (!m_scrollEnabled) return false;
    // Without bouncing the drag is clamped; with it, the raw offset may pass the edges.
    if (!m_bounces) offset = clampOffset(offset);
    if (!m_dragging) {
        m_dragging = true;
        if (m_delegate) m_delegate->scrollViewWillBeginDragging(this);
    }
    moveTo(offset);
    return true;
}

void UIScrollView::userEndDecelerating() {
    // Keeps the view alive across the delegate callbacks below.
    auto keep = weak_from_this().lock();
    if (m_dragging) {
        m_dragging = false;
        if (m_delegate) m_delegate->scrollViewDidEndDraggingwillDecelerate(this, true);
    }
    m_decelerating = true;
    CGPoint p = clampOffset(contentOffset());
    if (m_paging) {
        const CGSize s = bounds().size;
        // Rounds to the nearest page and clamps again: width 320 and x 500 give round(1.5625) = 2,
        // so x becomes 640.
        if (s.width > 0) p.x = std::round(p.x / s.width) * s.width;
        if (s.height > 0) p.y = std::round(p.y / s.height) * s.height;
        p = clampOffset(p);
    }
    moveTo(p);
    m_decelerating = false;
    if (m_delegate) m_delegate->scrollViewDidEndDecelerating(this);
}

void UIScrollView::setFrame(const CGRect& frame) {
    UIView::setFrame(frame);
    // A new frame changes the bounds size, and with it the maximum offset, so subclasses are told.
    contentOffsetDidChange();
}
