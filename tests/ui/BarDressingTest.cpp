// Every screen's navigation bar on both devices and both systems, as the
// user sees it: the title's words, font and colour, the bar's background and
// shadow, the words, pictures, sizes and fonts of its buttons, the status
// bar's text colour, where the screen's content begins and that its back
// button takes it away. The expected values are written out here, not taken
// from the screens' code.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "model/AppreciationInfo.h"
#include "model/BookStoreInfo.h"
#include "model/TingInfo.h"
#include "tests/support/ScreenHarness.h"
#include "ui/account/QYAboutViewController.h"
#include "ui/account/QYGongNengViewController.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/account/QYRechargeViewController.h"
#include "ui/account/QYRegViewController.h"
#include "ui/account/QYSuggestViewController.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "ui/books/QYBookStoreListViewController.h"
#include "ui/books/QYMyBookStoreViewController.h"
#include "ui/books/QYSearchBookViewController.h"
#include "ui/listening/QYMyiTingViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/practice/QYMyTestDetailViewController.h"
#include "ui/practice/QYMyTestListViewController.h"
#include "ui/practice/QYTestDetailViewController.h"
#include "ui/practice/QYiTingTestResultViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYWebViewController.h"
#include "ui/valueadded/QYAreaSubjectSelectViewController.h"
#include "ui/valueadded/QYMyZengZhiDetailViewController.h"
#include "ui/valueadded/QYMyZengZhiViewController.h"
#include "ui/valueadded/QYResourceDownLoadViewController.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"

namespace {

// Short names for the two devices that the cases below are run on.
const auto kPhone = UIUserInterfaceIdiomPhone;
const auto kPad = UIUserInterfaceIdiomPad;

// The title label styles: font name ("" for the system font), size, grey
// level or white.
struct LabelStyle {
    const char* font;
    double size;
    int red, green, blue;
};
// Indexed by Bar::style. For example, style 2 (the pushed phone screens) expects a 20-point
// Helvetica-Bold title in RGB 73,73,73, and style 1 expects the 20-point system font in grey 66.
const LabelStyle kStyles[] = {
    {"Helvetica-Bold", 20, 255, 255, 255},
    {"", 20, 66, 66, 66},
    {"Helvetica-Bold", 20, 73, 73, 73},
    {"", 20, 255, 255, 255},
};

// A bar button: its picture, its words, whether it is half the picture's size
// and the size of its font (0: not checked, as for buttons without words).
struct Button {
    const char* image;
    const char* title;
    // checkButton scales the picture's size in points by 0.5 when this is set, so a picture W x H
    // wants a button frame of W/2 x H/2.
    bool half;
    double fontSize;
    int titleGrey = -1;      // the title's grey level (0-255), -1: not checked
    double leftInset = -1;   // the title's left inset, -1: not checked
    bool foreground = false; // the picture is the button's image, not its background
};
// Any button drawn with btn_back must also have a white title and a left title inset of 7.
// checkButton checks this from the picture name alone, whatever the other fields say.
const Button kPhoneBack{"btn_back", "返回", true, 15};
// The tablet's back button has no words, so with a font size of 0 its font goes unchecked, and its
// frame must equal the full picture size.
const Button kPadBack{"bt_nav_mochuan_back_pad", "", false, 0};
// A right button on the btn_two_characters picture at full size. The font is 15 points unless
// given, so right("发送", 13) expects a 13-point system font.
Button right(const char* title, double fontSize = 15) { return {"btn_two_characters", title, false, fontSize}; }

// A marker value, not a picture name. When a bar's shadow equals it, check() tests the shadow's
// fill colour and its 1 x 1 size instead of its name.
constexpr const char* kGrey = "grey 230";  // the 1 x 1 picture of grey 230
// A null shadow makes check() skip the shadow image altogether.
constexpr const char* kAny = nullptr;      // not checked

// What one screen's bar should look like.
struct Bar {
    std::string title;
    int style;
    // check() expects background7 on system 7 and above, and background6 below that.
    const char* background7;
    const char* background6;
    const char* shadow;
    // nullopt means the item must be absent: checkButton asserts that the item exists exactly when
    // a button is expected.
    std::optional<Button> left;
    std::optional<Button> right;
    bool titled = true;     // the screen shows a title label
    // Its view begins below the status bar and the bar on both systems; else,
    // on system 7, it lies under them with its scroll view inset by them.
    bool belowBar = true;
    // The status bar's text the screen sets: dark, white, or (kept) none of
    // its own, keeping what the screen that opened it set.
    enum class StatusBar { Dark, Light, Kept } statusBar = StatusBar::Dark;
    // Its left button pops it (else it closes a screen presented on its own,
    // or opens a panel).
    bool backPops = true;
};

// The baseline for pushed phone screens: label style 2, a back button and no right button.
const Bar kPhonePushed{"", 2, "bar_navigation_w_128", "bar_navigation_w_88", "line_shadow", kPhoneBack, std::nullopt};
// The tablet counterpart: label style 1, clear shadow and the wordless tablet back button.
const Bar kPadPushed{"", 1, "nav64_iPad", "nav44_iPad", "bkclear", kPadBack, std::nullopt};

// Works on a copy and always replaces the right button, so with(base, title) drops any right
// button the base had.
Bar with(Bar bar, std::string title, std::optional<Button> rightButton = std::nullopt) {
    bar.title = std::move(title);
    bar.right = rightButton;
    return bar;
}

// This and the two helpers below also change a copy, so they nest, as in
// keepsStatusBar(with(kPhonePushed, ...)).
Bar underBar(Bar bar) {
    bar.belowBar = false;
    return bar;
}

Bar dismissedByItsLeftButton(Bar bar) {
    bar.backPops = false;
    return bar;
}

Bar keepsStatusBar(Bar bar) {
    bar.statusBar = Bar::StatusBar::Kept;
    return bar;
}

struct Case {
    const char* screen;
    UIUserInterfaceIdiom idiom;
    // Called once per run, so the system 6 and system 7 runs of a row each get a freshly made
    // screen.
    std::function<std::shared_ptr<UIViewController>()> make;
    Bar bar;
};

std::shared_ptr<TingInfo> ting() {
    auto t = std::make_shared<TingInfo>();
    t->ID = 1;
    return t;
}
// Its bookname is the title the e-book detail rows expect.
std::shared_ptr<BookStoreInfo> ebook() {
    auto b = std::make_shared<BookStoreInfo>();
    b->ID = 5;
    b->bookname = "高中物理选修";
    return b;
}
// Its name is the title the e-book category rows expect.
std::shared_ptr<BookStoreCategory> category() {
    auto c = std::make_shared<BookStoreCategory>();
    c->code = 1;
    c->name = "教辅读物";
    return c;
}
std::shared_ptr<AppreciationBookInfo> vaBook() {
    auto b = std::make_shared<AppreciationBookInfo>();
    b->TSID = "1";
    b->TSMC = "语文七年级上册";
    return b;
}
std::shared_ptr<AppreciationServiceInfo> vaService() {
    auto s = std::make_shared<AppreciationServiceInfo>();
    s->TSID = "1";
    s->FWXID = "1";
    s->FWXMC = "同步听力";
    return s;
}
std::shared_ptr<AppreciationCodeInfo> vaCode() {
    auto c = std::make_shared<AppreciationCodeInfo>();
    c->TSID = "1";
    c->TSMC = "语文七年级上册";
    c->XK = "语文";
    c->SF = "北京";
    return c;
}

class BarDressing : public testsupport::ScreenTest {
protected:
    // Sets the device and system, presets the status bar, pushes the screen and settles it. It
    // then checks the bar images, the title, the content's top, the status bar and the buttons,
    // and finally taps the back button.
    void check(const Case& c, int system) {
        useDevice(c.idiom, system);
        // The screen sets its status bar's style, whatever the last one left.
        const UIStatusBarStyle before =
            c.bar.statusBar == Bar::StatusBar::Light ? UIStatusBarStyleDefault : UIStatusBarStyleLightContent;
        UIApplication::sharedApplication().setStatusBarStyle(before);
        auto screen = c.make();
        auto nav = pushScreen(screen);
        settle();
        const Bar& want = c.bar;

        UINavigationBar* bar = nav->navigationBar();
        // Asserted first so that name() is never called on a missing image.
        ASSERT_NE(bar->backgroundImageForBarMetrics(UIBarMetricsDefault), nullptr);
        EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault)->name(),
                  system >= 7 ? want.background7 : want.background6);
        if (want.shadow) {
            ASSERT_NE(bar->shadowImage(), nullptr);
            // Compared as strings, not pointers, so any shadow spelled "grey 230" counts as the
            // marker.
            if (std::string(want.shadow) == kGrey) {
                ASSERT_TRUE(bar->shadowImage()->fillColor().has_value());
                EXPECT_EQ(*bar->shadowImage()->fillColor(), UIColor::fromRGB255(230, 230, 230));
                EXPECT_EQ(bar->shadowImage()->size(), CGSizeMake(1, 1));
            } else {
                EXPECT_EQ(bar->shadowImage()->name(), want.shadow);
            }
        }

        if (want.titled) {
            // The title must be a UILabel set as the item's title view; any other title view fails
            // the assertion.
            auto* title = dynamic_cast<UILabel*>(screen->navigationItem()->titleView().get());
            ASSERT_NE(title, nullptr) << "no title label";
            EXPECT_EQ(title->text(), want.title);
            // want.style must be 0 to 3, the indexes of kStyles.
            const LabelStyle& style = kStyles[want.style];
            EXPECT_EQ(title->font().fontName(), style.font);
            EXPECT_EQ(title->font().pointSize(), style.size);
            EXPECT_EQ(title->textColor(), UIColor::fromRGB255(style.red, style.green, style.blue));
        }
        // What the screen shows starts below the bar: its view begins there,
        // or (laid out under the bar on system 7) its scroll view is inset by it.
        const double top = screen->view()->convertRecttoView(screen->view()->bounds(), nullptr).origin.y;
        // On system 6 every screen must begin at 64, even one marked underBar.
        if (want.belowBar || system < 7) {
            EXPECT_EQ(top, 20 + 44);
        } else {
            EXPECT_EQ(top, 0);
            // The scroll view may be the screen's view itself or its first subview; a scroll view
            // nested any deeper fails the assertion.
            UIScrollView* scroll = dynamic_cast<UIScrollView*>(screen->view().get());
            if (!scroll && !screen->view()->subviews().empty())
                scroll = dynamic_cast<UIScrollView*>(screen->view()->subviews().front().get());
            ASSERT_NE(scroll, nullptr) << "laid out under the bar without a scroll view";
            EXPECT_EQ(scroll->contentInset().top, 20 + 44);
        }

        const UIStatusBarStyle style = want.statusBar == Bar::StatusBar::Kept    ? before
                                       : want.statusBar == Bar::StatusBar::Light ? UIStatusBarStyleLightContent
                                                                                 : UIStatusBarStyleDefault;
        EXPECT_EQ(UIApplication::sharedApplication().statusBarStyle(), style);
        checkButton("left", screen->navigationItem()->leftBarButtonItem(), want.left);
        checkButton("right", screen->navigationItem()->rightBarButtonItem(), want.right);
        waitForTransfers();

        // A back button takes the pushed screen off its navigation stack.
        auto left = screen->navigationItem()->leftBarButtonItem();
        // Only a back button that is both present and expected, on a bar marked backPops, is
        // tapped. The home screens and screens that close or open panels are left alone.
        if (left && want.left && want.backPops) {
            // Any alert or action sheet still up is answered with its first button, until both
            // calls return false, so the tap reaches the bar.
            while (answerAlert(0) || answerSheet(0)) {
            }
            ASSERT_TRUE(tap(left->customView().get()));
            advance(1);
            const auto& stack = nav->viewControllers();
            // After the tap, the screen must no longer be on the navigation controller's stack.
            EXPECT_EQ(std::find(stack.begin(), stack.end(), screen), stack.end()) << "the back button left it";
        }
    }

    // Checks one bar item against its expected button: it must be present exactly when expected,
    // and then its pictures, size, title, font, colour, inset and wiring must match.
    void checkButton(const char* side, const std::shared_ptr<UIBarButtonItem>& item, const std::optional<Button>& want) {
        SCOPED_TRACE(side);
        ASSERT_EQ(item != nullptr, want.has_value());
        if (!want) return;
        auto* button = dynamic_cast<UIButton*>(item->customView().get());
        ASSERT_NE(button, nullptr);
        for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected}) {
            // foreground picks the button's image over its background image, and all three states
            // must show the same picture.
            auto picture = want->foreground ? button->imageForState(state) : button->backgroundImageForState(state);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->name(), want->image);
        }
        // The expected frame comes from the picture's size in points, looked up by name.
        const CGSize image = UIImage::imageNamed(want->image)->size();
        const double scale = want->half ? 0.5 : 1;
        EXPECT_EQ(button->frame().size, CGSizeMake(image.width * scale, image.height * scale));
        // A missing title counts as empty, so wordless buttons are expected with "".
        EXPECT_EQ(button->titleForState(UIControlStateNormal).value_or(""), want->title);
        if (want->fontSize > 0) {
            EXPECT_TRUE(button->titleLabel()->font().isSystemFont());
            EXPECT_EQ(button->titleLabel()->font().pointSize(), want->fontSize);
        }
        if (std::string(want->image) == "btn_back") {
            EXPECT_EQ(button->titleColorForState(UIControlStateNormal), UIColor::whiteColor());
            EXPECT_EQ(button->titleEdgeInsets().left, 7);
        }
        if (want->titleGrey >= 0) {
            EXPECT_EQ(button->titleColorForState(UIControlStateNormal),
                      UIColor::fromRGB255(want->titleGrey, want->titleGrey, want->titleGrey));
        }
        if (want->leftInset >= 0) {
            EXPECT_EQ(button->titleEdgeInsets().left, want->leftInset);
        }
        // A button on the bar acts: it is wired to its screen.
        EXPECT_GT(button->numberOfActionsForControlEvents(UIControlEventTouchUpInside), 0);
    }
};

TEST_F(BarDressing, EveryScreenOnBothDevicesAndSystems) {
    const Bar phoneNoRight = kPhonePushed;
    // The tablet's practice screen keeps the phone's bar, words and right button, with only its
    // back button switched to the tablet one.
    Bar practicePad = with(kPhonePushed, "数学", right("下一题"));
    practicePad.left = kPadBack;
    Bar notebookPad = with(kPadPushed, "数学错题本");
    notebookPad.shadow = kGrey;
    Bar categoriesPad = with(kPadPushed, "资源分类");
    categoriesPad.shadow = kGrey;
    Bar contentsPad = with(kPadPushed, "同步听力");
    contentsPad.shadow = kGrey;
    Bar myDetailPad = with(kPadPushed, "资源分类");
    myDetailPad.shadow = kGrey;
    // Dark grey on the light bar, as on the other pushed screens.
    const Bar resultsPhone = with(kPhonePushed, "答题成绩", right("分享"));
    const Bar feedback = with(kPhonePushed, "意见反馈", right("发送", 13));
    const Bar recharge = with(kPhonePushed, "充值", right("充值"));
    Bar entryPad = with(kPhonePushed, "增值服务", right("确定"));
    // A half-size cancel picture worded 取消 replaces the back button. Its bar is also marked
    // dismissedByItsLeftButton, so it is never tapped.
    entryPad.left = Button{"btn_cancel_notext", "取消", true, 15};
    Bar listeningPad = with(kPadPushed, "在线答题");
    // The tablet listening screen's shadow goes unchecked.
    listeningPad.shadow = kAny;
    const Bar listeningPhone = with(kPhonePushed, "在线答题");
    const Bar registration = with(kPhonePushed, "注册", right("注册"));
    const Bar login = with(kPhonePushed, "登录", right("登录"));
    // The home screen's own bar images; the phone's panel buttons, the tablet's search button.
    const Bar homePhone{"增值服务", 0, "bar_navigation_128", "bar_navigation_88", "bkclear",
                        Button{"btn_three_lines", "", true, 0}, Button{"btn_person", "", true, 0}, true, true,
                        Bar::StatusBar::Light, false};
    // There is no left button. The full-size search button wants a 17-point font, a grey 88 title
    // and a left inset of 14, and the status bar takes the default Dark.
    const Bar homePad{"增值服务", 1, "nav_64_mochuan", "nav_44_mochuan", "bkclear",
                      std::nullopt, Button{"nav_bt_search", "搜索", false, 17, 88, 14}, true, true};
    // The tablet's personal screen: its own bar and back picture, no title label of the bar's.
    const Bar profilePad{"", 0, "ipad_bar_navigation_64", "ipad_bar_navigation_44", "bkclear",
                         Button{"ipad_btn_back", "", false, 0, -1, -1, true}, std::nullopt, false, true,
                         Bar::StatusBar::Light};

    // The 38 rows here run once on each system, 76 checks in all.
    const Case cases[] = {
        {"web page", kPhone, [] { return QYWebViewController::make(std::string("通知"), std::nullopt); },
         with(kPhonePushed, "通知")},
        {"web page", kPad, [] { return QYWebViewController::make(std::string("通知"), std::nullopt); },
         with(kPadPushed, "通知")},
        {"home", kPhone, [] { return QYMainViewController::make(); }, homePhone},
        {"home", kPad, [] { return QYMainViewController::make(); }, homePad},
        {"personal screen", kPad, [] { return QYProfileViewController::make(); }, profilePad},
        {"login", kPhone, [] { return QYLoginViewController::make(nullptr); }, dismissedByItsLeftButton(login)},
        {"registration", kPhone, [] { return QYRegViewController::make(); }, registration},
        {"about", kPhone, [] { return QYAboutViewController::make(); },
         keepsStatusBar(with(phoneNoRight, "关于知岸"))},
        {"feature introduction", kPhone, [] { return QYGongNengViewController::make(); },
         keepsStatusBar(with(phoneNoRight, "功能介绍"))},
        {"feedback", kPhone, [] { return QYSuggestViewController::make(); }, keepsStatusBar(feedback)},
        {"recharge", kPhone, [] { return QYRechargeViewController::make(); }, recharge},
        {"practice", kPhone, [] { return QYTestDetailViewController::make(2); },
         with(kPhonePushed, "数学", right("下一题"))},
        {"practice", kPad, [] { return QYTestDetailViewController::make(2); }, practicePad},
        {"results", kPhone, [] { return QYiTingTestResultViewController::make(10, 7); },
         keepsStatusBar(resultsPhone)},
        {"results", kPad, [] { return QYiTingTestResultViewController::make(10, 7); },
         keepsStatusBar(with(kPadPushed, "答题成绩", right("分享")))},
        {"notebook chooser", kPhone, [] { return QYMyTestListViewController::make(); },
         with(kPhonePushed, "我的错题本")},
        {"notebook", kPhone, [] { return QYMyTestDetailViewController::make(2); }, with(kPhonePushed, "数学错题本")},
        {"notebook", kPad, [] { return QYMyTestDetailViewController::make(2); }, notebookPad},
        {"listening", kPhone, [] { return QYiTingViewController::make(ting()); }, listeningPhone},
        {"listening", kPad, [] { return QYiTingViewController::make(ting()); }, listeningPad},
        {"my listening", kPhone, [] { return QYMyiTingViewController::make(); }, with(kPhonePushed, "我的i听")},
        {"e-book detail", kPhone, [] { return QYBookStoreDetailViewController::make(ebook()); },
         with(kPhonePushed, "高中物理选修")},
        {"e-book detail", kPad, [] { return QYBookStoreDetailViewController::make(ebook()); },
         with(kPadPushed, "高中物理选修")},
        {"e-book category", kPhone, [] { return QYBookStoreListViewController::make(category()); },
         underBar(with(kPhonePushed, "教辅读物"))},
        {"e-book category", kPad, [] { return QYBookStoreListViewController::make(category()); },
         underBar(with(kPadPushed, "教辅读物"))},
        {"bookshelf", kPhone, [] { return QYMyBookStoreViewController::make(); },
         underBar(with(kPhonePushed, "我的书架"))},
        {"search", kPhone, [] { return QYSearchBookViewController::make(100); }, with(kPhonePushed, "墨川易搜")},
        {"search", kPad, [] { return QYSearchBookViewController::make(100); },
         keepsStatusBar(with(kPadPushed, "墨川易搜"))},
        {"value-added entry", kPhone, [] { return QYZengZhiYanZhengViewController::make(vaBook(), nullptr); },
         with(kPhonePushed, "增值服务", right("确定"))},
        {"value-added entry", kPad, [] { return QYZengZhiYanZhengViewController::make(vaBook(), nullptr); },
         dismissedByItsLeftButton(entryPad)},
        {"province and subject picker", kPhone,
         [] { return QYAreaSubjectSelectViewController::make(std::nullopt, nullptr); },
         keepsStatusBar(with(kPhonePushed, "选择学科和地区", right("确定")))},
        {"resource categories", kPhone, [] { return QYZengZhiResourceViewController::make(vaBook(), "北京", "语文"); },
         underBar(with(kPhonePushed, "资源分类"))},
        {"resource categories", kPad, [] { return QYZengZhiResourceViewController::make(vaBook(), "北京", "语文"); },
         underBar(categoriesPad)},
        {"resource contents", kPhone,
         [] { return QYResourceDownLoadViewController::make(vaService(), "北京", "语文", "同步听力"); },
         with(kPhonePushed, "同步听力")},
        {"resource contents", kPad,
         [] { return QYResourceDownLoadViewController::make(vaService(), "北京", "语文", "同步听力"); }, contentsPad},
        {"my value-added", kPhone, [] { return QYMyZengZhiViewController::make(); },
         underBar(with(kPhonePushed, "我的增值"))},
        {"my value-added detail", kPhone, [] { return QYMyZengZhiDetailViewController::make(vaCode()); },
         underBar(with(kPhonePushed, "资源分类", right("下载", 13)))},
        {"my value-added detail", kPad, [] { return QYMyZengZhiDetailViewController::make(vaCode()); },
         underBar(myDetailPad)},
    };
    for (const Case& c : cases) {
        for (int system : {6, 7}) {
            SCOPED_TRACE(std::string(c.screen) + (c.idiom == kPad ? " tablet" : " phone") + " system " +
                         std::to_string(system));
            // Signing in again before every run means every screen is checked with an account
            // signed in, whatever the previous run did.
            signIn("demo");
            check(c, system);
        }
    }
}

}  // namespace
