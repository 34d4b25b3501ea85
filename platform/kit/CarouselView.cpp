/*
 * Lays out the data source's views in a row centred on the current item and shifted by a
 * fractional drag offset, with nearer items stacked above farther ones. The first layout after a
 * data source is set runs reloadData, which fetches the count and each view, offering back the
 * view that held the same index before. A drag sets m_drag in items. Ending it rounds to an index
 * and goes through scrollToItemAtIndexanimated, the only path that tells the delegate of a new
 * current item.
 */
#include "platform/kit/CarouselView.h"

#include <algorithm>
#include <cmath>

CarouselView::CarouselView(CGRect frame) : UIView(frame) {
    setClipsToBounds(true);
}

void CarouselView::setDataSource(CarouselViewDataSource* d) {
    m_dataSource = d;
    m_loaded = false;
    setNeedsLayout();
}

void CarouselView::setDelegate(CarouselViewDelegate* d) {
    m_delegate = d;
    setNeedsLayout();
}

double CarouselView::valueForOption(CarouselOption option) const {
    double def = 0;
    switch (option) {
        case CarouselOptionSpacing: def = 1.0; break;
        case CarouselOptionTilt: def = 0.9; break;
        case CarouselOptionWrap: def = 0; break;
        case CarouselOptionVisibleItems: def = 7; break;
    }
    return m_delegate ? m_delegate->carouselvalueForOptionwithDefault(const_cast<CarouselView*>(this), option, def)
                      : def;
}

void CarouselView::reloadData() {
    m_loaded = true;
    auto old = std::move(m_items);
    // Moving leaves m_items in an unspecified state, so it is cleared before the new views are
    // added.
    m_items.clear();
    for (auto& v : old) v->removeFromSuperview();
    const int n = m_dataSource ? std::max(0, m_dataSource->numberOfItemsInCarousel(this)) : 0;
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<UIView> reuse = i < int(old.size()) ? old[i] : nullptr;
        auto v = m_dataSource->carouselviewForItemAtIndexreusingView(this, i, reuse);
        if (!v) v = std::make_shared<UIView>();
        m_items.push_back(v);
        addSubview(v);
    }
    // Keeps the current index valid after the count changes: current 5 with 3 items becomes 2.
    m_current = n == 0 ? 0 : std::clamp(m_current, 0, n - 1);
    layoutSubviews();
}

UIView* CarouselView::itemViewAtIndex(int index) const {
    return index >= 0 && index < int(m_items.size()) ? m_items[index].get() : nullptr;
}

void CarouselView::scrollToItemAtIndexanimated(int index, bool) {
    if (m_items.empty()) return;
    const int n = std::clamp(index, 0, int(m_items.size()) - 1);
    if (n == m_current) return;
    m_current = n;
    setNeedsLayout();
    if (m_delegate) m_delegate->carouselCurrentItemIndexDidChange(this);
}

double CarouselView::itemStep() const {
    const double w = m_items.empty() ? bounds().size.width : m_items[m_current]->frame().size.width;
    return w * valueForOption(CarouselOptionSpacing);
}

void CarouselView::userDragBy(double dx) {
    if (m_items.empty()) return;
    const double step = itemStep();
    if (step <= 0) return;
    // Dragging left brings later items in; the ends are not passed.
    m_drag = std::clamp(-dx / step, -double(m_current), double(int(m_items.size()) - 1 - m_current));
    setNeedsLayout();
}

void CarouselView::userEndDrag() {
    // lround rounds halves away from zero, so a drag of 1.5 from item 2 settles on item 4.
    const int target = m_current + int(std::lround(m_drag));
    m_drag = 0;
    setNeedsLayout();
    scrollToItemAtIndexanimated(target, true);
}

void CarouselView::layoutSubviews() {
    if (!m_loaded && m_dataSource) {
        reloadData();
        return;
    }
    const CGRect b = bounds();
    const double spacing = valueForOption(CarouselOptionSpacing);
    for (int i = 0; i < int(m_items.size()); ++i) {
        auto& v = m_items[i];
        const double w = v->frame().size.width;
        const double offset = (i - m_current - m_drag) * w * spacing;
        v->setCenter({b.size.width / 2 + offset, b.size.height / 2});
        // Items more than a bounds width from the centre are hidden, which also keeps them out of
        // the tap search below.
        v->setHidden(std::fabs(offset) > b.size.width);
    }
    // The current item on top, the others below by their distance.
    std::vector<int> order(m_items.size());
    for (int i = 0; i < int(order.size()); ++i) order[i] = i;
    const double at = m_current + m_drag;
    // Farthest first, so each bringSubviewToFront puts a nearer item above and the one at the drag
    // position ends on top.
    std::sort(order.begin(), order.end(), [&](int a, int c) { return std::fabs(a - at) > std::fabs(c - at); });
    for (int i : order) bringSubviewToFront(m_items[i].get());
}

void CarouselView::touchesEndedwithEvent(const UITouch& touch, UIEvent* event) {
    const CGPoint p = touch.locationInView(this);
    int found = -1;
    // The topmost item under the finger (subviews are back to front).
    for (auto it = subviews().rbegin(); it != subviews().rend() && found < 0; ++it) {
        if ((*it)->isHidden() || !CGRectContainsPoint((*it)->frame(), p)) continue;
        for (int i = 0; i < int(m_items.size()); ++i)
            if (m_items[i] == *it) found = i;
    }
    // Runs at most once, with i as the hit index. A tap on the current item still reports the
    // selection, and a miss goes on to UIView.
    for (int i = found; i >= 0; i = -1) {
        {
            if (i != m_current) scrollToItemAtIndexanimated(i, true);
            if (m_delegate) m_delegate->carouseldidSelectItemAtIndex(this, i);
            return;
        }
    }
    UIView::touchesEndedwithEvent(touch, event);
}
