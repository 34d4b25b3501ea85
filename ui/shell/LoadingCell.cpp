/*
 * Builds the paged lists' footer: a background view held only by the view tree, a stopped grey
 * spinner and a centred grey 12-point label. layoutSubviews keeps the spinner centred and the
 * label across the top 25 points.
 */
#include "ui/shell/LoadingCell.h"

LoadingCell::LoadingCell(CGRect frame) : UIView(frame) {
    auto bg = std::make_shared<UIView>(CGRectZero);
    m_bgView = bg.get();
    addSubview(bg);

    m_activityIndicatorView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    // 20 × 20 around the centre: a 320 × 22 frame puts it at (150, 1).
    m_activityIndicatorView->setFrame(
        CGRectMake(frame.size.width / 2 - 10, frame.size.height / 2 - 10, 20, 20));
    m_activityIndicatorView->stopAnimating();
    addSubview(m_activityIndicatorView);

    m_labelShowSthing = std::make_shared<UILabel>(CGRectZero);
    m_labelShowSthing->setFont(UIFont::systemFontOfSize(12));
    m_labelShowSthing->setTextColor(UIColor::fromRGB255(117, 117, 117));
    m_labelShowSthing->setBackgroundColor(UIColor::clearColor());
    m_labelShowSthing->setTextAlignment(NSTextAlignmentCenter);
    addSubview(m_labelShowSthing);
}

void LoadingCell::layoutSubviews() {
    const CGRect b = bounds();
    m_activityIndicatorView->setCenter(CGPointMake(b.size.width / 2, b.size.height / 2));
    m_labelShowSthing->setFrame(CGRectMake(b.origin.x, b.origin.y, b.size.width, 25));
}
