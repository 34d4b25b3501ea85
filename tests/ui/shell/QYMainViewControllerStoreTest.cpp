// The home screen's store tab: the blocks' layout per device, "更多" and
// cover taps, the kept index after a failed refresh, the rebuild, the phone
// banner and the tablet carousel.

#include <cmath>

#include "tests/ui/shell/HomeScreenFixture.h"

using namespace hometest;

namespace {

class HomeStoreTest : public HomeScreenTest {
protected:
    // Brings up the home screen on the given device and lets its first replies arrive before
    // switching to the store. The ASSERT ends the test early if tag 104 did not become current,
    // because every later check reads the store view.
    void startOnStore(UIUserInterfaceIdiom idiom) {
        start(idiom);
        waitForReplies();
        chooseStore();
        ASSERT_EQ(home->tagType(), 104);
    }
    // The tablet reaches the store through its fifth tab button and the phone through the side
    // panel's number 104. The wait afterwards lets the index reply rebuild the store before the
    // caller inspects it.
    void chooseStore() {
        if (pad())
            tapCentre(btipad(5));
        else
            chooseInPanel(104);
        waitForReplies();
    }

    // Scrolls the store to show the view, then taps its centre.
    void tapInStore(UIView* v) {
        // A cover far down the content may lie outside the visible bounds, where a tap at its
        // centre would miss. Animation is off so the new offset is in place before the tap.
        bookStoreView()->scrollRectToVisibleanimated(v->frame(), false);
        tapCentre(v);
    }

    // Views of the store layout by kind, in the order they were added.
    struct Layout {
        // Name labels and "更多" labels share the 18-point font and are added in pairs, so
        // headers[2i] is block i's name and headers[2i+1] its "更多".
        std::vector<UILabel*> headers;       // name and "更多" labels
        std::vector<UIButton*> more;         // buttons over "更多"
        std::vector<UIView*> lines;          // separators
        // The tests pair these vectors by index, treating shadows[k], covers[k], frames[k],
        // names[k] and coverButtons[k] as the same book.
        std::vector<UIImageView*> shadows, covers, frames;
        std::vector<UILabel*> names;         // book names
        std::vector<UIButton*> coverButtons;
    };
    // Sorts the store's subviews by kind. Buttons count as covers only when their size equals the
    // device's cover size (158x210 on a tablet, 79x105 on a phone). Labels count as headers only
    // at 18 points. Image views are sorted by picture. Any other view is dropped unless its class
    // is exactly UIView.
    Layout layout() const {
        Layout l;
        const CGSize cover = pad() ? CGSizeMake(158, 210) : CGSizeMake(79, 105);
        for (const auto& v : bookStoreView()->subviews()) {
            // The banner and the carousel sit in the same scroll view but belong to no block, so
            // they are skipped here.
            if (v.get() == bookad1() || v.get() == home->carousel()) continue;
            // Any button that is not cover-sized counts as a "更多" button, so a foreign button
            // added to the store would land in more.
            if (auto* b = dynamic_cast<UIButton*>(v.get())) {
                (b->frame().size == cover ? l.coverButtons : l.more).push_back(b);
            } else if (auto* label = dynamic_cast<UILabel*>(v.get())) {
                (label->font().pointSize() == 18 ? l.headers : l.names).push_back(label);
            } else if (auto* image = dynamic_cast<UIImageView*>(v.get())) {
                // Shadows and frame overlays use fixed pictures. Every other image view is taken
                // as a cover, whose address comes from the index.
                if (image->image() == Utility::GetPic("bookstore_shadow")) l.shadows.push_back(image);
                else if (image->image() == Utility::GetPic("bookstore_topview")) l.frames.push_back(image);
                else l.covers.push_back(image);
            } else if (v->className() == "UIView") {
                // The class name must match exactly, so subclasses of UIView are not counted as
                // separators. A plain foreign UIView would still be counted.
                l.lines.push_back(v.get());
            }
        }
        return l;
    }

    // The learning server answers the next index request with these
    // categories and banner books; the user chooses the store again.
    void deliverIndex(const std::vector<std::shared_ptr<BookStoreCategory>>& categories,
                      const std::vector<std::shared_ptr<BookStoreInfo>>& banner) {
        // Serialises one book the way the server sends it: the id as a string, and the name and
        // banner picture only when they are set. An absent optional therefore becomes an absent
        // key rather than null.
        auto bookJson = [](const std::shared_ptr<BookStoreInfo>& b) {
            nlohmann::json j = {{"id", std::to_string(b->ID)}};
            if (b->bookname) j["bookname"] = *b->bookname;
            if (b->image_adv) j["image_adv"] = *b->image_adv;
            return j;
        };
        nlohmann::json data = nlohmann::json::array(), adv = nlohmann::json::array();
        for (const auto& c : categories) {
            nlohmann::json j = {{"type", "1"}, {"book", nlohmann::json::array()}};
            // Leaving out "typename" for a nameless category is what AbsentNamesShowNothing relies
            // on to get an empty header.
            if (c->name) j["typename"] = *c->name;
            for (const auto& b : c->bookStoreInfos) j["book"].push_back(bookJson(b));
            data.push_back(j);
        }
        for (const auto& b : banner) adv.push_back(bookJson(b));
        // The scripted reply is queued before chooseStore sends the request and waits. The store
        // is therefore rebuilt from exactly this data by the time deliverIndex returns.
        scriptLearning().script("getIbookIndex", nlohmann::json{{"error", "0"}, {"data", data}, {"adv", adv}}.dump());
        chooseStore();
    }
    // Builds an in-memory book holding the fields deliverIndex serialises. The banner picture is
    // absent unless one is given.
    static std::shared_ptr<BookStoreInfo> book(int id, const std::string& name, std::optional<std::string> adv = {}) {
        auto b = std::make_shared<BookStoreInfo>();
        b->ID = id;
        b->bookname = name;
        b->image_adv = std::move(adv);
        return b;
    }
    static std::shared_ptr<BookStoreCategory> category(const std::string& name,
                                                       std::vector<std::shared_ptr<BookStoreInfo>> books) {
        auto c = std::make_shared<BookStoreCategory>();
        c->name = name;
        c->bookStoreInfos = std::move(books);
        return c;
    }
};

// A tolerance of 0.01 lets fractional cover positions such as 296.666… match values written to two
// decimals.
void expectNear(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 0.01) << what;
}

}  // namespace

TEST_F(HomeStoreTest, TabletBlocksOfSixTwoAndNoBooks) {
    // Three categories: "1" with its books, "2" cut to two books, "3" empty.
    server().exec("DELETE FROM ebook_categories WHERE code = '4'");
    // After these deletions category 3 is left with no books.
    server().exec("DELETE FROM ebooks WHERE category = '3'");
    // Keeps only the two lowest ids in category 2, so the second block shows two covers.
    server().exec(
        "DELETE FROM ebooks WHERE category = '2' AND id NOT IN (SELECT id FROM ebooks WHERE category = '2' ORDER BY id LIMIT 2)");
    startOnStore(UIUserInterfaceIdiomPad);
    ASSERT_EQ(home->storeCategories().size(), 3u);
    ASSERT_EQ(home->storeCategories()[0]->bookStoreInfos.size(), 4u);  // the server sends four at most
    EXPECT_EQ(title(), "墨川书城");
    const CGRect B = bookStoreView()->bounds();
    ASSERT_EQ(B.size.width, 1024);

    Layout l = layout();
    // The tablet row holds four covers, so 4 + 2 + 0 gives six buttons.
    ASSERT_EQ(l.coverButtons.size(), 6u);  // 4, then 2, then none
    // Four 158-wide covers plus 24-point margins on each side take 680 of the 1024 width. The
    // remaining 344 is split over three gaps of 114.67. The second cover therefore starts at 24 +
    // 158 + 114.67 = 296.67.
    const double g = (1024 - 680) / 3.0;
    const double xs[] = {24, 24 + 158 + g, 24 + 2 * (158 + g), 24 + 3 * (158 + g)};
    expectNear(xs[1], 296.67, "second cover");
    expectNear(xs[2], 569.33, "third cover");
    expectNear(xs[3], 842, "fourth cover");
    // The first block starts under the 300-high carousel. Covers begin after the 64 header, a 1
    // separator and a 24 gap, so t0 = 389. A cover row takes 210 for the picture, 54 for the name
    // and 15 more, so y1 = 389 + 279 = 668. The empty third block still gets a row's 279 in the
    // content height.
    const double y0 = 300, t0 = y0 + 64 + 1 + 24, y1 = t0 + 264 + 15, t1 = y1 + 89, y2 = t1 + 279, t2 = y2 + 89;
    for (int k = 0; k < 4; ++k) {
        expectNear(l.coverButtons[k]->frame().origin.x, xs[k], "cover x");
        EXPECT_EQ(l.coverButtons[k]->frame().origin.y, t0);
        EXPECT_EQ(l.coverButtons[k]->tag(), home->storeCategories()[0]->bookStoreInfos[k]->ID);
        // The picture, its frame overlay and the button share one rectangle, so a tap anywhere on
        // the cover reaches the button.
        EXPECT_EQ(l.covers[k]->frame(), l.coverButtons[k]->frame());
        const auto& image = home->storeCategories()[0]->bookStoreInfos[k]->image;
        ASSERT_TRUE(image && !image->empty());
        EXPECT_EQ(l.covers[k]->imageAddress(), *image);
        EXPECT_EQ(l.frames[k]->frame(), l.coverButtons[k]->frame());
        // The shadow reaches 22 to the left of the cover and 2 above it.
        EXPECT_EQ(l.shadows[k]->frame(), CGRectMake(xs[k] - 22, t0 - 2, 197, 244));
        EXPECT_EQ(l.names[k]->frame(), CGRectMake(xs[k], t0 + 210, 158, 54));
        EXPECT_EQ(l.names[k]->text(), home->storeCategories()[0]->bookStoreInfos[k]->bookname.value_or("?"));
        EXPECT_EQ(l.names[k]->font().pointSize(), 16);
        EXPECT_EQ(l.names[k]->textColor(), UIColor::fromRGB255(43, 43, 43));
        EXPECT_EQ(l.names[k]->textAlignment(), NSTextAlignmentCenter);
    }
    // The second block restarts the row: its first cover is on the next row down, and its second
    // cover is back in the second column.
    EXPECT_EQ(l.coverButtons[4]->frame().origin.y, t1);
    EXPECT_EQ(l.coverButtons[5]->frame().origin.x, xs[1]);

    // Headers: name at x 30, "更多" at the right edge less 30, 64 high.
    ASSERT_EQ(l.headers.size(), 6u);
    const double blockY[] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
        UILabel* name = l.headers[2 * i];
        UILabel* more = l.headers[2 * i + 1];
        EXPECT_EQ(name->text(), home->storeCategories()[i]->name.value_or("?"));
        // The name label is exactly as wide as its text at 18 points, so an empty name gets zero
        // width.
        EXPECT_EQ(name->frame(), CGRectMake(30, blockY[i], sizeWithFont(name->text(), UIFont::systemFontOfSize(18)).width, 64));
        EXPECT_EQ(more->text(), "更多");
        // "更多" is 36 wide and sits 30 from the right edge: 1024 − 30 − 36 = 958.
        EXPECT_EQ(more->frame(), CGRectMake(1024 - 30 - 36, blockY[i], 36, 64));
        EXPECT_EQ(more->textColor(), UIColor::fromRGB255(42, 42, 42));
        EXPECT_EQ(l.more[i]->frame(), more->frame());
        // Each "更多" button's tag is its category's index in storeCategories(); btOnBookCategory
        // resolves it through that index.
        EXPECT_EQ(l.more[i]->tag(), i);
    }
    // Separators: under each header, and above every header but the first.
    std::vector<double> lineYs;
    for (auto* line : l.lines) {
        EXPECT_EQ(line->frame().size, CGSizeMake(1024, 1));
        EXPECT_EQ(line->frame().origin.x, 0);
        EXPECT_EQ(line->backgroundColor(), UIColor::fromRGB255(157, 157, 160));
        lineYs.push_back(line->frame().origin.y);
    }
    // Block 0 gets only the line under its header. Each later block adds its under-header line
    // before the line above its header, which fixes this order.
    EXPECT_EQ(lineYs, (std::vector<double>{y0 + 64, y1 + 64, y1, y2 + 64, y2}));
    // The content is the larger of the last row's bottom and the view's height, plus 10.
    EXPECT_EQ(bookStoreView()->contentSize(), CGSizeMake(1024, std::max(t2 + 279, B.size.height) + 10));
}

TEST_F(HomeStoreTest, TabletCarouselShowsTheBannerAndOpensNothing) {
    startOnStore(UIUserInterfaceIdiomPad);
    ASSERT_TRUE(home->carousel());
    // Kept alive here to check what the rebuild does to it.
    auto carousel = std::dynamic_pointer_cast<CarouselView>(home->carousel()->sharedFromThis());
    EXPECT_EQ(carousel->superview(), bookStoreView());
    EXPECT_EQ(carousel->frame(), CGRectMake(0, 0, 1024, 300));
    EXPECT_EQ(carousel->autoresizingMask(), unsigned(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));
    EXPECT_EQ(carousel->backgroundColor(), UIColor::fromRGB255(240, 240, 240));
    EXPECT_EQ(carousel->type(), CarouselTypeCoverFlow);
    EXPECT_FALSE(carousel->isPagingEnabled());
    // These option values shape the cover flow: the spacing between items and the tilt of the side
    // items.
    EXPECT_DOUBLE_EQ(carousel->valueForOption(CarouselOptionSpacing), 0.7);
    EXPECT_DOUBLE_EQ(carousel->valueForOption(CarouselOptionTilt), 0.2222);
    ASSERT_EQ(home->storeBanner().size(), 3u);  // banner books 1, 5 and 14
    EXPECT_EQ(carousel->numberOfItems(), 3);
    auto* item = dynamic_cast<UIImageView*>(carousel->itemViewAtIndex(1));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->frame().size, CGSizeMake(527, 258));
    // Each carousel item shows its banner book's image_adv address.
    EXPECT_EQ(item->imageAddress(), home->storeBanner()[1]->image_adv.value_or("?"));
    EXPECT_TRUE(item->layer().masksToBounds);
    EXPECT_EQ(item->layer().cornerRadius, 20);
    EXPECT_EQ(item->layer().borderWidth, 0);

    // On the tablet a tap on the carousel opens nothing, unlike the phone banner.
    tapCentre(carousel.get());
    EXPECT_TRUE(home->openings.empty());

    // The next rebuild replaces the carousel.
    chooseStore();
    // Choosing the store again rebuilds it with a new carousel.
    EXPECT_NE(home->carousel(), carousel.get());
    // The old carousel is detached and its data source cleared.
    EXPECT_EQ(carousel->superview(), nullptr);
    EXPECT_EQ(carousel->dataSource(), nullptr);
}

TEST_F(HomeStoreTest, PhoneBlocksUnderTheBanner) {
    startOnStore(UIUserInterfaceIdiomPhone);
    const CGRect B = bookStoreView()->bounds();
    ASSERT_EQ(B.size.width, 320);
    // Phone blocks start at the banner's bottom edge rather than at a fixed y.
    const double top = bookad1()->frame().origin.y + bookad1()->frame().size.height;
    ASSERT_EQ(home->storeCategories().size(), 4u);
    Layout l = layout();
    // A phone row holds three covers, so the fourth book of each category is not shown.
    ASSERT_EQ(l.coverButtons.size(), 12u);  // three of each category's four
    // Three 79-wide covers leave 83 of 320, split into four equal gaps of 20.75. That gives x =
    // 20.75, 120.5 and 220.25.
    const double xs[] = {20.75, 120.5, 220.25};
    double y = top;
    for (int i = 0; i < 4; ++i) {
        // Covers start after a 32 header, a 1 separator and a 12 gap. The next block starts after
        // 105 for the cover, 27 for the name and 15 more.
        const double t = y + 32 + 1 + 12;
        EXPECT_EQ(l.headers[2 * i]->frame().origin, CGPointMake(15, y));
        EXPECT_EQ(l.headers[2 * i]->frame().size.height, 32);
        EXPECT_EQ(l.headers[2 * i + 1]->frame(), CGRectMake(320 - 15 - 36, y, 36, 32));
        for (int k = 0; k < 3; ++k) {
            UIButton* b = l.coverButtons[3 * i + k];
            EXPECT_EQ(b->frame(), CGRectMake(xs[k], t, 79, 105));
            // Phone shadows are the tablet offsets and sizes halved: 11 and 1, at 98.5x122.
            EXPECT_EQ(l.shadows[3 * i + k]->frame(), CGRectMake(xs[k] - 11, t - 1, 98.5, 122));
            EXPECT_EQ(l.names[3 * i + k]->frame(), CGRectMake(xs[k], t + 105, 79, 27));
        }
        y = t + 132 + 15;
    }
    for (auto* line : l.lines) EXPECT_EQ(line->frame().size, CGSizeMake(320, 0.5));
    // There are seven separators: four under headers and three above every header but the first.
    EXPECT_EQ(l.lines.size(), 7u);
    EXPECT_EQ(bookStoreView()->contentSize(), CGSizeMake(320, std::max(y, B.size.height) + 10));

    // The banner got the banner books' pictures, one per page.
    EXPECT_EQ(bookad1()->count(), 3);
    // One picture per page; the banner's tag is −1.
    EXPECT_EQ(bookad1()->coutbyonce(), 1);
    EXPECT_EQ(bookad1()->tag(), -1);
    EXPECT_EQ(bookad1()->superview(), bookStoreView());
}

TEST_F(HomeStoreTest, MoreAndCoverTapsOpenTheCategoryAndTheBook) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        startOnStore(idiom);
        Layout l = layout();
        ASSERT_GE(l.more.size(), 2u);
        // more[1] belongs to the second category and opens the category screen with that
        // category's record.
        tapInStore(l.more[1]);
        ASSERT_EQ(home->screens(), std::vector<std::string>{"category"});
        EXPECT_EQ(home->lastCategory, home->storeCategories()[1]);
        EXPECT_EQ(nav->topViewController(), home->openings[0].made.get());
        // Popping back to the root first means the cover tap starts from the store again.
        nav->popToRootViewControllerAnimated(false);
        settle();

        UIButton* cover = l.coverButtons[1];
        tapInStore(cover);
        ASSERT_EQ(home->openings.size(), 2u);
        EXPECT_EQ(home->openings[1].screen, "detail");
        EXPECT_EQ(home->openings[1].number, cover->tag());
        // The record is compared by pointer, so the detail screen gets the very object the index
        // holds, not a copy.
        EXPECT_EQ(home->lastDetail, home->storeCategories()[0]->bookStoreInfos[1]);  // the index's own record
        EXPECT_EQ(nav->topViewController(), home->openings[1].made.get());
    }
}

TEST_F(HomeStoreTest, CoverTapOpensTheFirstBookWithThatId) {
    startOnStore(UIUserInterfaceIdiomPhone);
    auto first = book(7, "甲");
    auto again = book(7, "乙");
    // Book 7 appears in both categories, with different names.
    deliverIndex({category("一", {book(1, "一"), first}), category("二", {again})}, {});
    Layout l = layout();
    ASSERT_EQ(l.coverButtons.size(), 3u);
    // The lookup goes by the button's tag, the book id. The first match in index order wins, so
    // tapping the second category's copy still opens "甲".
    tapInStore(l.coverButtons[2]);  // the second category's book 7
    ASSERT_EQ(home->screens(), std::vector<std::string>{"detail"});
    ASSERT_NE(home->lastDetail, nullptr);
    EXPECT_EQ(home->lastDetail->bookname.value_or(""), "甲");

    // A tag that names no book opens nothing.
    home->openings.clear();
    auto stray = std::make_shared<UIButton>();
    stray->setTag(99);
    // Tag 99 matches no id in the index, so nothing is pushed.
    home->btOnBookDetail(stray.get());
    EXPECT_TRUE(home->openings.empty());
}

TEST_F(HomeStoreTest, AbsentNamesShowNothing) {
    startOnStore(UIUserInterfaceIdiomPad);
    auto nameless = std::make_shared<BookStoreCategory>();
    auto untitled = std::make_shared<BookStoreInfo>();
    untitled->ID = 3;
    nameless->bookStoreInfos = {untitled};
    // The untitled book is also the only banner book, so the carousel gets one item with no
    // picture.
    deliverIndex({nameless}, {untitled});
    Layout l = layout();
    ASSERT_EQ(l.headers.size(), 2u);
    EXPECT_EQ(l.headers[0]->text(), "");
    // The header's width comes from measuring its text, and an empty text measures zero.
    EXPECT_EQ(l.headers[0]->frame().size.width, 0);
    ASSERT_EQ(l.names.size(), 1u);
    EXPECT_EQ(l.names[0]->text(), "");
    EXPECT_EQ(l.covers[0]->imageAddress(), "");
    EXPECT_EQ(home->carousel()->numberOfItems(), 1);
}

TEST_F(HomeStoreTest, FailedRefreshKeepsTheLayoutAndTheIndexItShows) {
    startOnStore(UIUserInterfaceIdiomPad);
    const auto categories = home->storeCategories();
    const size_t views = bookStoreView()->subviews().size();
    // With the server stopped, the next index request fails at the transport.
    server().stop();
    chooseStore();
    ASSERT_FALSE(Toast::history().empty());
    EXPECT_EQ(Toast::history().back().text, "网络连接失败");
    // An unchanged subview count, categories and carousel show the old layout and its index are
    // kept, not cleared.
    EXPECT_EQ(bookStoreView()->subviews().size(), views);
    EXPECT_EQ(home->storeCategories(), categories);
    EXPECT_EQ(home->carousel()->numberOfItems(), 3);

    Layout l = layout();
    ASSERT_EQ(l.more.size(), categories.size());
    ASSERT_GE(l.more.size(), 3u);
    ASSERT_FALSE(l.coverButtons.empty());
    // Taps still resolve against the kept index: more[2] opens categories[2], and the first cover
    // opens the first book.
    tapInStore(l.more[2]);
    nav->popToRootViewControllerAnimated(false);
    settle();
    tapInStore(l.coverButtons[0]);
    ASSERT_EQ(home->screens(), (std::vector<std::string>{"category", "detail"}));
    EXPECT_EQ(home->lastCategory, categories[2]);
    EXPECT_EQ(home->lastDetail, categories[0]->bookStoreInfos[0]);

    // Category numbers outside the index open nothing.
    home->openings.clear();
    auto stray = std::make_shared<UIButton>();
    // Negative tags and tags past the last category index are rejected without opening a screen.
    for (int tag : {-1, 4, 100}) {
        stray->setTag(tag);
        home->btOnBookCategory(stray.get());
    }
    EXPECT_TRUE(home->openings.empty());
}

TEST_F(HomeStoreTest, RebuildRemovesExactlyTheViewsItAdded) {
    startOnStore(UIUserInterfaceIdiomPhone);
    // This view was not added by the rebuild and has the default tag 0.
    auto foreign = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));  // not of the layout, tag 0
    bookStoreView()->addSubview(foreign);
    const size_t count = bookStoreView()->subviews().size();
    chooseStore();
    EXPECT_EQ(foreign->superview(), bookStoreView());
    EXPECT_EQ(bookad1()->superview(), bookStoreView());
    // An equal count shows the rebuild removed only the views it had added and then added the same
    // number back.
    EXPECT_EQ(bookStoreView()->subviews().size(), count);

    // An empty index leaves the banner, the foreign view and the content
    // height of the larger of the banner bottom and the view's height, plus 10.
    deliverIndex({}, {});
    // Only the banner and the foreign view remain once the index has no categories.
    EXPECT_EQ(bookStoreView()->subviews().size(), 2u);
    const double bannerBottom = bookad1()->frame().origin.y + bookad1()->frame().size.height;
    EXPECT_EQ(bookStoreView()->contentSize().height,
              std::max(bannerBottom, bookStoreView()->bounds().size.height) + 10);
    // An empty banner list leaves the banner with no pages.
    EXPECT_EQ(bookad1()->count(), 0);
}

TEST_F(HomeStoreTest, PhoneBannerPagesAndTaps) {
    startOnStore(UIUserInterfaceIdiomPhone);
    ASSERT_EQ(home->storeBanner().size(), 3u);
    UIScrollView* strip = bookad1()->scrollView();
    ASSERT_NE(strip, nullptr);
    const double W = strip->frame().size.width;
    // The strip's content is one page width per banner book.
    EXPECT_EQ(strip->contentSize().width, 3 * W);

    // A tap on the second page opens banner book 1.
    strip->setContentOffset(CGPointMake(W, 0));
    tapCentre(bookad1());
    ASSERT_EQ(home->screens(), std::vector<std::string>{"detail"});
    EXPECT_EQ(home->lastDetail, home->storeBanner()[1]);

    // Another banner is ignored.
    auto other = std::make_shared<ScrollViewWithImages>(CGRectMake(0, 0, 320, 100));
    // Taps from another banner, past the last page (3 of 3) or at −1 are ignored, so only the
    // earlier opening remains.
    home->ClickedAtImageIndexview(0, other.get());
    home->ClickedAtImageIndexview(3, bookad1());
    home->ClickedAtImageIndexview(-1, bookad1());
    EXPECT_EQ(home->openings.size(), 1u);
}

TEST_F(HomeStoreTest, BannerBookWithoutAPictureKeepsItsPlace) {
    startOnStore(UIUserInterfaceIdiomPhone);
    auto b1 = book(1, "一", "http://127.0.0.1:9/a.png");
    auto b2 = book(2, "二");  // no banner picture
    auto b3 = book(3, "三", "http://127.0.0.1:9/c.png");
    deliverIndex({}, {b1, b2, b3});
    EXPECT_EQ(bookad1()->count(), 3);
    UIScrollView* strip = bookad1()->scrollView();
    ASSERT_NE(strip, nullptr);
    // Pages are tagged by their index from 0. Book 2's page exists with an empty address, so book
    // 3 stays on page 2.
    auto* second = dynamic_cast<UIImageView*>(strip->viewWithTag(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->imageAddress(), "");
    auto* third = dynamic_cast<UIImageView*>(strip->viewWithTag(2));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->imageAddress(), "http://127.0.0.1:9/c.png");

    // Showing page 2 and tapping opens "三", confirming the empty page did not shift the pages
    // after it.
    strip->setContentOffset(CGPointMake(2 * strip->frame().size.width, 0));
    tapCentre(bookad1());
    ASSERT_EQ(home->screens(), std::vector<std::string>{"detail"});
    ASSERT_NE(home->lastDetail, nullptr);
    EXPECT_EQ(home->lastDetail->bookname.value_or(""), "三");
}
