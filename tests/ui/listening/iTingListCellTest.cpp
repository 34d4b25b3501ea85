/*
 * Checks the listening list rows on phone and tablet: the texts a shared exercise record fills in,
 * the frames layout derives from a given cell size, and how the tablet row's three slots hide and
 * take taps. Each test builds records with exercise, sizes the cell with layOut, then reads texts
 * and frames back. Widths come from the headless text measure, where a CJK glyph takes the full
 * font size and an ASCII glyph half of it. Every test starts on the phone idiom, and the tablet
 * cell is simply laid out 1024 points wide.
 */
#include <gtest/gtest.h>

#include "platform/kit/Kit.h"
#include "platform/kit/UIKit.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/shell/GeometryPrint.h"
#include "ui/listening/iTingListCell.h"
#include "ui/listening/iTingListCell4Pad.h"

namespace {

// Builds a fresh record holding `questions` empty TestInfo entries; the count label reads the size
// of testInfos, so 0 gives 共0道.
std::shared_ptr<TingInfo> exercise(const std::optional<std::string>& title, int point, int down, int questions = 0) {
    auto t = std::make_shared<TingInfo>();
    t->title = title;
    t->point = point;
    t->down = down;
    for (int i = 0; i < questions; ++i) t->testInfos.push_back(std::make_shared<TestInfo>());
    return t;
}

template <class Cell>
void layOut(Cell& cell, CGFloat w, CGFloat h) {
    // Frame first, then layoutIfNeeded, so the layout pass sees the final width and height that
    // every asserted frame is derived from.
    cell.setFrame(CGRectMake(0, 0, w, h));
    cell.layoutIfNeeded();
}

// Stands in for the owner of the slot buttons: each tap appends the tapped button's tag, so a test
// can check which slots fired and in what order.
struct SlotTaps {
    std::vector<int> tags;
    void tapped(UIButton* b) { tags.push_back(b->tag()); }
};

class ListeningCellTest : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
    }
};

TEST_F(ListeningCellTest, PhoneRowPlacesLowerLabelsOneAfterAnotherAtTheirTextWidths) {
    auto cell = std::make_shared<iTingListCell>(UITableViewCellStyleDefault, "iTingListCell");
    EXPECT_EQ(cell->reuseIdentifier(), "iTingListCell");
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
    cell->SetInfo(exercise(std::string("Unit 1 listening"), 5, 12));
    layOut(*cell, 320, 60);

    EXPECT_EQ(cell->labelname()->text(), "Unit 1 listening");
    EXPECT_EQ(cell->labelcount()->text(), "共0道");
    EXPECT_EQ(cell->labelpoint()->text(), "消费点：5");
    EXPECT_EQ(cell->labelhot()->text(), "热度：12");
    EXPECT_EQ(cell->labelname()->numberOfLines(), 1);

    EXPECT_EQ(cell->bkview()->frame(), CGRectMake(0, 0, 320, 60));
    EXPECT_EQ(cell->bkview()->image()->name(), "bg_page_gray");
    // The separator is the row's last point: y = 60 - 1 = 59, full width.
    EXPECT_EQ(cell->lineview()->frame(), CGRectMake(0, 59, 320, 1));
    // The arrow sits 22 points in from the right edge (320 - 22 = 298) and is centred vertically:
    // (60 - 13) / 2 = 23.5.
    EXPECT_EQ(cell->bkgogo()->frame(), CGRectMake(298, 23.5, 8, 13));
    // The title spans x 15 to 293, stopping 5 points short of the arrow, and takes the upper half
    // of the 60-point row.
    EXPECT_EQ(cell->labelname()->frame(), CGRectMake(15, 0, 278, 30));
    // Headless text: CJK 1 x the size, ASCII 0.5 x.
    EXPECT_EQ(cell->labelcount()->frame(), CGRectMake(15, 30, 32.5, 30));
    // At 13 points, 共0道 measures 2 CJK + 1 ASCII = 2.5 x 13 = 32.5; the point label starts 17
    // after it at 15 + 32.5 + 17 = 64.5 and is 4.5 x 13 = 58.5 wide.
    EXPECT_EQ(cell->labelpoint()->frame(), CGRectMake(64.5, 30, 58.5, 30));
    // Same 17-point gap: 64.5 + 58.5 + 17 = 140.
    EXPECT_EQ(cell->labelhot()->frame(), CGRectMake(140, 30, 56, 30));
}

TEST_F(ListeningCellTest, QuestionCountFollowsTheSharedRecordAndAbsentTitleShowsNothing) {
    // An absent title becomes an empty label text, not a placeholder.
    auto info = exercise(std::nullopt, 0, 0);
    auto cell = std::make_shared<iTingListCell>();
    cell->SetInfo(info);
    EXPECT_EQ(cell->labelname()->text(), "");
    EXPECT_EQ(cell->labelcount()->text(), "共0道");

    // The detail filled the questions into the same record; the row, filled
    // again, shows them.
    for (int i = 0; i < 7; ++i) info->testInfos.push_back(std::make_shared<TestInfo>());
    // SetInfo reads the record again on every call, so questions added to the shared record after
    // the first fill show on the next fill.
    cell->SetInfo(info);
    layOut(*cell, 320, 60);
    EXPECT_EQ(cell->labelcount()->text(), "共7道");
    // 共7道 measures the same 32.5 as 共0道, so the point label stays at 64.5.
    EXPECT_EQ(cell->labelpoint()->frame().origin.x, 15 + 32.5 + 17);

    auto pad = std::make_shared<iTingListCell4Pad>();
    // Null second and third slots are accepted; slot 1 reads the same shared record as the phone
    // row.
    pad->SetInfo4PadInfo2Info3(info, nullptr, nullptr);
    EXPECT_EQ(pad->labelcount(1)->text(), "共7道");
    EXPECT_EQ(pad->labelname(1)->text(), "");
}

TEST_F(ListeningCellTest, TabletRowAt1024PointsLaysOutThreeSlots) {
    auto cell = std::make_shared<iTingListCell4Pad>(UITableViewCellStyleDefault, "iTingListCell4Pad");
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
    cell->SetInfo4PadInfo2Info3(exercise(std::string("A"), 5, 1), exercise(std::string("B"), 5, 2),
                                exercise(std::string("C"), 5, 3));
    layOut(*cell, 1024, 205);

    // Slots repeat every 325 points, and each divider sits 24 points after a 277-wide slot ends:
    // 48.5 + 277 + 24 = 349.5, then 349.5 + 325 = 674.5.
    EXPECT_EQ(cell->imagehline(1)->frame(), CGRectMake(349.5, 0, 1, 205));
    EXPECT_EQ(cell->imagehline(2)->frame(), CGRectMake(674.5, 0, 1, 205));
    EXPECT_TRUE(cell->imagehline(1)->backgroundColor() == UIColor::fromRGB255(229, 229, 229));
    const double xs[] = {48.5, 373.5, 698.5};
    for (int k = 1; k <= 3; ++k) {
        const double x = xs[k - 1];
        SCOPED_TRACE(k);
        // The title takes the top 134 of the 205-point row and may wrap to two lines at 22 points.
        EXPECT_EQ(cell->labelname(k)->frame(), CGRectMake(x, 0, 277, 134));
        EXPECT_EQ(cell->labelname(k)->numberOfLines(), 2);
        EXPECT_EQ(cell->labelname(k)->font(), UIFont::systemFontOfSize(22));
        // "共0道" and "消费点：5" at 18 points.
        EXPECT_EQ(cell->labelcount(k)->frame(), CGRectMake(x, 134, 45, 21.6));
        // At 18 points 共0道 is 2.5 x 18 = 45 and 消费点：5 is 4.5 x 18 = 81; the height 21.6 is 1.2 x
        // 18, and a 30-point gap separates the labels.
        EXPECT_EQ(cell->labelpoint(k)->frame(), CGRectMake(x + 45 + 30, 134, 81, 21.6));
        // The slot's bottom line sits at 205 - 1 = 204, as wide as the slot.
        EXPECT_EQ(cell->imageVline(k)->frame(), CGRectMake(x, 204, 277, 1));
        // The button covers the whole slot at full height, so a tap anywhere in the slot reaches
        // it.
        EXPECT_EQ(cell->button(k)->frame(), CGRectMake(x, 0, 277, 205));
        EXPECT_FALSE(cell->button(k)->isHidden());
        // The tablet shows no popularity.
        EXPECT_TRUE(cell->labelhot(k)->isHidden());
    }
    EXPECT_EQ(cell->button1().get(), cell->button(1));
    // The buttons lie over every view of the row.
    EXPECT_EQ(cell->contentView()->subviews().back(), cell->button3());
}

TEST_F(ListeningCellTest, TabletSlotButtonsCarryTheOwnersTagsAndEmptySlotsHideTheirButtonsAndTexts) {
    auto cell = std::make_shared<iTingListCell4Pad>();
    SlotTaps owner;
    cell->SetInfo4PadInfo2Info3(exercise(std::string("A"), 1, 0), exercise(std::string("B"), 1, 0),
                                exercise(std::string("C"), 1, 0));
    for (int k = 1; k <= 3; ++k) {
        // Each button calls the owner's tapped on touch-up inside.
        cell->button(k)->addTargetactionforControlEvents(&owner, &SlotTaps::tapped, UIControlEventTouchUpInside);
        cell->button(k)->setTag(3 + k - 1);  // row 1 of a list: items 3, 4, 5
    }
    layOut(*cell, 1024, 205);
    // x 400 falls in slot 2 (373.5 to 650.5) and x 700 in slot 3 (from 698.5), so tags 4 and 5 are
    // recorded in tap order.
    UIView::deliverTap(cell.get(), CGPointMake(400, 60));
    UIView::deliverTap(cell.get(), CGPointMake(700, 190));
    EXPECT_EQ(owner.tags, (std::vector<int>{4, 5}));

    // Reused for a last row holding one exercise.
    cell->SetInfo4PadInfo2Info3(exercise(std::string("Last"), 1, 0), nullptr, nullptr);
    // Runs the layout that the refill queued, without setting the frame again.
    UIView::layoutAllPending();
    EXPECT_FALSE(cell->labelname(1)->isHidden());
    EXPECT_FALSE(cell->imageVline(1)->isHidden());
    for (int k = 2; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(cell->labelname(k)->isHidden());
        EXPECT_TRUE(cell->labelcount(k)->isHidden());
        EXPECT_TRUE(cell->labelpoint(k)->isHidden());
        EXPECT_TRUE(cell->button(k)->isHidden());
        // The grid lines stay, and so do the buttons' places.
        EXPECT_FALSE(cell->imageVline(k)->isHidden());
        EXPECT_EQ(cell->button(k)->frame().size.width, 277);
    }
    EXPECT_FALSE(cell->imagehline(1)->isHidden());
    EXPECT_FALSE(cell->imagehline(2)->isHidden());
    owner.tags.clear();
    // With slots 2 and 3 hidden, taps there reach no button and record nothing.
    UIView::deliverTap(cell.get(), CGPointMake(400, 60));
    UIView::deliverTap(cell.get(), CGPointMake(700, 60));
    EXPECT_TRUE(owner.tags.empty());
    // x 60 falls in slot 1 (48.5 to 325.5), which still holds an exercise, so its tag 3 fires.
    UIView::deliverTap(cell.get(), CGPointMake(60, 60));
    EXPECT_EQ(owner.tags, (std::vector<int>{3}));

    // An empty first slot hides its bottom line as well.
    cell->SetInfo4PadInfo2Info3(nullptr, exercise(std::string("B"), 1, 0), nullptr);
    // These hold with no layout pass in between, so SetInfo4PadInfo2Info3 sets the visibility
    // itself.
    EXPECT_TRUE(cell->labelname(1)->isHidden());
    EXPECT_TRUE(cell->imageVline(1)->isHidden());
    EXPECT_TRUE(cell->button(1)->isHidden());
    EXPECT_FALSE(cell->button(2)->isHidden());
}

}  // namespace
