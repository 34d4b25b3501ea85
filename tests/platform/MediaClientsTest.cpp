// The movie player screen, the hand-over of files to other programs and the
// share sheet, over controllers in a window.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/clients/SocialShareClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/media/MPMoviePlayerViewController.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class MediaClients : public testsupport::DocumentsTest {
protected:
    // Each test gets a window whose navigation controller has the video screen as root;
    // layoutAllPending runs once so the views are laid out before any tap.
    void SetUp() override {
        DocumentsTest::SetUp();
        Kit::reset(UIUserInterfaceIdiomPhone, 7);
        screen = std::make_shared<VideoScreen>();
        nav = std::make_shared<UINavigationController>(screen);
        window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        UIView::layoutAllPending();
    }
    // Objects are released window first, before the kit is reset, so nothing outlives the state it
    // refers to.
    void TearDown() override {
        window.reset();
        nav.reset();
        screen.reset();
        Kit::reset();
        DocumentsTest::TearDown();
    }

    // A screen playing videos the way the resource contents screen does.
    class VideoScreen : public UIViewController {
    public:
        // The observer is removed on destruction, so no notification can reach a freed screen.
        ~VideoScreen() override { NSNotificationCenter::defaultCenter().removeObserver(this); }
        void playMovieAtURL(std::shared_ptr<NSURL> url) {
            // An existing player is reused; the finish callback resets playerView, so each new
            // video after a finish gets a new player.
            if (!playerView) playerView = std::make_shared<MPMoviePlayerViewController>(url);
            // Observation is limited to this player's moviePlayer object, so finish notifications
            // from other players do not reach this screen.
            NSNotificationCenter::defaultCenter().addObserverselectornameobject(
                this, [this](const NSNotification& n) { myMovieFinishedCallback(n); },
                MPMoviePlayerPlaybackDidFinishNotification, playerView->moviePlayer());
            playerView->moviePlayer()->prepareToPlay();
            playerView->moviePlayer()->setAllowsAirPlay(true);
            playerView->moviePlayer()->play();
            presentMoviePlayerViewControllerAnimated(*this, playerView);
        }
        void myMovieFinishedCallback(const NSNotification& n) {
            // The finish reason comes from the notification's user info, with −1 when the key is
            // missing.
            finished.push_back(n.userInfo.value(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey, -1));
            auto* player = static_cast<const MPMoviePlayerController*>(n.object);
            // The observer is removed before dismissal, so a later notification from the same
            // player does not run this callback again.
            NSNotificationCenter::defaultCenter().removeObservernameobject(
                this, MPMoviePlayerPlaybackDidFinishNotification, player);
            playerView->moviePlayer()->stop();
            dismissMoviePlayerViewControllerAnimated(*this);
            playerView.reset();
        }
        std::shared_ptr<MPMoviePlayerViewController> playerView;
        std::vector<int> finished;
    };

    // A program of the test that writes its first argument to `out`.
    fs::path recorderProgram(const fs::path& out) {
        // The script writes to a ".tmp" file and renames it, so the output file appears only when
        // its content is complete; the tests wait for it with fs::exists.
        fs::path script = documents() / "recorder.sh";
        writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out.string() + ".tmp\" && mv \"" + out.string() +
                              ".tmp\" \"" + out.string() + "\"\n");
        ::chmod(script.c_str(), 0700);
        return script;
    }

    std::shared_ptr<VideoScreen> screen;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<UIWindow> window;
};

}  // namespace

TEST_F(MediaClients, MoviePlayerScreenEndsWithTheFinishNotification) {
    const std::string address = "http://127.0.0.1:8640/files/video/unit1.mp4";
    screen->playMovieAtURL(NSURL::URLWithString(address));
    // Presenting goes through the navigation controller, so the player is found as its presented
    // controller.
    auto* player = dynamic_cast<MPMoviePlayerViewController*>(nav->presentedViewController());
    ASSERT_NE(player, nullptr);
    std::weak_ptr<UIViewController> weakPlayer = player->weak_from_this();
    EXPECT_EQ(player->addressLabel()->text(), address);
    EXPECT_EQ(player->moviePlayer()->playbackState(), MPMoviePlaybackStatePlaying);
    EXPECT_TRUE(player->moviePlayer()->allowsAirPlay());
    // No external program is set, so playing starts no outside player.
    EXPECT_TRUE(MPMoviePlayerController::startedPlayers().empty());  // none configured
    EXPECT_TRUE(screen->finished.empty());

    // The user taps "完成": one notification, the screen dismisses and drops the player.
    UIView::layoutAllPending();
    UIButton* done = player->doneButton();
    EXPECT_EQ(done->currentTitle(), "完成");
    // The tap point is done's local (5, 5) converted to window coordinates, and the window's hit
    // test must end on the done button.
    ASSERT_EQ(UIView::deliverTap(window.get(), done->convertPointtoView({5, 5}, nullptr)), done);
    EXPECT_EQ(screen->finished, std::vector<int>{MPMovieFinishReasonUserExited});
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(screen->playerView, nullptr);
    // The dismissed player is released only when the run loop runs, so the weak pointer expires
    // after runOnce.
    RunLoop::main().runOnce();
    EXPECT_TRUE(weakPlayer.expired());

    // The next video gets a new player; one that nobody dismisses still goes on "完成".
    screen->playMovieAtURL(NSURL::URLWithString(address));
    ASSERT_NE(screen->playerView, nullptr);
    // With the screen's observer removed, nothing else dismisses this player, so OnDone must do it
    // itself.
    NSNotificationCenter::defaultCenter().removeObserver(screen.get());
    screen->playerView->OnDone(nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // finished stays at 1 because no observer records the second player's finish.
    EXPECT_EQ(screen->finished.size(), 1u);
    // Ended playback is not reported twice.
    screen->playerView->moviePlayer()->endPlayback(MPMovieFinishReasonPlaybackEnded);
    EXPECT_EQ(screen->finished.size(), 1u);
}

TEST_F(MediaClients, ExternalMoviePlayerGetsTheAddressAndItsExitEndsPlayback) {
    fs::path out = documents() / "played.txt";
    MPMoviePlayerController::setExternalPlayer(recorderProgram(out).string());
    // The query holds "$(id)", and the file must equal the address exactly, so the address is
    // passed as one argument with no shell expansion.
    const std::string address = "https://127.0.0.1:8640/files/video/a%20b.mp4?x=1&y=$(id)";
    screen->playMovieAtURL(NSURL::URLWithString(address));
    ASSERT_EQ(MPMoviePlayerController::startedPlayers().size(), 1u);
    // Each started player's entry is its argument list: index 0 is the program and index 1 the
    // address.
    EXPECT_EQ(MPMoviePlayerController::startedPlayers()[0][1], address);
    // The finish comes when the outside program exits, so the run loop is driven for up to 20
    // seconds until it arrives.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !screen->finished.empty(); }, 20));
    EXPECT_EQ(screen->finished, std::vector<int>{MPMovieFinishReasonPlaybackEnded});
    EXPECT_EQ(readFile(out), address);
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // Only web addresses reach the program; a program that cannot start ends playback as an error.
    screen->playMovieAtURL(NSURL::URLWithString("file:///etc/passwd"));
    // A file address does not start the program; the count of started players stays 1.
    EXPECT_EQ(MPMoviePlayerController::startedPlayers().size(), 1u);
    // The file player is closed by hand, which gives the second finish; a program that cannot
    // start gives the third, as an error.
    screen->playerView->OnDone(nullptr);
    MPMoviePlayerController::setExternalPlayer((documents() / "no-such-player").string());
    screen->playMovieAtURL(NSURL::URLWithString("http://127.0.0.1/v.mp4"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen->finished.size() == 3; }, 20));
    EXPECT_EQ(screen->finished.back(), MPMovieFinishReasonPlaybackError);
}

TEST_F(MediaClients, DocumentHandOverOnlyForFilesInsideDocuments) {
    fs::path docs = documents() / "Documents";
    fs::path book = docs / "bookstorePath" / "7" / "book.pdf";
    writeFile(book, "%PDF-1.4");
    writeFile(documents() / "secret.txt", "outside");
    // One link points to a file inside the documents folder, the other to a file outside it.
    fs::create_symlink(book, docs / "bookstorePath" / "7" / "link.pdf");
    fs::create_symlink(documents() / "secret.txt", docs / "bookstorePath" / "7" / "out.pdf");

    std::vector<fs::path> taken;
    // The handler receives the resolved path and reports success; it is called only for
    // handed-over files.
    UIDocumentInteractionController::configure({docs, {}, [&](const fs::path& p) {
                                                    taken.push_back(p);
                                                    return true;
                                                }});
    auto open = [&](const fs::path& p) {
        auto dic = UIDocumentInteractionController::interactionControllerWithURL(NSURL::fileURLWithPath(p));
        return dic->presentOpenInMenuFromRectinViewanimated(screen->view()->frame(), screen->view().get(), true);
    };
    EXPECT_TRUE(open(book));
    ASSERT_EQ(taken.size(), 1u);
    // The handler gets the canonical path of the file.
    EXPECT_EQ(taken[0], fs::canonical(book));
    // Both links are refused, even the one whose target lies inside the documents folder.
    EXPECT_FALSE(open(docs / "bookstorePath" / "7" / "link.pdf"));
    EXPECT_FALSE(open(docs / "bookstorePath" / "7" / "out.pdf"));
    EXPECT_FALSE(open(documents() / "secret.txt"));
    // A path that climbs out with ".." is refused, like a plain outside file, and so is a
    // directory.
    EXPECT_FALSE(open(docs / ".." / "secret.txt"));
    EXPECT_FALSE(open(docs / "bookstorePath" / "7"));
    auto web = UIDocumentInteractionController::interactionControllerWithURL(NSURL::URLWithString("http://x/book.pdf"));
    EXPECT_FALSE(web->presentOpenInMenuFromRectinViewanimated(CGRectZero, nullptr, true));
    EXPECT_EQ(taken.size(), 1u);
    // All seven open attempts are recorded, refused ones too, in order; only the first was handed
    // over.
    ASSERT_EQ(UIDocumentInteractionController::requests().size(), 7u);
    EXPECT_TRUE(UIDocumentInteractionController::requests()[0].handedOver);
    EXPECT_FALSE(UIDocumentInteractionController::requests()[1].handedOver);

    // No handler: nothing can open the file, and a downloaded file that is
    // itself a program is never run.
    UIDocumentInteractionController::configure({docs, {}, nullptr});
    EXPECT_FALSE(UIDocumentInteractionController::hasHandler());
    EXPECT_FALSE(open(book));
    const fs::path ran = documents() / "ran.txt";
    const fs::path script = docs / "bookstorePath" / "8" / "book.pdf";
    writeFile(script, "#!/bin/sh\ntouch '" + ran.string() + "'\n");
    // The file is executable and starts with a script line, yet opening it must fail and must not
    // run it.
    fs::permissions(script, fs::perms::owner_all);
    EXPECT_FALSE(open(script));
    // The loop runs for 0.3 s so that a wrongly started process would have time to create ran.txt.
    RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(fs::exists(ran));

    // A program gets the real path as its one argument.
    fs::path out = documents() / "opened.txt";
    // A configured program receives the canonical path of the file as its one argument.
    UIDocumentInteractionController::configure({docs, {recorderProgram(out).string()}, nullptr});
    EXPECT_TRUE(open(book));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fs::exists(out); }, 20));
    EXPECT_EQ(readFile(out), fs::canonical(book).string());
}

TEST_F(MediaClients, ShareSheetListsTheFourPlatformsAndRecordsTheChoice) {
    SocialShareClient::setAppKey("0123456789abcdef01234567");
    SocialShareClient::setWXAppIdurl("wx0123456789abcdef", "http://127.0.0.1:8640/store/app");
    const std::string text = "我用@墨川知岸，刚刚做了测试，碉堡了！成绩分享：（得分80分）";
    const std::vector<std::string> platforms = {ShareToSina, ShareToTencent, ShareToWechatSession,
                                                ShareToWechatTimeline};
    // The sheet is shown in the screen's view, with one button per known platform and a cancel
    // button last.
    SocialShareClient::presentSnsIconSheetView(screen.get(), SocialShareClient::appKey(), text, nullptr, platforms,
                                               nullptr);
    UIActionSheet* sheet = Modals::topSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->shownInView(), screen->view().get());
    EXPECT_EQ(sheet->buttonTitles(),
              (std::vector<std::string>{"新浪微博", "腾讯微博", "微信好友", "微信朋友圈", "取消"}));
    EXPECT_EQ(sheet->cancelButtonIndex(), 4);
    // Index 2 is the third platform in the list; clicking it closes the sheet and records one
    // share.
    sheet->clickButtonAtIndex(2);
    EXPECT_EQ(Modals::topSheet(), nullptr);
    ASSERT_EQ(SocialShareClient::shares().size(), 1u);
    EXPECT_EQ(SocialShareClient::shares()[0].platform, ShareToWechatSession);
    EXPECT_EQ(SocialShareClient::shares()[0].text, text);
    EXPECT_EQ(SocialShareClient::shares()[0].appKey, "0123456789abcdef01234567");
    // No image was passed, so the share is recorded without one.
    EXPECT_FALSE(SocialShareClient::shares()[0].withImage);

    // Cancel shares nothing; unknown platforms are left out.
    SocialShareClient::presentSnsIconSheetView(screen.get(), "k", text, nullptr, {"facebook", ShareToSina}, nullptr);
    ASSERT_NE(Modals::topSheet(), nullptr);
    EXPECT_EQ(Modals::topSheet()->buttonTitles(), (std::vector<std::string>{"新浪微博", "取消"}));
    Modals::topSheet()->clickButtonAtIndex(Modals::topSheet()->cancelButtonIndex());
    EXPECT_EQ(SocialShareClient::shares().size(), 1u);
    // With no known platform left, no sheet is shown at all.
    SocialShareClient::presentSnsIconSheetView(screen.get(), "k", text, nullptr, {"facebook"}, nullptr);
    EXPECT_EQ(Modals::topSheet(), nullptr);

    // WeChat's returns are the client's; other URLs are not.
    EXPECT_TRUE(SocialShareClient::handleOpenURL("wx0123456789abcdef://platformId=wechat"));
    EXPECT_TRUE(SocialShareClient::handleOpenURL(*NSURL::URLWithString("wx0123456789abcdef://pay/?ret=0")));
    EXPECT_FALSE(SocialShareClient::handleOpenURL("tencent100000001://qzapp"));
    EXPECT_FALSE(SocialShareClient::handleOpenURL("http://safepay/"));
    // Only the two accepted addresses are recorded.
    EXPECT_EQ(SocialShareClient::handedURLs().size(), 2u);
}
