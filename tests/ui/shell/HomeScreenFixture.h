#pragma once
// The home screen in its window against the in-process devserver: on the
// phone inside the side-panel container around its navigation controller, on
// the tablet as the root of a navigation controller. The screens the home
// screen opens are recorded by RecordingHome, which hands back a plain
// controller for each so that the push or sheet around it can be checked.

#include <memory>
#include <string>
#include <vector>

#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "net/NetWorkAccount.h"
#include "net/NetWorkAppreciation.h"
#include "net/NetWorkLearning.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/Reachability.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "tests/support/ScreenHarness.h"
#include "ui/shell/QYMainViewController.h"

namespace hometest {

// What the home screen asked to open.
struct Opening {
    std::string screen;  // "search", "login", "test", "ting", "zengzhi", "category", "detail", "profile", ...
    int number = 0;      // tab of the search, subject of the test, ID of a listening item or e-book
    std::string text;    // TSID of a value-added book, name of a category
    UINavigationController* nav = nullptr;  // handed to the value-added entry
    std::shared_ptr<UIViewController> made;
};

class RecordingHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    std::vector<Opening> openings;
    std::shared_ptr<TingInfo> lastTing;
    std::shared_ptr<AppreciationBookInfo> lastBook;
    std::shared_ptr<BookStoreCategory> lastCategory;
    std::shared_ptr<BookStoreInfo> lastDetail;

    std::vector<std::string> screens() const {
        std::vector<std::string> out;
        for (const auto& o : openings) out.push_back(o.screen);
        return out;
    }

protected:
    std::shared_ptr<UIViewController> record(std::string screen, int number = 0, std::string text = "",
                                             UINavigationController* navigation = nullptr) {
        Opening o;
        o.screen = std::move(screen);
        o.number = number;
        o.text = std::move(text);
        o.nav = navigation;
        o.made = std::make_shared<UIViewController>();
        openings.push_back(o);
        return o.made;
    }
    std::shared_ptr<UIViewController> makeSettingViewController() override { return record("setting"); }
    std::shared_ptr<UIViewController> makeMyTestListViewController() override { return record("mytestlist"); }
    std::shared_ptr<UIViewController> makeMyZengZhiViewController() override { return record("myzengzhi"); }
    std::shared_ptr<UIViewController> makeMyBookStoreViewController() override { return record("mybookstore"); }
    std::shared_ptr<UIViewController> makeMyiTingViewController() override { return record("myiting"); }
    std::shared_ptr<UIViewController> makeRechargeViewController() override { return record("recharge"); }
    std::shared_ptr<UIViewController> makeProfileViewController() override { return record("profile"); }
    std::shared_ptr<UIViewController> makeSearchViewController(int tagType) override {
        return record("search", tagType);
    }
    std::shared_ptr<UIViewController> makeLoginViewController() override { return record("login"); }
    std::shared_ptr<UIViewController> makeTestDetailViewController(int ntype) override {
        return record("test", ntype);
    }
    std::shared_ptr<UIViewController> makeiTingViewController(const std::shared_ptr<TingInfo>& info) override {
        lastTing = info;
        return record("ting", info ? info->ID : -1);
    }
    std::shared_ptr<UIViewController> makeZengZhiYanZhengViewController(const std::shared_ptr<AppreciationBookInfo>& info,
                                                                        UINavigationController* nav) override {
        lastBook = info;
        return record("zengzhi", 0, info && info->TSID ? *info->TSID : "", nav);
    }
    std::shared_ptr<UIViewController> makeBookStoreListViewController(
        const std::shared_ptr<BookStoreCategory>& category) override {
        lastCategory = category;
        return record("category", 0, category && category->name ? *category->name : "");
    }
    std::shared_ptr<UIViewController> makeBookStoreDetailViewController(
        const std::shared_ptr<BookStoreInfo>& info) override {
        lastDetail = info;
        return record("detail", info ? info->ID : -1);
    }
};

class HomeScreenTest : public testsupport::ScreenTest {
protected:
    void TearDown() override {
        container.reset();
        nav.reset();
        home.reset();
        testsupport::ScreenTest::TearDown();
    }

    bool pad() const { return UIDevice::currentDevice().isPad(); }

    // Makes the home screen on the device and shows it as the application
    // does: on the phone inside the side-panel container. `role` is the
    // stored student role (-1: none).
    void start(UIUserInterfaceIdiom idiom, int role = 1, int system = 7) {
        Kit::reset(idiom, system);
        Reachability::setScriptedReachable(true);
        if (role != -1) {
            RunTimeState::sharedRun().nRole = role;
            RunTimeState::sharedRun().writeRuntimePlist();
        }
        home = std::make_shared<RecordingHome>(idiom == UIUserInterfaceIdiomPad ? "QYMainViewController_iPad"
                                                                                : "QYMainViewController");
        nav = std::make_shared<UINavigationController>(home);
        container.reset();
        if (idiom == UIUserInterfaceIdiomPhone) {
            container = std::make_shared<SidePanelController>(nav);
            show(container);
        } else {
            show(nav);
        }
    }

    // A signed-in user (as a login in this run would leave it).
    void signIn(const std::string& name) {
        UserMgr::sharedMgr().userName = name;
        UserMgr::sharedMgr().m_enProfileState = 1;
    }

    bool busy() const {
        auto sending = [](const auto& r) { return r && r->isSending(); };
        return sending(home->m_networkGetAppreciationBook) || sending(home->m_netWorkGetTingList) ||
               sending(home->m_netWorkGetTingIsBuy) || sending(home->m_netWorkBuyTing) ||
               sending(home->m_netWorkGetBookStoreIndex) || sending(home->m_netWorkaddDeviceId) ||
               sending(home->m_netWorkCheckLogin);
    }

    // Runs the loop until every request of the home screen has been answered.
    void waitForReplies() {
        ASSERT_TRUE(runUntil([this] { return !busy(); }, 20)) << "requests still under way";
        settle();
    }

    // The requests of one method the devserver received.
    std::vector<devserver::Received> received(const std::string& method) {
        std::vector<devserver::Received> out;
        for (auto& r : server().received())
            if (r.method == method) out.push_back(r);
        return out;
    }

    // Leaves a screen number on the container's view as a side panel does and
    // closes the panel.
    void chooseInPanel(int number) {
        container->openSide(SidePanelSide::Right, 40, true);
        container->view()->setTag(number);
        container->closePanel(true);
        settle();
    }

    void tapCentre(UIView* view) { EXPECT_TRUE(tap(view)) << "the tap did not reach the view"; }

    std::string title() const { return home->title().value_or(""); }
    std::string alertMessage() const {
        auto* alert = Modals::topAlert();
        return alert && alert->message() ? *alert->message() : "";
    }

    std::shared_ptr<RecordingHome> home;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<SidePanelController> container;
};

}  // namespace hometest
