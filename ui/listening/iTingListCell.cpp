/*
 * Builds the phone catalogue row and the texts both catalogue cells share. The constructor creates
 * the three images and four labels once. SetInfo only replaces the label texts and requests a
 * layout. layoutSubviews puts the title on the upper half and sizes the count, price and
 * popularity labels to their text, chaining them left to right on the lower half.
 */
#include "ui/listening/iTingListCell.h"

#include "core/Utility.h"
#include "ui/CellViews.h"

namespace iTingListTexts {
// An absent record or an absent title gives an empty text.
std::string title(const TingInfo* info) { return info && info->title ? *info->title : std::string(); }
std::string count(const TingInfo* info) {
    // Counts the exercise's testInfos: five questions read "共5道".
    return "共" + std::to_string(info ? info->testInfos.size() : 0) + "道";
}
std::string point(const TingInfo* info) { return "消费点：" + std::to_string(info ? info->point : 0); }
std::string hot(const TingInfo* info) { return "热度：" + std::to_string(info ? info->down : 0); }
}  // namespace iTingListTexts


iTingListCell::iTingListCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    const UIColor grey = UIColor::fromRGB255(100, 100, 100);

    m_bkview = makeCellImage("bg_page_gray.png");
    m_lineview = makeCellImage("class_dotline_az");
    m_bkgogo = makeCellImage("bkgobk.png");
    m_labelname = makeCellLabel(18, UIColor::blackColor());
    m_labelcount = makeCellLabel(13, grey);
    m_labelpoint = makeCellLabel(13, grey);
    m_labelhot = makeCellLabel(14, grey);
    // Adding in this order stacks the background at the bottom and the labels on top.
    for (const std::shared_ptr<UIView>& v :
         std::initializer_list<std::shared_ptr<UIView>>{m_bkview, m_lineview, m_bkgogo, m_labelname, m_labelcount,
                                                        m_labelpoint, m_labelhot})
        contentView()->addSubview(v);
}

void iTingListCell::SetInfo(const std::shared_ptr<TingInfo>& info) {
    m_labelname->setText(iTingListTexts::title(info.get()));
    m_labelcount->setText(iTingListTexts::count(info.get()));
    m_labelpoint->setText(iTingListTexts::point(info.get()));
    m_labelhot->setText(iTingListTexts::hot(info.get()));
    setNeedsLayout();
}

void iTingListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    m_bkview->setFrame(b);
    m_lineview->setFrame(CGRectMake(x, y + h - 1, w, 1));
    // The 8 x 13 image sits 22 points from the right edge and is centred vertically: with h = 60,
    // y = 23.5.
    m_bkgogo->setFrame(CGRectMake(x + w - 22, y + (h - 13) / 2, 8, 13));
    // The width w - 42 leaves room for the image at the right.
    m_labelname->setFrame(CGRectMake(x + 15, 0, w - 42, h / 2));
    const CGFloat countW = sizeWithFont(m_labelcount->text(), m_labelcount->font()).width;
    m_labelcount->setFrame(CGRectMake(x + 15, h / 2, countW, h / 2));
    const CGFloat pointW = sizeWithFont(m_labelpoint->text(), m_labelpoint->font()).width;
    // Each label starts 17 points after the previous label's right edge. A count 40 wide spans 15
    // to 55, so the price starts at 72.
    m_labelpoint->setFrame(CGRectMake(CGRectGetMaxX(m_labelcount->frame()) + 17, h / 2, pointW, h / 2));
    const CGFloat hotW = sizeWithFont(m_labelhot->text(), m_labelhot->font()).width;
    m_labelhot->setFrame(CGRectMake(CGRectGetMaxX(m_labelpoint->frame()) + 17, h / 2, hotW, h / 2));
}
