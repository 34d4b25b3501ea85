/*
 * Row of the book catalogue, built for the device idiom read at construction. The phone gets one
 * slot over a grey page with a dotted line. The tablet gets two slots plus two transparent buttons
 * covering the row's halves, whose target and tag the owner sets. SetInfo and SetInfo4PadInfo2
 * fill the slots' cover and texts and hide an empty right slot. layoutSubviews then places each
 * slot through layoutSlot with device-specific cover frames, shadow offsets and name widths.
 */
#include "ui/valueadded/iZengZhiListCell.h"

#include "core/Utility.h"
#include "platform/clients/ImageCache.h"
#include "platform/kit/UIApplication.h"
#include "ui/CellViews.h"


// An absent year yields just the prefix.
std::string iZengZhiListCell::applicableYearText(const std::optional<std::string>& SYNF) {
    return "适用年份:" + SYNF.value_or("");
}

std::string iZengZhiListCell::editionYearText(const std::optional<std::string>& BBNF) {
    return "版本年份:" + BBNF.value_or("");
}

// The background is added first so it lies under the slot's other views. The shadow is added
// before the cover and the top image after it, so the cover sits between the two.
iZengZhiListCell::Slot iZengZhiListCell::makeSlot(const char* background) {
    const UIColor grey = UIColor::fromRGB255(100, 100, 100);
    Slot s;
    s.bkview = makeCellImage(background);
    contentView()->addSubview(s.bkview);
    // On the phone the dotted line is created only once, right above the first slot's background.
    if (!m_pad && !m_lineview) {
        m_lineview = makeCellImage("class_dotline_az");
        contentView()->addSubview(m_lineview);
    }
    s.imageFengmianShadow = makeCellImage("zengzhi_image_shadow");
    s.imageFengmian = makeCellImage(nullptr);
    s.imageFengmianTop = makeCellImage("zengzhi_imagetoop");
    s.labelname = makeCellLabel(18, UIColor::blackColor(), 2);
    s.labelpoint = makeCellLabel(14, grey, 1);
    s.labelcount = makeCellLabel(14, grey, 1);
    for (const auto& v : {std::static_pointer_cast<UIView>(s.imageFengmianShadow),
                          std::static_pointer_cast<UIView>(s.imageFengmian),
                          std::static_pointer_cast<UIView>(s.imageFengmianTop),
                          std::static_pointer_cast<UIView>(s.labelname),
                          std::static_pointer_cast<UIView>(s.labelpoint),
                          std::static_pointer_cast<UIView>(s.labelcount)})
        contentView()->addSubview(v);
    return s;
}

iZengZhiListCell::iZengZhiListCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)), m_pad(UIDevice::currentDevice().isPad()) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // Slot 2 is built before slot 1, so its views lie below slot 1's. The buttons, added last, lie
    // above both slots.
    if (m_pad) {
        m_slot2 = makeSlot("mainzengzhicellbk");
        m_slot1 = makeSlot("mainzengzhicellbk");
        m_button1 = UIButton::buttonWithType(UIButtonTypeCustom);
        m_button2 = UIButton::buttonWithType(UIButtonTypeCustom);
        contentView()->addSubview(m_button1);
        contentView()->addSubview(m_button2);
    } else {
        // On the phone slot 2 and both buttons stay null.
        m_slot1 = makeSlot("bg_page_gray.png");
    }
}

void iZengZhiListCell::fillSlot(Slot& slot, const AppreciationBookInfo* info) {
    // A null info clears the cover and leaves the year labels with their bare prefixes.
    setImageWithURL(*slot.imageFengmian, info ? info->TSFM : std::nullopt);
    slot.labelname->setText(info ? info->TSMC : std::nullopt);
    slot.labelcount->setText(editionYearText(info ? info->BBNF : std::nullopt));
    slot.labelpoint->setText(applicableYearText(info ? info->SYNF : std::nullopt));
    setNeedsLayout();
}

// Touches slot 1 only; on the tablet slot 2 keeps whatever it showed before.
void iZengZhiListCell::SetInfo(const std::shared_ptr<AppreciationBookInfo>& info) { fillSlot(m_slot1, info.get()); }

void iZengZhiListCell::SetInfo4PadInfo2(const std::shared_ptr<AppreciationBookInfo>& info1,
                                        const std::shared_ptr<AppreciationBookInfo>& info2) {
    SetInfo(info1);
    // On the phone slot 2 and button2 hold no views, so filling stops after slot 1.
    if (!m_pad) return;
    // With no second book the old slot 2 content is left as it was and only hidden.
    if (info2) fillSlot(m_slot2, info2.get());
    const bool hide = info2 == nullptr;
    for (const auto& v : {std::static_pointer_cast<UIView>(m_slot2.imageFengmian),
                          std::static_pointer_cast<UIView>(m_slot2.labelname),
                          std::static_pointer_cast<UIView>(m_slot2.labelpoint),
                          std::static_pointer_cast<UIView>(m_slot2.labelcount),
                          std::static_pointer_cast<UIView>(m_slot2.bkview),
                          std::static_pointer_cast<UIView>(m_slot2.imageFengmianShadow),
                          std::static_pointer_cast<UIView>(m_slot2.imageFengmianTop)})
        v->setHidden(hide);
    // An empty right slot must not open anything.
    m_button2->setHidden(hide);
}

// The top image shares the cover's frame. The name takes the top half of the cover's height and
// each year a quarter. On the phone, with a cover 90 tall, that gives 45 + 22.5 + 22.5, ending at
// the cover's bottom.
void iZengZhiListCell::layoutSlot(Slot& s, CGRect cover, CGPoint shadowShift, CGFloat nameWidth, bool pad) {
    s.imageFengmian->setFrame(cover);
    if (pad) {
        // The tablet background keeps its image's natural size, sitting under the cover and 6 to
        // its left. With no image it gets a zero size.
        const CGSize img = s.bkview->image() ? s.bkview->image()->size() : CGSizeZero;
        s.bkview->setFrame(CGRectMake(cover.origin.x - 6, CGRectGetMaxY(cover), img.width, img.height));
        s.imageFengmianShadow->setFrame(
            CGRectMake(cover.origin.x + shadowShift.x, cover.origin.y + shadowShift.y, 165, 210));
    } else {
        // The phone shadow is half the tablet's 165 by 210.
        s.imageFengmianShadow->setFrame(
            CGRectMake(cover.origin.x + shadowShift.x, cover.origin.y + shadowShift.y, 82.5, 105));
    }
    s.imageFengmianTop->setFrame(cover);
    const CGFloat nameX = CGRectGetMaxX(cover) + 10;
    s.labelname->setFrame(CGRectMake(nameX, cover.origin.y, nameWidth, cover.size.height / 2));
    // Each year label is as wide as its text.
    const CGFloat yearW = sizeWithFont(s.labelpoint->text(), s.labelpoint->font()).width;
    s.labelpoint->setFrame(
        CGRectMake(nameX, CGRectGetMaxY(s.labelname->frame()), yearW, cover.size.height / 4));
    const CGFloat editionW = sizeWithFont(s.labelcount->text(), s.labelcount->font()).width;
    s.labelcount->setFrame(CGRectMake(nameX, CGRectGetMaxY(s.labelpoint->frame()), editionW,
                                      s.labelpoint->frame().size.height));
}

void iZengZhiListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect B = bounds();
    if (m_pad) {
        // Slot 2's cover starts 64 into the right half. Its shadow shift differs slightly from
        // slot 1's.
        layoutSlot(m_slot1, CGRectMake(64, 52, 130, 180), CGPointMake(-19, -2), 244, true);
        layoutSlot(m_slot2, CGRectMake(B.size.width / 2 + 64, 52, 130, 180), CGPointMake(-21, -4), 244, true);
        // Each button covers one half of the bounds, over the slot beneath it.
        m_button1->setFrame(CGRectMake(B.origin.x, B.origin.y, B.size.width / 2, B.size.height));
        m_button2->setFrame(CGRectMake(B.origin.x + B.size.width / 2, B.origin.y, B.size.width / 2, B.size.height));
    } else {
        m_slot1.bkview->setFrame(B);
        m_lineview->setFrame(CGRectMake(B.origin.x, B.origin.y + B.size.height - 1, B.size.width, 1));
        const CGRect cover = CGRectMake(10, (B.size.height - 90) / 2, 65, 90);
        // The name runs from 10 past the cover to 5 before the edge: with a width of 320 it is 320
        // − 85 − 5 = 230.
        layoutSlot(m_slot1, cover, CGPointMake(-10.5, -2), B.size.width - (CGRectGetMaxX(cover) + 10) - 5, false);
    }
}
