// The desktop window under a private Xvfb server: SDL events (pushed as the
// X server would deliver them) become taps, scrolling and typing.

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/kit/Kit.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIAlertView.h"
#include "platform/kit/UIKit.h"
#include "platform/render/Overlays.h"
#include "platform/render/Window.h"

namespace {

// An Xvfb server on a free display, chosen by the server (-displayfd).
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 20000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~Xvfb() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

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
        m_xvfb = std::make_unique<Xvfb>();
        if (!m_xvfb->display().empty()) {
            ::setenv("DISPLAY", m_xvfb->display().c_str(), 1);
        } else if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no X server could be started (Xvfb missing) and no DISPLAY";
        }
        ::setenv("SDL_VIDEODRIVER", "x11", 0);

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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!w.step(0.02)) return condition();
            if (condition()) return true;
        }
        return condition();
    }

    void pushMouse(render::Window& w, uint32_t type, CGPoint p) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = w.windowID();
            e.motion.x = int(p.x * w.scale());
            e.motion.y = int(p.y * w.scale());
            e.motion.state = 0;
        } else {
            e.button.windowID = w.windowID();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(p.x * w.scale());
            e.button.y = int(p.y * w.scale());
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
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

    std::unique_ptr<Xvfb> m_xvfb;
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

}  // namespace
