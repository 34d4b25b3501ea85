/*
 * Builds the tablet catalogue row. It holds two full-height 1-point dividers and, for each of
 * three slots, a title, count, price and hidden popularity label, a bottom line and a transparent
 * button. SetInfo4PadInfo2Info3 fills a slot from its record or hides its views when the record is
 * absent. layoutSubviews splits the width into three columns of F = (W - 49) / 3 and places each
 * slot's views inside its column.
 */
#include "ui/listening/iTingListCell4Pad.h"

#include "ui/CellViews.h"
#include "ui/listening/iTingListCell.h"

namespace {
std::shared_ptr<UIImageView> makeLine() {
    auto v = std::make_shared<UIImageView>(CGRectZero);
    // The grey background is all the line draws; it has no image.
    v->setBackgroundColor(UIColor::fromRGB255(229, 229, 229));
    return v;
}
}  // namespace

iTingListCell4Pad::iTingListCell4Pad(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    const UIColor grey = UIColor::fromRGB255(100, 100, 100);
    UIView* content = contentView();

    for (auto& line : m_imagehline) {
        line = makeLine();
        content->addSubview(line);
    }
    for (size_t k = 0; k < 3; ++k) {
        m_labelname[k] = makeCellLabel(22, UIColor::blackColor(), 2);
        m_labelcount[k] = makeCellLabel(18, grey);
        m_labelpoint[k] = makeCellLabel(18, grey);
        m_labelhot[k] = makeCellLabel(18, grey);
        // Hidden here and again on every fill and layout, so popularity never shows.
        m_labelhot[k]->setHidden(true);
        m_imageVline[k] = makeLine();
        content->addSubview(m_labelname[k]);
        content->addSubview(m_labelcount[k]);
        content->addSubview(m_labelpoint[k]);
        content->addSubview(m_labelhot[k]);
        content->addSubview(m_imageVline[k]);
    }
    // The buttons lie over every slot's views.
    for (auto& b : m_buttons) {
        b = UIButton::buttonWithType(UIButtonTypeCustom);
        content->addSubview(b);
    }
}

void iTingListCell4Pad::SetInfo4PadInfo2Info3(const std::shared_ptr<TingInfo>& info1,
                                              const std::shared_ptr<TingInfo>& info2,
                                              const std::shared_ptr<TingInfo>& info3) {
    const std::array<const TingInfo*, 3> infos{info1.get(), info2.get(), info3.get()};
    for (size_t k = 0; k < 3; ++k) {
        const TingInfo* info = infos[k];
        const bool present = info != nullptr;
        // An absent slot keeps its old texts, but they are hidden below.
        if (present) {
            m_labelname[k]->setText(iTingListTexts::title(info));
            m_labelcount[k]->setText(iTingListTexts::count(info));
            m_labelpoint[k]->setText(iTingListTexts::point(info));
            m_labelhot[k]->setText(iTingListTexts::hot(info));
        }
        m_labelname[k]->setHidden(!present);
        m_labelcount[k]->setHidden(!present);
        m_labelpoint[k]->setHidden(!present);
        m_labelhot[k]->setHidden(true);  // the tablet shows no popularity
        // The first slot's bottom line goes with its exercise; the lines of
        // slots 2 and 3 stay as part of the row's grid.
        if (k == 0) m_imageVline[k]->setHidden(!present);
        // An empty slot offers nothing to tap.
        m_buttons[k]->setHidden(!present);
    }
    setNeedsLayout();
}

void iTingListCell4Pad::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGFloat W = bounds().size.width, H = bounds().size.height;
    // With W = 1024, F = 325: the dividers sit at x 349.5 and 674.5, and the titles start at 48.5,
    // 373.5 and 698.5, each 277 wide.
    const CGFloat F = (W - 49) / 3;
    m_imagehline[0]->setFrame(CGRectMake(F + 24.5, 0, 1, H));
    m_imagehline[1]->setFrame(CGRectMake(2 * F + 24.5, 0, 1, H));
    for (size_t k = 0; k < 3; ++k) {
        // The title takes the top 134 points; the count and the price sit at y 134 below it.
        const CGRect title = CGRectMake(static_cast<double>(k) * F + 48.5, 0, F - 48, 134);
        m_labelname[k]->setFrame(title);
        const CGSize countSize = sizeWithFont(m_labelcount[k]->text(), m_labelcount[k]->font());
        m_labelcount[k]->setFrame(CGRectMake(title.origin.x, 134, countSize.width, countSize.height));
        const CGSize pointSize = sizeWithFont(m_labelpoint[k]->text(), m_labelpoint[k]->font());
        // The price starts 30 points after the count's measured width.
        m_labelpoint[k]->setFrame(CGRectMake(m_labelcount[k]->frame().origin.x + countSize.width + 30, 134,
                                             pointSize.width, pointSize.height));
        // Re-hidden on each layout as well as on each fill.
        m_labelhot[k]->setHidden(true);
        m_imageVline[k]->setFrame(CGRectMake(title.origin.x, H - 1, F - 48, 1));
        // The button covers the slot's column from the title's x, at the title's width and the
        // full row height.
        m_buttons[k]->setFrame(CGRectMake(title.origin.x, title.origin.y, title.size.width, H));
    }
}
