// Draws the README's pictures of the home screen: the application as `mochuan`
// starts it, against the server its settings name, with a junior-school role
// stored, taken to one tab the way a user gets there (the phone's left panel,
// the tablet's tab buttons) and drawn to a PNG once the screen has settled
// (tests/support/Settle.h: its requests and pictures arrived, its web pages
// drawn, no toast left). With --push-payload, the payload is then handed over
// as a remote notification and its page drawn;
// with --show, the personal panel (or screen), the settings, the login screen
// a practice test (a question, its explanation, the results; signed in as
// the devserver's demo user), an e-book category list, an e-book's detail or
// the demo user's bookshelf or first listening exercise, the value-added
// search for "中", the first value-added book's entry screen, its resource
// categories for the first province and subject, the first category's
// contents or the demo user's value-added books is opened as a user opens
// it, and drawn; "feedback" opens the feedback screen from the settings,
// "subtitles" shows the listening exercise's subtitles. --system chooses the
// system version whose bars and layouts are drawn (default 7).
//
//   mochuan-screenshots --idiom phone|pad --tab 100|101|104 --documents DIR --out FILE [--settings FILE]
//                       [--system 6|7] [--push-payload FILE]
//                       [--show profile|settings|feedback|login|question|explanation|results|category|book|
//                              bookshelf|listening|subtitles|search|zengzhi|resources|contents|myzengzhi]

#include <filesystem>
#include <limits>
#include <iostream>
#include <memory>
#include <string>

#include "app/Startup.h"
#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/UIKit.h"
#include "platform/kit/UIApplication.h"
#include "platform/render/Canvas.h"
#include "platform/render/Text.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/account/QYSettingViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/books/QYSearchBookViewController.h"
#include "ui/valueadded/QYAreaSubjectSelectViewController.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"
#include "ui/valueadded/ResourceCell.h"
#include "ui/valueadded/iZengZhiListCell.h"
#include "ui/listening/iTingListCell4Pad.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/practice/QuestionView.h"
#include "ui/practice/QYTestDetailViewController.h"
#include "ui/shell/QYModuleViewController.h"
#include "tests/support/Settle.h"

namespace {

const char* kUsage =
    "usage: mochuan-screenshots --idiom phone|pad --tab 100|101|104 --documents DIR --out FILE [--settings FILE]\n"
    "                           [--system 6|7] [--push-payload FILE]\n"
    "                           [--show profile|settings|feedback|login|question|explanation|results|category|book|\n"
    "                                   bookshelf|listening|subtitles|search|zengzhi|resources|contents|myzengzhi]\n";

int usageError(const std::string& message) {
    std::cerr << "mochuan-screenshots: " << message << "\n" << kUsage;
    return 2;
}

QYMainViewController* findHome(UIViewController* controller) {
    if (!controller) return nullptr;
    if (auto* home = dynamic_cast<QYMainViewController*>(controller)) return home;
    if (auto* panels = dynamic_cast<SidePanelController*>(controller))
        return findHome(panels->centerViewController());
    if (auto* nav = dynamic_cast<UINavigationController*>(controller)) return findHome(nav->topViewController());
    return nullptr;
}

UIButton* buttonWithTag(UIView* view, int tag) {
    if (!view) return nullptr;
    if (auto* button = dynamic_cast<UIButton*>(view); button && button->tag() == tag) return button;
    for (const auto& sub : view->subviews())
        if (UIButton* found = buttonWithTag(sub.get(), tag)) return found;
    return nullptr;
}

// Lets the panel's opening and closing slide to their ends.
void runFor(double seconds) {
    const auto until = RunLoop::main().now() + seconds;
    RunLoop::main().runUntil([&] { return RunLoop::main().now() >= until; }, seconds + 1);
    UIView::layoutAllPending();
}

// The main loop, with frames drawn for the web pages on screen to ask for
// what they lack.
testsupport::SettleLoop settling() {
    return testsupport::mainLoopSettling([] { render::renderScreen(); });
}

// What the last step asked for has arrived (requests, pictures, pages; a
// toast may still be up): the road goes on from there.
void arrived() {
    testsupport::settle(settling(), -std::numeric_limits<double>::infinity(), 8);
}

// Takes the home screen to the tab as a user would. False when the road is
// not there.
bool chooseTab(QYMainViewController& home, int tab, std::string* error) {
    if (UIDevice::currentDevice().isPad()) {
        UIButton* button = buttonWithTag(home.view().get(), tab);
        if (!button) {
            *error = "no tab button " + std::to_string(tab);
            return false;
        }
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        return true;
    }
    auto* panels = SidePanelController::of(&home);
    auto* module = panels ? dynamic_cast<QYModuleViewController*>(panels->panel(SidePanelSide::Left)) : nullptr;
    if (!module) {
        *error = "no left panel";
        return false;
    }
    home.btOnModule(nullptr);
    runFor(0.6);
    UIButton* entry = tab == ScreenNumber::kTing        ? module->btiting.get()
                      : tab == ScreenNumber::kBookStore ? module->btyuedu.get()
                      : tab == ScreenNumber::kTest      ? module->btceshi.get()
                                                    : module->btzengzhi.get();
    if (!entry) {
        *error = "the left panel has no entry for tab " + std::to_string(tab);
        return false;
    }
    entry->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runFor(0.6);
    return true;
}

// The personal panel (phone) or screen (tablet) as the person button or tab
// opens it.
QYProfileViewController* openProfile(QYMainViewController& home, std::string* error) {
    if (UIDevice::currentDevice().isPad()) {
        UIButton* tab = buttonWithTag(home.view().get(), ScreenNumber::kProfile);
        if (!tab) {
            *error = "no personal tab";
            return nullptr;
        }
        tab->sendActionsForControlEvents(UIControlEventTouchUpInside);
        runFor(0.6);
        auto* nav = home.navigationController();
        auto* profile = nav ? dynamic_cast<QYProfileViewController*>(nav->topViewController()) : nullptr;
        if (!profile) *error = "the personal tab opened no personal screen";
        return profile;
    }
    home.btOnProfile(nullptr);
    runFor(0.6);
    auto* panels = SidePanelController::of(&home);
    auto* profile = panels ? dynamic_cast<QYProfileViewController*>(panels->panel(SidePanelSide::Right)) : nullptr;
    if (!profile) *error = "no personal panel";
    return profile;
}

// A practice test of the first subject (Chinese) from the test tab, its
// first question answered with option B; then its explanation or its
// results.
bool openPractice(QYMainViewController& home, const std::string& show, std::string* error) {
    if (!chooseTab(home, ScreenNumber::kTest, error)) return false;
    auto subject = UIButton::buttonWithType(UIButtonTypeCustom);
    subject->setTag(1);
    home.OnTestGo(subject.get());
    runFor(0.6);
    arrived();
    auto* nav = home.navigationController();
    auto* test = nav ? dynamic_cast<QYTestDetailViewController*>(nav->topViewController()) : nullptr;
    if (!test) {
        *error = "the subject opened no practice test";
        return false;
    }
    std::vector<SingleView*> options;
    std::function<void(UIView*)> collect = [&](UIView* v) {
        if (auto* o = dynamic_cast<SingleView*>(v)) options.push_back(o);
        for (const auto& sub : v->subviews()) collect(sub.get());
    };
    collect(test->view().get());
    // The stem is the first block, then A, B...
    if (options.size() > 2) {
        UIView* option = options[2];
        const CGRect r = option->convertRecttoView(option->bounds(), nullptr);
        UIView::deliverTap(UIApplication::sharedApplication().keyWindow(),
                           {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    }
    if (show == "explanation") test->btOnExplan();
    if (show == "results") test->OnTestEnd(nullptr);
    runFor(0.7);
    arrived();
    return true;
}

UIButton* buttonTitled(UIView* view, const std::string& title) {
    if (!view || view->isHidden()) return nullptr;
    if (auto* button = dynamic_cast<UIButton*>(view); button && button->titleForState(UIControlStateNormal) == title)
        return button;
    for (const auto& sub : view->subviews())
        if (UIButton* found = buttonTitled(sub.get(), title)) return found;
    return nullptr;
}

// The e-book store: the first category's list ("更多"), the detail of book 1
// (its cover), or the demo user's bookshelf (the personal panel's "我的书架").
bool openBooks(QYMainViewController& home, const std::string& show, std::string* error) {
    if (show == "bookshelf") {
        QYProfileViewController* profile = openProfile(home, error);
        if (!profile) return false;
        UIButton* shelf = buttonTitled(profile->view().get(), "我的书架");
        if (!shelf) {
            *error = "no bookshelf entry on the personal panel";
            return false;
        }
        shelf->sendActionsForControlEvents(UIControlEventTouchUpInside);
    } else {
        const std::size_t before = Startup::overlaysShownSoFar();
        if (!chooseTab(home, ScreenNumber::kBookStore, error)) return false;
        Startup::waitForPage(before, 8);
        auto sender = UIButton::buttonWithType(UIButtonTypeCustom);
        sender->setTag(show == "category" ? 0 : 1);
        if (show == "category") home.btOnBookCategory(sender.get());
        else home.btOnBookDetail(sender.get());
    }
    runFor(0.7);
    arrived();
    return true;
}

template <class V>
V* firstOf(UIView* view) {
    if (!view || view->isHidden()) return nullptr;
    if (auto* v = dynamic_cast<V*>(view)) return v;
    for (const auto& sub : view->subviews())
        if (V* found = firstOf<V>(sub.get())) return found;
    return nullptr;
}

// The demo user's first listening exercise from the listening tab (bought,
// so it opens at once), once its package has been fetched and unpacked.
bool openListening(QYMainViewController& home, std::string* error) {
    const std::size_t before = Startup::overlaysShownSoFar();
    if (!chooseTab(home, ScreenNumber::kTing, error)) return false;
    Startup::waitForPage(before, 8);
    if (UIDevice::currentDevice().isPad()) {
        auto* table = firstOf<UITableView>(home.view().get());
        auto* cell = table ? dynamic_cast<iTingListCell4Pad*>(
                                 table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)))
                           : nullptr;
        UIButton* slot = cell ? cell->button1().get() : nullptr;
        if (!slot || slot->isHidden()) {
            *error = "no listening item on the tablet list";
            return false;
        }
        slot->sendActionsForControlEvents(UIControlEventTouchUpInside);
    } else {
        auto* table = firstOf<UITableView>(home.view().get());
        if (!table) {
            *error = "no listening list";
            return false;
        }
        home.tableViewdidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRowinSection(0, 0));
    }
    // The package's download, then its unpacking and the exercise's own requests.
    for (int i = 0; i < 4; ++i) {
        arrived();
        runFor(0.5);
    }
    return true;
}

// The screen on top: the last one presented, else the home screen's
// navigation's top one.
UIViewController* topScreen(QYMainViewController& home) {
    UIViewController* top = home.navigationController() ? home.navigationController()->topViewController() : &home;
    for (UIViewController* c = UIApplication::sharedApplication().keyWindow()->rootViewController(); c;
         c = c->presentedViewController())
        if (c->presentedViewController()) {
            UIViewController* p = c->presentedViewController();
            auto* nav = dynamic_cast<UINavigationController*>(p);
            top = nav ? nav->topViewController() : p;
        }
    return top;
}

// The value-added search for "中" from the home screen's search button.
bool openSearch(QYMainViewController& home, std::string* error) {
    home.OnSearch(nullptr);
    runFor(0.7);
    auto* search = dynamic_cast<QYSearchBookViewController*>(topScreen(home));
    if (!search) {
        *error = "the search button opened no search screen";
        return false;
    }
    search->textSearch->setText("中");
    search->textFieldShouldReturn(search->textSearch.get());
    arrived();
    return true;
}

// The value-added road of the demo user from the home list's first book:
// its entry screen; then the first province and subject chosen and the
// resource categories; then the first category's contents.
bool openZengZhi(QYMainViewController& home, const std::string& show, std::string* error) {
    auto* table = firstOf<UITableView>(home.view().get());
    if (!table || table->numberOfRowsInSection(0) == 0) {
        *error = "no value-added list";
        return false;
    }
    if (UIDevice::currentDevice().isPad()) {
        auto* cell = dynamic_cast<iZengZhiListCell*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)));
        if (!cell) {
            *error = "no value-added row on the tablet";
            return false;
        }
        cell->button1()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    } else {
        home.tableViewdidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRowinSection(0, 0));
    }
    runFor(0.7);
    auto* entry = dynamic_cast<QYZengZhiYanZhengViewController*>(topScreen(home));
    if (!entry) {
        *error = "the book opened no entry screen";
        return false;
    }
    if (show == "zengzhi") return true;
    entry->OnArea(nullptr);
    runFor(0.7);
    arrived();
    auto* picker = dynamic_cast<QYAreaSubjectSelectViewController*>(topScreen(home));
    if (!picker) {
        *error = "the entry screen opened no picker";
        return false;
    }
    picker->btOnOK();
    runFor(0.7);
    entry->btOnOK();
    runFor(0.7);
    arrived();
    auto* resources = dynamic_cast<QYZengZhiResourceViewController*>(topScreen(home));
    if (!resources) {
        *error = "the entry screen opened no resource categories";
        return false;
    }
    if (show == "resources") return true;
    UITableView* list = resources->tableview.get();
    if (UIDevice::currentDevice().isPad()) {
        auto* cell = dynamic_cast<ResourceCell_iPad*>(list->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(0, 0)));
        UIButton* slot = cell ? buttonWithTag(cell, 1) : nullptr;
        if (!slot) {
            *error = "no resource category on the tablet";
            return false;
        }
        slot->sendActionsForControlEvents(UIControlEventTouchUpInside);
    } else {
        resources->tableViewdidSelectRowAtIndexPath(list, NSIndexPath::indexPathForRowinSection(0, 0));
    }
    runFor(0.7);
    arrived();
    return true;
}

// The first controller of that class on screen: in a navigation stack, a
// side panel's centre or a presented controller, from `controller` on.
template <class T>
T* findShown(UIViewController* controller) {
    if (!controller) return nullptr;
    if (auto* found = dynamic_cast<T*>(controller)) return found;
    if (auto* nav = dynamic_cast<UINavigationController*>(controller))
        for (const auto& child : nav->viewControllers())
            if (auto* found = findShown<T>(child.get())) return found;
    if (auto* panels = dynamic_cast<SidePanelController*>(controller))
        if (auto* found = findShown<T>(panels->centerViewController())) return found;
    return findShown<T>(controller->presentedViewController());
}

bool openScreen(QYMainViewController& home, const std::string& show, std::string* error);

// The listening exercise with its subtitles shown, or the feedback screen
// opened from the settings.
bool openOver(QYMainViewController& home, const std::string& show, std::string* error) {
    UIWindow* window = UIApplication::sharedApplication().keyWindow();
    if (show == "subtitles") {
        if (!openScreen(home, "listening", error)) return false;
        auto* exercise = findShown<QYiTingViewController>(window ? window->rootViewController() : nullptr);
        if (!exercise) {
            *error = "no listening exercise";
            return false;
        }
        exercise->btOnZiMU();
    } else {
        if (!openScreen(home, "settings", error)) return false;
        auto* settings = findShown<QYSettingViewController>(window ? window->rootViewController() : nullptr);
        if (!settings) {
            *error = "no settings screen";
            return false;
        }
        settings->OnSuggest(nullptr);
    }
    runFor(0.6);
    return true;
}

// Opens the screen named by --show as a user does; false when the road is
// not there.
bool openScreen(QYMainViewController& home, const std::string& show, std::string* error) {
    const bool pad = UIDevice::currentDevice().isPad();
    if (show == "subtitles" || show == "feedback") return openOver(home, show, error);
    if (show == "category" || show == "book" || show == "bookshelf") return openBooks(home, show, error);
    if (show == "listening") return openListening(home, error);
    if (show == "search") return openSearch(home, error);
    if (show == "zengzhi" || show == "resources" || show == "contents") return openZengZhi(home, show, error);
    if (show == "question" || show == "explanation" || show == "results") return openPractice(home, show, error);
    if (show == "settings" && !pad) {
        // The left panel's settings entry.
        auto* panels = SidePanelController::of(&home);
        auto* module = panels ? dynamic_cast<QYModuleViewController*>(panels->panel(SidePanelSide::Left)) : nullptr;
        if (!module) {
            *error = "no left panel";
            return false;
        }
        home.btOnModule(nullptr);
        runFor(0.6);
        module->OnSetting(nullptr);
        runFor(0.6);
        return true;
    }
    QYProfileViewController* profile = openProfile(home, error);
    if (!profile) return false;
    if (show == "settings") profile->onSetting_iPad(nullptr);
    if (show == "myzengzhi" && !pad) {
        UIButton* entry = buttonTitled(profile->view().get(), "我的增值");
        if (!entry) {
            *error = "no value-added entry on the personal panel";
            return false;
        }
        entry->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }
    if (show == "login") {
        if (pad) profile->onLogin(nullptr);
        else profile->OnLoginByQY(nullptr);
    }
    runFor(0.6);
    // The personal panel asks for its pictures and points.
    arrived();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Startup::Options options;
    int tab = 0;
    std::string show;
    std::filesystem::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= argc) return usageError(arg + " takes a value");
        const std::string v = argv[++i];
        if (arg == "--idiom" && (v == "phone" || v == "pad")) {
            options.idiom = v == "pad" ? UIUserInterfaceIdiomPad : UIUserInterfaceIdiomPhone;
        } else if (arg == "--system" && (v == "6" || v == "7")) {
            options.systemMajorVersion = std::stoi(v);
        } else if (arg == "--tab" && (v == "100" || v == "101" || v == "104")) {
            tab = std::stoi(v);
        } else if (arg == "--documents" && !v.empty()) {
            options.documents = v;
        } else if (arg == "--out" && !v.empty()) {
            out = v;
        } else if (arg == "--settings" && !v.empty()) {
            options.settings = v;
        } else if (arg == "--push-payload" && !v.empty()) {
            options.pushPayloads.push_back(v);
        } else if (arg == "--show" && (v == "profile" || v == "settings" || v == "feedback" || v == "login" ||
                                         v == "subtitles" || v == "question" ||
                                         v == "explanation" || v == "results" || v == "category" ||
                                         v == "book" || v == "bookshelf" || v == "listening" || v == "search" ||
                                         v == "zengzhi" || v == "resources" || v == "contents" ||
                                         v == "myzengzhi")) {
            show = v;
        } else {
            return usageError("bad option " + arg + " " + v);
        }
    }
    if (!tab || out.empty() || !options.documents) return usageError("--tab, --documents and --out are needed");

    std::vector<nlohmann::json> payloads;
    try {
        Startup::configure(options);
        for (const auto& file : options.pushPayloads) payloads.push_back(Startup::readPayload(file));
    } catch (const std::exception& e) {
        std::cerr << "mochuan-screenshots: " << e.what() << "\n";
        return 1;
    }
    RunTimeState::discardShared();
    RunTimeState::sharedRun().nRole = 1;
    RunTimeState::sharedRun().writeRuntimePlist();
    // The practice test is for a signed-in user: the devserver's demo user.
    if (show == "question" || show == "explanation" || show == "results" || show == "bookshelf" ||
        show == "listening" || show == "subtitles" || show == "zengzhi" || show == "resources" || show == "contents" ||
        show == "myzengzhi") {
        UserMgr::sharedMgr().userName = "demo";
        UserMgr::sharedMgr().m_enProfileState = 1;
    }

    int status = 0;
    render::usePangoTextMeasurement(true);
    {
        auto delegate = Startup::launch();
        if (!Startup::waitForFirstPage(8)) {
            std::cerr << "mochuan-screenshots: the first list page did not arrive in time\n";
            status = 1;
        }
        UIWindow* window = UIApplication::sharedApplication().keyWindow();
        QYMainViewController* home = findHome(window ? window->rootViewController() : nullptr);
        std::string error;
        if (!home) {
            std::cerr << "mochuan-screenshots: no home screen\n";
            status = 1;
        } else if (tab != ScreenNumber::kZengZhi) {
            const std::size_t before = Startup::overlaysShownSoFar();
            if (!chooseTab(*home, tab, &error)) {
                std::cerr << "mochuan-screenshots: " << error << "\n";
                status = 1;
            } else if (!Startup::waitForPage(before, 8)) {
                std::cerr << "mochuan-screenshots: tab " << tab << " did not load in time\n";
                status = 1;
            }
        }
        if (status == 0 && home && !show.empty() && !openScreen(*home, show, &error)) {
            std::cerr << "mochuan-screenshots: " << error << "\n";
            status = 1;
        }
        if (status == 0 && !payloads.empty()) {
            Startup::handOver(*delegate, payloads, {}, nullptr);
            runFor(0.6);
        }
        // Drawn as a person sees the screen: what it asked for has arrived,
        // its pages are drawn and the toasts are gone.
        if (status == 0) {
            const std::string waiting = testsupport::settle(settling());
            if (!waiting.empty()) {
                std::cerr << "mochuan-screenshots: the screen did not settle (waiting for " << waiting << ")\n";
                status = 1;
            }
        }
        if (status == 0 && !Startup::writeScreenshot(out)) {
            std::cerr << "mochuan-screenshots: cannot write " << out << "\n";
            status = 1;
        }
    }
    Startup::shutDown();
    render::usePangoTextMeasurement(false);
    return status;
}
