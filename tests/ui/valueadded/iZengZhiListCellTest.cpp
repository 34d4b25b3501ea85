/*
 * Checks iZengZhiListCell, the book-list row, on phone and tablet. The fixture resets the kit to
 * an idiom before building the cell, because the idiom decides whether the cell gets a bottom line
 * (phone) or two slot buttons (tablet). SetInfo fills the single slot on the phone.
 * SetInfo4PadInfo2 fills both slots on the tablet, and a null second book hides the whole right
 * slot. The tests compare frames after layoutIfNeeded, label texts built from the book's years,
 * the stacking order of subviews, and which owner tag a tap reaches.
 */
#include <gtest/gtest.h>

#include "platform/kit/Kit.h"
#include "platform/kit/UIKit.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/shell/GeometryPrint.h"
#include "ui/valueadded/iZengZhiListCell.h"

namespace {

std::shared_ptr<AppreciationBookInfo> book(const std::string& name, std::optional<std::string> syn = "2014",
                                           std::optional<std::string> bbn = "2013") {
    auto b = std::make_shared<AppreciationBookInfo>();
    b->TSMC = name;
    b->SYNF = std::move(syn);
    b->BBNF = std::move(bbn);
    b->TSFM = "http://127.0.0.1:9/cover-" + name + ".jpg";
    return b;
}

// Stands in for the owner of the buttons: it records the tag of each button whose action reaches
// it, in order. It must stay in scope while the buttons target it.
struct SlotTaps {
    std::vector<int> tags;
    void tapped(UIButton* b) { tags.push_back(b->tag()); }
};

class ValueAddedCellTest : public testsupport::DocumentsTest {
protected:
    std::shared_ptr<iZengZhiListCell> make(UIUserInterfaceIdiom idiom, CGFloat w, CGFloat h) {
        // The reset comes before construction because the cell reads the idiom when it is built.
        Kit::reset(idiom, 7);
        auto cell = std::make_shared<iZengZhiListCell>(UITableViewCellStyleDefault, "iZengZhiListCell");
        cell->setFrame(CGRectMake(0, 0, w, h));
        return cell;
    }
};

TEST_F(ValueAddedCellTest, PhoneRowOf115PointsAt320) {
    auto cell = make(UIUserInterfaceIdiomPhone, 320, 115);
    EXPECT_EQ(cell->reuseIdentifier(), "iZengZhiListCell");
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
    // The phone cell has no slot buttons; only the tablet builds them.
    EXPECT_EQ(cell->button1(), nullptr);
    EXPECT_EQ(cell->button2(), nullptr);
    cell->SetInfo(book("Book"));
    cell->layoutIfNeeded();

    const auto& s = cell->slot1();
    EXPECT_EQ(s.bkview->frame(), CGRectMake(0, 0, 320, 115));
    EXPECT_EQ(s.bkview->image()->name(), "bg_page_gray");
    // The one-point bottom line sits on the row's last point, 115 − 1 = 114.
    EXPECT_EQ(cell->lineview()->frame(), CGRectMake(0, 114, 320, 1));
    EXPECT_EQ(s.imageFengmian->frame(), CGRectMake(10, 12.5, 65, 90));
    EXPECT_EQ(s.imageFengmian->imageAddress(), "http://127.0.0.1:9/cover-Book.jpg");
    // The shadow extends past the cover on every side. The top image shares the cover's frame
    // exactly.
    EXPECT_EQ(s.imageFengmianShadow->frame(), CGRectMake(-0.5, 10.5, 82.5, 105));
    EXPECT_EQ(s.imageFengmianTop->frame(), s.imageFengmian->frame());
    EXPECT_EQ(s.labelname->frame(), CGRectMake(85, 12.5, 230, 45));
    EXPECT_EQ(s.labelname->text(), "Book");
    EXPECT_EQ(s.labelname->numberOfLines(), 2);
    // "适用年份:2014" at 14 points: 5 CJK and 4 ASCII characters.
    EXPECT_EQ(s.labelpoint->text(), "适用年份:2014");
    // "适用年份:2014" is four CJK characters at 14 points plus five ASCII characters (the colon and
    // four digits) at half that: 56 + 35 = 91.
    EXPECT_EQ(s.labelpoint->frame(), CGRectMake(85, 57.5, 4 * 14 + 5 * 7, 22.5));
    EXPECT_EQ(s.labelcount->text(), "版本年份:2013");
    EXPECT_EQ(s.labelcount->frame(), CGRectMake(85, 80, 4 * 14 + 5 * 7, 22.5));
    // Shadow under cover under frame.
    auto& subs = cell->contentView()->subviews();
    // Index within contentView's subviews. A lower index is drawn beneath a higher one, which is
    // what the two EXPECT_LT checks rely on.
    auto at = [&](const std::shared_ptr<UIImageView>& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
    EXPECT_LT(at(s.imageFengmianShadow), at(s.imageFengmian));
    EXPECT_LT(at(s.imageFengmian), at(s.imageFengmianTop));
}

TEST_F(ValueAddedCellTest, AbsentValuesShowNothingInTheirPlaceAndLongYearsWidenTheLabel) {
    auto cell = make(UIUserInterfaceIdiomPhone, 320, 115);
    // Every optional is absent. The name label is empty, the year labels keep only their prefix,
    // and no cover image is set.
    auto b = book("X", std::nullopt, std::nullopt);
    b->TSMC.reset();
    b->TSFM.reset();
    cell->SetInfo(b);
    EXPECT_EQ(cell->slot1().labelname->text(), "");
    EXPECT_EQ(cell->slot1().labelpoint->text(), "适用年份:");
    EXPECT_EQ(cell->slot1().labelcount->text(), "版本年份:");
    EXPECT_EQ(cell->slot1().imageFengmian->image(), nullptr);

    auto pad = make(UIUserInterfaceIdiomPad, 1024, 315);
    pad->SetInfo4PadInfo2(book("L", std::string(40, '9')), nullptr);
    pad->layoutIfNeeded();
    // Forty nines plus the colon make 41 half-width characters: 56 + 287 = 343. The label is sized
    // to its text, so it grows past the name label's 244.
    EXPECT_EQ(pad->slot1().labelpoint->frame().size.width, 4 * 14 + 41 * 7);
    EXPECT_GT(pad->slot1().labelpoint->frame().size.width, pad->slot1().labelname->frame().size.width);
}

TEST_F(ValueAddedCellTest, TabletRowOf315PointsAt1024) {
    auto cell = make(UIUserInterfaceIdiomPad, 1024, 315);
    // The tablet cell has no bottom line.
    EXPECT_EQ(cell->lineview(), nullptr);
    cell->SetInfo4PadInfo2(book("Left"), book("Right"));
    cell->layoutIfNeeded();
    const auto& a = cell->slot1();
    const auto& b = cell->slot2();
    // Each right-slot frame is its left counterpart moved by 512, half the row. For example, the
    // cover moves from 64 to 576 and the background from 58 to 570.
    EXPECT_EQ(a.imageFengmian->frame(), CGRectMake(64, 52, 130, 180));
    EXPECT_EQ(b.imageFengmian->frame(), CGRectMake(576, 52, 130, 180));
    EXPECT_EQ(a.imageFengmianShadow->frame(), CGRectMake(45, 50, 165, 210));
    EXPECT_EQ(b.imageFengmianShadow->frame(), CGRectMake(555, 48, 165, 210));
    EXPECT_EQ(a.bkview->image()->name(), "mainzengzhicellbk");
    const CGSize bk = a.bkview->image()->size();
    // The background image keeps its own size and sits under the cover at y 52 + 180 = 232.
    EXPECT_EQ(a.bkview->frame(), CGRectMake(58, 232, bk.width, bk.height));
    EXPECT_EQ(b.bkview->frame(), CGRectMake(570, 232, bk.width, bk.height));
    // The name starts at 64 + 130 + 10 = 204. The year labels follow it at y 52 + 90 = 142 and 142
    // + 45 = 187.
    EXPECT_EQ(a.labelname->frame(), CGRectMake(204, 52, 244, 90));
    EXPECT_EQ(b.labelname->frame(), CGRectMake(716, 52, 244, 90));
    EXPECT_EQ(b.labelname->text(), "Right");
    EXPECT_EQ(b.labelpoint->frame().origin.y, 142);
    EXPECT_EQ(b.labelpoint->frame().size.height, 45);
    EXPECT_EQ(b.labelcount->frame().origin.y, 187);
    EXPECT_EQ(cell->button1()->frame(), CGRectMake(0, 0, 512, 315));
    EXPECT_EQ(cell->button2()->frame(), CGRectMake(512, 0, 512, 315));
    // The right slot's views were made first, the buttons last.
    auto& subs = cell->contentView()->subviews();
    // The first subview is the right slot's background and the last two are the buttons, so the
    // buttons sit above every slot view and receive the taps.
    EXPECT_EQ(subs.front(), b.bkview);
    EXPECT_EQ(subs[subs.size() - 2], cell->button1());
    EXPECT_EQ(subs.back(), cell->button2());
}

TEST_F(ValueAddedCellTest, TabletButtonsCarryTheOwnersTagsAndAnEmptyRightSlotHidesItsViewsAndButton) {
    auto cell = make(UIUserInterfaceIdiomPad, 1024, 315);
    SlotTaps owner;
    // The cell sets no tags of its own: the owner attaches its action and chooses the tags, here 2
    // and 3. A tap is reported by the tag it carries.
    cell->button1()->addTargetactionforControlEvents(&owner, &SlotTaps::tapped, UIControlEventTouchUpInside);
    cell->button2()->addTargetactionforControlEvents(&owner, &SlotTaps::tapped, UIControlEventTouchUpInside);
    cell->button1()->setTag(2);
    cell->button2()->setTag(3);
    cell->SetInfo4PadInfo2(book("A"), book("B"));
    cell->layoutIfNeeded();
    // x 100 falls in the left half (button1, tag 2) and x 900 in the right half (button2, tag 3).
    // The order of the recorded tags follows the order of the taps.
    UIView::deliverTap(cell.get(), CGPointMake(100, 100));
    UIView::deliverTap(cell.get(), CGPointMake(900, 300));
    EXPECT_EQ(owner.tags, (std::vector<int>{2, 3}));

    auto rightViews = [&] {
        const auto& s = cell->slot2();
        return std::vector<UIView*>{s.imageFengmian.get(), s.labelname.get(), s.labelpoint.get(), s.labelcount.get(),
                                    s.bkview.get(), s.imageFengmianShadow.get(), s.imageFengmianTop.get()};
    };
    // Reused for a last row with one book.
    cell->SetInfo4PadInfo2(book("C"), nullptr);
    for (UIView* v : rightViews()) EXPECT_TRUE(v->isHidden());
    EXPECT_TRUE(cell->button2()->isHidden());
    EXPECT_EQ(cell->button2()->frame(), CGRectMake(512, 0, 512, 315));
    EXPECT_EQ(cell->slot1().labelname->text(), "C");
    owner.tags.clear();
    // The same right-half point that hit button2 before now reaches no target, because the hidden
    // button takes no touches.
    UIView::deliverTap(cell.get(), CGPointMake(900, 100));
    EXPECT_TRUE(owner.tags.empty());

    // Two books again show the right slot.
    cell->SetInfo4PadInfo2(book("D"), book("E"));
    for (UIView* v : rightViews()) EXPECT_FALSE(v->isHidden());
    EXPECT_FALSE(cell->button2()->isHidden());
    cell->SetInfo4PadInfo2(book("F"), nullptr);
    for (UIView* v : rightViews()) EXPECT_TRUE(v->isHidden());
}

}  // namespace
