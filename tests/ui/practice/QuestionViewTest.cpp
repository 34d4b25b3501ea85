/*
 * Tests the question card in two ways. The option label text comes from
 * SingleView::getAnswersByCount. The layout stacks the stem and each option, with their images, on
 * phone and pad. Further tests cover text wrapping, a question with no options, absent texts, and
 * how a choice is kept and reported to the delegate. The helpers build TestItemInfo and TestInfo
 * values with image sizes in parallel vectors. showCard puts the card on a plain screen in a
 * window, calls setdata and settles, so every frame checked has gone through a layout pass. Frames
 * are compared within 1e-9 because kLine is fractional.
 */
#include <gtest/gtest.h>

#include "tests/support/ScreenHarness.h"
#include "tests/ui/shell/GeometryPrint.h"
#include "ui/practice/QuestionView.h"

namespace {

// Deterministic measurement of the card's 18-point text: one line is 21.6
// high, a CJK character 18 wide, an ASCII one 9.
constexpr double kLine = 18 * 12 / 10.0;

// Images are numbered from zero within each item, so the first image of any item is q0.png. The
// width and height vectors stay index-aligned with the address list.
std::shared_ptr<TestItemInfo> item(std::optional<std::string> text,
                                   std::vector<std::pair<int, int>> images = {}) {
    auto t = std::make_shared<TestItemInfo>();
    t->text = std::move(text);
    int n = 0;
    for (auto [w, h] : images) {
        t->images.push_back("http://127.0.0.1:9/q" + std::to_string(n++) + ".png");
        t->imageWidths.push_back(w);
        t->imageHeights.push_back(h);
    }
    return t;
}

std::shared_ptr<TestInfo> question(std::shared_ptr<TestItemInfo> stem, std::vector<std::shared_ptr<TestItemInfo>> options,
                                   int result = 0) {
    auto q = std::make_shared<TestInfo>();
    q->title = std::move(stem);
    q->answers = std::move(options);
    q->result = result;
    return q;
}

// Each edge is compared on its own, and the whole rect is printed on any failure so that the wrong
// component can be seen.
void expectFrame(const CGRect& actual, const CGRect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9) << testing::PrintToString(actual);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9) << testing::PrintToString(actual);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9) << testing::PrintToString(actual);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9) << testing::PrintToString(actual);
}

// Records every index the card reports, so the test can check that a repeated tap reports nothing
// new.
struct RecordingDelegate : QuestionViewDelegate {
    std::vector<int> heard;
    void answerselctByIndex(QuestionView*, int index) override { heard.push_back(index); }
};

class QuestionCard : public testsupport::ScreenTest {
protected:
    // The card in a window, on a plain screen, laid out.
    std::shared_ptr<QuestionView> showCard(const std::shared_ptr<TestInfo>& q, CGFloat height = 400) {
        auto screen = std::make_shared<UIViewController>();
        screen->setEdgesForExtendedLayout(UIRectEdgeNone);  // below the bar
        show(std::make_shared<UINavigationController>(screen));
        auto card = std::make_shared<QuestionView>(CGRectMake(0, 0, QuestionView::deviceWidth(), height));
        screen->view()->addSubview(card);
        card->setdata(q);
        settle();
        return card;
    }
    // An option's label colour is the only visible sign of the choice, so this is how the
    // selection is read.
    static const UIColor& colourOf(const QuestionView& card, int option) {
        return card.optionViews()[option]->label()->textColor();
    }
};

TEST(QuestionCardTexts, OptionLabels) {
    struct Case {
        std::optional<std::string> text;
        int index;
        const char* expected;
    };
    // Indices 0 to 4 get letters A to E, and any index from 5 up gets "其他". Index -1 (the stem)
    // gets no letter, only the leading space. Absent text leaves the prefix followed by nothing.
    const Case cases[] = {
        {"甲", 0, "A. 甲"}, {"乙", 1, "B. 乙"}, {"x", 4, "E. x"}, {"丙", 5, "其他. 丙"},
        {"丁", 17, "其他. 丁"}, {"题干", -1, " 题干"}, {std::nullopt, 1, "B. "}, {std::nullopt, 6, "其他. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(SingleView::getAnswersByCount(c.text, c.index), c.expected);
    }
}

TEST_F(QuestionCard, StemAndOptionsAreStackedWithTheirImagesOnBothDevices) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        Kit::reset(idiom, 7);
        // t is the text width, the card width less 15 points on each side (320 - 30 = 290, 1024 -
        // 30 = 994).
        const double w = idiom == UIUserInterfaceIdiomPad ? 1024 : 320;
        const double t = idiom == UIUserInterfaceIdiomPad ? 994 : 290;
        auto q = question(item("题干", {{200, 40}}), {item("甲"), item("乙", {{100, 30}, {50, 20}})});
        auto card = showCard(q, 150);
        EXPECT_EQ(card->backgroundColor(), UIColor::fromRGB255(240, 240, 240));
        EXPECT_EQ(card->ncurrentSelect(), -1);

        // Stem: its text line, then its image, each followed by 5 points.
        SingleView* stem = card->viewStem();
        // Stem height: 21.6 + 5 + 40 + 5 = 71.6.
        const double stemH = kLine + 5 + 40 + 5;
        expectFrame(stem->frame(), CGRectMake(0, 15, w, stemH));
        // The stem has tag -1 and no button, so it cannot be chosen.
        EXPECT_EQ(stem->tag(), -1);
        EXPECT_EQ(stem->label()->text(), "题干");
        EXPECT_EQ(stem->btclick(), nullptr);
        expectFrame(stem->label()->frame(), CGRectMake(15, 0, t, kLine));
        ASSERT_EQ(stem->imageViews().size(), 1u);
        expectFrame(stem->imageViews()[0]->frame(), CGRectMake(15, kLine + 5, 200, 40));
        EXPECT_EQ(stem->imageViews()[0]->imageAddress(), "http://127.0.0.1:9/q0.png");

        // Options begin 5 points below the stem and are 10 apart.
        ASSERT_EQ(card->optionViews().size(), 2u);
        SingleView* a = card->optionViews()[0].get();
        SingleView* b = card->optionViews()[1].get();
        // aY = 71.6 + 20 = 91.6, which is the stem's 15 offset plus its 71.6 height plus a 5 gap.
        // aH = 21.6 + 5 = 26.6, since option A has no images.
        const double aY = stemH + 20, aH = kLine + 5;
        // bY = 91.6 + 26.6 + 10 = 128.2. bH = 21.6 + 5 + 30 + 5 + 20 + 5 = 86.6.
        const double bY = aY + aH + 10, bH = kLine + 5 + 30 + 5 + 20 + 5;
        expectFrame(a->frame(), CGRectMake(0, aY, w, aH));
        expectFrame(b->frame(), CGRectMake(0, bY, w, bH));
        EXPECT_EQ(a->label()->text(), "A. 甲");
        EXPECT_EQ(b->label()->text(), "B. 乙");
        // All of it in the window, where the user sees it.
        EXPECT_EQ(labelWithText("题干"), stem->label());
        EXPECT_EQ(labelWithText("B. 乙"), b->label());
        EXPECT_TRUE(stem->imageViews()[0]->isDescendantOfView(card.get()));
        EXPECT_TRUE(b->btclick()->isDescendantOfView(card.get()));
        expectFrame(b->imageViews()[0]->frame(), CGRectMake(15, kLine + 5, 100, 30));
        // The second image starts 35 points below the first image's top: the first image's 30
        // height plus a 5 gap.
        expectFrame(b->imageViews()[1]->frame(), CGRectMake(15, kLine + 5 + 35, 50, 20));
        // The button covers the text and every image.
        expectFrame(b->btclick()->frame(), CGRectMake(15, 0, t, kLine + 5 + 35 + 25));
        // The button's tag is the option's index, the value the card reports when that option is
        // chosen.
        EXPECT_EQ(b->btclick()->tag(), 1);
        // The content reaches 10 points below the last option's gap.
        EXPECT_NEAR(card->contentSize().height, bY + bH + 10 + 10, 1e-9);
        EXPECT_EQ(card->contentSize().width, w);
    }
}

TEST_F(QuestionCard, LongTextsWrapUnderTheTextWidth) {
    // "C. " and 20 characters are 387 points wide: two lines under 290.
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "字";
    auto q = question(item("题"), {item("一"), item("二"), item(twenty)});
    auto card = showCard(q);
    SingleView* c = card->optionViews()[2].get();
    // The label grows to two lines, 43.2. The option adds only its 5-point gap, giving 48.2,
    // because it has no images.
    EXPECT_NEAR(c->label()->frame().size.height, 2 * kLine, 1e-9);
    EXPECT_NEAR(c->frame().size.height, 2 * kLine + 5, 1e-9);
}

TEST_F(QuestionCard, WithoutOptionsOnlyTheStemAndAtLeastTheCardsHeight) {
    auto card = showCard(question(item("只有题干"), {}), 300);
    EXPECT_TRUE(card->optionViews().empty());
    // The stem is the only subview; no option views are created.
    EXPECT_EQ(card->subviews().size(), 1u);
    // The stem alone is far shorter than the 300-point card, so the content height is the card's
    // height plus 10.
    EXPECT_EQ(card->contentSize().height, 310);
}

TEST_F(QuestionCard, AbsentTextsShowAsEmptyTextAndTakeNoHeight) {
    auto q = question(item(std::nullopt, {{60, 30}}), {item(std::nullopt), item("乙")});
    auto card = showCard(q);
    EXPECT_EQ(card->viewStem()->label()->text(), "");
    // fpadding plus the image and its gap.
    EXPECT_NEAR(card->viewStem()->frame().size.height, 5 + 30 + 5, 1e-9);
    EXPECT_EQ(card->optionViews()[0]->label()->text(), "A. ");
    // Searches every label inside the card, however deeply nested, for the text "null".
    for (UIView* v : findViews([](UIView* x) { return dynamic_cast<UILabel*>(x) != nullptr; }, card.get()))
        EXPECT_EQ(static_cast<UILabel*>(v)->text().find("null"), std::string::npos);
}

TEST_F(QuestionCard, AChoiceIsChangedNeverTakenBackAndSurvivesLayout) {
    std::vector<std::shared_ptr<TestItemInfo>> options;
    for (const char* t : {"甲", "乙", "丙", "丁", "戊", "己"}) options.push_back(item(t));
    auto card = showCard(question(item("题"), options), 300);
    RecordingDelegate delegate;
    card->setMydelegate(&delegate);
    // The sixth option, index 5, is past E and so gets the "其他" prefix.
    EXPECT_EQ(card->optionViews()[5]->label()->text(), "其他. 己");

    struct Step {
        int tap;
        std::vector<int> heard;
    };
    // Option 2, option 0, option 0 again (nothing new is heard).
    const Step steps[] = {{2, {2}}, {0, {2, 0}}, {0, {2, 0}}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tap);
        ASSERT_TRUE(tap(card->optionViews()[s.tap]->btclick()));
        // Tapping the chosen option again keeps the choice and tells the delegate nothing.
        EXPECT_EQ(card->ncurrentSelect(), s.tap);
        EXPECT_EQ(delegate.heard, s.heard);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(colourOf(*card, i), i == s.tap ? QuestionView::chosenColor() : UIColor::blackColor()) << i;
    }

    // Scrolling (and so laying out) keeps the choice and its colour.
    dragTo(card.get(), CGPointMake(0, 40));
    card->setNeedsLayout();
    settle();
    EXPECT_EQ(card->ncurrentSelect(), 0);
    EXPECT_EQ(colourOf(*card, 0), QuestionView::chosenColor());
    EXPECT_EQ(colourOf(*card, 2), UIColor::blackColor());

    // A card without a delegate still keeps the choice.
    card->setMydelegate(nullptr);
    ASSERT_TRUE(tap(card->optionViews()[1]->btclick()));
    EXPECT_EQ(card->ncurrentSelect(), 1);
    EXPECT_EQ(delegate.heard, (std::vector<int>{2, 0}));
}

}  // namespace
