#pragma once
// Scrolling content. The content offset is the bounds' origin. Offsets set by
// code are clamped to the content (0 up to content size - bounds size, never
// below 0), so "offset + bounds height == content height" is exact at the
// bottom; a content inset widens that range by its edges (a top inset of 64
// rests the content's top below a bar drawn over the view). A user's drag may pull past the edges (userDragTo); the end of the
// deceleration (userEndDecelerating) settles back inside, snapping to pages
// when paging is on, and reports scrollViewDidEndDecelerating.

#include "platform/kit/UIView.h"

class UIScrollView;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView*) {}
    virtual void scrollViewWillBeginDragging(UIScrollView*) {}
    virtual void scrollViewDidEndDraggingwillDecelerate(UIScrollView*, bool) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView*) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView*) {}
};

class UIScrollView : public UIView {
public:
    explicit UIScrollView(CGRect frame = CGRectZero);
    std::string className() const override { return "UIScrollView"; }

    CGSize contentSize() const { return m_contentSize; }
    virtual void setContentSize(CGSize s);
    CGPoint contentOffset() const { return bounds().origin; }
    // Clamped to the content; reports scrollViewDidScroll when it moved.
    void setContentOffset(CGPoint p);
    void setContentOffsetanimated(CGPoint p, bool animated);
    // The largest offset inside the content, and the smallest (minus the
    // inset's top and left).
    CGPoint maximumContentOffset() const;
    CGPoint minimumContentOffset() const { return {-m_inset.left, -m_inset.top}; }
    const UIEdgeInsets& contentInset() const { return m_inset; }
    // A view resting at its smallest offset stays there.
    void setContentInset(const UIEdgeInsets& inset);
    // Scrolls just enough to show the rectangle (content coordinates).
    void scrollRectToVisibleanimated(const CGRect& rect, bool animated);

    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool p) { m_paging = p; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool e) { m_scrollEnabled = e; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool b) { m_bounces = b; }
    bool showsHorizontalScrollIndicator() const { return m_hIndicator; }
    void setShowsHorizontalScrollIndicator(bool s) { m_hIndicator = s; }
    bool showsVerticalScrollIndicator() const { return m_vIndicator; }
    void setShowsVerticalScrollIndicator(bool s) { m_vIndicator = s; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool s) { m_scrollsToTop = s; }
    bool isDecelerating() const { return m_decelerating; }
    bool isDragging() const { return m_dragging; }

    // Not owned.
    UIScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(UIScrollViewDelegate* d) { m_delegate = d; }

    // A user's drag to an offset (scroll-enabled views only); it may pass the
    // edges when the view bounces. Reports scrollViewDidScroll. Returns false
    // when scrolling is off.
    bool userDragTo(CGPoint offset);
    // The finger lifts and the deceleration ends: the offset settles inside
    // the content (on a page boundary when paging), then
    // scrollViewDidEndDecelerating is reported.
    void userEndDecelerating();

    void setFrame(const CGRect& frame) override;

protected:
    // Called whenever the offset or size changed (table views place cells here).
    virtual void contentOffsetDidChange() {}
    CGPoint clampOffset(CGPoint p) const;

private:
    void moveTo(CGPoint p);

    CGSize m_contentSize;
    UIEdgeInsets m_inset;
    bool m_paging = false;
    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_hIndicator = true;
    bool m_vIndicator = true;
    bool m_scrollsToTop = true;
    bool m_decelerating = false;
    bool m_dragging = false;
    UIScrollViewDelegate* m_delegate = nullptr;
};
