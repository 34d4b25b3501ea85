// Roads through the account screens as a whole: what the home screen opens,
// and what a full registration and login leave behind in the log and the
// Documents folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "platform/clients/Reachability.h"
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

// The fixture adds nothing of its own. It gives these tests the login presentation and the
// bar-button and alert helpers of AccountScreenTest.
class AccountRoads : public AccountScreenTest {};

TEST_F(AccountRoads, HomeOpensTheLoginSheetAndThePriceList) {
    useDevice(UIUserInterfaceIdiomPad, 7);
    // OpeningHome is built directly with the tablet nib name. This lets the test call the make
    // functions that QYMainViewController keeps protected.
    OpeningHome home("QYMainViewController_iPad");
    auto login = std::dynamic_pointer_cast<QYLoginViewController>(home.makeLoginViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->nibName(), "QYLoginViewController_iPad");
    // The static_cast converts the home to its LoginViewDelegate base, so the comparison uses the
    // same pointer value that the login screen stores as its delegate.
    EXPECT_EQ(login->delegate(), static_cast<LoginViewDelegate*>(&home));
    // useDevice is called before each make, so the same nib name on both devices shows that the
    // recharge screen's nib does not change with the device.
    for (UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        auto recharge = std::dynamic_pointer_cast<QYRechargeViewController>(home.makeRechargeViewController());
        ASSERT_NE(recharge, nullptr);
        EXPECT_EQ(recharge->nibName(), "QYRechargeViewController");
    }
}

TEST_F(AccountRoads, TabletHomeLoginSheetIsDismissedByTheHomeAfterSuccess) {
    useDevice(UIUserInterfaceIdiomPad, 7);
    // Reachability is set and the role is written to the runtime plist before the home screen is
    // made, so both are already in place when the home screen loads.
    Reachability::setScriptedReachable(true);
    RunTimeState::sharedRun().nRole = 1;
    RunTimeState::sharedRun().writeRuntimePlist();
    auto home = QYMainViewController::make();
    show(std::make_shared<UINavigationController>(home));
    waitForTransfers();
    // The practice-test tab; a subject asks to log in first.
    UIButton* testTab = nullptr;
    // Only the tab outlets numbered 1, 3, 4, 5 and 6 are searched. An outlet that is not there
    // comes back null and is skipped, and if more than one button matches, the last one is kept.
    for (int n : {1, 3, 4, 5, 6})
        if (auto* b = outletAs<UIButton>(home.get(), "btipad" + std::to_string(n)); b && b->tag() == 103) testTab = b;
    ASSERT_NE(testTab, nullptr);
    ASSERT_TRUE(tap(testTab));
    UIButton* subject = nullptr;
    for (const auto& v : outletAs<UIScrollView>(home.get(), "testView")->subviews())
        if (auto* b = dynamic_cast<UIButton*>(v.get()); b && b->tag() == 1) subject = b;
    ASSERT_NE(subject, nullptr);
    ASSERT_TRUE(tap(subject));
    ASSERT_EQ(alertMessage(), "要先登录哦~");
    // Answering the login prompt with button 1 makes the home screen present its login sheet.
    ASSERT_TRUE(answerAlert(1));

    ASSERT_EQ(presented().size(), 1u);
    auto* login = dynamic_cast<QYLoginViewController*>(topScreen());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->nibName(), "QYLoginViewController_iPad");
    UIView* sheet = login->navigationController()->view()->superview();
    // The home screen's sheet has the same size that presentLogin gives the sheet in the harness.
    EXPECT_EQ(sheet->frame().size, CGSizeMake(515, 471));
    type(login->textName.get(), "demo");
    type(login->textPsw.get(), "demo123");
    ASSERT_TRUE(tap(buttonTitled("登录", login->view().get())));
    waitForTransfers();
    EXPECT_EQ(toasts().back(), "登录成功~");
    // After the success toast, the home screen has dismissed the sheet and is the top screen
    // again.
    EXPECT_TRUE(presented().empty());
    EXPECT_EQ(topScreen(), home.get());
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 1);
}

// Reads the whole file as bytes into a string. If the file cannot be opened, the result is an
// empty string.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(AccountRoads, NoPasswordInTheLogOrTheDocuments) {
    // The password contains '%' and '+', which URL encoding changes, so its encoded form differs
    // from the raw one and both forms are searched for.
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
    // The encoded password must appear in the login body. This proves that the password really was
    // sent, so its absence from the log below means something.
    EXPECT_NE(received("login")[0].body.find("&password=" + encoded), std::string::npos);

    const std::string logged = log().joined();
    // The raw password, its encoded form and the bare word "Secret" are all searched for. "Secret"
    // is a plain run of letters that percent-encoding leaves as it is.
    for (const std::string& form : {password, encoded, std::string("Secret")})
        EXPECT_EQ(logged.find(form), std::string::npos) << "the log holds " << form;
    // Every regular file under the Documents folder is read, at any depth, and searched for the
    // bare word.
    for (const auto& e : std::filesystem::recursive_directory_iterator(Utility::documentPath())) {
        if (!e.is_regular_file()) continue;
        const std::string text = readAll(e.path());
        EXPECT_EQ(text.find("Secret"), std::string::npos) << e.path();
    }
}

}  // namespace
