/*
 * Builds the notebook's tablet row. It holds two name labels, a divider and a bottom line, and two
 * buttons tagged 1 and 2 that share btOnClick. setData stores both questions and sets their texts
 * through setdata, and layoutSubviews splits the width into halves. btOnClick picks the question
 * by tag and pushes whatever screen the opener returns.
 */
#include "ui/practice/MyTestDetailCell_iPad.h"

#include "ui/practice/NotebookTexts.h"

namespace {

std::shared_ptr<UILabel> nameLabel() {
    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::boldSystemFontOfSize(21));
    label->setTextColor(UIColor::fromRGB255(69, 69, 69));
    // Zero lines lets a long stem wrap onto as many lines as the height allows.
    label->setNumberOfLines(0);
    return label;
}

// A plain label with a grey background, used as a 1-point line.
std::shared_ptr<UILabel> line() {
    auto label = std::make_shared<UILabel>(CGRectZero);
    label->setBackgroundColor(UIColor::fromRGB255(214, 214, 214));
    return label;
}

}  // namespace

MyTestDetailCell_iPad::MyTestDetailCell_iPad(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_labelName1 = nameLabel();
    m_labelName2 = nameLabel();
    m_line2 = line();
    m_line3 = line();
    m_button1 = UIButton::buttonWithType(UIButtonTypeCustom);
    // The tag is how btOnClick tells the left side from the right.
    m_button1->setTag(1);
    m_button2 = UIButton::buttonWithType(UIButtonTypeCustom);
    m_button2->setTag(2);
    for (const auto& button : {m_button1, m_button2})
        button->addTargetactionforControlEvents(this, &MyTestDetailCell_iPad::btOnClick, UIControlEventTouchUpInside);
    UIView* content = contentView();
    content->addSubview(m_labelName1);
    content->addSubview(m_labelName2);
    content->addSubview(m_line2);
    content->addSubview(m_line3);
    // The buttons lie over both halves.
    content->addSubview(m_button1);
    content->addSubview(m_button2);
}

void MyTestDetailCell_iPad::setData(std::shared_ptr<TestInfo> left, std::shared_ptr<TestInfo> right) {
    info1 = std::move(left);
    info2 = std::move(right);
    setdata(1);
    setdata(2);
    setNeedsLayout();
}

void MyTestDetailCell_iPad::setdata(int side) {
    const std::shared_ptr<TestInfo>& q = side == 1 ? info1 : info2;
    UILabel* label = side == 1 ? m_labelName1.get() : m_labelName2.get();
    // Numbers run across rows: row 3, side 2 shows "8，" before the stem. An absent question gives
    // an empty text.
    label->setText(q ? NotebookTexts::questionText(2 * row + side, *q) : std::string());
}

void MyTestDetailCell_iPad::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGFloat w = bounds().size.width, h = bounds().size.height;
    m_labelName1->setFrame(CGRectMake(15, 0, w / 2 - 81, h));
    m_button1->setFrame(CGRectMake(0, 0, w / 2, h));
    // The fixed x values (527 for this label, 511 for the divider) place the right half for a row
    // 1024 wide.
    m_labelName2->setFrame(CGRectMake(527, 0, w / 2 - 81, h));
    m_button2->setFrame(CGRectMake(w / 2, 0, w / 2, h));
    m_line2->setFrame(CGRectMake(511, 0, 1, h));
    // The bottom line spans both halves (1024) only when the right question exists, otherwise the
    // left 512.
    m_line3->setFrame(CGRectMake(0, h - 1, info2 ? 1024 : 512, 1));
}

void MyTestDetailCell_iPad::btOnClick(UIButton* sender) {
    // Any tag other than 1, or a null sender, selects the right question.
    const std::shared_ptr<TestInfo> q = sender && sender->tag() == 1 ? info1 : info2;
    // The tap does nothing without a question, a navigation controller or an opener; an opener
    // returning nullptr pushes nothing either.
    if (!q || !nav || !opener) return;
    if (auto screen = opener(ntype, q)) nav->pushViewControlleranimated(std::move(screen), true);
}
