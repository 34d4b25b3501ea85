// The desktop window under a private Xvfb server: SDL events (pushed as the
// X server would deliver them) become taps, scrolling and typing.

#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/kit/CarouselView.h"
#include "platform/kit/Kit.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIAlertView.h"
#include "platform/kit/UIKit.h"
#include "platform/render/Overlays.h"
#include "platform/render/Window.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/Xvfb.h"

namespace {

class Recorder : public UITableViewDataSource,
                 public UITableViewDelegate,
                 public UITextFieldDelegate,
                 public UIAlertViewDelegate {
public:
    void alertViewclickedButtonAtIndex(UIAlertView*, int index) override { answers.push_back(index); }
    std::vector<int> answers;
    void OnGo() { ++taps; }
    int tableViewnumberOfRowsInSection(UITableView*, int) override { return 10; }
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView*, NSIndexPath ip) override {
        auto cell = std::make_shared<UITableViewCell>();
        cell->textLabel()->setText("第" + std::to_string(ip.row) + "行");
        return cell;
    }
    void tableViewdidSelectRowAtIndexPath(UITableView*, NSIndexPath ip) override { selected = ip.row; }
    void scrollViewDidScroll(UIScrollView*) override { ++scrolls; }
    void scrollViewDidEndDecelerating(UIScrollView*) override { ++decelerationEnds; }
    bool textFieldShouldReturn(UITextField*) override {
        ++returns;
        return true;
    }
    int taps = 0, scrolls = 0, decelerationEnds = 0, returns = 0, selected = -1;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Kit::reset();
        RunLoop::main().reset();
        RunLoop::main().setClock(nullptr);
        m_xvfb = std::make_unique<testsupport::Xvfb>();
        if (!m_xvfb->useForWindows()) GTEST_SKIP() << "no X server could be started (Xvfb missing) and no DISPLAY";

        root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
        root->setBackgroundColor(UIColor::whiteColor());
        button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(20, 20, 100, 40));
        button->setTitleforState(std::string("开始"), UIControlStateNormal);
        button->addTargetactionforControlEvents(&recorder, &Recorder::OnGo, UIControlEventTouchUpInside);
        root->addSubview(button);
        scroll = std::make_shared<UIScrollView>(CGRectMake(0, 100, 320, 200));
        scroll->setContentSize(CGSizeMake(320, 2000));
        scroll->setDelegate(&recorder);
        root->addSubview(scroll);
        field = std::make_shared<UITextField>(CGRectMake(20, 320, 280, 30));
        field->setDelegate(&recorder);
        root->addSubview(field);
        table = std::make_shared<UITableView>(CGRectMake(0, 368, 320, 200));
        table->setDataSource(&recorder);
        table->setDelegate(&recorder);
        table->setRowHeight(40);
        root->addSubview(table);
    }
    void TearDown() override {
        if (scroll) scroll->setDelegate(nullptr);
        if (table) {
            table->setDelegate(nullptr);
            table->setDataSource(nullptr);
        }
        if (field) {
            field->setDelegate(nullptr);
            field->resignFirstResponder();
        }
        Kit::reset();
        RunLoop::main().reset();
    }

    // Turns the window until `condition` holds (or 10 s have passed).
    bool turnUntil(render::Window& w, const std::function<bool()>& condition) {
        return testsupport::WindowDriver(w).turnUntil(condition);
    }

    void pushMouse(render::Window& w, uint32_t type, CGPoint p) {
        testsupport::WindowDriver d(w);
        if (type == SDL_MOUSEBUTTONDOWN) d.press(p);
        else if (type == SDL_MOUSEBUTTONUP) d.release(p);
        else d.move(p);
    }

    std::unique_ptr<render::Window> openWindow() {
        render::WindowOptions o;
        o.root = [this] { return root.get(); };
        o.scale = 1;
        o.audio = false;
        auto w = std::make_unique<render::Window>(o);
        std::string error;
        if (!w->open(&error)) {
            ADD_FAILURE() << "the window did not open: " << error;
            return nullptr;
        }
        // The server's own pointer stays out of the window: only the test's
        // events move in it.
        SDL_WarpMouseGlobal(0, 0);
        turnUntil(*w, [&] { return w->framesDrawn() > 0 && SDL_GetMouseFocus() == nullptr; });
        return w;
    }

    std::unique_ptr<testsupport::Xvfb> m_xvfb;
    Recorder recorder;
    std::shared_ptr<UIView> root;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<UIScrollView> scroll;
    std::shared_ptr<UITextField> field;
    std::shared_ptr<UITableView> table;
};

TEST_F(WindowTest, ClicksAreTapsOnButtonsAndTableRows) {
    auto w = openWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->sizeInPoints(), CGSizeMake(320, 568));
    ASSERT_TRUE(turnUntil(*w, [&] { return w->framesDrawn() > 0; }));

    pushMouse(*w, SDL_MOUSEBUTTONDOWN, {70, 40});
    ASSERT_TRUE(turnUntil(*w, [&] { return button->isHighlighted(); }));
    EXPECT_EQ(recorder.taps, 0);
    pushMouse(*w, SDL_MOUSEBUTTONUP, {70, 40});
    ASSERT_TRUE(turnUntil(*w, [&] { return recorder.taps == 1; }));
    EXPECT_FALSE(button->isHighlighted());

    // A click elsewhere does not reach the button.
    pushMouse(*w, SDL_MOUSEBUTTONDOWN, {200, 40});
    pushMouse(*w, SDL_MOUSEBUTTONUP, {200, 40});
    const int frames = w->framesDrawn();
    ASSERT_TRUE(turnUntil(*w, [&] { return w->framesDrawn() > frames; }));
    EXPECT_EQ(recorder.taps, 1);

    // The third row of the table (rows are 40 points high from y = 368).
    pushMouse(*w, SDL_MOUSEBUTTONDOWN, {100, 368 + 2 * 40 + 20});
    pushMouse(*w, SDL_MOUSEBUTTONUP, {100, 368 + 2 * 40 + 20});
    ASSERT_TRUE(turnUntil(*w, [&] { return recorder.selected == 2; }));
    EXPECT_EQ(recorder.taps, 1);
}

TEST_F(WindowTest, AnAlertTakesTheClicksWhileItIsUp) {
    auto w = openWindow();
    ASSERT_TRUE(w);
    auto alert = std::make_shared<UIAlertView>(std::string("提示"), std::string("网络不可用"), &recorder,
                                               std::string("取消"), std::vector<std::string>{"重试"});
    alert->show();
    // The button under the alert's dimming takes nothing.
    pushMouse(*w, SDL_MOUSEBUTTONDOWN, {70, 40});
    pushMouse(*w, SDL_MOUSEBUTTONUP, {70, 40});
    const int frames = w->framesDrawn();
    ASSERT_TRUE(turnUntil(*w, [&] { return w->framesDrawn() > frames; }));
    EXPECT_EQ(recorder.taps, 0);
    EXPECT_TRUE(recorder.answers.empty());
    // Its "重试" button answers 1.
    const auto layout = render::layoutAlert(*alert, w->sizeInPoints());
    const CGRect r = layout.buttons[1].rect;
    const CGPoint p{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    pushMouse(*w, SDL_MOUSEBUTTONDOWN, p);
    pushMouse(*w, SDL_MOUSEBUTTONUP, p);
    ASSERT_TRUE(turnUntil(*w, [&] { return !recorder.answers.empty(); }));
    EXPECT_EQ(recorder.answers, std::vector<int>{1});
    EXPECT_FALSE(render::modalShown());
    // Escape answers with the cancel button.
    alert->show();
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.windowID = w->windowID();
    k.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&k), 1);
    ASSERT_TRUE(turnUntil(*w, [&] { return recorder.answers.size() == 2; }));
    EXPECT_EQ(recorder.answers.back(), 0);
}

TEST_F(WindowTest, DragAndWheelScrollWithTheDelegatesReports) {
    auto w = openWindow();
    ASSERT_TRUE(w);
    // A drag up by 100 points scrolls the content down by as much; letting
    // go ends the deceleration.
    pushMouse(*w, SDL_MOUSEBUTTONDOWN, {160, 250});
    pushMouse(*w, SDL_MOUSEMOTION, {160, 200});
    pushMouse(*w, SDL_MOUSEMOTION, {160, 150});
    ASSERT_TRUE(turnUntil(*w, [&] { return scroll->contentOffset().y == 100; }));
    EXPECT_GE(recorder.scrolls, 1);
    EXPECT_EQ(recorder.decelerationEnds, 0);
    pushMouse(*w, SDL_MOUSEBUTTONUP, {160, 150});
    ASSERT_TRUE(turnUntil(*w, [&] { return recorder.decelerationEnds == 1; }));
    EXPECT_EQ(scroll->contentOffset().y, 100);
    EXPECT_EQ(recorder.taps, 0);

    // The wheel under the pointer: two notches down, then the end.
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = w->windowID();
    e.wheel.y = -2;
    e.wheel.preciseY = -2;
    e.wheel.mouseX = 160;
    e.wheel.mouseY = 200;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    ASSERT_TRUE(turnUntil(*w, [&] { return scroll->contentOffset().y == 180; }));
    ASSERT_TRUE(turnUntil(*w, [&] { return recorder.decelerationEnds == 2; }));
}

TEST_F(WindowTest, TypingEditsTheFocusedFieldAndReturnAsksTheDelegate) {
    auto w = openWindow();
    ASSERT_TRUE(w);
    pushMouse(*w, SDL_MOUSEBUTTONDOWN, {100, 335});
    pushMouse(*w, SDL_MOUSEBUTTONUP, {100, 335});
    ASSERT_TRUE(turnUntil(*w, [&] { return field->isEditing(); }));
    ASSERT_TRUE(turnUntil(*w, [&] { return SDL_IsTextInputActive() == SDL_TRUE; }));

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = w->windowID();
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "ab你");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    ASSERT_TRUE(turnUntil(*w, [&] { return field->text() == "ab你"; }));

    auto pushKey = [&](SDL_Keycode key) {
        SDL_Event k{};
        k.type = SDL_KEYDOWN;
        k.key.windowID = w->windowID();
        k.key.state = SDL_PRESSED;
        k.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&k), 1);
    };
    pushKey(SDLK_BACKSPACE);
    ASSERT_TRUE(turnUntil(*w, [&] { return field->text() == "ab"; }));
    pushKey(SDLK_RETURN);
    ASSERT_TRUE(turnUntil(*w, [&] { return recorder.returns == 1; }));
}

TEST_F(WindowTest, OpenedAheadItShowsTheTreeAndSaysOnceThatItsFirstFrameWasShown) {
    render::WindowOptions o;
    o.root = [this] { return root.get(); };
    o.size = CGSizeMake(320, 568);
    o.scale = 1;
    o.audio = false;
    int reports = 0;
    o.firstFrameShown = [&] { ++reports; };
    render::Window ahead(o);
    ahead.openAhead();
    // The main thread goes on building what the window shows meanwhile.
    button->setTitleforState(std::string("继续"), UIControlStateNormal);
    std::string error;
    ASSERT_TRUE(ahead.open(&error)) << error;
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(ahead.sizeInPoints(), CGSizeMake(320, 568));
    EXPECT_NE(ahead.windowID(), 0u);
    ASSERT_TRUE(turnUntil(ahead, [&] { return ahead.framesDrawn() > 0; }));
    EXPECT_EQ(reports, 1);
    // Later frames say nothing more.
    RunLoop::main().post([] {});
    const int frames = ahead.framesDrawn();
    ASSERT_TRUE(turnUntil(ahead, [&] { return ahead.framesDrawn() > frames; }));
    EXPECT_EQ(reports, 1);
    // A click still reaches the button drawn.
    SDL_WarpMouseGlobal(0, 0);
    pushMouse(ahead, SDL_MOUSEBUTTONDOWN, {70, 40});
    pushMouse(ahead, SDL_MOUSEBUTTONUP, {70, 40});
    ASSERT_TRUE(turnUntil(ahead, [&] { return recorder.taps == 1; }));
}

TEST_F(WindowTest, AWindowOpenedAheadButNeverShownIsClosedWithIt) {
    render::WindowOptions o;
    o.root = [this] { return root.get(); };
    o.size = CGSizeMake(320, 568);
    o.audio = false;
    {
        render::Window w(o);
        w.openAhead();
    }
    // Its display was closed with it (the program ends there: a start that
    // failed after the window was opened ahead).
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// A window at one pixel per point loads the plain named pictures while it is
// open; one at two, and everything after a window, the "@2x" ones.
TEST_F(WindowTest, NamedPicturesFollowTheWindowsScaleWhileItIsOpen) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        render::WindowOptions o;
        o.root = [this] { return root.get(); };
        o.size = CGSizeMake(320, 480);
        o.scale = scale;
        o.audio = false;
        {
            render::Window w(o);
            std::string error;
            ASSERT_TRUE(w.open(&error)) << error;
            EXPECT_EQ(UIImage::resourceScale(), int(scale));
        }
        EXPECT_EQ(UIImage::resourceScale(), 2);
    }
}

TEST_F(WindowTest, PostedTasksWakeTheWindowAndRedraw) {
    auto w = openWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(turnUntil(*w, [&] { return w->framesDrawn() > 0; }));
    // Once the window has settled (the server's first exposures handled),
    // nothing changes: waiting, or the pointer moving over the window
    // without a press, draws nothing more.
    int settled = 0, last = w->framesDrawn();
    ASSERT_TRUE(turnUntil(*w, [&] {
        settled = w->framesDrawn() == last ? settled + 1 : 0;
        last = w->framesDrawn();
        return settled >= 3;
    }));
    const int frames = w->framesDrawn();
    w->step(0.05);
    pushMouse(*w, SDL_MOUSEMOTION, {100, 100});
    w->step(0.05);
    w->step(0.05);
    EXPECT_EQ(w->framesDrawn(), frames);
    // A task posted from another thread puts a wake-up in the window's
    // event queue; the next turn runs it and draws.
    bool ran = false;
    std::thread([&] { RunLoop::main().post([&] { ran = true; }); }).join();
    SDL_PumpEvents();
    EXPECT_GT(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT), 0);
    w->step(30);
    EXPECT_TRUE(ran);
    EXPECT_GT(w->framesDrawn(), frames);
}

TEST_F(WindowTest, ATimerDueSoonerEndsTheWait) {
    auto w = openWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(turnUntil(*w, [&] { return w->framesDrawn() > 0; }));
    // A toast's or a spinner's timer fires on time while the window waits
    // for events, not after the longest wait.
    bool fired = false;
    auto timer = RunLoop::main().scheduleTimer(0.05, false, [&] { fired = true; });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3 && !fired; ++i) w->step(5);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(fired);
    EXPECT_LT(took, 2.0);
}

}  // namespace

TEST_F(WindowTest, TheWheelGoesOneNotchPastTheEndAndSettlesBack) {
    auto w = openWindow();
    ASSERT_TRUE(w);
    testsupport::WindowDriver d(*w);
    // A notch at the bottom of a bouncing view pulls past the end, as a
    // drag does, and the view settles back when the wheel stops.
    scroll->setContentOffset({0, 1800});
    double deepest = 0;
    recorder.decelerationEnds = 0;
    d.wheel({160, 200}, 0, -1);
    ASSERT_TRUE(d.turnUntil([&] {
        deepest = std::max(deepest, scroll->contentOffset().y);
        return recorder.decelerationEnds == 1;
    }));
    EXPECT_EQ(deepest, 1840);
    EXPECT_EQ(scroll->contentOffset().y, 1800);
    // One that does not bounce stops at the edge.
    scroll->setBounces(false);
    d.wheel({160, 200}, 0, -1);
    ASSERT_TRUE(d.turnUntil([&] {
        deepest = std::max(deepest, scroll->contentOffset().y);
        return recorder.decelerationEnds == 2;
    }));
    EXPECT_EQ(scroll->contentOffset().y, 1800);
    EXPECT_EQ(deepest, 1840);
}

namespace {

struct Banner : CarouselViewDataSource {
    int numberOfItemsInCarousel(CarouselView*) override { return 4; }
    std::shared_ptr<UIView> carouselviewForItemAtIndexreusingView(CarouselView*, int,
                                                                  std::shared_ptr<UIView>) override {
        return std::make_shared<UIView>(CGRectMake(0, 0, 100, 80));
    }
};

}  // namespace

TEST_F(WindowTest, ASidewaysDragOrWheelTurnsTheCarousel) {
    Banner banner;
    auto carousel = std::make_shared<CarouselView>(CGRectMake(0, 0, 320, 80));
    carousel->setDataSource(&banner);
    scroll->addSubview(carousel);  // inside a view that scrolls up and down
    auto w = openWindow();
    ASSERT_TRUE(w);
    testsupport::WindowDriver d(*w);
    // Dragged left by one and a half items, it settles two items on.
    d.press({250, 140});
    d.move({200, 140});
    d.move({100, 140});
    ASSERT_TRUE(d.turnUntil([&] { return carousel->dragOffset() == 1.5; }));
    EXPECT_EQ(carousel->currentItemIndex(), 0);
    d.release({100, 140});
    ASSERT_TRUE(d.turnUntil([&] { return carousel->currentItemIndex() == 2; }));
    EXPECT_EQ(carousel->dragOffset(), 0);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(carousel->itemViewAtIndex(2)->center().x, 160);
    // Not past the last item.
    d.press({100, 140});
    d.move({-300, 140});
    d.release({-300, 140});
    ASSERT_TRUE(d.turnUntil([&] { return carousel->currentItemIndex() == 3; }));
    // A sideways notch to the left turns back by one; an upright drag
    // scrolls the view around it.
    d.wheel({160, 140}, -1, 0);
    ASSERT_TRUE(d.turnUntil([&] { return carousel->currentItemIndex() == 2; }));
    d.press({160, 170});
    d.move({160, 150});
    d.move({160, 120});
    d.release({160, 120});
    ASSERT_TRUE(d.turnUntil([&] { return scroll->contentOffset().y == 50; }));
    EXPECT_EQ(carousel->currentItemIndex(), 2);
    carousel->setDataSource(nullptr);
}

TEST_F(WindowTest, AClickOnTheVisibleStripOrEscapeClosesAnOpenSidePanel) {
    auto centre = std::make_shared<UIViewController>();
    auto panels = std::make_shared<SidePanelController>(centre);
    panels->setPanel(SidePanelSide::Right, std::make_shared<UIViewController>());
    panels->view()->setFrame(root->bounds());
    panels->layoutPanels();
    root->addSubview(panels->view());
    auto w = openWindow();
    ASSERT_TRUE(w);
    testsupport::WindowDriver d(*w);
    for (bool escape : {false, true}) {
        panels->openSide(SidePanelSide::Right, 40, false);
        panels->view()->setTag(7);  // left by a panel that was not chosen in
        // The panel itself keeps its clicks.
        d.click({200, 300});
        ASSERT_TRUE(d.nextFrame());
        EXPECT_TRUE(panels->isOpen());
        if (escape) d.key(SDLK_ESCAPE);
        else d.click({20, 300});  // the centre's strip left in view
        ASSERT_TRUE(d.turnUntil([&] { return !panels->isOpen(); })) << (escape ? "Escape" : "click");
        EXPECT_EQ(panels->view()->tag(), 0);
        EXPECT_EQ(centre->view()->frame().origin.x, 0);
    }
}
