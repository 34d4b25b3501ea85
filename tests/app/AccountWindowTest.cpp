// The whole application in its desktop window under a private Xvfb server,
// against the in-process devserver: a person signs in with the mouse and the
// keyboard and sees the personal panel change.

#include <gtest/gtest.h>

#include "app/Startup.h"
#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "platform/clients/Reachability.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/render/Window.h"
#include "tests/app/AppWindowFixture.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/Xvfb.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/shell/QYMainViewController.h"

namespace {

class AccountWindowTest : public AppWindowTest {
protected:

    static CGPoint centreOf(UIView* v) { return testsupport::centreOf(v); }
    static UIWindow* keyWindow() { return UIApplication::sharedApplication().keyWindow(); }
    // The login screen presented over the application, if any.
    static QYLoginViewController* shownLogin(UIViewController* from) {
        for (UIViewController* c = from ? from->presentedViewController() : nullptr; c; c = c->presentedViewController())
            if (auto* nav = dynamic_cast<UINavigationController*>(c))
                if (auto* login = dynamic_cast<QYLoginViewController*>(nav->topViewController())) return login;
        return nullptr;
    }

};

TEST_F(AccountWindowTest, APersonSignsInOnThePhoneAndThePanelShowsTheirNameAndPoints) {
    auto delegate = Startup::launch();
    ASSERT_TRUE(Startup::waitForFirstPage(10));
    auto* panels = dynamic_cast<SidePanelController*>(keyWindow()->rootViewController());
    ASSERT_NE(panels, nullptr);
    auto* nav = dynamic_cast<UINavigationController*>(panels->centerViewController());
    auto* home = nav ? dynamic_cast<QYMainViewController*>(nav->topViewController()) : nullptr;
    ASSERT_NE(home, nullptr);
    auto* profile = dynamic_cast<QYProfileViewController*>(panels->panel(SidePanelSide::Right));
    ASSERT_NE(profile, nullptr);
    auto d = open();
    ASSERT_TRUE(window->isOpen());

    // The person button opens the personal panel, signed out.
    d.click(centreOf(home->navigationItem()->rightBarButtonItem()->customView().get()));
    ASSERT_TRUE(d.turnUntil([&] { return panels->isOpen(); }));
    UIButton* own = buttonTitled("墨川账号登录", profile->view().get());
    ASSERT_NE(own, nullptr);

    // Its own-account button shows the login screen; name, password, Return.
    d.click(centreOf(own));
    QYLoginViewController* login = nullptr;
    ASSERT_TRUE(d.turnUntil([&] {
        login = shownLogin(keyWindow()->rootViewController());
        if (!login) login = shownLogin(profile);
        return login != nullptr;
    }));
    auto fields = viewsOfClass<UITextField>(login->view().get());
    ASSERT_EQ(fields.size(), 2u);
    if (fields[0]->isSecureTextEntry()) std::swap(fields[0], fields[1]);  // the name, then the password
    ASSERT_TRUE(fields[1]->isSecureTextEntry());
    d.click(centreOf(fields[0]));
    ASSERT_TRUE(d.turnUntil([&] { return fields[0]->isEditing(); }));
    d.type("demo");
    d.click(centreOf(fields[1]));
    ASSERT_TRUE(d.turnUntil([&] { return fields[1]->isEditing(); }));
    d.type("demo123");
    d.key(SDLK_RETURN);

    // Signed in: the login screen goes and the panel shows the name and the
    // devserver's points for the demo user.
    ASSERT_TRUE(d.turnUntil([&] { return UserMgr::sharedMgr().userName == std::optional<std::string>("demo"); }))
        << "fields: '" << fields[0]->text() << "' / " << fields[1]->text().size() << " characters; login requests: "
        << received("login").size() << " (all: " << [&] { std::string m; for (auto& r : server().received()) m += r.method + " "; return m; }() << "); toasts: " << testing::PrintToString(toastHistory());
    ASSERT_TRUE(d.turnUntil([&] { return !shownLogin(keyWindow()->rootViewController()) && !shownLogin(profile); }));
    EXPECT_FALSE(received("login").empty());
    ASSERT_TRUE(d.turnUntil([&] {
        return labelWithText("demo", profile->view().get()) != nullptr &&
               HttpClient::transfersInFlight() == 0;
    }));
    bool showsPoints = false;
    for (UILabel* label : viewsOfClass<UILabel>(profile->view().get()))
        if (label->text().find("100") != std::string::npos) showsPoints = true;
    EXPECT_TRUE(showsPoints);
}

}  // namespace
