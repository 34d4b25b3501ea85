#pragma once
// The question card: one multiple-choice question as a vertically scrolling
// column of blocks, the stem first, then one block per option, each a text
// followed by its images (loaded through the image cache, sized by the
// record). A tap anywhere on an option's block chooses it: the choice is kept
// in ncurrentSelect (-1 while none), the chosen option's text turns green and
// the others black, and the delegate, when there is one, is told. A choice can
// be changed but never taken back; laying the card out again keeps it.
//
// The card owns its blocks (subviews); the delegate is not owned and must
// clear itself (setMydelegate(nullptr)) or outlive the card.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/TestInfo.h"
#include "platform/kit/UIKit.h"

class QuestionView;

class QuestionViewDelegate {
public:
    virtual ~QuestionViewDelegate() = default;
    // A new choice on the card (the option's index).
    virtual void answerselctByIndex(QuestionView* view, int index) = 0;
};

// One block: the stem (type 0, tag -1) or an option (type 1, tag = its index).
class SingleView : public UIView {
public:
    static constexpr CGFloat kFontSize = 18;

    // initWithFrame:ByType:AndIndx:.
    SingleView(CGRect frame, int type, int index);
    std::string className() const override { return "SingleView"; }

    // The option label and the text, "%@ %@": "A." to "E." for the indexes 0
    // to 4, "" for -1, "其他." for any other index; an absent text is empty.
    static std::string getAnswersByCount(const std::optional<std::string>& text, int index);

    // Fills the block with the item on the background colour; returns its height.
    CGFloat setdataBkColor(const std::shared_ptr<TestItemInfo>& item, const UIColor& color);
    CGFloat geselfh() const { return hhhh; }
    void layoutSubviews() override;
    // The text colour of the block's label.
    void SetClickColor(const UIColor& color);

    const std::shared_ptr<TestItemInfo>& info() const { return m_info; }
    UIButton* btclick() const { return m_btclick.get(); }
    UILabel* label() const { return m_label.get(); }
    const std::vector<std::shared_ptr<UIImageView>>& imageViews() const { return arrayimageviews; }

private:
    // The label's text size, wrapped under the text width limit.
    CGSize measuredText() const;

    std::shared_ptr<TestItemInfo> m_info;
    std::shared_ptr<UIButton> m_btclick;
    std::shared_ptr<UILabel> m_label;
    std::vector<std::shared_ptr<UIImageView>> arrayimageviews;
    CGFloat hhhh = 0;
    CGFloat fpadding = 5;
    int m_ntype = 0;
};

class QuestionView : public UIScrollView {
public:
    // The chosen option's text colour.
    static UIColor chosenColor() { return UIColor::fromRGB255(0, 143, 64); }
    // Layout width and text width limit of this device (1024 / 994 on the
    // tablet, 320 / 290 on the phone).
    static CGFloat deviceWidth();
    static CGFloat textWidth();

    explicit QuestionView(CGRect frame);  // initWithFrame:
    std::string className() const override { return "QuestionView"; }

    // Makes the blocks for the question; the choice stays as it was.
    void setdata(const std::shared_ptr<TestInfo>& question);
    void layoutSubviews() override;
    // An option's button was tapped (its tag is the option's index).
    void btOnClick(UIButton* sender);

    const std::shared_ptr<TestInfo>& info() const { return m_info; }
    int ncurrentSelect() const { return m_ncurrentSelect; }
    void setNcurrentSelect(int index) { m_ncurrentSelect = index; }
    QuestionViewDelegate* mydelegate() const { return m_mydelegate; }
    void setMydelegate(QuestionViewDelegate* delegate) { m_mydelegate = delegate; }

    SingleView* viewStem() const { return m_viewStem.get(); }
    const std::vector<std::shared_ptr<SingleView>>& optionViews() const { return arrayAnswersSingleview; }

private:
    void colourOptions();

    std::shared_ptr<TestInfo> m_info;
    int m_ncurrentSelect = -1;
    QuestionViewDelegate* m_mydelegate = nullptr;
    std::shared_ptr<SingleView> m_viewStem;
    std::vector<std::shared_ptr<SingleView>> arrayAnswersSingleview;
};
