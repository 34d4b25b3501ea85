/*
 * Tablet row holding two books. Each slot has a cover, a name and a button over the whole half
 * row, all built once in the constructor. SetInfo stores both books and fills or hides each slot.
 * layoutSlot places each slot in its half, a fixed 512 points wide. btOnClick uses the sender's
 * tag to choose the stored book, then pushes its detail screen on the navigation controller set by
 * setNav.
 */
#include "ui/valueadded/iMyZengZhiListCell_iPad.h"

#include <algorithm>

#include "platform/clients/ImageCache.h"
#include "ui/CellViews.h"
#include "ui/valueadded/QYMyZengZhiDetailViewController.h"

iMyZengZhiListCell_iPad::iMyZengZhiListCell_iPad(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    for (size_t slot = 0; slot < 2; ++slot) {
        m_imageFengmian[slot] = makeCellImage();
        m_imageFengmian[slot]->setBackgroundColor(UIColor::clearColor());
        m_labelname[slot] = makeCellLabel(22, UIColor::blackColor(), 2);
        m_button[slot] = UIButton::buttonWithType(UIButtonTypeCustom);
        // Tags 1 and 2 tell btOnClick which slot was tapped.
        m_button[slot]->setTag(int(slot) + 1);
        m_button[slot]->addTargetactionforControlEvents(this, &iMyZengZhiListCell_iPad::btOnClick,
                                                        UIControlEventTouchUpInside);
        for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
                 m_imageFengmian[slot], m_labelname[slot], m_button[slot]})
            contentView()->addSubview(v);
    }
}

void iMyZengZhiListCell_iPad::SetInfo(const std::shared_ptr<AppreciationCodeInfo>& info1,
                                      const std::shared_ptr<AppreciationCodeInfo>& info2) {
    // Both books are stored before filling, because fillSlot and btOnClick read them from m_inff.
    m_inff = {info1, info2};
    fillSlot(0);
    fillSlot(1);
    setNeedsLayout();
}

void iMyZengZhiListCell_iPad::fillSlot(size_t slot) {
    const AppreciationCodeInfo* info = m_inff[slot].get();
    // A reused row keeps no cover or name of a book it no longer shows.
    setImageWithURL(*m_imageFengmian[slot], info ? info->TSFM : std::nullopt);
    m_labelname[slot]->setText(info ? info->TSMC.value_or("") : std::string());
    // Hiding the button as well keeps an empty slot from taking taps.
    const bool empty = info == nullptr;
    m_imageFengmian[slot]->setHidden(empty);
    m_labelname[slot]->setHidden(empty);
    m_button[slot]->setHidden(empty);
}

void iMyZengZhiListCell_iPad::btOnClick(UIButton* sender) {
    // A null sender or any tag other than 1 selects the right slot.
    const std::shared_ptr<AppreciationCodeInfo>& info = sender && sender->tag() == 1 ? m_inff[0] : m_inff[1];
    // An empty slot or a missing navigation controller makes the tap do nothing.
    if (!info || !m_nav) return;
    m_nav->pushViewControlleranimated(QYMyZengZhiDetailViewController::make(info), true);
}

void iMyZengZhiListCell_iPad::layoutSlot(size_t slot) {
    const CGRect b = bounds();
    const CGFloat w = b.size.width, h = b.size.height;
    // Halves start at 0 and 512 whatever the row's width. The 130 by 180 cover sits 45 into its
    // half, centred vertically.
    const CGFloat s = slot == 0 ? 0 : 512;
    const CGRect cover = CGRectMake(s + 45, (h - 180) / 2, 130, 180);
    m_imageFengmian[slot]->setFrame(cover);
    const CGFloat nameX = CGRectGetMaxX(cover) + 10;
    // The name fills the rest of the half past the cover, less 10 and a margin of 5. With a width
    // of 1024 that is 512 − 185 − 5 = 322, starting at x 185 or 697.
    const CGFloat nameW = w / 2 - (CGRectGetMaxX(cover) - s + 10) - 5;
    const CGSize text = sizeWithFontconstrainedToSizelineBreakMode(
        m_labelname[slot]->text(), m_labelname[slot]->font(), CGSizeMake(nameW, 1000), NSLineBreakByWordWrapping);
    // The height comes from the word-wrapped text, capped at the 1000 used as the measuring limit.
    m_labelname[slot]->setFrame(CGRectMake(nameX, cover.origin.y + 10, nameW, std::min<CGFloat>(text.height, 1000)));
    // The button spans the whole half row and, added last, lies above the cover and name, so a tap
    // anywhere in the half reaches it.
    m_button[slot]->setFrame(CGRectMake(s, 0, 512, h));
}

void iMyZengZhiListCell_iPad::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    layoutSlot(0);
    layoutSlot(1);
}
