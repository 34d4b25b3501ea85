// The resource categories of a book against the in-process devserver: the
// request as the server received it, the rows per device (one category per
// phone row, two per tablet row with an empty right slot for an odd count),
// the contents screen each opens, the header with its tablet button, reused
// tablet rows, and a refused request.

#include <gtest/gtest.h>

#include "tests/support/ScreenHarness.h"
#include "platform/kit/Kit.h"
#include "ui/valueadded/QYResourceDownLoadViewController.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"
#include "ui/valueadded/ResourceCell.h"
#include "ui/valueadded/ZengZhiDetailHeaderView.h"

namespace {

std::shared_ptr<AppreciationBookInfo> book(const std::string& id) {
    auto b = std::make_shared<AppreciationBookInfo>();
    b->parse({{"ID", id}, {"TSMC", "初中语文同步练习 七年级上册"}, {"TSFM", "zengzhi/cover1.png"}});
    return b;
}

// One category whose id and name are both `name`, with its count passed as a string. A
// ResourceCell shows that count with "份" appended, so `service("B", 2)` reads "2份".
std::shared_ptr<AppreciationServiceInfo> service(const std::string& name, int count) {
    auto s = std::make_shared<AppreciationServiceInfo>();
    s->parse({{"FWXID", name}, {"FWXMC", name}, {"FWNRSL", std::to_string(count)}, {"TPLJ", "icon.png"}});
    return s;
}

// Keeps the pushed screen and its navigation controller as members so both outlive each call to
// open. A second open in the same test replaces them.
class ZengZhiResourceTest : public testsupport::ScreenTest {
protected:
    // Calls useDevice before make so the controller is built for the idiom: the tablet screen
    // reports the "_iPad" nib. The defaults (book "1", 北京, 语文) are the request the phone and
    // tablet row tests expect five categories for.
    QYZengZhiResourceViewController* open(UIUserInterfaceIdiom idiom, const std::string& id = "1",
                                          const std::string& sf = "北京", const std::string& xk = "语文") {
        useDevice(idiom, 7);
        screen = QYZengZhiResourceViewController::make(book(id), sf, xk);
        nav = pushScreen(screen);
        return screen.get();
    }
    // Valid only after open has set `screen`.
    UITableView* table() const { return screen->tableview.get(); }
    template <class Cell>
    Cell* cellAt(int row) const {
        return dynamic_cast<Cell*>(table()->cellForRowAtIndexPath(NSIndexPath{0, row}));
    }

    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<QYZengZhiResourceViewController> screen;
};

TEST_F(ZengZhiResourceTest, CategoriesAreAskedForTheBookProvinceAndSubject) {
    open(UIUserInterfaceIdiomPhone, "1", "北京", "语文");
    // While the request is in flight the screen carries an overlay titled "请稍候..". After
    // waitForTransfers the overlay is gone.
    EXPECT_EQ(overlayOn(screen->view().get())->labelText(), "请稍候..");
    waitForTransfers();
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    // `received` lists what the devserver recorded under that method name. Exactly one request
    // means opening the screen asks once, carrying TSID, XK and SF from open's arguments.
    const auto asked = received("GetTuShuZengZhiFuWuXiangByID");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].params.value("TSID", ""), "1");
    EXPECT_EQ(asked[0].params.value("XK", ""), "语文");
    EXPECT_EQ(asked[0].params.value("SF", ""), "北京");
    EXPECT_EQ(screen->nibName(), "QYZengZhiResourceViewController");
    ASSERT_NE(buttonTitled("返回"), nullptr);

    // A book the server does not know: an empty list and the server's word.
    open(UIUserInterfaceIdiomPhone, "999");
    waitForTransfers();
    EXPECT_EQ(table()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    EXPECT_EQ(toastHistory(), std::vector<std::string>{"未找到该图书"});

    // A request that fails says so too: it is not a book without resources.
    Settings unreachable = Settings::shared();
    unreachable.valueAddedServer = "http://127.0.0.1:1";
    Settings::install(unreachable);
    open(UIUserInterfaceIdiomPhone, "1");
    waitForTransfers();
    EXPECT_EQ(table()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    EXPECT_EQ(toastHistory(), (std::vector<std::string>{"未找到该图书", "网络连接失败"}));
}

// On the phone each category fills one row 86 points tall. The logo is 66 points, inset 10 from
// the top: (86 − 66) / 2. The name and count split the height into two halves of 43, starting at x
// 87 = 11 + 66 + 10.
TEST_F(ZengZhiResourceTest, OneCategoryPerPhoneRow) {
    open(UIUserInterfaceIdiomPhone);
    waitForTransfers();
    // Book 1's categories without its trial card; "北京卷真题" counts its
    // contents for 北京.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"课件下载", "4份"}, {"同步练习", "16份"}, {"听力训练", "2份"}, {"视频讲解", "1份"}, {"北京卷真题", "2份"}};
    ASSERT_EQ(table()->numberOfRowsInSection(0), int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        SCOPED_TRACE(r);
        // Scrolling each row to the top and settling makes its cell exist before cellAt asks for
        // it.
        table()->scrollToRowAtIndexPathatScrollPositionanimated(NSIndexPath{0, r}, UITableViewScrollPositionTop, false);
        settle();
        auto* cell = cellAt<ResourceCell>(r);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(table()->rectForRowAtIndexPath(NSIndexPath{0, r}).size.height, 86);
        EXPECT_EQ(cell->labelName()->text(), rows[size_t(r)].first);
        EXPECT_EQ(cell->labelCount()->text(), rows[size_t(r)].second);
        EXPECT_EQ(cell->imageBk()->frame(), CGRectMake(0, 0, 320, 86));
        EXPECT_EQ(cell->imageLogo()->frame(), CGRectMake(11, 10, 66, 66));
        EXPECT_EQ(cell->labelName()->frame(), CGRectMake(87, 0, 200, 43));
        EXPECT_EQ(cell->labelCount()->frame(), CGRectMake(87, 43, 200, 43));
        EXPECT_NE(cell->imageLogo()->imageAddress().find("zengzhi/icon_"), std::string::npos);
    }

    // A row opens its category's contents, titled "%@-资源下载".
    table()->scrollToRowAtIndexPathatScrollPositionanimated(NSIndexPath{0, 4}, UITableViewScrollPositionBottom, false);
    settle();
    ASSERT_TRUE(tap(cellAt<ResourceCell>(4)));
    auto* contents = dynamic_cast<QYResourceDownLoadViewController*>(nav->topViewController());
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->nibName(), "QYResourceDownLoadViewController");
    EXPECT_EQ(contents->title(), "北京卷真题-资源下载");
    // A pointer comparison: the contents screen holds the very service object the list shows in
    // that row, along with the province and subject the list was opened with.
    EXPECT_EQ(contents->info(), screen->services()[4]);
    EXPECT_EQ(contents->sfName(), "北京");
    EXPECT_EQ(contents->xkName(), "语文");
    // Lets the contents screen's own requests finish before the test ends.
    waitForTransfers();
}

// On the tablet two categories share a row, so five categories take ceil(5 / 2) = 3 rows. Row 1
// holds the third and fourth, row 2 the fifth alone.
TEST_F(ZengZhiResourceTest, TwoCategoriesPerTabletRowWithAnEmptyRightSlotForAnOddCount) {
    open(UIUserInterfaceIdiomPad);
    waitForTransfers();
    EXPECT_EQ(screen->nibName(), "QYZengZhiResourceViewController_iPad");
    ASSERT_EQ(table()->numberOfRowsInSection(0), 3);
    // Scrolling the last row to the bottom brings both rows 1 and 2 on screen, so both cells can
    // be fetched.
    table()->scrollToRowAtIndexPathatScrollPositionanimated(NSIndexPath{0, 2}, UITableViewScrollPositionBottom, false);
    settle();
    auto* full = cellAt<ResourceCell_iPad>(1);
    auto* half = cellAt<ResourceCell_iPad>(2);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(table()->rectForRowAtIndexPath(NSIndexPath{0, 2}).size.height, 145);

    EXPECT_EQ(full->labelName(1)->text(), "听力训练");
    EXPECT_EQ(full->labelName(2)->text(), "视频讲解");
    EXPECT_EQ(full->labelCount(2)->text(), "1份");
    // The right slot starts at x 512, half of 1024. The logo sits at 512 + 30 = 542, centred in
    // the 145-point row at (145 − 100) / 2 = 22.5. The name starts at 542 + 100 + 10 = 652. Name
    // and count each take half the height, 72.5.
    EXPECT_EQ(full->imageLogo(2)->frame(), CGRectMake(542, 22.5, 100, 100));
    EXPECT_EQ(full->labelName(2)->frame(), CGRectMake(652, 0, 200, 72.5));
    EXPECT_EQ(full->labelCount(2)->frame(), CGRectMake(652, 72.5, 200, 72.5));  // under the name
    EXPECT_EQ(full->button(1)->frame(), CGRectMake(0, 0, 512, 145));
    EXPECT_EQ(full->button(2)->frame(), CGRectMake(512, 0, 512, 145));
    // line2 is the one-point divider in the last column of the left half. line3 is the bottom rule
    // on the row's last point, 144.
    EXPECT_EQ(full->line2()->frame(), CGRectMake(511, 0, 1, 145));
    EXPECT_EQ(full->line3()->frame(), CGRectMake(0, 144, 1024, 1));

    EXPECT_EQ(half->labelName(1)->text(), "北京卷真题");
    // With an odd count the last row gets no second service. Its right slot is cleared: empty
    // texts, no image, no image address.
    EXPECT_EQ(half->info2(), nullptr);
    EXPECT_EQ(half->labelName(2)->text(), "");
    EXPECT_EQ(half->labelCount(2)->text(), "");
    EXPECT_EQ(half->imageLogo(2)->image(), nullptr);
    EXPECT_EQ(half->imageLogo(2)->imageAddress(), "");
    // With the right half empty the bottom rule spans only the left half, 512 points.
    EXPECT_EQ(half->line3()->frame(), CGRectMake(0, 144, 512, 1));
    // The empty half hides its button: a tap there reaches the row, which
    // opens nothing on the tablet, and the button itself opens nothing either.
    EXPECT_TRUE(half->button(2)->isHidden());
    // `tap` still succeeds because the touch lands on the row itself. Neither that tap nor calling
    // btOnClick directly pushes anything: the stack stays at the 2 controllers it had.
    EXPECT_TRUE(tap(half->button(2)));
    half->btOnClick(half->button(2));
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // A filled half opens its category's contents, titled with the name alone.
    ASSERT_TRUE(tap(full->button(2)));
    auto* contents = dynamic_cast<QYResourceDownLoadViewController*>(nav->topViewController());
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->nibName(), "QYResourceDownLoadViewController_iPad");
    EXPECT_EQ(contents->title(), "视频讲解");
    EXPECT_EQ(contents->info(), full->info2());
    EXPECT_EQ(contents->sfName(), "北京");
    EXPECT_EQ(contents->xkName(), "语文");
    waitForTransfers();
}

TEST_F(ZengZhiResourceTest, AReusedTabletRowEmptiesItsRightSlot) {
    // The cell is built outside any table, so the kit is reset to the tablet idiom first and reset
    // again at the end. No ASSERT stands between the two resets, so the second always runs.
    Kit::reset(UIUserInterfaceIdiomPad, 7);
    auto owned = std::make_shared<ResourceCell_iPad>();
    ResourceCell_iPad& cell = *owned;
    cell.setFrame(CGRectMake(0, 0, 1024, 145));
    // First use: both halves filled, right button visible, count "2份".
    cell.setData(service("A", 1), service("B", 2));
    cell.layoutIfNeeded();
    EXPECT_FALSE(cell.button(2)->isHidden());
    EXPECT_EQ(cell.labelCount(2)->text(), "2份");
    // Reused with no second service. Every right-slot view hides, the texts and image address are
    // cleared, and the bottom rule shrinks to the left half's 512 points.
    cell.setData(service("C", 3), nullptr);
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.labelName(1)->text(), "C");
    for (UIView* v : std::initializer_list<UIView*>{cell.imageLogo(2), cell.labelName(2), cell.labelCount(2),
                                                    cell.button(2)})
        EXPECT_TRUE(v->isHidden());
    EXPECT_EQ(cell.labelName(2)->text(), "");
    EXPECT_EQ(cell.imageLogo(2)->imageAddress(), "");
    EXPECT_EQ(cell.line3()->frame().size.width, 512);
    Kit::reset();
}

TEST_F(ZengZhiResourceTest, HeaderPerDeviceAndItsTabletButton) {
    open(UIUserInterfaceIdiomPhone);
    waitForTransfers();
    ZengZhiDetailHeaderView* header = screen->header();
    // The header is installed as the table's header view, not as a separate subview of the screen.
    EXPECT_EQ(table()->tableHeaderView().get(), header);
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, 115));
    EXPECT_EQ(header->labelname()->text(), "初中语文同步练习 七年级上册");
    EXPECT_EQ(header->labelarea()->text(), "省份：北京");
    EXPECT_EQ(header->labelXueke()->text(), "学科：语文");
    // In the window, where the user reads them.
    for (const char* text : {"初中语文同步练习 七年级上册", "省份：北京", "学科：语文"}) {
        UILabel* shown = labelWithText(text);
        EXPECT_TRUE(shown && shown->isDescendantOfView(header)) << text;
    }
    EXPECT_TRUE(header->imageFengmian()->isDescendantOfView(header));
    ASSERT_TRUE(screen->info()->TSFM.has_value());
    EXPECT_EQ(header->imageFengmian()->imageAddress(), *screen->info()->TSFM);  // the book's cover
    EXPECT_EQ(header->bkview()->frame(), CGRectMake(0, 0, 320, 115));
    EXPECT_EQ(header->imageFengmian()->frame(), CGRectMake(10, 12.5, 65, 90));
    EXPECT_EQ(header->labelname()->frame(), CGRectMake(85, 12.5, 230, 45));
    // "省份：北京" is five characters of 14 points.
    EXPECT_EQ(header->labelarea()->frame(), CGRectMake(85, 57.5, 70, 22.5));
    EXPECT_EQ(header->labelXueke()->frame(), CGRectMake(85, 80, 70, 22.5));
    // On this screen even an explicit setBShowButton(true) followed by layout leaves the button
    // hidden.
    header->setBShowButton(true);
    header->layoutIfNeeded();
    EXPECT_TRUE(header->button()->isHidden());

    open(UIUserInterfaceIdiomPad);
    waitForTransfers();
    header = screen->header();
    // Tablet header is 1024 × 230. The cover is 130 × 180, centred at y (230 − 180) / 2 = 25. The
    // name starts at 30 + 130 + 10 = 170 and runs to 1024 − 5: width 849.
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 1024, 230));
    EXPECT_EQ(header->imageFengmian()->frame(), CGRectMake(30, 25, 130, 180));
    EXPECT_EQ(header->labelname()->frame(), CGRectMake(170, 25, 849, 35));
    EXPECT_EQ(header->labelarea()->frame(), CGRectMake(170, 120, 90, 45));
    EXPECT_EQ(header->labelXueke()->frame(), CGRectMake(170, 165, 90, 45));
    // This screen never shows the button.
    EXPECT_TRUE(header->button()->isHidden());

    // As the book detail of "我的增值" uses it: shown, it opens the categories on nav.
    auto owned = std::make_shared<ZengZhiDetailHeaderView>(CGRectMake(0, 0, 1024, 230));
    ZengZhiDetailHeaderView& detail = *owned;
    auto info = book("2");
    detail.setData(info, std::string("全国"), std::string("英语"));
    detail.setNav(nav.get());
    detail.layoutIfNeeded();
    EXPECT_TRUE(detail.button()->isHidden());
    detail.setBShowButton(true);
    detail.layoutIfNeeded();
    EXPECT_FALSE(detail.button()->isHidden());
    EXPECT_EQ(detail.button()->frame(), CGRectMake(890, 90, 110, 50));
    EXPECT_EQ(detail.button()->titleForState(UIControlStateNormal), "下载资源 ");
    EXPECT_EQ(detail.button()->titleColorForState(UIControlStateNormal), UIColor::whiteColor());
    EXPECT_EQ(detail.button()->titleLabel()->font().pointSize(), 20);
    EXPECT_EQ(detail.button()->contentEdgeInsets().top, 5);
    EXPECT_EQ(detail.button()->backgroundImageForState(UIControlStateNormal)->name(), "ipad_btn_determine");
    detail.button()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle();
    auto* pushed = dynamic_cast<QYZengZhiResourceViewController*>(nav->topViewController());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->nibName(), "QYZengZhiResourceViewController_iPad");
    EXPECT_EQ(pushed->info(), info);
    EXPECT_EQ(pushed->getSFNAME(), "全国");
    EXPECT_EQ(pushed->getXKNAME(), "英语");
    waitForTransfers();
}

TEST_F(ZengZhiResourceTest, AbsentValuesLeaveTheirPlaceEmpty) {
    // A missing province or subject keeps only the label prefix, and a missing name keeps only the
    // "-资源下载" suffix.
    EXPECT_EQ(ZengZhiDetailHeaderView::areaText(std::nullopt), "省份：");
    EXPECT_EQ(ZengZhiDetailHeaderView::xuekeText(std::nullopt), "学科：");
    EXPECT_EQ(QYZengZhiResourceViewController::downloadTitle(std::nullopt), "-资源下载");
    EXPECT_EQ(QYZengZhiResourceViewController::downloadTitle(std::string("课件下载")), "课件下载-资源下载");
    XueKeAndShengFenInfo unnamed;
    // A default-constructed subject info with no province still yields the separator alone.
    EXPECT_EQ(QYZengZhiYanZhengViewController::choiceText(&unnamed, nullptr), ",");
    Kit::reset(UIUserInterfaceIdiomPhone, 7);
    // A default-constructed service shows an empty name and a count of "0份". The kit is reset to
    // the phone idiom around building the cell and header and reset again afterwards.
    auto cell = std::make_shared<ResourceCell>();
    auto s = std::make_shared<AppreciationServiceInfo>();
    cell->setData(s);
    EXPECT_EQ(cell->labelName()->text(), "");
    EXPECT_EQ(cell->labelCount()->text(), "0份");
    auto header = std::make_shared<ZengZhiDetailHeaderView>(CGRectMake(0, 0, 320, 115));
    header->setData(std::make_shared<AppreciationBookInfo>(), std::nullopt, std::nullopt);
    EXPECT_EQ(header->labelname()->text(), "");
    EXPECT_EQ(header->labelarea()->text(), "省份：");
    Kit::reset();
}

}  // namespace
