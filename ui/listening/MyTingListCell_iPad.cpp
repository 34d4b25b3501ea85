/*
 * Shows two "我的i听" entries side by side in one tablet row, split into 512-point halves. The
 * constructor adds three grey lines, then calls createControl for each slot to add an arrow, a
 * title label, a detail label and a transparent button over that half. SetInfo stores both entries
 * and fills the slot texts. setRow records the row index that layoutSubviews uses to decide the
 * top line. A tap reaches btOnClick, which opens the exercise only when the owner has set both the
 * opener and the navigation controller.
 */
#include "ui/listening/MyTingListCell_iPad.h"

#include "core/Utility.h"
#include "ui/CellViews.h"

MyTingListCell_iPad::MyTingListCell_iPad(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The three lines are the top edge, the vertical divider at x 511 and the bottom edge.
    for (auto& line : m_line) {
        line = std::make_shared<UILabel>(CGRectZero);
        line->setBackgroundColor(UIColor::fromRGB255(214, 214, 214));
        contentView()->addSubview(line);
    }
    createControl(0);
    createControl(1);
}

void MyTingListCell_iPad::createControl(size_t slot) {
    m_bkgogo[slot] = std::make_shared<UIImageView>(CGRectZero);
    m_bkgogo[slot]->setImage(Utility::GetPic("bkgobk.png"));
    m_bkgogo[slot]->setBackgroundColor(UIColor::clearColor());
    m_labelname[slot] = makeCellLabel(22, UIColor::blackColor());
    m_labelOther[slot] = makeCellLabel(18, UIColor::fromRGB255(100, 100, 100));
    m_button[slot] = UIButton::buttonWithType(UIButtonTypeCustom);
    // The tag is the slot plus one, so btOnClick tells the slots apart by the values 1 and 2.
    m_button[slot]->setTag(int(slot) + 1);
    m_button[slot]->addTargetactionforControlEvents(this, &MyTingListCell_iPad::btOnClick,
                                                    UIControlEventTouchUpInside);
    for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
             m_bkgogo[slot], m_labelname[slot], m_labelOther[slot], m_button[slot]})
        contentView()->addSubview(v);
}

void MyTingListCell_iPad::SetInfo(const MyTingEntry& info1, const MyTingEntry& info2) {
    m_info = {info1, info2};
    setInfo(0);
    setInfo(1);
    setNeedsLayout();
}

void MyTingListCell_iPad::setInfo(size_t slot) {
    const MyTingEntry& entry = m_info[slot];
    m_labelname[slot]->setText(MyTingListTexts::title(entry));
    m_labelOther[slot]->setText(MyTingListTexts::detail(entry));
    m_bkgogo[slot]->setHidden(isEmptyEntry(entry));
}

void MyTingListCell_iPad::setRow(int row) {
    m_row = row;
    setNeedsLayout();
}

void MyTingListCell_iPad::btOnClick(UIButton* sender) {
    // Any sender whose tag is not 1, a null sender included, selects the second slot.
    const MyTingEntry& entry = sender && sender->tag() == 1 ? m_info[0] : m_info[1];
    auto info = tingToOpen(entry);
    if (!info || !m_opener || !m_nav) return;
    if (auto screen = m_opener(info)) m_nav->pushViewControlleranimated(std::move(screen), true);
}

void MyTingListCell_iPad::layoutControl(size_t slot) {
    const CGRect b = bounds();
    const CGFloat x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    // The second slot is offset by a fixed 512 points, so the halves assume a 1024-point row.
    const CGFloat o = slot == 0 ? 0 : 512;
    // In a 1024-wide row, the first arrow sits at x 490 and the second at x 1002.
    m_bkgogo[slot]->setFrame(CGRectMake(o + x + w / 2 - 22, y + (h - 13) / 2, 8, 13));
    const CGRect title = CGRectMake(x + o + 15, 5, w / 2 - 42, h / 2);
    m_labelname[slot]->setFrame(title);
    // The detail line starts 5 points above the middle, matching the title's 5-point drop from the
    // top.
    m_labelOther[slot]->setFrame(CGRectMake(title.origin.x, h / 2 - 5, title.size.width, h / 2));
    m_button[slot]->setFrame(CGRectMake(o, 0, 512, h));
}

void MyTingListCell_iPad::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    layoutControl(0);
    layoutControl(1);
    const CGFloat h = bounds().size.height;
    // When the second slot is empty, the horizontal lines stop at the end of the first half.
    const CGFloat length = isEmptyEntry(m_info[1]) ? 512 : 1024;
    m_line[0]->setFrame(CGRectMake(0, 0, length, 1));
    // The top line shows only on row 0; on later rows, the bottom line of the row above takes its
    // place.
    m_line[0]->setHidden(m_row != 0);
    m_line[1]->setFrame(CGRectMake(511, 0, 1, h));
    m_line[2]->setFrame(CGRectMake(0, h - 1, length, 1));
}
