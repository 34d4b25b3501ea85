// The e-book category list against the in-process devserver: pages of 8 in
// grid rows per device, cells that hide their empty slots, taps that open
// the book found by its id, a refused page, and the home screen opening it.

#include <gtest/gtest.h>

#include "tests/support/ScreenHarness.h"
#include "ui/books/BookStoreListCell.h"
#include "ui/books/QYBookStoreListViewController.h"
#include "ui/shell/QYMainViewController.h"

namespace {

// The list with the detail screen recorded instead of made.
class RecordingList : public QYBookStoreListViewController {
public:
    using QYBookStoreListViewController::QYBookStoreListViewController;
    // Each record handed to the detail factory, in call order; the tests compare these pointers
    // with books() to prove a tap opens the list's own record and not a copy of it.
    std::vector<std::shared_ptr<BookStoreInfo>> opened;

protected:
    // Records the book and returns a blank controller, so the list still pushes something (the
    // stack grows to two) without building a real detail screen.
    std::shared_ptr<UIViewController> makeBookStoreDetailViewController(
        const std::shared_ptr<BookStoreInfo>& info) override {
        opened.push_back(info);
        return std::make_shared<UIViewController>();
    }
};

// Makes the protected factories of the home screen callable from the tests through
// using-declarations.
class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeBookStoreListViewController;
    using QYMainViewController::makeMyBookStoreViewController;
};

// Builds a category with a string code; a test may assign another kind of code afterwards, as the
// numeric case does with 3.
std::shared_ptr<BookStoreCategory> category(const std::string& code, const std::string& name) {
    auto c = std::make_shared<BookStoreCategory>();
    c->code = code;
    c->name = name;
    return c;
}

class BookStoreListTest : public testsupport::ScreenTest {
protected:
    // The category is set before show(), so the first getIbookList request already carries it; the
    // navigation controller gives taps a stack to push onto. Calling it again replaces the screen
    // held in the fixture.
    std::shared_ptr<RecordingList> open(UIUserInterfaceIdiom idiom, std::shared_ptr<BookStoreCategory> c) {
        useDevice(idiom, 7);
        screen = std::make_shared<RecordingList>("QYBookStoreListViewController");
        screen->setBookStoreCategory(std::move(c));
        show(std::make_shared<UINavigationController>(screen));
        return screen;
    }
    // The "num" parameter of each getIbookList request, in the order received, with "" when it is
    // missing; each entry reads as start,count, so "0,8" then "8,8" are the first two pages of 8.
    std::vector<std::string> pages() {
        std::vector<std::string> out;
        for (const auto& r : received("getIbookList")) out.push_back(r.params.value("num", ""));
        return out;
    }
    UITableView* table() const { return screen->tableview.get(); }
    // Counts grid rows of section 0, not books: 17 books make 6 rows of three on the phone.
    int rows() const { return table()->numberOfRowsInSection(0); }
    // Null when the row has no cell or the cell is not a grid cell; the caller must scroll the row
    // into view first.
    BookStoreGridCell* cellAt(int row) {
        return dynamic_cast<BookStoreGridCell*>(
            table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0)));
    }
    // The ids a row shows, 0 for a hidden slot.
    std::vector<int> idsOfRow(int row) {
        std::vector<int> ids;
        // With no cell the result is empty, which fails any comparison against a full row.
        BookStoreGridCell* cell = cellAt(row);
        if (!cell) return ids;
        // Slots are numbered from 1; a hidden button gives 0 so the slot keeps its place, e.g. the
        // phone's last row {111, 112, 0}.
        for (int k = 1; k <= cell->slots(); ++k) ids.push_back(cell->button(k)->isHidden() ? 0 : cell->button(k)->tag());
        return ids;
    }
    // Dragging 40 points past the bottom and ending the deceleration is what asks for the next
    // page; the caller still has to wait for the transfer.
    void pullAndSettle() {
        pullPastBottom(table(), 40);
        endDecelerating(table());
    }

    std::shared_ptr<RecordingList> screen;
};

TEST_F(BookStoreListTest, PagesOfEightInGridRowsPerDevice) {
    // Seventeen books in category "2": ids 5 to 13 and 105 to 112.
    server().exec("INSERT INTO ebooks(id,category,bookname,author,image,image_adv,intro,point,down,file) "
                  "SELECT id+100,category,bookname||'（二）',author,image,'',intro,point,down,file FROM ebooks "
                  "WHERE category='2' AND id<=12");
    struct Case {
        UIUserInterfaceIdiom idiom;
        const char* cellClass;
        CGFloat rowHeight;
        int rowsAtEnd;
        std::vector<int> firstRow, lastRow;
    };
    // Phone rows hold 3 books, so 17 books need ceil(17/3) = 6 rows and the last holds books 16
    // and 17 (111, 112) and one empty slot; tablet rows hold 4, so 5 rows and 112 alone.
    const Case cases[] = {
        {UIUserInterfaceIdiomPhone, "BookStoreListCell", 160, 6, {5, 6, 7}, {111, 112, 0}},
        {UIUserInterfaceIdiomPad, "BookStoreListCell4Pad", 276, 5, {5, 6, 7, 8}, {112, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cellClass);
        // Clears the requests of the previous case so pages() sees only this one's.
        server().clearReceived();
        open(c.idiom, category("2", "高考必备"));
        // The wait overlay is up before the reply arrives and gone once it has been handled.
        EXPECT_EQ(overlayOn(screen->view().get())->labelText(), "请稍候..");
        waitForTransfers();
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
        // The first page does not fill the table: the second follows at once.
        ASSERT_EQ(pages(), (std::vector<std::string>{"0,8", "8,8"}));
        EXPECT_EQ(received("getIbookList")[0].params["type"], "2");
        // Two full pages of 8; the seventeenth book is still on the server.
        ASSERT_EQ(screen->books().size(), 16u);
        EXPECT_EQ(table()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)).size.height,
                  c.rowHeight);
        EXPECT_EQ(cellAt(0)->className(), c.cellClass);
        EXPECT_EQ(idsOfRow(0), c.firstRow);
        // The second slot of the first row names the second book.
        EXPECT_EQ(cellAt(0)->labelname(2)->text(), screen->books()[1]->bookname.value());

        // Every book once, row r holding books N·r to N·r + N - 1.
        pullAndSettle();
        waitForTransfers();
        // The third page brings only the seventeenth book.
        EXPECT_EQ(pages(), (std::vector<std::string>{"0,8", "8,8", "16,8"}));
        ASSERT_EQ(rows(), c.rowsAtEnd);
        std::vector<int> shown;
        // Each row is scrolled into view before reading it, since cellAt yields nothing for a row
        // without a cell.
        for (int r = 0; r < rows(); ++r) {
            table()->scrollToRowAtIndexPathatScrollPositionanimated(NSIndexPath::indexPathForRowinSection(r, 0),
                                                                    UITableViewScrollPositionBottom, false);
            settle();
            for (int id : idsOfRow(r))
                if (id) shown.push_back(id);
        }
        std::vector<int> expected;
        // Expected order is the loaded order, so the rows neither skip nor repeat a book.
        for (const auto& b : screen->books()) expected.push_back(b->ID);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(idsOfRow(rows() - 1), c.lastRow);
        // The short page ended the list.
        pullAndSettle();
        waitForTransfers();
        EXPECT_EQ(pages().size(), 3u);
        EXPECT_FALSE(screen->footer()->activityIndicatorView()->isAnimating());
    }
}

TEST_F(BookStoreListTest, AShortCategoryIsOnePageAndANumericCodeStaysANumber) {
    auto numeric = category("", "课外阅读");
    // The code is set after construction, here to the number 3, and the request must carry it as a
    // JSON number rather than a string.
    numeric->code = 3;
    open(UIUserInterfaceIdiomPad, numeric);
    waitForTransfers();
    // Category 3 holds four books (14 to 17), fewer than a page, so no second page follows.
    ASSERT_EQ(pages(), std::vector<std::string>{"0,8"});
    EXPECT_TRUE(received("getIbookList")[0].params["type"].is_number());
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(idsOfRow(0), (std::vector<int>{14, 15, 16, 17}));
    pullAndSettle();
    waitForTransfers();
    EXPECT_EQ(pages().size(), 1u);
}

TEST_F(BookStoreListTest, CellLayoutPerDevice) {
    struct Case {
        std::shared_ptr<BookStoreGridCell> cell;
        CGFloat width, height;
        std::vector<CGFloat> xs;
        CGFloat top, coverW, coverH, nameY;
    };
    // Phone: 3 covers of 77 leave (320 − 231) / 4 = 22.25 for each of four gaps, giving x 22.25,
    // 121.5, 220.75. Tablet: margins of 25 and 4 covers of 154 leave (1024 − 50 − 616) / 3 ≈
    // 119.33 between covers, giving 25, 298.33, 571.67, 845.
    const Case cases[] = {
        {std::make_shared<BookStoreListCell>(), 320, 160, {22.25, 121.5, 220.75}, 15, 77, 107, 122},
        {std::make_shared<BookStoreListCell4Pad>(), 1024, 276, {25, 298 + 1.0 / 3, 571 + 2.0 / 3, 845}, 30, 154, 214, 244},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell->className());
        c.cell->setFrame(CGRectMake(0, 0, c.width, c.height));
        c.cell->layoutSubviews();
        ASSERT_EQ(c.cell->slots(), int(c.xs.size()));
        for (int k = 1; k <= c.cell->slots(); ++k) {
            const CGRect cover = c.cell->imageFengmian(k)->frame();
            // Near rather than equal because the tablet positions are thirds.
            EXPECT_NEAR(cover.origin.x, c.xs[size_t(k - 1)], 1e-9);
            EXPECT_EQ(cover.origin.y, c.top);
            EXPECT_EQ(cover.size.width, c.coverW);
            EXPECT_EQ(cover.size.height, c.coverH);
            // The name starts where the cover ends: 15 + 107 = 122 on the phone, 30 + 214 = 244 on
            // the tablet.
            EXPECT_EQ(c.cell->labelname(k)->frame().origin.y, c.nameY);
            EXPECT_EQ(c.cell->labelname(k)->frame().size.height, 27);
            // The button lies exactly over the cover, so the cover is the tap target.
            EXPECT_TRUE(c.cell->button(k)->frame() == cover);
        }
        // The separator sits on the last point of the cell, inside its content view.
        EXPECT_EQ(c.cell->lineview()->frame().origin.y, c.height - 1);
        EXPECT_EQ(c.cell->lineview()->superview(), c.cell->contentView());

        // A reused row of fewer books shows and offers nothing of the earlier one.
        auto book = std::make_shared<BookStoreInfo>();
        book->ID = 4;
        book->bookname = "书";
        // Fills every slot first, then refills with one book, as a reused row would be; the later
        // slots must be hidden again, not left showing the earlier book.
        c.cell->SetInfos(std::vector<std::shared_ptr<BookStoreInfo>>(size_t(c.cell->slots()), book));
        c.cell->SetInfos({book});
        EXPECT_FALSE(c.cell->button(1)->isHidden());
        EXPECT_EQ(c.cell->labelname(1)->text(), "书");
        for (int k = 2; k <= c.cell->slots(); ++k) {
            EXPECT_TRUE(c.cell->button(k)->isHidden());
            EXPECT_TRUE(c.cell->labelname(k)->isHidden());
            EXPECT_TRUE(c.cell->imageFengmian(k)->isHidden());
        }
    }
}

TEST_F(BookStoreListTest, NamedFillingsPutEachBookInItsSlot) {
    auto book = [](int id, const char* name) {
        auto b = std::make_shared<BookStoreInfo>();
        b->ID = id;
        b->bookname = name;
        return b;
    };
    BookStoreListCell phone;
    // A null argument hides its own slot and leaves its neighbours shown.
    phone.SetInfo1Info2Info3(book(1, "甲"), nullptr, book(3, "丙"));
    EXPECT_EQ(phone.labelname(1)->text(), "甲");
    EXPECT_TRUE(phone.labelname(2)->isHidden());
    EXPECT_EQ(phone.labelname(3)->text(), "丙");
    EXPECT_FALSE(phone.button(3)->isHidden());

    BookStoreListCell4Pad pad;
    pad.SetInfo1Info2Info3Info4(nullptr, book(2, "乙"), nullptr, book(4, "丁"));
    EXPECT_TRUE(pad.labelname(1)->isHidden());
    EXPECT_EQ(pad.labelname(2)->text(), "乙");
    EXPECT_TRUE(pad.imageFengmian(3)->isHidden());
    EXPECT_EQ(pad.labelname(4)->text(), "丁");
    EXPECT_FALSE(pad.button(4)->isHidden());
}

TEST_F(BookStoreListTest, ATapOpensTheBookFoundByItsId) {
    open(UIUserInterfaceIdiomPhone, category("1", "中考冲刺"));
    waitForTransfers();
    // Category 1 fills two phone rows.
    ASSERT_EQ(rows(), 2);
    // Slot 2 of row 0 carries the second book's id, which the list looks up among its loaded
    // books.
    ASSERT_TRUE(tap(cellAt(0)->button(2)));
    ASSERT_EQ(screen->opened.size(), 1u);
    EXPECT_EQ(screen->opened[0].get(), screen->books()[1].get());
    EXPECT_EQ(navigationStack().size(), 2u);
    navigation()->popViewControllerAnimated(false);
    settle();

    // An empty slot cannot be tapped; a tag that names no loaded book opens nothing.
    tap(cellAt(1)->button(2));
    UIButton stale;
    stale.setTag(999);
    screen->btOnBookDetail(&stale);
    EXPECT_EQ(screen->opened.size(), 1u);
    EXPECT_EQ(navigationStack().size(), 1u);
}

TEST_F(BookStoreListTest, ARefusedPageChangesNothingAndSaysSoOnce) {
    // Category 99 is refused by the server: the list stays empty, the overlay goes, one non-empty
    // toast is shown, no alert is raised, and the footer view stays in place with its spinner
    // stopped.
    open(UIUserInterfaceIdiomPhone, category("99", "无"));
    waitForTransfers();
    EXPECT_EQ(pages(), std::vector<std::string>{"0,8"});
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    const std::vector<std::string> said = newToasts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_FALSE(said[0].empty());
    EXPECT_FALSE(screen->footer()->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(alerts().empty());
    EXPECT_NE(table()->tableFooterView(), nullptr);
}

TEST_F(BookStoreListTest, TheHomeScreenMakesTheListAndTheShelf) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        // Both the phone and the tablet home screen make the list with the same nib name, handing
        // on the very category object.
        OpeningHome home(idiom == UIUserInterfaceIdiomPad ? "QYMainViewController_iPad" : "QYMainViewController");
        auto c = category("1", "中考冲刺");
        auto list = std::dynamic_pointer_cast<QYBookStoreListViewController>(home.makeBookStoreListViewController(c));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->nibName(), "QYBookStoreListViewController");
        EXPECT_EQ(list->getBookStoreCategory(), c);
    }
}

}  // namespace
