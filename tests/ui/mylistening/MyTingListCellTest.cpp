// The rows of "我的i听": texts of bought exercises and results (absent values
// read as nothing), the exercise a result opens, the phone row's layout and
// the tablet row's two slots.

#include <gtest/gtest.h>

#include "platform/kit/Kit.h"
#include "tests/support/TestSupport.h"
#include "ui/listening/MyTingListCell.h"
#include "ui/listening/MyTingListCell_iPad.h"

namespace {

// Builds a bought-exercise record; the count text reads testInfos, so `questions` empty entries
// give, for 3, 共3道.
std::shared_ptr<TingInfo> exercise(std::optional<std::string> title, int point, int down, int questions = 0) {
    auto t = std::make_shared<TingInfo>();
    t->title = std::move(title);
    t->point = point;
    t->down = down;
    for (int i = 0; i < questions; ++i) t->testInfos.push_back(std::make_shared<TestInfo>());
    return t;
}

// Builds a stored result; listenid stays optional text, which tingToOpen later parses into the
// opened exercise's ID.
std::shared_ptr<TingResultInfo> result(std::optional<std::string> title, std::optional<std::string> listenid,
                                       int count, int rightnum) {
    auto r = std::make_shared<TingResultInfo>();
    r->title = std::move(title);
    r->listenid = std::move(listenid);
    r->count = count;
    r->rightnum = rightnum;
    return r;
}

class MyTingCellTest : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
    }
};

TEST_F(MyTingCellTest, TextsOfExercisesAndResults) {
    // entry is a MyTingEntry, which takes either record kind, a null pointer of either kind
    // included.
    struct Case {
        MyTingEntry entry;
        std::string title, d1, d2, d3;
    };
    // Accuracy is rightnum / count as a percentage with two decimals: 3 of 4 gives 75.00%, 2 of 3
    // gives 66.67%, and a count of 0 gives 0.00%. A null record of either kind gives empty texts
    // throughout.
    const std::vector<Case> cases{
        {exercise(std::string("Unit 1"), 5, 12), "Unit 1", "共0道", "消费点：5", "热度：12"},
        {exercise(std::string("Unit 2"), 0, 0, 3), "Unit 2", "共3道", "消费点：0", "热度：0"},
        {exercise(std::nullopt, 7, 1), "", "共0道", "消费点：7", "热度：1"},
        {result(std::string("期中"), std::string("4"), 4, 3), "期中", "共答4道", "答对：3道", "正确率：75.00%"},
        {result(std::string("R"), std::string("1"), 3, 2), "R", "共答3道", "答对：2道", "正确率：66.67%"},
        {result(std::string("R"), std::string("1"), 3, 3), "R", "共答3道", "答对：3道", "正确率：100.00%"},
        {result(std::nullopt, std::nullopt, 0, 0), "", "共答0道", "答对：0道", "正确率：0.00%"},
        {std::shared_ptr<TingInfo>(), "", "", "", ""},
        {std::shared_ptr<TingResultInfo>(), "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MyTingListTexts::title(c.entry), c.title);
        EXPECT_EQ(MyTingListTexts::detail1(c.entry), c.d1);
        EXPECT_EQ(MyTingListTexts::detail2(c.entry), c.d2);
        EXPECT_EQ(MyTingListTexts::detail3(c.entry), c.d3);
        // detail joins the three parts with single spaces, but is empty when the first part is, so
        // a null entry yields "" rather than two lone spaces.
        EXPECT_EQ(MyTingListTexts::detail(c.entry), c.d1.empty() ? "" : c.d1 + " " + c.d2 + " " + c.d3);
        // Absent optionals must never appear as the word null in any shown text.
        for (const std::string& text : {MyTingListTexts::title(c.entry), MyTingListTexts::detail(c.entry)})
            EXPECT_EQ(text.find("null"), std::string::npos) << text;
    }
}

TEST_F(MyTingCellTest, AResultOpensANewExerciseOfItsListenIdAndTitle) {
    auto bought = exercise(std::string("Unit 1"), 5, 12);
    // A bought exercise opens as itself, so questions later loaded into it stay visible to the
    // list that holds it.
    EXPECT_EQ(tingToOpen(bought), bought);  // the same record, not a copy
    const std::vector<std::pair<std::optional<std::string>, int>> ids{
        {std::string("17"), 17}, {std::string(" 42abc"), 42}, {std::string("x"), 0}, {std::nullopt, 0}};
    for (const auto& [listenid, id] : ids) {
        auto opened = tingToOpen(result(std::string("期末"), listenid, 3, 1));
        // Every result, even one without a listenid, yields a new record carrying the result's
        // title and no questions.
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->ID, id);
        EXPECT_EQ(opened->title, std::optional<std::string>("期末"));
        EXPECT_TRUE(opened->testInfos.empty());
    }
    // A null entry of either kind opens nothing.
    EXPECT_EQ(tingToOpen(std::shared_ptr<TingInfo>()), nullptr);
    EXPECT_EQ(tingToOpen(std::shared_ptr<TingResultInfo>()), nullptr);
}

TEST_F(MyTingCellTest, PhoneRowPlacesItsDetailsOneAfterAnother) {
    auto cell = std::make_shared<MyTingListCell>();
    EXPECT_EQ(cell->reuseIdentifier(), "UITableViewCell222");
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
    cell->SetResultInfo(result(std::string("R"), std::string("1"), 4, 3));
    cell->setFrame(CGRectMake(0, 0, 320, 60));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->bkview()->frame(), CGRectMake(0, 0, 320, 60));
    EXPECT_EQ(cell->lineview()->frame(), CGRectMake(0, 59, 320, 1));
    // Same outer frames as the listening row at 320 x 60: the arrow at 320 - 22, centred at (60 -
    // 13) / 2.
    EXPECT_EQ(cell->bkgogo()->frame(), CGRectMake(298, 23.5, 8, 13));
    EXPECT_EQ(cell->labelname()->frame(), CGRectMake(15, 0, 278, 30));
    const CGRect f1 = cell->label1()->frame(), f2 = cell->label2()->frame(), f3 = cell->label3()->frame();
    EXPECT_EQ(f1.origin, CGPointMake(15, 30));
    EXPECT_GT(f1.size.width, 0);
    // Details are sized to their texts and placed 17 points apart, each starting from the previous
    // label's right edge.
    EXPECT_EQ(f2.origin.x, CGRectGetMaxX(f1) + 17);
    EXPECT_EQ(f3.origin.x, CGRectGetMaxX(f2) + 17);
    EXPECT_EQ(f3.size.height, 30);
    // Reused for an exercise: the texts and widths follow.
    cell->SetTingInfo(exercise(std::string("E"), 5, 9));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->label3()->text(), "热度：9");
    EXPECT_EQ(cell->label2()->frame().origin.x, CGRectGetMaxX(cell->label1()->frame()) + 17);
}

TEST_F(MyTingCellTest, TabletRowWithOneEntryHasAnEmptyRightSlotAndHalfLines) {
    // This cell is made under the tablet idiom, not the fixture's phone default.
    Kit::reset(UIUserInterfaceIdiomPad, 7);
    auto cell = std::make_shared<MyTingListCell_iPad>();
    EXPECT_EQ(cell->reuseIdentifier(), "MyTingListCell_iPad");
    std::vector<std::shared_ptr<TingInfo>> opened;
    auto nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    cell->setNav(nav.get());
    // The opener replaces making the exercise screen: it records what a slot opens and hands back
    // a plain controller for nav to push.
    cell->setOpener([&](const std::shared_ptr<TingInfo>& info) {
        opened.push_back(info);
        return std::make_shared<UIViewController>();
    });

    // Rows 0 and 1 differ only in the top line, which only the list's first row shows.
    for (int row : {0, 1}) {
        cell->SetInfo(result(std::string("R"), std::string("9"), 4, 3), std::shared_ptr<TingInfo>());
        cell->setRow(row);
        cell->setFrame(CGRectMake(0, 0, 1024, 98));
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->labelname(1)->text(), "R");
        EXPECT_EQ(cell->labelOther(1)->text(), "共答4道 答对：3道 正确率：75.00%");
        EXPECT_FALSE(cell->bkgogo(1)->isHidden());
        EXPECT_EQ(cell->labelname(2)->text(), "");
        EXPECT_EQ(cell->labelOther(2)->text(), "");
        EXPECT_TRUE(cell->bkgogo(2)->isHidden());
        EXPECT_EQ(cell->line(1)->isHidden(), row != 0);
        // With one entry the top and bottom lines span only the left half, 1024 / 2 = 512; the
        // divider sits at 512 - 1 = 511 at full height.
        EXPECT_EQ(cell->line(1)->frame(), CGRectMake(0, 0, 512, 1));
        EXPECT_EQ(cell->line(2)->frame(), CGRectMake(511, 0, 1, 98));
        EXPECT_EQ(cell->line(3)->frame(), CGRectMake(0, 97, 512, 1));
    }
    // Each arrow sits 22 points inside its half's right edge (512 - 22 = 490, 1024 - 22 = 1002)
    // and is centred as (98 - 13) / 2 = 42.5.
    EXPECT_EQ(cell->bkgogo(1)->frame(), CGRectMake(490, 42.5, 8, 13));
    EXPECT_EQ(cell->bkgogo(2)->frame(), CGRectMake(1002, 42.5, 8, 13));
    // The right slot's texts start 15 points into its half, at 512 + 15 = 527; an empty slot keeps
    // its frames.
    EXPECT_EQ(cell->labelname(2)->frame(), CGRectMake(527, 5, 470, 49));
    EXPECT_EQ(cell->labelOther(2)->frame(), CGRectMake(527, 44, 470, 49));
    EXPECT_EQ(cell->button(2)->frame(), CGRectMake(512, 0, 512, 98));
    // btOnClick chooses the entry from the button it is handed.
    EXPECT_EQ(cell->button(1)->tag(), 1);
    EXPECT_EQ(cell->button(2)->tag(), 2);

    // The empty slot's button does nothing; the result's opens its exercise on nav.
    cell->btOnClick(cell->button(2));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The result opens a new record whose ID 9 comes from listenid "9", and the opener's
    // controller is pushed onto nav.
    cell->btOnClick(cell->button(1));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->ID, 9);
    EXPECT_EQ(opened[0]->title, std::optional<std::string>("R"));
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // Two entries: full-width lines, both arrows.
    auto bought = exercise(std::string("E"), 5, 9, 2);
    // Both slots filled: the bottom line now spans the full 1024, and the bought exercise opens as
    // the very record passed in.
    cell->SetInfo(bought, result(std::string("R"), std::string("9"), 0, 0));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->line(3)->frame(), CGRectMake(0, 97, 1024, 1));
    EXPECT_EQ(cell->labelOther(1)->text(), "共2道 消费点：5 热度：9");
    EXPECT_EQ(cell->labelOther(2)->text(), "共答0道 答对：0道 正确率：0.00%");
    EXPECT_FALSE(cell->bkgogo(2)->isHidden());
    cell->btOnClick(cell->button(1));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], bought);
}

}  // namespace
