// The paging every paged list shares: the next page only when the list
// settles exactly at the bottom with the spinner turning, pages appended or
// replacing, the end mark, and a list too short to fill its table asking for
// the next page at once, and a failed page. Also the bar chrome with a missing picture.

#include <gtest/gtest.h>

#include "net/NetWorkLearning.h"
#include "platform/kit/UIKit.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/ListPaging.h"
#include "ui/shell/NavChrome.h"

namespace {

// A table of 44-point rows, 600 points high, over `items`.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<int> items;
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return int(items.size()); }
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView*, NSIndexPath) override {
        return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
    }
    CGFloat tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) override { return 44; }
};

class ListPagingTest : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 600));
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        footer = std::make_shared<LoadingCell>(CGRectMake(0, 0, 320, 22));
        table->setTableFooterView(footer);
        paging.attach(table.get(), footer.get());
    }
    void TearDown() override {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        DocumentsTest::TearDown();
    }
    static std::vector<int> page(int first, int count) {
        std::vector<int> p;
        for (int i = 0; i < count; ++i) p.push_back(first + i);
        return p;
    }
    bool spinning() const { return footer->activityIndicatorView()->isAnimating(); }
    // The user pulls past the bottom and the list settles `gap` points above it.
    void pullAndSettle(double gap = 0) {
        table->userDragTo(CGPointMake(0, table->maximumContentOffset().y + 30));
        paging.didScroll(table.get());
        table->setContentOffset(CGPointMake(0, table->maximumContentOffset().y - gap));
        paging.didEndDecelerating(table.get());
    }

    Rows rows;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<LoadingCell> footer;
    bool mEnd = true;
    bool _reloading = false;
    int asked = 0;
    ListPaging paging{10, mEnd, _reloading, [this] { ++asked; }};
};

}  // namespace

TEST_F(ListPagingTest, ShortFirstPageOfAFullSizeAsksForTheNextUntilTheTableIsFilled) {
    paging.restart();
    EXPECT_TRUE(_reloading);
    EXPECT_FALSE(mEnd);
    rows.items = {99};  // an old list, replaced by the first page
    paging.append(rows.items, page(0, 10));  // 440 + 22 points in 600: cannot be pulled
    EXPECT_EQ(rows.items.size(), 10u);
    EXPECT_EQ(rows.items[0], 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(paging.pageIndex(rows.items.size()), 1);
    paging.append(rows.items, page(10, 10));  // 880 points: the user can pull now
    EXPECT_EQ(rows.items.size(), 20u);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(mEnd);
}

TEST_F(ListPagingTest, AShortPageEndsTheListAndAsksNothingMore) {
    paging.restart();
    paging.append(rows.items, page(0, 4));
    EXPECT_TRUE(mEnd);
    EXPECT_EQ(asked, 0);
    pullAndSettle();
    EXPECT_FALSE(spinning());
    EXPECT_EQ(asked, 0);
}

TEST_F(ListPagingTest, NextPageOnlyWhenSettledExactlyAtTheBottomWithTheSpinnerTurning) {
    paging.restart();
    paging.append(rows.items, page(0, 10));
    paging.append(rows.items, page(10, 10));
    asked = 0;

    // Settled without a pull: the spinner does not turn, nothing is asked.
    table->setContentOffset(table->maximumContentOffset());
    paging.didEndDecelerating(table.get());
    EXPECT_EQ(asked, 0);
    // One point short of the bottom after a pull.
    pullAndSettle(1);
    EXPECT_TRUE(spinning());
    EXPECT_EQ(asked, 0);
    // Exactly at the bottom.
    pullAndSettle();
    EXPECT_EQ(asked, 1);
    // The page arrives: appended, spinner stopped.
    paging.append(rows.items, page(20, 10));
    EXPECT_FALSE(spinning());
    EXPECT_EQ(rows.items.size(), 30u);
    EXPECT_EQ(rows.items[29], 29);
}

TEST_F(ListPagingTest, AFailedPageStopsTheSpinnerSaysSoOnceAndIsAskedAgainAtTheNextPull) {
    paging.restart();
    paging.append(rows.items, page(0, 10));
    paging.append(rows.items, page(10, 10));
    asked = 0;
    struct Case {
        const char* name;
        std::optional<std::string> error;
        std::string toast;
    };
    const Case cases[] = {
        {"the request's error", "网络连接失败", "网络连接失败"},
        {"no error text", std::nullopt, "加载失败了，请稍后再试~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pullAndSettle();
        ASSERT_TRUE(spinning());
        const int askedBefore = asked;
        const size_t toastsBefore = Toast::history().size();
        NetWorkGetTingList failed;
        failed.rCode = -1;
        failed.error = c.error;
        paging.failed(failed);
        EXPECT_FALSE(spinning());
        ASSERT_EQ(Toast::history().size(), toastsBefore + 1);
        EXPECT_EQ(Toast::history().back().text, c.toast);
        EXPECT_EQ(rows.items.size(), 20u);
        EXPECT_FALSE(mEnd);
        // The next pull asks for the same page: nothing was added.
        pullAndSettle();
        EXPECT_EQ(asked, askedBefore + 1);
        EXPECT_EQ(paging.pageIndex(rows.items.size()), 2);
    }
}

TEST(NavChrome, MissingPictureGivesAnEmptyButtonNotACrash) {
    auto button = NavChrome::imageButton("no_such_picture_anywhere", 0.5);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->frame().size, CGSizeMake(0, 0));
    EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal), nullptr);
    NavChrome::dressBar(nullptr, NavChrome::Bar::Pushed);  // no navigation controller: nothing to dress
}
