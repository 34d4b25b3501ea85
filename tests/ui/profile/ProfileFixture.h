#pragma once
// The personal panel and the settings against the in-process devserver. The
// screens they open are recorded by subclasses that hand back plain
// controllers, so that the push, sheet or embedding around them can be
// checked.

#include <memory>
#include <string>
#include <vector>

#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "platform/clients/QQLoginClient.h"
#include "platform/clients/Reachability.h"
#include "platform/kit/UIKit.h"
#include "tests/support/ScreenHarness.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/account/QYSettingViewController.h"

namespace profiletest {

struct Opened {
    std::string screen;  // "login", "setting", "myzengzhi", "myiting", "mybookstore", "mytestlist", ...
    UINavigationController* nav = nullptr;
    std::shared_ptr<UIViewController> made;
};

class RecordingProfile : public QYProfileViewController {
public:
    using QYProfileViewController::QYProfileViewController;
    std::vector<Opened> opened;
    // When false the settings sheet is the real settings screen.
    bool recordSettings = true;

    std::vector<std::string> screens() const {
        std::vector<std::string> out;
        for (const auto& o : opened) out.push_back(o.screen);
        return out;
    }

protected:
    std::shared_ptr<UIViewController> record(std::string screen, UINavigationController* nav = nullptr) {
        opened.push_back({std::move(screen), nav, std::make_shared<UIViewController>()});
        return opened.back().made;
    }
    std::shared_ptr<UIViewController> makeLoginViewController() override { return record("login"); }
    std::shared_ptr<UIViewController> makeSettingViewController() override {
        if (!recordSettings) return QYProfileViewController::makeSettingViewController();
        return record("setting");
    }
    std::shared_ptr<UIViewController> makeMyZengZhiViewController(UINavigationController* nav) override {
        return record("myzengzhi", nav);
    }
    std::shared_ptr<UIViewController> makeMyiTingViewController(UINavigationController* nav) override {
        return record("myiting", nav);
    }
    std::shared_ptr<UIViewController> makeMyBookStoreViewController(UINavigationController* nav) override {
        return record("mybookstore", nav);
    }
    std::shared_ptr<UIViewController> makeMyTestListViewController(UINavigationController* nav) override {
        return record("mytestlist", nav);
    }
};

class RecordingSetting : public QYSettingViewController {
public:
    using QYSettingViewController::QYSettingViewController;
    std::vector<std::string> opened;

protected:
    std::shared_ptr<UIViewController> makeSuggestViewController() override {
        opened.push_back("suggest");
        return std::make_shared<UIViewController>();
    }
    std::shared_ptr<UIViewController> makeLoginViewController() override {
        opened.push_back("login");
        return std::make_shared<UIViewController>();
    }
};

class ProfileTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Reachability::setScriptedReachable(true);
    }
    void TearDown() override {
        if (panels) panels->setDelegate(nullptr);
        panels.reset();
        ScreenTest::TearDown();
    }

    // The phone panel as the home screen preloads it: the right panel of a
    // side-panel container, opened.
    std::shared_ptr<RecordingProfile> showPhonePanel() {
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
        panels = std::make_shared<SidePanelController>(
            std::make_shared<UINavigationController>(std::make_shared<UIViewController>()));
        auto panel = std::make_shared<RecordingProfile>("QYProfileViewController");
        panels->setPanel(SidePanelSide::Right, panel);
        show(panels);
        panels->openSide(SidePanelSide::Right, 40, true);
        settle();
        return panel;
    }

    // The tablet personal screen pushed above a first screen.
    std::shared_ptr<RecordingProfile> showPadScreen() {
        Kit::reset(UIUserInterfaceIdiomPad, 7);
        auto screen = std::make_shared<RecordingProfile>("QYProfileViewController_iPad");
        pushScreen(screen);
        return screen;
    }

    // The state files as a later start reads them.
    static UserMgr& userFromFile() {
        UserMgr::discardShared();
        return UserMgr::sharedMgr();
    }
    static RunTimeState& runFromFile() {
        RunTimeState::discardShared();
        return RunTimeState::sharedRun();
    }

    std::string text(UILabel* label) const { return label ? label->text() : "<none>"; }

    std::shared_ptr<SidePanelController> panels;
};

}  // namespace profiletest
