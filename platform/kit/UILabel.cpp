/*
 * Constructs display-only views with user interaction off, sizes labels from measured text and
 * image views from their image, and ties the activity indicator's hidden flag to its animation
 * state.
 */
#include "platform/kit/UILabel.h"

UILabel::UILabel(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
}

void UILabel::setText(const std::optional<std::string>& text) {
    m_text = text.value_or("");
}

void UILabel::setFont(const UIFont& f) {
    m_font = f;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    // Empty text gives a zero size without asking the measurer.
    if (m_text.empty()) return {0, 0};
    // A single line is measured unwrapped (width 0) and ignores the proposed width; otherwise the
    // text wraps at size.width, and 0 lines is passed on as no limit.
    if (m_lines == 1) return TextMeasure::measurer().measure(m_text, m_font, 0, 1);
    return TextMeasure::measurer().measure(m_text, m_font, size.width, m_lines);
}

UIImageView::UIImageView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIView(image ? CGRect{{0, 0}, image->size()} : CGRectZero), m_image(std::move(image)) {
    setUserInteractionEnabled(false);
}

CGSize UIImageView::sizeThatFits(CGSize) const {
    return m_image ? m_image->size() : CGSize{0, 0};
}

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(style == UIActivityIndicatorViewStyleWhiteLarge ? CGRectMake(0, 0, 37, 37) : CGRectMake(0, 0, 20, 20)),
      m_style(style) {
    setHidden(true);
    // Both white styles get a white colour; the gray style keeps the default gray.
    if (style != UIActivityIndicatorViewStyleGray) m_color = UIColor::whiteColor();
}

void UIActivityIndicatorView::startAnimating() {
    m_animating = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
    m_animating = false;
    if (m_hidesWhenStopped) setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool h) {
    m_hidesWhenStopped = h;
    // Turning this on while stopped hides the view at once; turning it off does not unhide it.
    if (h && !m_animating) setHidden(true);
}
