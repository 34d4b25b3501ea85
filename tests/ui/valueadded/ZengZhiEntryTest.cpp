// The value-added entry screen and its province/subject picker against the
// in-process devserver: the picker's columns (the book's provinces from the
// start, the server's subjects once they arrive), the untouched and a moved
// selection, empty columns handing back nothing, the entry's checks in order,
// the phone's push and the tablet's sheet, and the home screen opening it.

#include <gtest/gtest.h>

#include "tests/support/ScreenHarness.h"
#include "ui/account/FormSheet.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/valueadded/QYAreaSubjectSelectViewController.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"

namespace {

std::shared_ptr<AppreciationBookInfo> book(const nlohmann::json& d) {
    auto b = std::make_shared<AppreciationBookInfo>();
    b->parse(d);
    return b;
}

// Book 1 of the devserver's sample content.
std::shared_ptr<AppreciationBookInfo> book1() {
    return book({{"ID", "1"}, {"TSMC", "初中语文同步练习 七年级上册"}, {"SYSF", "北京,上海,广东"}});
}

class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeZengZhiYanZhengViewController;
};

// The opener's screen under the tablet sheet: notes whether the sheet was
// still up when a push covered it.
class SheetOpener : public UIViewController {
public:
    std::vector<bool> sheetUpWhenCovered;
    void viewWillDisappear(bool animated) override {
        UIViewController::viewWillDisappear(animated);
        // The presentation belongs to the outermost container, the navigation controller.
        sheetUpWhenCovered.push_back(navigationController()->presentedViewController() != nullptr);
    }
};

class ZengZhiEntryTest : public testsupport::ScreenTest {
protected:
    // The entry screen pushed on the phone (above a plain screen).
    std::shared_ptr<QYZengZhiYanZhengViewController> openOnPhone(std::shared_ptr<AppreciationBookInfo> info) {
        useDevice(UIUserInterfaceIdiomPhone, 7);
        entry = QYZengZhiYanZhengViewController::make(std::move(info), nullptr);
        pushScreen(entry);
        return entry;
    }
    // The entry screen in a tablet form sheet over `home`, as the home screen shows it.
    std::shared_ptr<QYZengZhiYanZhengViewController> openOnTablet(std::shared_ptr<AppreciationBookInfo> info) {
        useDevice(UIUserInterfaceIdiomPad, 7);
        opener = std::make_shared<SheetOpener>();
        homeNav = std::make_shared<UINavigationController>(opener);
        show(homeNav);
        entry = QYZengZhiYanZhengViewController::make(std::move(info), homeNav.get());
        FormSheet::presentSheet(opener.get(), entry, CGSizeMake(514, 422), false);
        settle();
        return entry;
    }
    QYAreaSubjectSelectViewController* openPicker() {
        EXPECT_TRUE(tapText("省份和学科"));
        auto* picker = dynamic_cast<QYAreaSubjectSelectViewController*>(topScreen());
        EXPECT_NE(picker, nullptr);
        return picker;
    }
    std::vector<std::string> titles(QYAreaSubjectSelectViewController* screen, int column) {
        std::vector<std::string> out;
        UIPickerView* p = screen->picker.get();
        for (int r = 0; r < p->numberOfRowsInComponent(column); ++r)
            out.push_back(p->titleForRowforComponent(r, column).value_or("<none>"));
        return out;
    }
    // "确定" on the top screen's bar; returns the alert's message, if one came.
    std::optional<std::string> confirm() {
        EXPECT_TRUE(tapText("确定"));
        if (!topAlert()) return std::nullopt;
        EXPECT_EQ(topAlert()->title(), "提示");
        EXPECT_EQ(topAlert()->buttonTitles(), std::vector<std::string>{"知道了"});
        std::optional<std::string> message = topAlert()->message();
        EXPECT_EQ(alerts().size(), 1u);
        answerAlert(0);
        return message;
    }

    std::shared_ptr<QYZengZhiYanZhengViewController> entry;
    std::shared_ptr<UINavigationController> homeNav;
    std::shared_ptr<SheetOpener> opener;
};

TEST_F(ZengZhiEntryTest, UntouchedAndMovedSelectionsOfThePicker) {
    openOnPhone(book1());
    EXPECT_EQ(confirm(), "还没有选择省份呢~");

    auto* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(navigationStack().size(), 3u);
    // The book's provinces from the start; the subjects once the server answers.
    EXPECT_EQ(titles(picker, 0), (std::vector<std::string>{"北京", "上海", "广东"}));
    EXPECT_TRUE(titles(picker, 1).empty());
    EXPECT_EQ(overlayOn(picker->view().get())->labelText(), "请稍候..");
    waitForTransfers();
    EXPECT_EQ(overlayOn(picker->view().get()), nullptr);
    EXPECT_EQ(received("GetXueKeAndShengFen").size(), 1u);
    EXPECT_EQ(titles(picker, 1),
              (std::vector<std::string>{"语文", "数学", "英语", "物理", "化学", "生物", "地理", "历史", "政治"}));
    EXPECT_EQ(picker->pickerViewwidthForComponent(picker->picker.get(), 0), 160);
    EXPECT_EQ(picker->pickerViewrowHeightForComponent(picker->picker.get(), 1), 40);

    // Untouched: the first province of the book and the first subject.
    EXPECT_EQ(confirm(), std::nullopt);
    EXPECT_EQ(topScreen(), entry.get());
    EXPECT_EQ(entry->labelAreaXueke->text(), "北京,语文");
    EXPECT_TRUE(log().contains("北京 语文"));

    // Moved: the rows the user turned to.
    picker = openPicker();
    waitForTransfers();
    picker->picker->userSelectRow(2, 0);
    picker->picker->userSelectRow(3, 1);
    EXPECT_EQ(confirm(), std::nullopt);
    EXPECT_EQ(entry->labelAreaXueke->text(), "广东,物理");
    EXPECT_EQ(entry->msf()->MC, "广东");
    EXPECT_EQ(entry->mxk()->MC, "物理");
}

// Each road to "确定" on the entry screen and the alert it ends with, if any.
TEST_F(ZengZhiEntryTest, ChecksRefuseAMissingProvinceFirstThenAMissingSubject) {
    struct Case {
        const char* name;
        std::optional<std::string> SYSF;  // absent: no province column rows
        bool waitForSubjects;
        bool reopenAndGoBack;
        std::string label;
        std::optional<std::string> alert;
    };
    const Case cases[] = {
        {"a full choice", "北京,上海", true, false, "北京,语文", std::nullopt},
        {"subjects not arrived yet", "北京,上海", false, false, "北京,", "还没有选择学科呢~"},
        {"no provinces in the book", std::nullopt, true, false, ",语文", "还没有选择省份呢~"},
        {"nothing in either column", std::nullopt, false, false, ",", "还没有选择省份呢~"},
        // "返回" keeps the choice the label shows.
        {"picker opened again and left", "北京", true, true, "北京,语文", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json d = {{"ID", "1"}};
        if (c.SYSF) d["SYSF"] = *c.SYSF;
        openOnPhone(book(d));
        openPicker();
        if (c.waitForSubjects) waitForTransfers();
        EXPECT_EQ(confirm(), std::nullopt);  // the picker always hands back
        if (c.reopenAndGoBack) {
            openPicker();
            ASSERT_TRUE(tapText("返回"));
            EXPECT_EQ(topScreen(), entry.get());
        }
        EXPECT_EQ(entry->labelAreaXueke->text(), c.label);
        EXPECT_EQ(confirm(), c.alert);
        // Refused: nothing opened; else the categories above the entry screen.
        EXPECT_EQ(navigationStack().size(), c.alert ? 2u : 3u);
        waitForTransfers();
    }
}

TEST_F(ZengZhiEntryTest, APickerWithoutAProvinceListShowsTheServersProvinces) {
    useDevice(UIUserInterfaceIdiomPhone, 7);
    auto picker = QYAreaSubjectSelectViewController::make(std::nullopt, nullptr);
    show(std::make_shared<UINavigationController>(picker));
    settle();
    EXPECT_TRUE(titles(picker.get(), 0).empty());
    waitForTransfers();
    const auto provinces = titles(picker.get(), 0);
    ASSERT_EQ(provinces.size(), 12u);
    EXPECT_EQ(provinces.front(), "北京");
    EXPECT_EQ(provinces.back(), "全国");
    EXPECT_EQ(titles(picker.get(), 1).size(), 9u);
    EXPECT_EQ(titles(picker.get(), 2).size(), 0u);
}

TEST_F(ZengZhiEntryTest, APickerOutlivingItsEntryScreenReportsNowhere) {
    openOnPhone(book1());
    auto* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    std::weak_ptr<UIViewController> gone = entry;
    {
        auto stack = navigation()->viewControllers();
        navigation()->setViewControllersanimated({stack.front(), stack.back()}, false);
    }
    entry.reset();
    ASSERT_TRUE(runUntil([&] { return gone.expired(); }));
    waitForTransfers();
    EXPECT_EQ(confirm(), std::nullopt);
    EXPECT_EQ(navigationStack().size(), 1u);
}

TEST_F(ZengZhiEntryTest, ThePhonePushesTheCategoriesAboveTheEntryScreen) {
    openOnPhone(book1());
    EXPECT_EQ(entry->nibName(), "QYZengZhiYanZhengViewController");
    auto* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    waitForTransfers();
    picker->picker->userSelectRow(1, 0);
    EXPECT_EQ(confirm(), std::nullopt);
    EXPECT_EQ(confirm(), std::nullopt);
    const auto stack = navigationStack();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[1], entry.get());
    auto* categories = dynamic_cast<QYZengZhiResourceViewController*>(stack[2]);
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(categories->nibName(), "QYZengZhiResourceViewController");
    EXPECT_EQ(categories->info(), entry->info());
    EXPECT_EQ(categories->getSFNAME(), "上海");
    EXPECT_EQ(categories->getXKNAME(), "语文");
    waitForTransfers();

    // "返回" on the entry screen pops it.
    navigation()->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(tapText("返回"));
    EXPECT_EQ(navigationStack().size(), 1u);
}

TEST_F(ZengZhiEntryTest, TheTabletDismissesItsSheetThenPushesOnTheOpenersStack) {
    openOnTablet(book1());
    EXPECT_EQ(entry->nibName(), "QYZengZhiYanZhengViewController_iPad");
    EXPECT_NE(buttonTitled("取消"), nullptr);
    // The picker is pushed inside the sheet.
    openPicker();
    EXPECT_EQ(navigation()->viewControllers().size(), 2u);
    EXPECT_EQ(presented().size(), 1u);
    waitForTransfers();
    EXPECT_EQ(confirm(), std::nullopt);
    EXPECT_EQ(confirm(), std::nullopt);

    EXPECT_TRUE(presented().empty());
    const auto& stack = homeNav->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    auto* categories = dynamic_cast<QYZengZhiResourceViewController*>(stack[1].get());
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(categories->nibName(), "QYZengZhiResourceViewController_iPad");
    EXPECT_EQ(categories->getSFNAME(), "北京");
    EXPECT_EQ(categories->getXKNAME(), "语文");
    // The sheet was gone when the categories covered the opener.
    EXPECT_EQ(opener->sheetUpWhenCovered, std::vector<bool>{false});
    EXPECT_TRUE(categories->isAppeared());
    waitForTransfers();

    // Without the opener's stack nothing is pushed; "取消" closes the sheet.
    openOnTablet(book1());
    entry->setNav(nullptr);
    openPicker();
    waitForTransfers();
    EXPECT_EQ(confirm(), std::nullopt);
    EXPECT_EQ(confirm(), std::nullopt);
    EXPECT_TRUE(presented().empty());
    EXPECT_EQ(homeNav->viewControllers().size(), 1u);
    openOnTablet(book1());
    ASSERT_TRUE(tapText("取消"));
    EXPECT_TRUE(presented().empty());
}

// The bar each screen dresses: the entry screen and the picker keep the
// phone's pushed-screen images on the tablet too; the categories follow the device.
TEST_F(ZengZhiEntryTest, BarsPerScreenDeviceAndSystem) {
    enum Screen { Entry, Picker, Categories };
    struct Case {
        Screen screen;
        UIUserInterfaceIdiom idiom;
        int system;
        std::string title, background, leftImage, leftTitle;
        bool halfLeft, okOnRight;
    };
    const auto phone = UIUserInterfaceIdiomPhone, pad = UIUserInterfaceIdiomPad;
    const Case cases[] = {
        {Entry, phone, 7, "增值服务", "bar_navigation_w_128", "btn_back", "返回", true, true},
        {Entry, pad, 6, "增值服务", "bar_navigation_w_88", "btn_cancel_notext", "取消", true, true},
        {Picker, pad, 7, "选择学科和地区", "bar_navigation_w_128", "btn_back", "返回", true, true},
        {Categories, phone, 6, "资源分类", "bar_navigation_w_88", "btn_back", "返回", true, false},
        {Categories, pad, 7, "资源分类", "nav64_iPad", "bt_nav_mochuan_back_pad", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + " " + c.background);
        useDevice(c.idiom, c.system);
        std::shared_ptr<UIViewController> screen;
        if (c.screen == Entry) screen = QYZengZhiYanZhengViewController::make(book1(), nullptr);
        if (c.screen == Picker) screen = QYAreaSubjectSelectViewController::make(std::nullopt, nullptr);
        if (c.screen == Categories) screen = QYZengZhiResourceViewController::make(book1(), "北京", "语文");
        show(std::make_shared<UINavigationController>(screen));
        settle();
        UINavigationBar* bar = navigation()->navigationBar();
        EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault)->name(), c.background);
        if (c.background != "nav64_iPad") EXPECT_EQ(bar->shadowImage()->name(), "line_shadow");
        else EXPECT_EQ(bar->shadowImage()->size(), CGSizeMake(1, 1));
        auto* title = dynamic_cast<UILabel*>(screen->navigationItem()->titleView().get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.title);
        auto* left = dynamic_cast<UIButton*>(screen->navigationItem()->leftBarButtonItem()->customView().get());
        ASSERT_NE(left, nullptr);
        const auto image = left->backgroundImageForState(UIControlStateNormal);
        EXPECT_EQ(image->name(), c.leftImage);
        EXPECT_EQ(left->frame().size.width, image->size().width * (c.halfLeft ? 0.5 : 1));
        EXPECT_EQ(left->titleForState(UIControlStateNormal).value_or(""), c.leftTitle);
        const auto& right = screen->navigationItem()->rightBarButtonItem();
        EXPECT_EQ(right != nullptr, c.okOnRight);
        if (right) {
            EXPECT_EQ(dynamic_cast<UIButton*>(right->customView().get())->titleForState(UIControlStateNormal), "确定");
        }
        waitForTransfers();
    }
}

TEST_F(ZengZhiEntryTest, TheHomeScreenMakesTheEntryScreenOfItsDevice) {
    auto info = book1();
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        auto nav = std::make_shared<UINavigationController>();
        OpeningHome home(idiom == UIUserInterfaceIdiomPad ? "QYMainViewController_iPad" : "QYMainViewController");
        auto made = std::dynamic_pointer_cast<QYZengZhiYanZhengViewController>(
            home.makeZengZhiYanZhengViewController(info, idiom == UIUserInterfaceIdiomPad ? nav.get() : nullptr));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYZengZhiYanZhengViewController_iPad"
                                                                    : "QYZengZhiYanZhengViewController");
        EXPECT_EQ(made->info(), info);
        EXPECT_EQ(made->nav(), idiom == UIUserInterfaceIdiomPad ? nav.get() : nullptr);
    }
}

}  // namespace
