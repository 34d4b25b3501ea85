#pragma once
// The home screen in its window against the in-process devserver: on the
// phone inside the side-panel container around its navigation controller, on
// the tablet as the root of a navigation controller. The screens the home
// screen opens are recorded by RecordingHome, which hands back a plain
// controller for each so that the push or sheet around it can be checked.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
#include "tests/support/TestHttpServer.h"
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
    // The personal panel is tested on its own (tests/ui/profile): here the
    // right panel is a plain screen, so that its avatar fetch and login
    // check stay out of the requests these tests watch.
    std::shared_ptr<UIViewController> makeProfilePanel() override { return std::make_shared<UIViewController>(); }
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

// A learning server in front of the devserver: it answers the methods given
// a scripted reply itself (after an optional delay) and passes every other
// request on to the devserver, which records it as usual.
class ScriptedLearningServer {
public:
    explicit ScriptedLearningServer(std::string devserverBase) : m_base(std::move(devserverBase)) {
        m_http.postRaw("/client.php", [this](const httplib::Request&, const std::string& body, httplib::Response& res) {
            const std::string json = httplib::detail::decode_url(body.substr(body.find('=') + 1), true);
            const auto parsed = nlohmann::json::parse(json, nullptr, false);
            const std::string method = parsed.is_object() ? parsed.value("method", "") : "";
            Script script;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_scripts.find(method);
                if (it != m_scripts.end()) script = it->second;
            }
            if (!script.reply) {
                httplib::Client devserver(m_base);
                auto forwarded = devserver.Post("/client.php", body, "application/x-www-form-urlencoded");
                res.status = forwarded ? forwarded->status : 502;
                res.set_content(forwarded ? forwarded->body : std::string(), "text/html");
                return;
            }
            if (script.delay > 0) m_http.waitForStop(script.delay);
            res.set_content(*script.reply, "text/html");
        });
        m_http.start();
    }
    std::string url() const { return m_http.url(""); }
    // The reply text of every later request of the method.
    void script(const std::string& method, std::string reply, double delaySeconds = 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scripts[method] = Script{std::move(reply), delaySeconds};
    }
    void clear(const std::string& method) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scripts.erase(method);
    }

private:
    struct Script {
        std::optional<std::string> reply;
        double delay = 0;
    };
    std::string m_base;
    std::mutex m_mutex;
    std::map<std::string, Script> m_scripts;
    testsupport::TestHttpServer m_http;
};

class HomeScreenTest : public testsupport::ScreenTest {
protected:
    void TearDown() override {
        container.reset();
        nav.reset();
        home.reset();
        testsupport::ScreenTest::TearDown();
        learning.reset();
    }

    // Puts a scripted learning server in front of the devserver (before start()).
    ScriptedLearningServer& scriptLearning() {
        if (!learning) {
            learning = std::make_unique<ScriptedLearningServer>(baseUrl());
            Settings s = Settings::shared();
            s.learningServer = learning->url();
            Settings::install(s);
        }
        return *learning;
    }
    std::unique_ptr<ScriptedLearningServer> learning;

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

    // Runs the loop until every request of the home screen has been answered.
    void waitForReplies() { waitForTransfers(20); }

    // Leaves a screen number on the container's view as a side panel does and
    // closes the panel.
    void chooseInPanel(int number) {
        container->openSide(SidePanelSide::Right, 40, true);
        container->view()->setTag(number);
        container->closePanel(true);
        settle();
    }

    void tapCentre(UIView* view) { EXPECT_TRUE(tap(view)) << "the tap did not reach the view"; }

    // Chooses a tab (or leaves a screen number) as the user does: the
    // phone's side panel, the tablet's tab button of that tag.
    void choose(int number) {
        if (!pad()) {
            chooseInPanel(number);
            return;
        }
        for (int n : {1, 3, 4, 5, 6})
            if (btipad(n)->tag() == number) {
                tapCentre(btipad(n));
                return;
            }
        ADD_FAILURE() << "no tab button for " << number;
    }

    // The home screen's views, as the nib bound them.
    UITableView* tableview() const { return outletAs<UITableView>(home.get(), "tableview"); }
    UIView* searchView() const { return outlet(home.get(), "searchView"); }
    UITextField* textSearch() const { return outletAs<UITextField>(home.get(), "textSearch"); }
    UIScrollView* testView() const { return outletAs<UIScrollView>(home.get(), "testView"); }
    UIScrollView* bookStoreView() const { return outletAs<UIScrollView>(home.get(), "bookStoreView"); }
    ScrollViewWithImages* bookad1() const { return outletAs<ScrollViewWithImages>(home.get(), "bookad1"); }
    UIView* disableTouchView() const { return outlet(home.get(), "disableTouchView"); }
    UILabel* labelshownonetwork() const { return outletAs<UILabel>(home.get(), "labelshownonetwork"); }
    UIButton* btipad(int n) const { return outletAs<UIButton>(home.get(), "btipad" + std::to_string(n)); }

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
