// What is drawn over the screen (alerts, sheets, toasts, overlays, form
// sheets, side panels) and the application's screen as a whole.

#include <cairo.h>

#include <gtest/gtest.h>

#include "platform/kit/Kit.h"
#include "platform/kit/ProgressOverlay.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/UIAlertView.h"
#include "platform/kit/UIKit.h"
#include "platform/kit/UIViewController.h"
#include "platform/render/Canvas.h"
#include "platform/render/Overlays.h"
#include "platform/render/Painter.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace render;
using rendertest::colorNear;
using rendertest::inkBox;
using rendertest::inkCount;

namespace {

const Pixel kWhite{255, 255, 255, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
// 255 × (1 − 0.4) = 153 in each channel.
const Pixel kDimmedWhite{153, 153, 153, 255};  // white under 40 % black

// Keeps the index of the last button each delegate was told about; -1 means no click yet.
class Answers : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    void alertViewclickedButtonAtIndex(UIAlertView*, int i) override { alert = i; }
    void actionSheetclickedButtonAtIndex(UIActionSheet*, int i) override { sheet = i; }
    int alert = -1, sheet = -1;
};

class OverlaysTest : public ::testing::Test {
protected:
    // Each test starts on a phone with system 7 and a manual clock, so timers fire only when a
    // test advances the run loop.
    void SetUp() override {
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
        RunLoop::main().reset();
        RunLoop::main().useManualClock();
        root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
        root->setBackgroundColor(UIColor::whiteColor());
    }
    // Puts the kit back to the same phone and clears the clock set up by useManualClock, so the
    // next test starts without it.
    void TearDown() override {
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
        RunLoop::main().reset();
        RunLoop::main().setClock(nullptr);
    }
    // Renders root alone with renderView's defaults.
    std::unique_ptr<Canvas> draw() { return renderView(root.get()); }

    std::shared_ptr<UIView> root;
    Answers answers;
};

CGPoint centre(const CGRect& r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

TEST_F(OverlaysTest, AnAlertDimsTheScreenAndItsButtonsTakeClicks) {
    auto alert = std::make_shared<UIAlertView>(std::string("提示"), std::string("确定要退出登录吗？"), &answers,
                                               std::string("取消"), std::vector<std::string>{"确定"});
    // Taken before the alert so the screen after its dismissal can be compared with it.
    auto before = draw();
    EXPECT_EQ(before->pixel(5, 5), kWhite);
    alert->show();
    auto c = draw();
    // Both the top and the bottom corner are dimmed, so the dimming covers the whole height.
    EXPECT_TRUE(colorNear(c->pixel(5, 5), kDimmedWhite, 2));
    EXPECT_TRUE(colorNear(c->pixel(5, 560), kDimmedWhite, 2));
    // Layout is computed apart from drawing, for the 320 by 568 screen; the centre (160, 284) is
    // half of each side.
    const ModalLayout l = layoutAlert(*alert, {320, 568});
    const CGRect box = l.boxes.front();
    EXPECT_EQ(box.size.width, 270);
    EXPECT_NEAR(centre(box).x, 160, 0.5);
    EXPECT_NEAR(centre(box).y, 284, 0.5);
    // Ink in the title's rectangle is counted against the box's own colour, sampled 3 points
    // inside its left edge at the title's top; over 30 differing pixels means the title was drawn.
    EXPECT_GT(inkCount(*c, l.title, c->pixel(int(box.origin.x) + 3, int(l.title.origin.y))), 30);  // the title
    // Two buttons side by side: cancel (0) on the left, the other (1) on the right.
    ASSERT_EQ(l.buttons.size(), 2u);
    // Hit-testing the centre of the second laid-out button must find index 1.
    auto hit = modalButtonAt(centre(l.buttons[1].rect), {320, 568});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->index, 1);
    // A point outside the box finds no button while the alert is up.
    EXPECT_FALSE(modalButtonAt({5, 5}, {320, 568}));
    EXPECT_EQ(modalCancel()->index, 0);
    // Clicking reports 1 to the delegate, closes the alert, and the screen then draws exactly as
    // before it.
    hit->click();
    EXPECT_EQ(answers.alert, 1);
    EXPECT_FALSE(modalShown());
    EXPECT_TRUE(rendertest::sameImage(*draw(), *before));
}

TEST_F(OverlaysTest, AlertButtonsStackWithTheCancelButtonLast) {
    auto alert = std::make_shared<UIAlertView>(std::nullopt, std::string("选择"), &answers, std::string("取消"),
                                               std::vector<std::string>{"一", "二"});
    alert->show();
    const ModalLayout l = layoutAlert(*alert, {320, 568});
    ASSERT_EQ(l.buttons.size(), 3u);
    // With more than two buttons they stack: the other buttons in their order (1, 2) first, the
    // cancel button (0) last and lowest.
    EXPECT_EQ(l.buttons[0].index, 1);
    EXPECT_EQ(l.buttons[1].index, 2);
    EXPECT_EQ(l.buttons[2].index, 0);
    EXPECT_LT(l.buttons[0].rect.origin.y, l.buttons[2].rect.origin.y);
    // Several alerts: only the last one takes clicks.
    auto second = std::make_shared<UIAlertView>(std::string("二"), std::nullopt, &answers, std::string("好"));
    // The second alert, with only its cancel button, is shown while the first is still up.
    second->show();
    // The centre of its only button must resolve to the second alert, not to the first beneath it.
    auto hit = modalButtonAt(centre(layoutAlert(*second, {320, 568}).buttons[0].rect), {320, 568});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->alert.get(), second.get());
}

TEST_F(OverlaysTest, AnActionSheetRisesFromTheBottomWithItsCancelButtonApart) {
    auto sheet = std::make_shared<UIActionSheet>(std::string("分享到"), &answers, std::string("取消"), std::nullopt,
                                                 std::vector<std::string>{"微信", "QQ"});
    sheet->showInView(root.get());
    const ModalLayout l = layoutSheet(*sheet, {320, 568});
    ASSERT_EQ(l.boxes.size(), 2u);
    // The separate cancel box ends at 568 − 8 = 560.
    EXPECT_NEAR(l.boxes.back().origin.y + l.boxes.back().size.height, 568 - 8, 0.5);
    auto c = draw();
    EXPECT_TRUE(colorNear(c->pixel(5, 5), kDimmedWhite, 2));
    // The centre of that box is the cancel button.
    auto hit = modalButtonAt(centre(l.boxes.back()), {320, 568});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->index, sheet->cancelButtonIndex());
    // The first laid-out button reports index 0, which Answers records.
    hit = modalButtonAt(centre(l.buttons.front().rect), {320, 568});
    ASSERT_TRUE(hit);
    hit->click();
    EXPECT_EQ(answers.sheet, 0);
    EXPECT_FALSE(modalShown());
}

// The box holds its texts, with a gap between title and message only when
// it has both, and its buttons below.
TEST_F(OverlaysTest, AnAlertIsAsTallAsWhatItHolds) {
    // gap is the space expected between title and message: 4 only when both are present.
    struct Case {
        std::optional<std::string> title, message;
        double gap;
    } cases[] = {{"提示", "确定要退出登录吗？", 4}, {"提示", std::nullopt, 0}, {std::nullopt, "确定要退出登录吗？", 0}};
    for (const Case& c : cases) {
        UIAlertView alert(c.title, c.message, &answers, std::string("知道了"));
        const ModalLayout l = layoutAlert(alert, {320, 568});
        const double titleH = l.title.size.height, messageH = l.message.size.height;
        // An absent text gets a zero height.
        EXPECT_EQ(titleH > 0, bool(c.title));
        EXPECT_EQ(messageH > 0, bool(c.message));
        EXPECT_DOUBLE_EQ(l.message.origin.y, l.title.origin.y + titleH + c.gap);
        // The box is 20 of padding, the texts and their gap, 20 more, then 44 for the button row;
        // with a title only that is 20 + titleH + 0 + 0 + 20 + 44.
        EXPECT_DOUBLE_EQ(l.boxes.front().size.height, 20 + titleH + c.gap + messageH + 20 + 44);
        ASSERT_EQ(l.buttons.size(), 1u);
        // The button row starts 20 below the message's end, which is the title's end when the
        // message has zero height.
        EXPECT_DOUBLE_EQ(l.buttons[0].rect.origin.y, l.message.origin.y + messageH + 20);
    }
}

// Every sheet ends 8 points above the bottom, whatever it holds; a button's
// long title stays on one line.
TEST_F(OverlaysTest, EveryActionSheetEndsAtTheSameMarginAboveTheBottom) {
    const std::string longTitle = "分享到一个名字非常非常非常非常非常非常非常长的地方去看看";
    struct Case {
        std::optional<std::string> title;
        std::vector<std::string> others;
    } cases[] = {{std::nullopt, {}}, {std::nullopt, {longTitle}}, {"分享到", {}}, {"分享到", {"微信", "QQ"}}};
    for (const Case& c : cases) {
        auto sheet = std::make_shared<UIActionSheet>(c.title, &answers, std::string("取消"), std::nullopt, c.others);
        const ModalLayout l = layoutSheet(*sheet, {320, 568});
        const CGRect& last = l.boxes.back();
        EXPECT_NEAR(last.origin.y + last.size.height, 568 - 8, 0.5) << c.others.size();
        // A sheet holding only its cancel button has one box; a title or any other button adds a
        // second box above it.
        EXPECT_EQ(l.boxes.size(), c.title || !c.others.empty() ? 2u : 1u);
        // The two boxes are 8 points apart.
        if (l.boxes.size() == 2) EXPECT_NEAR(last.origin.y - 8, l.boxes[0].origin.y + l.boxes[0].size.height, 0.5);
        // Only the long-title case is shown and drawn, to measure its text.
        if (c.others.size() == 1 && c.others[0] == longTitle) {
            sheet->showInView(root.get());
            auto canvas = draw();
            CGRect button{};
            for (const auto& b : l.buttons)
                if (b.index != sheet->cancelButtonIndex()) button = b.rect;
            // The button's background is sampled 4 points in from its left edge at mid-height.
            const Pixel behind = canvas->pixel(int(button.origin.x) + 4, int(button.origin.y + button.size.height / 2));
            // inkBox bounds the pixels differing from that background inside the button inset by
            // 4; under 30 points of height means one line of text.
            auto ink = inkBox(*canvas, CGRectInset(button, 4, 4), behind);
            ASSERT_TRUE(ink);
            EXPECT_LT(ink->size.height, 30);
            // Dismissed through the cancel index so the next case starts with no sheet shown.
            sheet->dismissWithClickedButtonIndexanimated(sheet->cancelButtonIndex(), false);
        }
    }
}

TEST_F(OverlaysTest, ToastsShowForThreeSecondsNearTheBottom) {
    Toast::show(std::string("已加入书架"));
    auto c = draw();
    // On a white screen the toast is whatever is not white; it must lie below y 400 and be centred
    // within a point of 160.
    auto box = inkBox(*c, CGRectMake(0, 0, 320, 568), kWhite);
    ASSERT_TRUE(box);
    EXPECT_GT(box->origin.y, 400);
    EXPECT_NEAR(box->origin.x + box->size.width / 2, 160, 1);
    // Just past three seconds on the manual clock the toast is gone.
    RunLoop::main().advance(3.01);
    EXPECT_FALSE(inkBox(*draw(), CGRectMake(0, 0, 320, 568), kWhite));
}

TEST_F(OverlaysTest, AProgressOverlayShowsADarkBoxWithItsSpinnerAndLabel) {
    auto hud = ProgressOverlay::showOn(root.get(), false);
    hud->setLabelText("正在登录...");
    // A Painter is used directly, rather than renderView, so animating() can be read after
    // painting.
    Painter painter;
    Canvas c(320, 568);
    cairo_t* cr = cairo_create(c.surface());
    // Layout must run before painting so the overlay has its frames.
    UIView::layoutAllPending();
    painter.paint(cr, root.get());
    cairo_destroy(cr);
    // The spinner keeps the painter animating.
    EXPECT_TRUE(painter.animating());
    // The box is dark around the centre, the screen white elsewhere.
    const Pixel p = c.pixel(160 - 50, 284);
    EXPECT_LT(p.r, 70);
    EXPECT_EQ(c.pixel(10, 10), kWhite);
    // Everything not white is the box: narrower than 200 and taller than 70.
    auto box = inkBox(c, CGRectMake(0, 0, 320, 568), kWhite);
    ASSERT_TRUE(box);
    EXPECT_LT(box->size.width, 200);
    EXPECT_GT(box->size.height, 70);
    // The label's light text, centred under the spinner.
    int left = 320, right = -1, top = 568;
    // Bright pixels (red above 180) more than 8 points below the centre line are the label; their
    // horizontal middle must be within 2 of 160 and their top near 284 + 16 = 300.
    for (int y = int(box->origin.y); y < int(box->origin.y + box->size.height); ++y)
        for (int x = int(box->origin.x); x < int(box->origin.x + box->size.width); ++x)
            if (c.pixel(x, y).r > 180 && y > 284 + 8) {  // below the spinner
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y);
            }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2.0, 160, 2);
    EXPECT_NEAR(top, 284 + 16, 4);
}

TEST_F(OverlaysTest, AFormSheetLiesOverTheDimmedScreen) {
    // A tablet with system 7, whose screen draws 1024 by 768.
    Kit::reset(UIUserInterfaceIdiomPad, 7);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    auto base = std::make_shared<UIViewController>();
    window->setRootViewController(base);
    window->makeKeyAndVisible();
    base->view()->setBackgroundColor(UIColor::whiteColor());
    auto sheet = std::make_shared<UIViewController>();
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    sheet->view()->setBackgroundColor(UIColor::blueColor());
    base->presentViewControlleranimatedcompletion(sheet, false);
    auto c = renderScreen();
    EXPECT_EQ(c->width(), 1024);
    EXPECT_EQ(c->height(), 768);
    // Left of the sheet the white base is dimmed like behind an alert.
    EXPECT_TRUE(colorNear(c->pixel(20, 300), kDimmedWhite, 2));
    EXPECT_EQ(c->pixel(512, 384), kBlue);
    // The sheet's edge is taken from the superview of its view: 2 points inside its corner is
    // blue, 2 points left of its edge is not.
    const CGRect f = sheet->view()->superview()->frame();
    EXPECT_EQ(c->pixel(int(f.origin.x) + 2, int(f.origin.y) + 2), kBlue);
    EXPECT_NE(c->pixel(int(f.origin.x) - 2, int(f.origin.y) + 100), kBlue);
    base->dismissViewControllerAnimatedcompletion(false);
    // Advancing by zero runs what the manual clock already has due, so the dismissal completes and
    // the dimming goes.
    RunLoop::main().advance(0);
    EXPECT_EQ(renderScreen()->pixel(20, 300), kWhite);
}

TEST_F(OverlaysTest, AnOpenSidePanelMovesTheCentre) {
    auto centreScreen = std::make_shared<UIViewController>();
    centreScreen->view()->setBackgroundColor(UIColor::redColor());
    auto left = std::make_shared<UIViewController>();
    left->view()->setBackgroundColor(UIColor::blueColor());
    auto panels = std::make_shared<SidePanelController>(centreScreen);
    panels->setPanel(SidePanelSide::Left, left);
    auto c = renderView(panels->view().get());
    // With the panel closed only the red centre shows at x 10.
    EXPECT_EQ(c->pixel(10, 300), kRed);
    // Opening the left panel leaves 60 points of the centre at the right, x 260 to 320.
    panels->openSide(SidePanelSide::Left, 60, false);
    c = renderView(panels->view().get());
    EXPECT_EQ(c->pixel(10, 300), kBlue);       // the panel
    EXPECT_EQ(c->pixel(320 - 30, 300), kRed);  // 60 points of the centre still show
    // x 258 lies on the panel but under the centre's shadow.
    EXPECT_NE(c->pixel(320 - 62, 300), kBlue);  // its shadow on the panel
    EXPECT_EQ(c->pixel(320 - 80, 300), kBlue);
    // The shadow is 10 points wide, darkest at the centre's edge.
    EXPECT_LT(c->pixel(320 - 61, 300).b, c->pixel(320 - 65, 300).b);
    // Blue keeps rising away from the edge: x 255 darker than x 251.
    EXPECT_LT(c->pixel(320 - 65, 300).b, c->pixel(320 - 69, 300).b);
    // x 249, past the shadow's 10 points from x 260, is the panel's plain blue.
    EXPECT_EQ(c->pixel(320 - 71, 300), kBlue);
}

TEST_F(OverlaysTest, TheNavigationBarShowsItsBackgroundTitleAndBarButtons) {
    auto screen = std::make_shared<UIViewController>();
    screen->view()->setBackgroundColor(UIColor::whiteColor());
    screen->navigationItem()->setTitle(std::string("我的书架"));
    auto back = std::make_shared<UIView>(CGRectMake(0, 0, 30, 30));
    back->setBackgroundColor(UIColor::redColor());
    screen->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(back));
    auto nav = std::make_shared<UINavigationController>(screen);
    // A plain green background image, so the title and the button can be told from it.
    nav->navigationBar()->setBackgroundImageforBarMetrics(UIImage::imageWithColor(UIColor::greenColor()),
                                                          UIBarMetricsDefault);
    nav->view()->setFrame(CGRectMake(0, 0, 320, 568));
    auto c = renderView(nav->view().get());
    // Converting to nullptr gives the bar's rectangle relative to the window.
    const CGRect bar = nav->navigationBar()->convertRecttoView(nav->navigationBar()->bounds(), nullptr);
    ASSERT_GT(bar.size.height, 0);
    const int midY = int(bar.origin.y + bar.size.height / 2);
    // At x 2 only the background shows; at x 10 the red 30-point left button.
    EXPECT_EQ(c->pixel(2, midY), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(c->pixel(10, midY), kRed);
    // Over 30 non-green pixels in x 100 to 220 show the title was drawn.
    EXPECT_GT(inkCount(*c, CGRectMake(100, bar.origin.y, 120, bar.size.height), Pixel{0, 255, 0, 255}), 30);
}

TEST_F(OverlaysTest, TheScreenshotIsTheKeyWindowWithTheStatusBar) {
    testsupport::TempDir dir;
    // A phone with system 6; the screenshot at scale 2 must be 640 by 1136, twice 320 by 568.
    Kit::reset(UIUserInterfaceIdiomPhone, 6);
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    auto screen = std::make_shared<UIViewController>();
    screen->view()->setBackgroundColor(UIColor::whiteColor());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    const auto file = dir.path() / "screen.png";
    ASSERT_TRUE(writeScreenshot(file, 2));
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 640);
    EXPECT_EQ(cairo_image_surface_get_height(png), 1136);
    cairo_surface_destroy(png);
    // System 6: a black status bar with light text over the top 20 points.
    auto c = renderScreen();
    EXPECT_EQ(c->pixel(2, 2), (Pixel{0, 0, 0, 255}));
    // Over 20 pixels in the top 20 points differ from black: the status bar's text.
    EXPECT_GT(inkCount(*c, CGRectMake(0, 0, 320, 20), Pixel{0, 0, 0, 255}), 20);
    EXPECT_EQ(c->pixel(2, 30), kWhite);
    // Writing into a directory that does not exist must return false.
    EXPECT_FALSE(writeScreenshot(dir.path() / "missing" / "screen.png"));
}

}  // namespace
