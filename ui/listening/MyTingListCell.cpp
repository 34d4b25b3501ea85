/*
 * Builds the texts of a "我的i听" entry and the phone row that shows them. An entry holds either a
 * bought exercise or a stored result, and every text function tries the exercise, then the result,
 * then falls back to empty text. The cell creates its images and labels once in the constructor.
 * SetTingInfo and SetResultInfo both go through setEntry, which only rewrites the four texts.
 * layoutSubviews then places the three detail labels one after another on the lower half, each as
 * wide as its measured text.
 */
#include "ui/listening/MyTingListCell.h"

#include <cstdio>

#include "core/Utility.h"
#include "model/ReplyValue.h"
#include "ui/CellViews.h"

namespace {

// Yields null both for a result entry and for a null exercise pointer, so callers check a single
// pointer instead of the variant's kind.
const TingInfo* tingOf(const MyTingEntry& e) {
    const auto* p = std::get_if<std::shared_ptr<TingInfo>>(&e);
    return p ? p->get() : nullptr;
}
const TingResultInfo* resultOf(const MyTingEntry& e) {
    const auto* p = std::get_if<std::shared_ptr<TingResultInfo>>(&e);
    return p ? p->get() : nullptr;
}

// The %% prints a literal percent sign, so 87.5 becomes "正确率：87.50%". snprintf cuts the text at
// the 64-byte buffer instead of writing past it.
std::string percentText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "正确率：%.2lf%%", static_cast<double>(value));
    return text;
}

}  // namespace

namespace MyTingListTexts {

std::string title(const MyTingEntry& e) {
    if (const TingInfo* t = tingOf(e)) return t->title.value_or("");
    if (const TingResultInfo* r = resultOf(e)) return r->title.value_or("");
    return "";
}

// Worked case: rightnum 7 and count 8 give 7 / 8 = 0.875, times 100 = 87.5. The count check keeps
// a result with no answers from dividing by zero.
float accuracy(const TingResultInfo& r) {
    if (r.count == 0) return 0;
    return static_cast<float>(r.rightnum) / static_cast<float>(r.count) * 100.0f;
}

std::string detail1(const MyTingEntry& e) {
    // The question count is the size of testInfos, so an exercise with no tests reads "共0道".
    if (const TingInfo* t = tingOf(e)) return "共" + std::to_string(t->testInfos.size()) + "道";
    if (const TingResultInfo* r = resultOf(e)) return "共答" + std::to_string(r->count) + "道";
    return "";
}

std::string detail2(const MyTingEntry& e) {
    if (const TingInfo* t = tingOf(e)) return "消费点：" + std::to_string(t->point);
    if (const TingResultInfo* r = resultOf(e)) return "答对：" + std::to_string(r->rightnum) + "道";
    return "";
}

std::string detail3(const MyTingEntry& e) {
    if (const TingInfo* t = tingOf(e)) return "热度：" + std::to_string(t->down);
    if (const TingResultInfo* r = resultOf(e)) return percentText(accuracy(*r));
    return "";
}

// Returning early keeps an empty slot from showing two bare blanks, which joining three empty
// details would produce.
std::string detail(const MyTingEntry& e) {
    if (isEmptyEntry(e)) return "";
    return detail1(e) + " " + detail2(e) + " " + detail3(e);
}

}  // namespace MyTingListTexts

bool isEmptyEntry(const MyTingEntry& e) { return !tingOf(e) && !resultOf(e); }

// An exercise entry's pointer is returned as is, even when it is null. For a result, a fresh
// exercise is built on every call with only the title and ID filled; its other fields keep their
// defaults.
std::shared_ptr<TingInfo> tingToOpen(const MyTingEntry& e) {
    if (const auto* t = std::get_if<std::shared_ptr<TingInfo>>(&e)) return *t;
    const TingResultInfo* r = resultOf(e);
    if (!r) return nullptr;
    auto info = std::make_shared<TingInfo>();
    info->title = r->title;
    info->ID = ReplyValue::integer(r->listenid);
    return info;
}

MyTingListCell::MyTingListCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setBackgroundColor(UIColor::clearColor());
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    const UIColor grey = UIColor::fromRGB255(100, 100, 100);
    m_bkview = makeCellImage("bg_page_gray.png");
    m_lineview = makeCellImage("bkclear");
    m_bkgogo = makeCellImage("bkgobk.png");
    m_labelname = makeCellLabel(18, UIColor::blackColor());
    m_label1 = makeCellLabel(14, grey);
    m_label2 = makeCellLabel(14, grey);
    m_label3 = makeCellLabel(14, grey);
    // Subviews stack in the order they are added, so the background image goes in first and
    // everything else draws above it.
    for (const std::shared_ptr<UIView>& v : std::initializer_list<std::shared_ptr<UIView>>{
             m_bkview, m_lineview, m_bkgogo, m_labelname, m_label1, m_label2, m_label3})
        contentView()->addSubview(v);
}

void MyTingListCell::SetTingInfo(const std::shared_ptr<TingInfo>& info) { setEntry(info); }

void MyTingListCell::SetResultInfo(const std::shared_ptr<TingResultInfo>& info) { setEntry(info); }

void MyTingListCell::setEntry(const MyTingEntry& entry) {
    m_labelname->setText(MyTingListTexts::title(entry));
    m_label1->setText(MyTingListTexts::detail1(entry));
    m_label2->setText(MyTingListTexts::detail2(entry));
    m_label3->setText(MyTingListTexts::detail3(entry));
    // The label widths depend on the new texts, and layoutSubviews measures them, so a layout pass
    // is requested after each change.
    setNeedsLayout();
}

void MyTingListCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    m_bkview->setFrame(b);
    // A one-point line runs along the bottom edge. The 8×13 arrow is centred vertically, 22 points
    // in from the right.
    m_lineview->setFrame(CGRectMake(x, y + h - 1, w, 1));
    m_bkgogo->setFrame(CGRectMake(x + w - 22, y + (h - 13) / 2, 8, 13));
    // The title fills the upper half and is 42 points narrower than the row, which leaves the
    // arrow clear.
    m_labelname->setFrame(CGRectMake(x + 15, 0, w - 42, h / 2));
    // The three details follow one another on the lower half, 17 points apart.
    CGFloat left = x + 15;
    // Example: if the first detail measures 60 points, it spans x+15 to x+75 and the second starts
    // at x+92.
    for (UILabel* label : {m_label1.get(), m_label2.get(), m_label3.get()}) {
        const CGFloat width = sizeWithFont(label->text(), label->font()).width;
        label->setFrame(CGRectMake(left, h / 2, width, h / 2));
        left = CGRectGetMaxX(label->frame()) + 17;
    }
}
