// The bookshelf against the in-process devserver: one request of 1000, the
// shelf per device (every book, in rows of three on the phone and four on
// the tablet), the stored reply replayed offline, taps that open the book
// found by its id, and the screens that open the shelf.

#include <gtest/gtest.h>

#include "tests/support/ScreenHarness.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/books/QYMyBookStoreViewController.h"
#include "ui/shell/QYMainViewController.h"

namespace {

// Records each book handed to the detail factory, returning a blank controller so a push still
// happens.
class RecordingShelf : public QYMyBookStoreViewController {
public:
    using QYMyBookStoreViewController::QYMyBookStoreViewController;
    std::vector<std::shared_ptr<BookStoreInfo>> opened;

protected:
    std::shared_ptr<UIViewController> makeBookStoreDetailViewController(
        const std::shared_ptr<BookStoreInfo>& info) override {
        opened.push_back(info);
        return std::make_shared<UIViewController>();
    }
};

// Exposes the home screen's protected shelf factory to the tests.
class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeMyBookStoreViewController;
};

// Exposes the personal screen's shelf factory, which takes a navigation controller.
class OpeningProfile : public QYProfileViewController {
public:
    using QYProfileViewController::QYProfileViewController;
    using QYProfileViewController::makeMyBookStoreViewController;
};

class MyBookStoreTest : public testsupport::ScreenTest {
protected:
    // The purchases inserted by buy() belong to "student", so the shelf is loaded as that user.
    void SetUp() override {
        ScreenTest::SetUp();
        signIn("student");
    }
    // Inserts the purchases in the given order, which is the order the shelf is expected to show
    // them in.
    void buy(std::initializer_list<int> ids) {
        for (int id : ids)
            server().exec("INSERT INTO ebook_purchases(username,bookid) VALUES('student'," + std::to_string(id) + ")");
    }
    // The nib name follows the device; calling it again replaces the screen held in the fixture.
    std::shared_ptr<RecordingShelf> open(UIUserInterfaceIdiom idiom) {
        useDevice(idiom, 7);
        screen = showScreen<RecordingShelf>(idiom == UIUserInterfaceIdiomPad ? "QYMyBookStoreViewController_iPad"
                                                                             : "QYMyBookStoreViewController");
        return screen;
    }
    // The covers on the shelf, in order, with the label and button of each.
    struct Book {
        CGRect cover, label;
        std::string name;
        int id;
    };
    // Walks the scroll view's subviews looking for consecutive cover, label and button triples,
    // skipping any other view; after a match it jumps past the triple. The bound i + 2 < size
    // keeps the triple inside the list.
    std::vector<Book> shelf() const {
        std::vector<Book> out;
        const auto& views = screen->scrollview->subviews();
        for (size_t i = 0; i + 2 < views.size(); ++i) {
            auto* cover = dynamic_cast<UIImageView*>(views[i].get());
            auto* label = dynamic_cast<UILabel*>(views[i + 1].get());
            auto* button = dynamic_cast<UIButton*>(views[i + 2].get());
            if (!cover || !label || !button) continue;
            EXPECT_TRUE(button->frame() == cover->frame());
            out.push_back({cover->frame(), label->frame(), label->text(), button->tag()});
            i += 2;
        }
        return out;
    }

    // The button over book i of the shelf.
    UIButton* buttonOf(size_t i) const {
        const auto& views = screen->scrollview->subviews();
        EXPECT_GT(views.size(), 3 * i + 2);
        return views.size() > 3 * i + 2 ? dynamic_cast<UIButton*>(views[3 * i + 2].get()) : nullptr;
    }

    std::shared_ptr<RecordingShelf> screen;
};

TEST_F(MyBookStoreTest, EveryBookInRowsOfThreeOnThePhone) {
    buy({7, 2, 5, 9, 14});
    open(UIUserInterfaceIdiomPhone);
    EXPECT_EQ(overlayOn(screen->view().get())->labelText(), "请稍候..");
    waitForTransfers();
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    ASSERT_EQ(received("getUserIbookList").size(), 1u);
    // The whole shelf comes in one request of up to 1000 books.
    EXPECT_EQ(received("getUserIbookList")[0].params.value("num", ""), "0,1000");

    const auto books = shelf();
    ASSERT_EQ(books.size(), 5u);
    const std::vector<int> ids{7, 2, 5, 9, 14};
    // The three covers of 77 take 231 points and the rest is split into four equal gaps; column c
    // starts at g(c + 1) + 77c.
    const CGFloat g = (screen->scrollview->bounds().size.width - 231) / 4;
    for (size_t i = 0; i < books.size(); ++i) {
        SCOPED_TRACE(i);
        const int c = int(i % 3), r = int(i / 3);
        EXPECT_EQ(books[i].id, ids[i]);
        EXPECT_DOUBLE_EQ(books[i].cover.origin.x, g * (c + 1) + 77 * c);
        // Rows are 147 apart: the cover at 13, its label at 13 + 107 = 120, 27 high.
        EXPECT_EQ(books[i].cover.origin.y, 13 + 147 * r);
        EXPECT_EQ(books[i].cover.size, CGSizeMake(77, 107));
        EXPECT_EQ(books[i].label, CGRectMake(books[i].cover.origin.x, 120 + 147 * r, 77, 27));
        EXPECT_FALSE(books[i].name.empty());
    }
    const CGFloat h = screen->scrollview->bounds().size.height;
    // Five books make two rows, 2 × 147 = 294, and the content is never shorter than the view; 10
    // more is added in both cases.
    EXPECT_EQ(screen->scrollview->contentSize().height, std::max<CGFloat>(294, h) + 10);

    // The cover opens exactly its book, on the screen's own navigation controller.
    ASSERT_TRUE(tap(buttonOf(3)));
    ASSERT_EQ(screen->opened.size(), 1u);
    EXPECT_EQ(screen->opened[0]->ID, 9);
    EXPECT_EQ(navigationStack().size(), 2u);
}

TEST_F(MyBookStoreTest, FourPerRowOnTheTabletAndAnEmptyShelf) {
    buy({1, 2, 3, 4, 5});
    open(UIUserInterfaceIdiomPad);
    waitForTransfers();
    const auto books = shelf();
    ASSERT_EQ(books.size(), 5u);
    // Tablet covers of 150 step by 256; the fifth book wraps to the first column of the second
    // row, 280 lower.
    const CGFloat xs[] = {53, 309, 565, 821, 53};
    for (size_t i = 0; i < books.size(); ++i) {
        EXPECT_EQ(books[i].cover, CGRectMake(xs[i], 40 + 280 * int(i / 4), 150, 200));
        // The label starts 205 below the cover's top, that is 5 below the 200-high cover.
        EXPECT_EQ(books[i].label, CGRectMake(xs[i], books[i].cover.origin.y + 205, 150, 35));
    }
    const CGFloat h = screen->scrollview->bounds().size.height;
    // Two tablet rows of 280 make 560; the width never exceeds the view, so there is no sideways
    // scrolling.
    EXPECT_EQ(screen->scrollview->contentSize().height, std::max<CGFloat>(560, h) + 10);
    EXPECT_EQ(screen->scrollview->contentSize().width, screen->scrollview->bounds().size.width);
    // Embedded, the shelf pushes the detail on the navigation controller it was
    // given (the personal screen's), not on the one its own view lies in.
    auto panelNav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    // Embedding hands the shelf another navigation controller; pushes must go there.
    screen->setNav(panelNav.get());
    ASSERT_TRUE(tap(buttonOf(4)));
    ASSERT_EQ(screen->opened.size(), 1u);
    EXPECT_EQ(screen->opened[0]->ID, 5);
    ASSERT_EQ(panelNav->viewControllers().size(), 2u);
    EXPECT_EQ(navigationStack().size(), 1u);

    // Nothing bought: an empty shelf, as high as the view plus 10, no message.
    server().exec("DELETE FROM ebook_purchases");
    open(UIUserInterfaceIdiomPad);
    waitForTransfers();
    EXPECT_TRUE(shelf().empty());
    // With no rows the content is the view's height plus 10.
    EXPECT_EQ(screen->scrollview->contentSize().height, screen->scrollview->bounds().size.height + 10);
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(MyBookStoreTest, TheStoredShelfIsReplayedOffline) {
    buy({6, 8});
    open(UIUserInterfaceIdiomPhone);
    waitForTransfers();
    ASSERT_EQ(shelf().size(), 2u);

    // With the server stopped, reopening must show the stored reply with no overlay and no
    // message.
    server().stop();
    open(UIUserInterfaceIdiomPhone);
    waitForTransfers();
    const auto books = shelf();
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].id, 6);
    EXPECT_EQ(books[1].id, 8);
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(MyBookStoreTest, HomeAndPersonalScreenMakeTheShelf) {
    useDevice(UIUserInterfaceIdiomPhone, 7);
    OpeningHome home("QYMainViewController");
    auto phone = std::dynamic_pointer_cast<QYMyBookStoreViewController>(home.makeMyBookStoreViewController());
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->nibName(), "QYMyBookStoreViewController");
    // Made by the home screen, the shelf has no navigation controller handed to it.
    EXPECT_EQ(phone->nav(), nullptr);

    useDevice(UIUserInterfaceIdiomPad, 7);
    OpeningProfile profile("QYProfileViewController_iPad");
    UINavigationController nav;
    // The personal screen passes on its own navigation controller, which the shelf keeps as given.
    auto pad = std::dynamic_pointer_cast<QYMyBookStoreViewController>(profile.makeMyBookStoreViewController(&nav));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->nibName(), "QYMyBookStoreViewController_iPad");
    EXPECT_EQ(pad->nav(), &nav);
}

}  // namespace
