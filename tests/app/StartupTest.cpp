/*
 * Tests of the program's start: how notification payloads and URLs are read and handed over, web
 * pages drawn by a separate page process, the one-time release of start-up memory, screenshots,
 * and what configure does with the Documents folder, a stale unpacking folder, a chosen settings
 * file, the log and the picture cache. Most tests use the Program fixture and launch after any
 * configure call, since the application reads what configure set. Tests that move process-wide
 * state, such as the document path, settings, log file or cache folder, put back the earlier value
 * at their end. Several capture standard error to check that a message is said exactly once.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/Startup.h"
#include "app/WebPagesModule.h"
#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "platform/clients/ImageCache.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/Reachability.h"
#include "platform/clients/SocialShareClient.h"
#include "platform/kit/Memory.h"
#include "platform/kit/RunLoop.h"
#include "platform/render/Canvas.h"
#include "tests/support/ScreenHarness.h"
#include "ui/shell/QYWebViewController.h"

using nlohmann::json;

namespace {

// Fixture for most tests here: the network is scripted as reachable and role 2 is written to the
// runtime plist before each test, so a launch finds a stored role.
class Program : public testsupport::ScreenTest {
protected:
    // The harness is set up first, so the plist is written under its settings and before any
    // launch.
    void SetUp() override {
        ScreenTest::SetUp();
        Reachability::setScriptedReachable(true);
        RunTimeState::sharedRun().nRole = 2;
        RunTimeState::sharedRun().writeRuntimePlist();
    }
    // Reset in the reverse of set-up: the shared application first, then the page factory back to
    // empty, then the harness.
    void TearDown() override {
        UIApplication::sharedApplication().reset();
        UIWebView::setPageFactory({});
        ScreenTest::TearDown();
    }

    // Hands a notice of the devserver over as a remote notification and
    // returns the web view that shows it, once its page and pictures arrived.
    UIWebView* pushNotice(AppDelegate& delegate) {
        // push_type "1" with push_content as the URL of a notice page on the devserver; this is
        // the kind that opens a web view.
        const json notice = {{"aps", {{"alert", "通知"}}}, {"push_type", "1"}, {"push_content", baseUrl() + "/notice/1.html"}};
        // One payload, no URLs and a null error list.
        Startup::handOver(delegate, {notice}, {}, nullptr);
        // EXPECT rather than ASSERT, so on a timeout the helper still returns whatever web view
        // exists, or nullptr when there is none.
        EXPECT_TRUE(Startup::waitForTransfers(10));
        auto views = viewsOfClass<UIWebView>(UIApplication::sharedApplication().keyWindow());
        return views.empty() ? nullptr : views.front();
    }
};

// readPayload gives the parsed JSON; malformed text and a missing file both end in
// std::runtime_error.
TEST_F(Program, PayloadFilesMustHoldJson) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.path() / "ok.json", R"({"push_type":"1","push_content":"http://e.com/"})");
    testsupport::writeFile(dir.path() / "bad.json", "{push_type");
    EXPECT_EQ(Startup::readPayload(dir.path() / "ok.json")["push_type"], "1");
    EXPECT_THROW(Startup::readPayload(dir.path() / "bad.json"), std::runtime_error);
    EXPECT_THROW(Startup::readPayload(dir.path() / "missing.json"), std::runtime_error);
}

// One call hands over both kinds: texts that are no URL are skipped, each adding "not a URL:
// <text>" to errors, while the payload and the URL still go through.
TEST_F(Program, HandsOverPayloadsAndUrlsSkippingTextsThatAreNoUrls) {
    auto delegate = Startup::launch();
    std::vector<std::string> errors;
    const json notice = {{"aps", {{"alert", "通知"}}}, {"push_type", "1"}, {"push_content", "http://e.com/n"}};
    // A URL in the WeChat app id's scheme, which goes to the social share client.
    const std::string wechat = Settings::shared().wechatAppId + "://platformId=wechat";
    Startup::handOver(*delegate, {notice}, {"not a url", wechat}, &errors);
    EXPECT_EQ(errors, (std::vector<std::string>{"not a URL: not a url"}));
    EXPECT_EQ(PushClient::record().notifications.back(), notice);
    EXPECT_EQ(SocialShareClient::handedURLs(), (std::vector<std::string>{wechat}));
    auto* shown = UIApplication::sharedApplication().keyWindow()->rootViewController()->presentedViewController();
    ASSERT_NE(shown, nullptr);
    auto* nav = dynamic_cast<UINavigationController*>(shown);
    ASSERT_NE(nav, nullptr);
    EXPECT_NE(dynamic_cast<QYWebViewController*>(nav->topViewController()), nullptr);
}

// MOCHUAN_PAGE_PROGRAM names the page program's path; setClock(nullptr) puts the run loop on real
// time so the page process and devserver replies can arrive.
TEST_F(Program, WebPagesComeFromThePageProcess) {
    WebPagesModule::install(MOCHUAN_PAGE_PROGRAM);
    RunLoop::main().setClock(nullptr);
    auto delegate = Startup::launch();
    ASSERT_TRUE(Startup::waitForFirstPage(10));
    UIWebView* view = pushNotice(*delegate);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !view->isLoading(); }, 20));
    ASSERT_NE(view->page(), nullptr);
    EXPECT_EQ(view->message(), "");
    // A laid-out page: more than 100 points tall and with links, not just an empty document.
    EXPECT_GT(view->contentSize().height, 100);
    EXPECT_FALSE(view->page()->links().empty());
    // The program itself never loads the layout engine.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(mapped.find("litehtml"), std::string::npos);
    // The screenshot waits for the page process's tiles: the notice's blue
    // picture is in it, not a blank page.
    testsupport::TempDir dir;
    // writeScreenshot returns true once the file is written.
    ASSERT_TRUE(Startup::writeScreenshot(dir.path() / "notice.png"));
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir.path() / "notice.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // Rows may be padded, so each row starts at data + y * stride; masking with 0xffffff drops the
    // alpha byte and compares only the colour.
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    int blue = 0;
    for (int y = 0; y < cairo_image_surface_get_height(png); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(png); ++x)
            if ((reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x] & 0xffffff) == 0x3a7bd5) ++blue;
    cairo_surface_destroy(png);
    // 200 * 50 = 10000 pixels, at least the area of a 200 by 50 block.
    EXPECT_GT(blue, 200 * 50);
}

// The page program is installed at a path in an empty temporary folder, so it cannot be started.
TEST_F(Program, WithoutThePageProgramPagesSaySoAndThatIsSaidOnce) {
    testsupport::TempDir dir;
    WebPagesModule::install(dir.path() / "mochuan-page");
    RunLoop::main().setClock(nullptr);
    auto delegate = Startup::launch();
    ASSERT_TRUE(Startup::waitForFirstPage(10));
    // Capture spans both notices, so a repeat of the message on the second one would show.
    testing::internal::CaptureStderr();
    UIWebView* first = pushNotice(*delegate);
    ASSERT_NE(first, nullptr);
    // The result is not asserted; the checks after it say what went wrong.
    RunLoop::main().runUntil([&] { return !first->message().empty(); }, 10);
    UIWebView* second = pushNotice(*delegate);  // a second page says it without a word on the standard error
    RunLoop::main().runUntil([&] { return second && !second->message().empty(); }, 10);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first->message(), "无法显示网页。");
    EXPECT_EQ(first->contentSize(), CGSizeZero);
    const std::string expected = "web pages cannot be shown";
    // find finding the text and find equal to rfind together mean it appears exactly once.
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    EXPECT_EQ(said.find(expected), said.rfind(expected)) << said;
}

// releaseStartupMemoryOnceSettled(10) arms one release: after the first page settles, or after 10
// seconds of run-loop time if nothing does.
TEST_F(Program, WhatTheStartFreedGoesBackOnceTheHomeScreenHasSettled) {
    auto delegate = Startup::launch();
    const auto before = Memory::releasesSoFar();
    Startup::releaseStartupMemoryOnceSettled(10);
    ASSERT_TRUE(Startup::waitForFirstPage(10));
    // Advancing 0.2 after the first page gives one release; a further 20, past the 10-second
    // limit, must not give a second.
    RunLoop::main().advance(0.2);
    EXPECT_EQ(Memory::releasesSoFar(), before + 1);
    RunLoop::main().advance(20);
    EXPECT_EQ(Memory::releasesSoFar(), before + 1) << "once";
}

// glib's blocks (pango's layouts) come from malloc, so what a closed list's
// texts used goes back with the rest: set before glib's first allocation in
// every program that links the application, this one included.
TEST(ProgramAllocators, GlibTakesItsBlocksFromMalloc) {
    // g_slice_get_config is deprecated in glib; the macros silence that warning around the call.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EXPECT_EQ(g_slice_get_config(G_SLICE_CONFIG_ALWAYS_MALLOC), 1);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Without a launch nothing settles: at 9.5 seconds no release, at 10.5 exactly one, at 30.5 still
// one.
TEST_F(Program, WhatTheStartFreedGoesBackAtTheTimeOutWhenNothingSettles) {
    // No screen yet: no page is ever asked for.
    const auto before = Memory::releasesSoFar();
    Startup::releaseStartupMemoryOnceSettled(10);
    RunLoop::main().advance(9.5);
    EXPECT_EQ(Memory::releasesSoFar(), before);
    RunLoop::main().advance(1);
    EXPECT_EQ(Memory::releasesSoFar(), before + 1);
    RunLoop::main().advance(20);
    EXPECT_EQ(Memory::releasesSoFar(), before + 1) << "once";
}

TEST_F(Program, ScreenshotWaitsForTheFirstListPage) {
    // Tablet idiom; the screenshot below must then be 1024 by 768.
    useDevice(UIUserInterfaceIdiomPad, 7);
    // Existing comment covers the clock; the first list page must arrive before waitForFirstPage
    // returns true.
    RunLoop::main().setClock(nullptr);  // real time: replies arrive from the devserver
    auto delegate = Startup::launch();
    ASSERT_TRUE(Startup::waitForFirstPage(10));
    // The first value-added page (the default tab) was asked for.
    EXPECT_FALSE(received("GetAllZengZhiTuShuByWhere").empty());
    testsupport::TempDir dir;
    ASSERT_TRUE(Startup::writeScreenshot(dir.path() / "home.png"));
    const std::string png = testsupport::readFile(dir.path() / "home.png");
    ASSERT_GT(png.size(), 24u);
    // A PNG starts with one non-text byte followed by the letters "PNG".
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The PNG header's size: the tablet screen.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 1024u);
    EXPECT_EQ(be32(20), 768u);
}

}  // namespace

// A Documents path under a plain file fails the check; a fresh one passes, is created and is left
// empty.
TEST_F(Program, DocumentsThatCannotBeWrittenAreReportedOnceAndTheProgramRuns) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.path() / "plain-file", "not a folder");
    const auto previous = Utility::documentPath();
    EXPECT_FALSE(Startup::isWritableFolder(dir.path() / "plain-file" / "Documents"));
    EXPECT_TRUE(Startup::isWritableFolder(dir.path() / "fresh" / "Documents"));
    // is_empty throws on a missing path, so this also shows the check created the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "fresh" / "Documents"));  // the check leaves nothing

    Startup::Options options;
    options.documents = dir.path() / "plain-file" / "Documents";
    testing::internal::CaptureStderr();
    // configure keeps going on an unwritable folder; the report carries the system's reason, here
    // "Not a directory", once on standard error and once in the log.
    EXPECT_NO_THROW(Startup::configure(options));
    const std::string said = testing::internal::GetCapturedStderr();
    // With its real reason, never the free space.
    const std::string expected = "cannot be written (Not a directory): nothing will be kept in this run";
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    EXPECT_EQ(said.find(expected), said.rfind(expected)) << "reported more than once: " << said;
    EXPECT_TRUE(log().contains(expected));
    // Said once in the window too.
    auto delegate = Startup::launch();
    // In the window the report is one alert with a Chinese message.
    Startup::reportDocumentsFolder();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(topAlert()->message(), "无法在文档文件夹中保存文件，这次使用的内容和下载都不会保留。");
    delegate.reset();
    // The state files are simply not kept.
    RunTimeState::sharedRun().nRole = 1;
    RunTimeState::sharedRun().writeRuntimePlist();
    EXPECT_FALSE(std::filesystem::exists(*options.documents / "runtime.plist"));
    Utility::setDocumentPath(previous);
}

// An unpacking folder named ".u12.unpacking-<pid>-<suffix>" whose process has ended is removed at
// start, but only directly under each store folder.
TEST_F(Program, TheStartRemovesWhatAnUnpackingEndedHalfWayLeft) {
    namespace fs = std::filesystem;
    // A process that is gone: a child that has ended and been waited for.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    // _exit ends the child without running atexit handlers or flushing the test's shared stdio
    // buffers.
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // The pid of a child already waited for, so no running process of ours has it.
    const std::string stale = ".u12.unpacking-" + std::to_string(gone) + "-00ff";

    testsupport::TempDir dir;
    const fs::path docs = dir.path() / "Documents";
    for (const char* store : {"ZengZhiPath", "tingPath", "bookstorePath"}) {
        testsupport::writeFile(docs / store / stale / "half.mp3", "half");
        testsupport::writeFile(docs / store / "u12" / "whole.mp3", "whole");
        // A folder with the same stale name inside a content folder is content and must stay.
        testsupport::writeFile(docs / store / "u12" / stale / "kept.mp3", "an entry of the content");
    }
    const auto previous = Utility::documentPath();
    Startup::Options options;
    options.documents = docs;
    Startup::configure(options);
    // Removed on a thread of its own.
    for (const char* store : {"ZengZhiPath", "tingPath", "bookstorePath"}) {
        // Polled, because the removal runs on its own thread after configure returns.
        EXPECT_TRUE(testsupport::eventually([&] { return !fs::exists(docs / store / stale); })) << store;
        EXPECT_TRUE(fs::exists(docs / store / "u12" / "whole.mp3")) << store;
        EXPECT_TRUE(fs::exists(docs / store / "u12" / stale / "kept.mp3")) << store;
    }
    Utility::setDocumentPath(previous);
}

TEST_F(Program, TheSettingsFileGivenIsTheOneInForceAndABadOneIsNamed) {
    testsupport::TempDir dir;
    const Settings previous = Settings::shared();
    const auto previousDocuments = Utility::documentPath();
    // Starts from the default settings file, changing only learningServer.
    json chosen = json::parse(testsupport::readFile(Settings::defaultFile()));
    chosen["learningServer"] = "http://127.0.0.1:9/learning";
    testsupport::writeFile(dir.path() / "chosen.json", chosen.dump());
    Startup::Options options;
    options.documents = dir.path() / "Documents";
    options.settings = dir.path() / "chosen.json";
    EXPECT_NO_THROW(Startup::configure(options));
    EXPECT_EQ(Settings::shared().learningServer, "http://127.0.0.1:9/learning");

    // Without accountServer the file is refused with an error that begins "settings: " and names
    // the missing key.
    chosen.erase("accountServer");
    testsupport::writeFile(dir.path() / "broken.json", chosen.dump());
    options.settings = dir.path() / "broken.json";
    try {
        Startup::configure(options);
        ADD_FAILURE() << "a settings file without its account server was taken";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("settings: ", 0), 0u) << what;
        EXPECT_NE(what.find("accountServer"), std::string::npos) << what;
    }
    // A refused file leaves the settings from the last accepted one in force.
    EXPECT_EQ(Settings::shared().learningServer, "http://127.0.0.1:9/learning");  // the last good one stays
    // Puts back the log file, the settings and the document path that configure changed.
    Log::openFile({});
    Settings::install(previous);
    Utility::setDocumentPath(previousDocuments);
}

// The log goes to mochuan.log in the folder holding Documents, readable and writable only by its
// owner, with nothing on standard error.
TEST_F(Program, TheLogIsAPrivateFileBesideDocumentsAndAWritableFolderRaisesNoAlert) {
    testsupport::TempDir dir;
    const auto previous = Utility::documentPath();
    Startup::Options options;
    options.documents = dir.path() / "data" / "Documents";
    Log::setSink(nullptr);  // the lines as the program writes them
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(Startup::configure(options));
    Log::line("requestFinished {\"reply\":\"decrypted\"}");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    const auto file = dir.path() / "data" / "mochuan.log";
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("requestFinished {\"reply\":\"decrypted\"}"), std::string::npos) << text;
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A writable Documents folder gives no alert.
    Startup::reportDocumentsFolder();
    EXPECT_TRUE(alerts().empty());
    Log::openFile({});
    Utility::setDocumentPath(previous);
}

// The log and the picture cache beside Documents replaced by a FIFO or a
// link: each is refused with a message on the terminal, without waiting on
// the FIFO, nothing is written through the link, and the program starts.
TEST_F(Program, AFifoOrALinkAtTheLogOrThePictureCacheIsRefusedAndTheProgramStarts) {
    namespace fs = std::filesystem;
    const auto previous = Utility::documentPath();
    const fs::path previousCache = ImageCache::cacheFolder();
    // Two cases swap which path is a FIFO and which is a link, so both refusals are seen for both
    // kinds.
    struct Case {
        const char* what;
        bool fifoLog;  // else a link at the log and a FIFO at the cache
    };
    for (const Case& c : {Case{"a FIFO log, a linked cache", true}, Case{"a linked log, a FIFO cache", false}}) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const fs::path data = dir.path() / "data";
        const fs::path elsewhere = dir.path() / "elsewhere";
        fs::create_directories(data / "Documents");
        fs::create_directories(elsewhere);
        testsupport::writeFile(elsewhere / "log", "");
        if (c.fifoLog) {
            ASSERT_EQ(::mkfifo((data / "mochuan.log").c_str(), 0600), 0);
            // Log as a FIFO, cache as a link to the elsewhere folder.
            fs::create_directory_symlink(elsewhere, data / "ImageCache");
        } else {
            // Log as a link to elsewhere/log, cache as a FIFO.
            fs::create_symlink(elsewhere / "log", data / "mochuan.log");
            ASSERT_EQ(::mkfifo((data / "ImageCache").c_str(), 0600), 0);
        }
        Startup::Options options;
        options.documents = data / "Documents";
        Log::setSink(nullptr);
        testing::internal::CaptureStderr();
        // configure must return without blocking on the FIFO and without throwing.
        EXPECT_NO_THROW(Startup::configure(options));
        Log::line("an ordinary line");
        const std::string said = testing::internal::GetCapturedStderr();
        // The log's refusal names its path and what it is.
        EXPECT_NE(said.find("the log is not kept: " + (data / "mochuan.log").string() +
                            (c.fifoLog ? " is a FIFO" : " is a link")),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("pictures are not kept: " + (data / "ImageCache").string() +
                            (c.fifoLog ? " is a link" : " is a FIFO")),
                  std::string::npos)
            << said;
        // The program still starts: a key window with a root view controller.
        auto delegate = Startup::launch();
        ASSERT_NE(UIApplication::sharedApplication().keyWindow(), nullptr);
        EXPECT_NE(UIApplication::sharedApplication().keyWindow()->rootViewController(), nullptr);
        delegate.reset();
        UIApplication::sharedApplication().reset();
        // Nothing written through either link: elsewhere/log is still empty and still the folder's
        // only entry.
        EXPECT_EQ(testsupport::readFile(elsewhere / "log"), "");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
        Log::openFile({});
    }
    ImageCache::setCacheFolder(previousCache);
    Utility::setDocumentPath(previous);
}
