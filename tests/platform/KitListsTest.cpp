// Scroll views, table views with reuse, pickers.

#include <gtest/gtest.h>

#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"

namespace {

class KitLists : public ::testing::Test {
protected:
    // Each test starts from a freshly reset main run loop driven by a manual clock. TearDown
    // resets it again and sets the clock to nullptr, so no queued work or clock setting carries
    // over into the next test.
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock();
    }
    void TearDown() override {
        RunLoop::main().reset();
        RunLoop::main().setClock(nullptr);
    }
};

// Delegate that records every offset reported through scrollViewDidScroll and counts
// end-of-deceleration callbacks, so tests can check how many scroll notifications each call
// produced.
struct ScrollLog : UIScrollViewDelegate {
    std::vector<CGPoint> scrolls;
    int ends = 0;
    void scrollViewDidScroll(UIScrollView* s) override { scrolls.push_back(s->contentOffset()); }
    void scrollViewDidEndDecelerating(UIScrollView*) override { ++ends; }
};

TEST_F(KitLists, OffsetIsClampedSoTheBottomIsExact) {
    auto s = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 400));
    ScrollLog log;
    s->setDelegate(&log);
    s->setContentSize({320, 1000});
    // The largest allowed offset is content height minus view height, 1000 - 400 = 600, so the
    // requested 5000 is clamped to 600 and the bottom edge lines up exactly.
    s->setContentOffset({0, 5000});
    EXPECT_EQ(s->contentOffset(), (CGPoint{0, 600}));
    EXPECT_EQ(s->contentOffset().y + s->bounds().size.height, s->contentSize().height);
    s->setContentOffset({-10, -10});
    EXPECT_EQ(s->contentOffset(), (CGPoint{0, 0}));
    // Both setContentOffset calls report a scroll, the clamped one included, which gives two
    // entries.
    ASSERT_EQ(log.scrolls.size(), 2u);

    // The user pulls past the bottom, then the deceleration settles exactly there.
    log.scrolls.clear();
    EXPECT_TRUE(s->userDragTo({0, 650}));
    ASSERT_EQ(log.scrolls.size(), 1u);
    EXPECT_GT(log.scrolls[0].y + 400, 1000);
    // Ending the deceleration pulls the offset back to the clamped 600 and fires the end callback
    // once.
    s->userEndDecelerating();
    EXPECT_EQ(s->contentOffset(), (CGPoint{0, 600}));
    EXPECT_EQ(log.ends, 1);

    // Content shorter than the view: the offset stays 0 and the bottom is never reached exactly.
    s->setContentSize({320, 100});
    // With 100 points of content in a 400-point view the maximum offset would be negative, so any
    // offset is clamped to 0.
    s->setContentOffset({0, 50});
    EXPECT_EQ(s->contentOffset().y, 0);

    s->setScrollEnabled(false);
    // With scrolling disabled, userDragTo refuses the drag and returns false.
    EXPECT_FALSE(s->userDragTo({0, 10}));
}

TEST_F(KitLists, PagingAndVisibleRectangles) {
    auto s = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 100));
    s->setPagingEnabled(true);
    s->setContentSize({960, 100});
    // Paging snaps to multiples of the 320-point width. An offset of 500 is 140 from 640 and 180
    // from 320, so it settles on 640. An offset of 100 settles on 0.
    s->userDragTo({500, 0});
    s->userEndDecelerating();
    EXPECT_EQ(s->contentOffset().x, 640);
    s->userDragTo({100, 0});
    s->userEndDecelerating();
    EXPECT_EQ(s->contentOffset().x, 0);
    s->scrollRectToVisibleanimated(CGRectMake(320, 0, 320, 100), true);
    EXPECT_EQ(s->contentOffset().x, 320);
    // This rect (x 330 to 340) already lies inside the visible 320 to 640 span, so the offset does
    // not move.
    s->scrollRectToVisibleanimated(CGRectMake(330, 0, 10, 10), false);
    EXPECT_EQ(s->contentOffset().x, 320);
}

// Table source whose `made` counter counts only newly built cells, which lets the tests measure
// cell reuse. `rows` is the count it reports and can be changed to create mismatches on purpose.
class RowsSource : public UITableViewDataSource, public UITableViewDelegate {
public:
    int rows = 1000;
    int made = 0;
    std::string prefix;  // before each row's number
    std::vector<NSIndexPath> selected;
    int numberOfRows = 0;
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return rows; }
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* t, NSIndexPath ip) override {
        // A new cell is built only when the table has no reusable "Row" cell to hand back.
        auto cell = t->dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Row");
            ++made;
        }
        cell->textLabel()->setText(prefix + std::to_string(ip.row));
        return cell;
    }
    CGFloat tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) override { return 60; }
    void tableViewdidSelectRowAtIndexPath(UITableView*, NSIndexPath ip) override { selected.push_back(ip); }
    // Row 0 is never editable, so a delete of it must be refused.
    bool tableViewcanEditRowAtIndexPath(UITableView*, NSIndexPath ip) override { return ip.row != 0; }
    // The row count is lowered before deleteRows is called, so the table finds the data source
    // already matching the deletion.
    void tableViewcommitEditingStyleforRowAtIndexPath(UITableView* t, UITableViewCellEditingStyle,
                                                      NSIndexPath ip) override {
        --rows;
        t->deleteRowsAtIndexPathswithRowAnimation({ip}, UITableViewRowAnimationRight);
    }
    std::optional<std::string> tableViewtitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*,
                                                                                        NSIndexPath) override {
        // Returns a fixed title that the test compares against the table's
        // deleteConfirmationButtonTitle.
        return "删除";
    }
};

TEST_F(KitLists, ThousandRowsReuseAFewCells) {
    RowsSource src;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
    table->setDataSource(&src);
    table->setDelegate(&src);
    table->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, 100, 22)));
    root->addSubview(table);
    UIView::layoutAllPending();

    // Content height is 1000 rows × 60 plus the 22-point footer, which gives 60022. The footer
    // sits right below the last row at y 60000 and is stretched to the table's width of 320.
    EXPECT_EQ(table->contentSize().height, 1000 * 60 + 22);
    EXPECT_EQ(table->tableFooterView()->frame(), CGRectMake(0, 60000, 320, 22));
    // The 480-point table shows 480 / 60 = 8 whole rows.
    EXPECT_EQ(table->visibleCells().size(), 8u);
    // Drags in 37-point steps are clamped to the maximum offset 60022 - 480 = 59542, and the table
    // keeps recycling cells the whole way.
    for (double y = 0; y <= 60000; y += 37) table->userDragTo({0, y});
    table->userEndDecelerating();
    EXPECT_EQ(table->contentOffset().y + 480, table->contentSize().height);
    // Reuse keeps the number of cells ever built to at most 8 visible rows plus 3.
    EXPECT_LE(src.made, 480 / 60 + 3);
    auto* last = table->cellForRowAtIndexPath({0, 999});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->textLabel()->text(), "999");
    // Row 999 starts at y 999 × 60 = 59940. Its label is inset 15 points on each side, so its
    // width is 320 - 30 = 290.
    EXPECT_EQ(last->frame(), CGRectMake(0, 59940, 320, 60));
    EXPECT_EQ(last->textLabel()->frame(), CGRectMake(15, 0, 290, 60));

    // Reloading goes through the reuse queue, so the number of cells built stays under the same
    // bound.
    table->reloadData();
    EXPECT_LE(src.made, 480 / 60 + 3);

    // A footer put in later (a list's loading row) takes its place below the
    // rows, and the old one goes.
    auto old = table->tableFooterView();
    table->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, 100, 44)));
    UIView::layoutAllPending();
    EXPECT_EQ(table->contentSize().height, 1000 * 60 + 44);
    EXPECT_EQ(table->tableFooterView()->frame(), CGRectMake(0, 60000, 320, 44));
    EXPECT_EQ(table->tableFooterView()->superview(), table.get());
    EXPECT_EQ(old->superview(), nullptr);
}

TEST_F(KitLists, TapsSelectRowsAndDeletionIsChecked) {
    RowsSource src;
    src.rows = 3;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto table = std::make_shared<UITableView>(CGRectMake(0, 100, 320, 380));
    table->setDataSource(&src);
    table->setDelegate(&src);
    root->addSubview(table);
    UIView::layoutAllPending();

    // The table starts at y 100, so y 165 is 65 points into the table, which falls inside row 1
    // (60 to 120).
    UIView::deliverTap(root.get(), {10, 100 + 60 + 5});  // on the text label of row 1
    ASSERT_EQ(src.selected.size(), 1u);
    EXPECT_EQ(src.selected[0], (NSIndexPath{0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    // Table-local y 300 is below the three rows, which end at 180, so the tap selects nothing.
    UIView::deliverTap(root.get(), {10, 100 + 300});  // below the rows: nothing
    EXPECT_EQ(src.selected.size(), 1u);

    EXPECT_EQ(table->deleteConfirmationButtonTitle({0, 2}), "删除");
    // Refused because the data source reports that row 0 cannot be edited.
    EXPECT_FALSE(table->userCommitDelete({0, 0}));  // not editable
    EXPECT_TRUE(table->userCommitDelete({0, 2}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    // After one deletion, 2 rows × 60 = 120.
    EXPECT_EQ(table->contentSize().height, 120);

    // A deletion the data source does not reflect is refused loudly.
    EXPECT_THROW(table->deleteRowsAtIndexPathswithRowAnimation({{0, 0}}, UITableViewRowAnimationFade),
                 std::logic_error);
    // So are an insertion and a reload it does not reflect; a reload that
    // matches keeps the selection.
    EXPECT_THROW(table->insertRowsAtIndexPathswithRowAnimation({{0, 2}}, UITableViewRowAnimationFade),
                 std::logic_error);
    table->selectRowAtIndexPathanimatedscrollPosition(NSIndexPath{0, 1}, false, UITableViewScrollPositionNone);
    src.prefix = "新";
    table->reloadRowsAtIndexPathswithRowAnimation({{0, 1}}, UITableViewRowAnimationNone);
    EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 1}));
    UIView::layoutAllPending();
    // The reloaded cell shows the new prefix followed by the row number.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "新1");
    src.rows = 4;
    EXPECT_THROW(table->reloadRowsAtIndexPathswithRowAnimation({{0, 1}}, UITableViewRowAnimationNone),
                 std::logic_error);
    table->insertRowsAtIndexPathswithRowAnimation({{0, 2}, {0, 3}}, UITableViewRowAnimationFade);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
}

TEST_F(KitLists, SectionHeadersAndTableHeader) {
    struct Grouped : UITableViewDataSource, UITableViewDelegate {
        int numberOfSectionsInTableView(UITableView*) override { return 2; }
        int tableViewnumberOfRowsInSection(UITableView*, int s) override { return s == 0 ? 2 : 1; }
        std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView*, NSIndexPath) override {
            return std::make_shared<UITableViewCell>();
        }
        CGFloat tableViewheightForHeaderInSection(UITableView*, int) override { return 57; }
        CGFloat tableViewheightForFooterInSection(UITableView*, int) override { return 0; }
        std::shared_ptr<UIView> tableViewviewForHeaderInSection(UITableView*, int s) override {
            auto v = std::make_shared<UIView>(CGRectMake(0, 0, 320, 57));
            v->setTag(100 + s);
            return v;
        }
    } src;
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 1000));
    table->setTableHeaderView(std::make_shared<UIView>(CGRectMake(0, 0, 320, 115)));
    table->setDataSource(&src);
    table->setDelegate(&src);
    table->layoutIfNeeded();
    // Table header 115, section 0 header 57, two rows at the 44-point default (the source gives no
    // row height), section 1 header 57 and one more 44-point row, for a total of 361.
    EXPECT_EQ(table->contentSize().height, 115 + 57 + 88 + 57 + 44);
    ASSERT_TRUE(table->headerViewForSection(1));
    EXPECT_EQ(table->headerViewForSection(1)->frame(), CGRectMake(0, 115 + 57 + 88, 320, 57));
    // Section 1's header starts at 115 + 57 + 88 = 260, and its first row starts 57 points lower
    // at 317.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).origin.y, 115 + 57 + 88 + 57);
}

TEST_F(KitLists, PickerKeepsSelectionWithinRows) {
    struct Src : UIPickerViewDataSource, UIPickerViewDelegate {
        std::vector<std::string> left{"北京", "上海", "广东"};
        std::vector<std::string> right;
        std::vector<std::pair<int, int>> picks;
        int numberOfComponentsInPickerView(UIPickerView*) override { return 2; }
        // The second column starts empty, which tests the -1 selection for an empty component.
        int pickerViewnumberOfRowsInComponent(UIPickerView*, int c) override {
            return int(c == 0 ? left.size() : right.size());
        }
        std::optional<std::string> pickerViewtitleForRowforComponent(UIPickerView*, int r, int c) override {
            auto& l = c == 0 ? left : right;
            if (r < 0 || r >= int(l.size())) return std::nullopt;
            return l[r];
        }
        CGFloat pickerViewwidthForComponent(UIPickerView*, int) override { return 160; }
        void pickerViewdidSelectRowinComponent(UIPickerView*, int r, int c) override { picks.push_back({r, c}); }
    } src;
    UIPickerView p(CGRectMake(0, 0, 320, 216));
    p.setDataSource(&src);
    p.setDelegate(&src);
    p.reloadAllComponents();
    EXPECT_EQ(p.numberOfComponents(), 2);
    // A non-empty component starts on row 0, and an empty one reports -1.
    EXPECT_EQ(p.selectedRowInComponent(0), 0);
    EXPECT_EQ(p.selectedRowInComponent(1), -1);  // empty column
    // The arguments are row then component, so this is row 1 of the first column.
    EXPECT_EQ(p.titleForRowforComponent(1, 0), "上海");
    EXPECT_EQ(p.widthForComponent(1), 160);
    // Arguments are row 2 in component 0. The delegate records one pick.
    p.userSelectRow(2, 0);
    EXPECT_EQ(p.selectedRowInComponent(0), 2);
    ASSERT_EQ(src.picks.size(), 1u);
    src.left.pop_back();
    src.right = {"语文"};
    // With the first column cut to 2 entries, the old selection 2 is clamped to the last row, 1.
    // The column that was empty now has one entry, so its selection becomes 0.
    p.reloadAllComponents();
    EXPECT_EQ(p.selectedRowInComponent(0), 1);
    EXPECT_EQ(p.selectedRowInComponent(1), 0);
    // Row 5 does not exist in the one-row column, so the selection is ignored and the delegate is
    // not called.
    p.userSelectRow(5, 1);  // no such row
    EXPECT_EQ(src.picks.size(), 1u);
}

}  // namespace
