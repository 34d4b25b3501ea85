/*
 * Lays progress overlays over a view's bounds as subviews, finds the topmost by scanning the
 * view's subviews from the end, and hides an overlay by removing it from its superview. Each show,
 * label change and hide appends a record to one process-wide list, but only while
 * Kit::keepsHistories() is true. A separate count of shows grows whether or not histories are
 * kept. clearHistory resets both the list and the count.
 */
#include "platform/kit/ProgressOverlay.h"

#include "platform/kit/Histories.h"
#include "platform/kit/RunLoop.h"

namespace {
std::vector<ProgressOverlay::Record>& records() {
    static std::vector<ProgressOverlay::Record> r;
    return r;
}

// Counts each showOn that had a view. It is read by Kit::overlaysShownSoFar and reset only by
// clearHistory.
std::size_t shown = 0;

void record(ProgressOverlay::Record r) {
    if (Kit::keepsHistories()) records().push_back(std::move(r));
}
}  // namespace

ProgressOverlay::ProgressOverlay(CGRect frame)
    : UIView(frame),
      m_spinner(std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge)),
      m_label(std::make_shared<UILabel>()) {
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_label->setTextColor(UIColor::whiteColor());
    m_label->setFont(UIFont::boldSystemFontOfSize(16));
    m_label->setTextAlignment(NSTextAlignmentCenter);
    m_spinner->startAnimating();
    addSubview(m_spinner);
    addSubview(m_label);
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::showOn(UIView* view, bool animated) {
    if (!view) return nullptr;
    // The frame is the view's bounds, and the flexible width and height mask keeps the overlay
    // covering the view when the view is resized.
    auto o = std::make_shared<ProgressOverlay>(view->bounds());
    view->addSubview(o);
    ++shown;
    record({Event::Shown, "", animated, view});
    return o;
}

void ProgressOverlay::setLabelText(const std::string& text) {
    m_label->setText(text);
    record({Event::LabelChanged, text, false, superview()});
    setNeedsLayout();
}

void ProgressOverlay::hide(bool animated) {
    // An overlay that is already removed records nothing, so hiding it twice leaves a single
    // Hidden record.
    if (!superview()) return;
    record({Event::Hidden, labelText(), animated, superview()});
    removeFromSuperview();
}

ProgressOverlay* ProgressOverlay::topOn(UIView* view) {
    if (!view) return nullptr;
    const auto& subs = view->subviews();
    // The last subview lies on top, so scanning backwards returns the topmost overlay.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto* o = dynamic_cast<ProgressOverlay*>(it->get())) return o;
    return nullptr;
}

bool ProgressOverlay::hideOn(UIView* view, bool animated) {
    ProgressOverlay* o = topOn(view);
    if (!o) return false;
    o->hide(animated);
    return true;
}

int ProgressOverlay::hideAllOn(UIView* view, bool animated) {
    int n = 0;
    while (hideOn(view, animated)) ++n;
    return n;
}

void ProgressOverlay::layoutSubviews() {
    const CGRect b = bounds();
    // For bounds 320×568, the spinner is centred at (160, 272) and the label spans the full width
    // from y = 300.
    m_spinner->setCenter({b.size.width / 2, b.size.height / 2 - 12});
    CGSize s = m_label->sizeThatFits({b.size.width, 0});
    m_label->setFrame(CGRectMake(0, b.size.height / 2 + 16, b.size.width, s.height));
}

const std::vector<ProgressOverlay::Record>& ProgressOverlay::history() {
    return records();
}

std::size_t Kit::overlaysShownSoFar() {
    return shown;
}

void ProgressOverlay::clearHistory() {
    records().clear();
    shown = 0;
}
