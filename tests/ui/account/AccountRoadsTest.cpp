// Roads through the account screens as a whole: what the home screen opens,
// and what a full registration and login leave behind in the log and the
// Documents folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/UserMgr.h"
#include "core/Utility.h"
#include "tests/ui/account/AccountScreens.h"
#include "ui/account/QYRechargeViewController.h"
#include "ui/account/QYRegViewController.h"
#include "ui/shell/QYMainViewController.h"

namespace {

using accounttest::AccountScreenTest;

// The home screen with the make functions it opens its screens with in reach.
class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeLoginViewController;
    using QYMainViewController::makeRechargeViewController;
};

class AccountRoads : public AccountScreenTest {};

TEST_F(AccountRoads, HomeOpensTheLoginSheetAndThePriceList) {
    useDevice(UIUserInterfaceIdiomPad, 7);
    OpeningHome home("QYMainViewController_iPad");
    auto login = std::dynamic_pointer_cast<QYLoginViewController>(home.makeLoginViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->nibName(), "QYLoginViewController_iPad");
    EXPECT_EQ(login->delegate(), static_cast<LoginViewDelegate*>(&home));
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        auto recharge = std::dynamic_pointer_cast<QYRechargeViewController>(home.makeRechargeViewController());
        ASSERT_NE(recharge, nullptr);
        EXPECT_EQ(recharge->nibName(), "QYRechargeViewController");
    }
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(AccountRoads, NoPasswordInTheLogOrTheDocuments) {
    const std::string password = "Pw%Secret+7";
    auto login = presentLogin();
    ASSERT_TRUE(tap(buttonTitled("注册新用户", login->view().get())));
    auto* reg = dynamic_cast<QYRegViewController*>(topScreen());
    ASSERT_NE(reg, nullptr);
    type(reg->textName.get(), "quietuser");
    type(reg->textPsw.get(), password);
    type(reg->textPsw2.get(), password);
    type(reg->textMail.get(), "quiet@example.cn");
    ASSERT_TRUE(tap(rightBarButton(reg)));
    waitForTransfers();
    ASSERT_EQ(toasts().back(), "注册成功~");

    type(login->textName.get(), "quietuser");
    type(login->textPsw.get(), password);
    ASSERT_TRUE(tap(rightBarButton(login.get())));
    waitForTransfers();
    ASSERT_EQ(toasts().back(), "登录成功~");
    ASSERT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);

    // The server did receive the password in both bodies.
    ASSERT_EQ(received("register").size(), 1u);
    ASSERT_EQ(received("login").size(), 1u);
    const std::string encoded = Utility::URLencodestringEncoding(password);
    EXPECT_NE(received("login")[0].body.find("&password=" + encoded), std::string::npos);

    const std::string logged = log().joined();
    for (const std::string& form : {password, encoded, std::string("Secret")})
        EXPECT_EQ(logged.find(form), std::string::npos) << "the log holds " << form;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Utility::documentPath())) {
        if (!e.is_regular_file()) continue;
        const std::string text = readAll(e.path());
        EXPECT_EQ(text.find("Secret"), std::string::npos) << e.path();
    }
}

}  // namespace
