/*
 * Lays out one question as a scroll view of SingleView blocks. setdata only creates the stem block
 * (type 0, tag -1) and one option block per answer (type 1, tag = index). layoutSubviews fills
 * each block through setdataBkColor, stacks the blocks by the heights it returns and sets the
 * content size. A block builds its label, image views and, for options, a clear button once per
 * item and reuses them on later layouts. Taps reach btOnClick through those buttons, and
 * colourOptions reapplies the choice's colours after every layout.
 */
#include "ui/practice/QuestionView.h"

#include <algorithm>

#include "platform/clients/ImageCache.h"

namespace {

bool pad() { return UIDevice::currentDevice().isPad(); }

}  // namespace

// ---- SingleView ----

SingleView::SingleView(CGRect frame, int type, int index) : UIView(frame), m_ntype(type) { setTag(index); }

std::string SingleView::getAnswersByCount(const std::optional<std::string>& text, int index) {
    static const char* const kLabels[] = {"A.", "B.", "C.", "D.", "E."};
    std::string label;
    // Index 2 gives "C. text". For -1 the label stays empty, so the result is " text", with a
    // leading space.
    if (index >= 0 && index < 5)
        label = kLabels[index];
    else if (index != -1)
        label = "其他.";
    return label + " " + text.value_or("");
}

CGSize SingleView::measuredText() const {
    // With no text the height is 0, so the block's height is padding plus its images.
    if (!m_label || m_label->text().empty()) return CGSizeMake(0, 0);
    // A height of 0 leaves the height unbounded: the text wraps at textWidth and grows downward.
    return sizeWithFontconstrainedToSizelineBreakMode(m_label->text(), m_label->font(),
                                                      CGSizeMake(QuestionView::textWidth(), 0),
                                                      NSLineBreakByWordWrapping);
}

CGFloat SingleView::setdataBkColor(const std::shared_ptr<TestItemInfo>& item, const UIColor& color) {
    setBackgroundColor(color);
    // The views are made once per item: making them again at every layout
    // would give the same result but restart the image fetches under way.
    if (!m_label || item != m_info) {
        // Compares pointers: a new record with the same contents still rebuilds the block.
        m_info = item;
        while (!subviews().empty()) subviews().back()->removeFromSuperview();
        arrayimageviews.clear();
        m_btclick.reset();

        m_label = std::make_shared<UILabel>();
        m_label->setBackgroundColor(UIColor::clearColor());
        m_label->setTextColor(UIColor::blackColor());
        m_label->setNumberOfLines(0);
        m_label->setLineBreakMode(NSLineBreakByWordWrapping);
        m_label->setFont(UIFont::systemFontOfSize(kFontSize));
        const std::optional<std::string> text = item ? item->text : std::nullopt;
        // The stem shows its text bare; an option is prefixed by the label for its tag.
        m_label->setText(m_ntype == 0 ? text.value_or("") : getAnswersByCount(text, tag()));
        addSubview(m_label);

        if (item)
            for (const std::string& address : item->images) {
                auto image = std::make_shared<UIImageView>();
                image->setBackgroundColor(UIColor::clearColor());
                // Each image is fetched into a frameless view; layoutSubviews sizes it from the
                // record's widths and heights.
                setImageWithURL(*image, address);
                addSubview(image);
                arrayimageviews.push_back(image);
            }

        if (m_ntype == 1) {
            // Only options get a button. layoutSubviews spreads it over the label and the images,
            // so a tap anywhere on the block lands on it.
            m_btclick = UIButton::buttonWithType(UIButtonTypeCustom);
            m_btclick->setBackgroundColor(UIColor::clearColor());
            addSubview(m_btclick);
        }
        setNeedsLayout();
    }

    // Recomputed on every call: text height + 5, then each image height + 5. Text 22 high with
    // images 100 and 50 give 22+5+105+55 = 187.
    hhhh = measuredText().height + fpadding;
    if (m_info)
        for (int32_t h : m_info->imageHeights) hhhh += h + fpadding;
    return hhhh;
}

void SingleView::layoutSubviews() {
    if (!m_label) return;
    const CGSize text = measuredText();
    m_label->setFrame(CGRectMake(15, 0, QuestionView::textWidth(), text.height));
    const CGRect lf = m_label->frame();
    CGFloat y = lf.origin.y + lf.size.height + fpadding;
    for (size_t i = 0; i < arrayimageviews.size(); ++i) {
        // A missing size gives that image a zero width or height; it still takes one padding of
        // height.
        const CGFloat w = i < m_info->imageWidths.size() ? m_info->imageWidths[i] : 0;
        const CGFloat h = i < m_info->imageHeights.size() ? m_info->imageHeights[i] : 0;
        arrayimageviews[i]->setFrame(CGRectMake(15, y, w, h));
        y += h + fpadding;
    }
    // Spans from the label's top to just past the last image's padding.
    if (m_btclick) m_btclick->setFrame(CGRectMake(lf.origin.x, lf.origin.y, lf.size.width, y - lf.origin.y));
}

void SingleView::SetClickColor(const UIColor& color) {
    if (m_label) m_label->setTextColor(color);
}

// ---- QuestionView ----

CGFloat QuestionView::deviceWidth() { return pad() ? 1024 : 320; }
// The device width less 30, matching the label's 15-point left inset.
CGFloat QuestionView::textWidth() { return pad() ? 994 : 290; }

QuestionView::QuestionView(CGRect frame) : UIScrollView(frame) {
    setBackgroundColor(UIColor::fromRGB255(240, 240, 240));
    setOpaque(true);
}

void QuestionView::setdata(const std::shared_ptr<TestInfo>& question) {
    m_info = question;
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    m_viewStem = std::make_shared<SingleView>(CGRectZero, 0, -1);
    addSubview(m_viewStem);
    arrayAnswersSingleview.clear();
    if (question)
        for (size_t i = 0; i < question->answers.size(); ++i) {
            auto option = std::make_shared<SingleView>(CGRectZero, 1, static_cast<int>(i));
            arrayAnswersSingleview.push_back(option);
            addSubview(option);
        }
    setNeedsLayout();
}

void QuestionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    if (!m_viewStem) return;
    const CGFloat width = deviceWidth();
    const CGFloat stem = m_viewStem->setdataBkColor(m_info ? m_info->title : nullptr, backgroundColor());
    m_viewStem->setFrame(CGRectMake(0, 15, width, stem));
    // The stem's frame starts at 15, so this leaves a 5-point gap. A stem 60 high ends at 75, and
    // the first option starts at 80.
    CGFloat y = stem + 20;
    for (size_t i = 0; i < arrayAnswersSingleview.size(); ++i) {
        SingleView* option = arrayAnswersSingleview[i].get();
        // Indexes answers by block position; setdata made one block per answer, so the counts
        // match.
        const CGFloat h = option->setdataBkColor(m_info->answers[i], backgroundColor());
        // The tag tells btOnClick which option was tapped.
        option->btclick()->setTag(static_cast<int>(i));
        option->btclick()->addTargetactionforControlEvents(this, &QuestionView::btOnClick, UIControlEventTouchUpInside);
        option->setFrame(CGRectMake(0, y, width, h));
        y += h + 10;
    }
    const CGRect b = bounds();
    // The content height is the larger of the stacked height and the view's height, plus 10.
    setContentSize(CGSizeMake(b.size.width, std::max(y, b.size.height) + 10));
    // Rebuilt labels start black, so the chosen option is turned green again here.
    colourOptions();
}

void QuestionView::colourOptions() {
    for (const auto& option : arrayAnswersSingleview)
        option->SetClickColor(option->tag() == m_ncurrentSelect ? chosenColor() : UIColor::blackColor());
}

void QuestionView::btOnClick(UIButton* sender) {
    if (!sender) return;
    const int index = sender->tag();
    // Recolours before the check below, so tapping the chosen option again repaints it without
    // telling the delegate.
    for (const auto& option : arrayAnswersSingleview) option->SetClickColor(UIColor::blackColor());
    for (const auto& option : arrayAnswersSingleview)
        if (option->tag() == index) option->SetClickColor(chosenColor());
    if (index == m_ncurrentSelect) return;
    m_ncurrentSelect = index;
    // The delegate is not owned and is told only when the choice changes.
    if (m_mydelegate) m_mydelegate->answerselctByIndex(this, index);
}
