#include "app/Startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/WebPagesModule.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/Utility.h"
#include "platform/archive/DownloadPlacement.h"
#include "platform/clients/FeedbackClient.h"
#include "platform/clients/ImageCache.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/QQLoginClient.h"
#include "platform/clients/Reachability.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/Digest.h"
#include "platform/kit/Histories.h"
#include "platform/kit/Kit.h"
#include "platform/kit/Memory.h"
#include "platform/kit/ProgressOverlay.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIKit.h"
#include "platform/media/DriverMessages.h"
#include "platform/media/ExternalProgram.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "platform/render/Canvas.h"
#include "platform/render/Text.h"
#include "platform/render/Window.h"
#include "ui/ScreenRegistry.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace Startup {

namespace {
bool g_documentsUnwritable = false;
}  // namespace

bool isWritableFolder(const fs::path& folder, std::string* why) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        if (why) *why = ec ? ec.message() : std::string("not a folder");
        return false;
    }
    // Permission bits say nothing for every user (root writes anywhere it
    // may not, a read-only mount refuses everyone): a file is made and removed.
    std::string probe = (folder / ".write-check-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

void reportDocumentsFolder() {
    if (!g_documentsUnwritable) return;
    auto alert = std::make_shared<UIAlertView>(std::string(kDocumentsAlertTitle), std::string(kDocumentsAlertMessage),
                                               nullptr, std::string("知道了"));
    alert->show();
}

namespace {

// The whole log in a private file of bounded size beside Documents; on the
// terminal only warnings, unless verbose. The drivers' own messages (SDL,
// ALSA) are log lines too.
void openLog(const fs::path& beside, bool verbose) {
    Log::setVerbose(verbose);
    std::error_code ec;
    fs::create_directories(beside, ec);
    std::string error;
    if (!Log::openFile(beside / kLogFileName, Log::kDefaultMaxBytes, &error))
        Log::warning("mochuan: the log is not kept: " + error);
    DriverMessages::routeTo([](const std::string& text, bool error) {
        if (error)
            Log::warning(text);
        else
            Log::line(text);
    });
}

}  // namespace

void configure(const Options& options) {
    // The transfer thread starts while the rest starts up, and has OpenSSL
    // make what the first signed request and picture need.
    HttpClient::warmUp(&Digest::prepare);
    if (options.settings) {
        try {
            Settings::install(Settings::load(*options.settings));
        } catch (const SettingsError& e) {
            throw std::runtime_error(std::string("settings: ") + e.what());
        }
    }
    const Settings& settings = Settings::shared();
    // Launch asks whether the probe host can be reached: the answer is
    // sought while the rest starts up.
    Reachability::probeAhead(settings.probeHost);

    if (options.documents) Utility::setDocumentPath(fs::absolute(*options.documents));
    const fs::path documents = Utility::documentPath();
    // The device identifier, the picture cache and the log live beside Documents.
    const fs::path beside = documents.parent_path();
    openLog(beside, options.verbose);
    // The program still runs without a Documents folder it can write; it
    // says so once, here (and in the window, reportDocumentsFolder).
    std::string why;
    g_documentsUnwritable = !isWritableFolder(documents, &why);
    if (g_documentsUnwritable)
        Log::warning("mochuan: the Documents folder " + documents.string() + " cannot be written (" + why +
                     "): nothing will be kept in this run");
    // What unpacking left when the program was ended half way goes, on a
    // thread of its own (a half content may hold many files; its hidden
    // name keeps it from being taken for content meanwhile).
    std::thread([stores = std::vector<std::string>{Utility::zengzhiPath(), Utility::tingPath(),
                                                   Utility::bookstorePath()}] {
        for (const std::string& store : stores) DownloadPlacement::removeStaleTemporaries(store);
    }).detach();

    Kit::reset(options.idiom, options.systemMajorVersion);
    // Files and web addresses open as on the desktop (xdg-open by default).
    UIDocumentInteractionController::configure(
        {documents, settings.documentHandler.empty() ? std::vector<std::string>{} : std::vector{settings.documentHandler},
         nullptr});
    UIApplication::sharedApplication().setOpenURLHandler(ExternalProgram::webAddressOpener(settings.documentHandler));
    PushClient::configure({beside, settings.pushAppKey});
    QQLoginClient::configure({settings.qqAppId, settings.qqInstalled});
    FeedbackClient::sharedInstance().setAddress([] { return Settings::shared().feedbackAddress; });
    if (std::string refused; !ImageCache::setCacheFolder(beside / "ImageCache", &refused))
        Log::warning("mochuan: pictures are not kept: " + refused);
    HttpClient::setMaxDownloadBytes(settings.maxDownloadBytes);
    WebPagesModule::install();
    registerScreens();
}

json readPayload(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    json payload = json::parse(text.str(), nullptr, false);
    if (payload.is_discarded()) throw std::runtime_error(file.string() + " holds no JSON");
    return payload;
}

std::shared_ptr<AppDelegate> launch(const json& launchOptions) {
    auto delegate = std::make_shared<AppDelegate>();
    UIApplication::sharedApplication().launch(delegate, launchOptions);
    UIView::layoutAllPending();
    return delegate;
}

void handOver(AppDelegate& delegate, const std::vector<json>& payloads, const std::vector<std::string>& urls,
              std::vector<std::string>* errors) {
    UIApplication& app = UIApplication::sharedApplication();
    for (const json& payload : payloads) delegate.applicationdidReceiveRemoteNotification(&app, payload);
    for (const std::string& text : urls) {
        auto url = NSURL::URLWithString(text);
        if (!url) {
            if (errors) errors->push_back("not a URL: " + text);
            continue;
        }
        delegate.applicationopenURLsourceApplicationannotation(&app, *url, "", json::object());
    }
    UIView::layoutAllPending();
}

namespace {
bool overlayShown(UIView* v) {
    if (!v) return false;
    if (dynamic_cast<ProgressOverlay*>(v)) return true;
    for (const auto& s : v->subviews())
        if (overlayShown(s.get())) return true;
    return false;
}
}  // namespace

std::size_t overlaysShownSoFar() {
    return Kit::overlaysShownSoFar();
}

bool pageReady(std::size_t overlaysBefore) {
    UIWindow* window = UIApplication::sharedApplication().keyWindow();
    return overlaysShownSoFar() > overlaysBefore && !overlayShown(window) && ImageCache::fetchesInFlight() == 0;
}

bool waitForPage(std::size_t overlaysBefore, double timeoutSeconds) {
    const bool done = RunLoop::main().runUntil([overlaysBefore] { return pageReady(overlaysBefore); }, timeoutSeconds);
    // What the last replies posted (decoded pictures, layout).
    for (int i = 0; i < 3 && RunLoop::main().runOnce(0); ++i) {
    }
    UIView::layoutAllPending();
    return done;
}

bool waitForFirstPage(double timeoutSeconds) { return waitForPage(0, timeoutSeconds); }

void releaseStartupMemoryOnceSettled(double timeoutSeconds) {
    RunLoop& loop = RunLoop::main();
    const double deadline = loop.now() + timeoutSeconds;
    // The timer's callback holds the timer; invalidating it ends both.
    auto timer = std::make_shared<std::shared_ptr<Timer>>();
    *timer = loop.scheduleTimer(0.1, true, [timer, deadline] {
        if (!pageReady(0) && RunLoop::main().now() < deadline) return;
        (*timer)->invalidate();
        Memory::releaseFreePages();
    });
}

bool waitForTransfers(double timeoutSeconds) {
    const bool done = RunLoop::main().runUntil([] { return HttpClient::transfersInFlight() == 0; }, timeoutSeconds);
    for (int i = 0; i < 3 && RunLoop::main().runOnce(0); ++i) {
    }
    UIView::layoutAllPending();
    return done;
}

namespace {

// Whether every web page shown under `view` was drawn whole by the last frame
// (its tiles come from its page process after the frame that asked for them).
bool webPagesDrawnWhole(const UIView* view) {
    if (!view || view->isHidden()) return true;
    if (const auto* web = dynamic_cast<const UIWebView*>(view))
        if (const WebPage* page = web->page(); page && (page->isLoading() || !page->lastDrawWasWhole())) return false;
    for (const auto& child : view->subviews())
        if (!webPagesDrawnWhole(child.get())) return false;
    return true;
}

}  // namespace

bool writeScreenshot(const fs::path& file) {
    UIWindow* window = UIApplication::sharedApplication().keyWindow();
    if (!window) return false;
    // As the window shows it: the screen's size, with the status bar.
    render::FrameOptions frame;
    frame.size = UIScreen::mainScreen().bounds().size;
    frame.statusBar = true;
    // A frame asks the web pages on screen for what it lacks; frames follow
    // while they come, for at most 8 seconds, as the window would draw them.
    auto canvas = render::renderView(window, frame);
    for (int i = 0; i < 160 && !webPagesDrawnWhole(window); ++i) {
        RunLoop::main().runUntil([] { return false; }, 0.05);
        UIView::layoutAllPending();
        canvas = render::renderView(window, frame);
    }
    return canvas->writePNG(file);
}

void shutDown() {
    UIApplication::sharedApplication().reset();
    Kit::reset();
    RunLoop::main().reset();
}

namespace {

int fail(const std::string& message) {
    Log::warning("mochuan: " + message);
    return 1;
}

}  // namespace

namespace {

// A program that starts this one (a benchmark) may hand it the write end of
// a pipe by its number in MOCHUAN_FRAME_SHOWN_FD: a byte is written to it
// once the window's first frame has been shown, and it is closed.
std::function<void()> frameShownReport() {
    const char* value = std::getenv("MOCHUAN_FRAME_SHOWN_FD");
    if (!value || !*value || std::strspn(value, "0123456789") != std::strlen(value) || std::strlen(value) > 6)
        return nullptr;
    const int fd = std::atoi(value);
    if (fd <= 2) return nullptr;
    return [fd] {
        [[maybe_unused]] const ssize_t written = ::write(fd, "1", 1);
        ::close(fd);
    };
}

}  // namespace

namespace {

// Without a session bus, SDL's start (through libdbus) would autolaunch one:
// fork the program and look for dbus-launch along the PATH, which holds up
// the window's start for no use, and where dbus-launch is installed leaves a
// bus daemon behind. So when no session bus is named or at its usual place,
// the address says there is none. Called before any thread is started.
void noBusAutolaunch() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        if (fs::exists(fs::path(runtime) / "bus", ec)) return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace

int run(const Options& options) {
    // The window's SDL, display and window open on a thread of their own,
    // at the chosen device's screen size, first (the longest of the
    // start-up's threads); the font files open beside them, the settings,
    // the transfer thread and the first screen: both modes draw text at once.
    std::unique_ptr<render::Window> window;
    if (!options.screenshot) {
        noBusAutolaunch();
        UIDevice::configure(options.idiom, options.systemMajorVersion);
        render::WindowOptions windowOptions;
        windowOptions.root = [] { return static_cast<UIView*>(UIApplication::sharedApplication().keyWindow()); };
        windowOptions.size = UIScreen::mainScreen().bounds().size;
        windowOptions.title = "mochuan";
        // While it is open the window measures text with pango and plays
        // sound through SDL (AVAudioPlayer's audio output).
        windowOptions.pangoTextMeasurement = true;
        windowOptions.audio = true;
        windowOptions.firstFrameShown = frameShownReport();
        // SDL's messages go to the log, not the terminal (so do the sound
        // drivers', once the first player starts SDL's audio); SDL is loaded
        // on the thread that opens the display.
        windowOptions.beforeLoading = &DriverMessages::quietSdl;
        window = std::make_unique<render::Window>(windowOptions);
        window->openAhead();
    }
    render::TextEngine::openFontsAhead();
    std::vector<json> payloads;
    try {
        configure(options);
        for (const fs::path& file : options.pushPayloads) payloads.push_back(readPayload(file));
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    std::vector<std::string> errors;
    int status = 0;
    if (options.screenshot) {
        // The frame is drawn at one pixel a point (writeScreenshot): the
        // named pictures load their plain files, as a window at 1x does,
        // not the "@2x" ones (four times the pixels to decode and shrink).
        UIImage::setResourceScale(1);
        // The screen's pictures decode while it is made and its page comes.
        UIImage::decodeNamedAhead(true);
        render::usePangoTextMeasurement(true);
        auto delegate = launch();
        reportDocumentsFolder();
        handOver(*delegate, payloads, options.openURLs, &errors);
        if (!waitForFirstPage(8)) errors.push_back("the first list page did not arrive in time");
        // What was handed over (a notice's web page and its pictures) is
        // drawn once it has arrived.
        if ((!payloads.empty() || !options.openURLs.empty()) && !waitForTransfers(8))
            errors.push_back("the pages handed over did not arrive in time");
        UIImage::decodeNamedAhead(false);
        if (!writeScreenshot(*options.screenshot)) {
            errors.push_back("cannot write " + options.screenshot->string());
            status = 1;
        }
        delegate.reset();
        shutDown();
        render::usePangoTextMeasurement(false);
    } else {
        // Text is measured as the window draws it from the first layout on.
        render::usePangoTextMeasurement(true);
        auto delegate = launch();
        reportDocumentsFolder();
        handOver(*delegate, payloads, options.openURLs, &errors);
        for (const auto& e : errors) Log::warning("mochuan: " + e);
        errors.clear();
        releaseStartupMemoryOnceSettled(10);

        std::string error;
        if (window->open(&error)) {
            window->run();
        } else {
            errors.push_back("cannot open the window: " + error);
            status = 1;
        }
        delegate.reset();
        shutDown();
        window.reset();
        render::usePangoTextMeasurement(false);
    }
    for (const auto& e : errors) Log::warning("mochuan: " + e);
    return status;
}

}  // namespace Startup
