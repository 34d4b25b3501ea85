#pragma once
// Process start of the application program: the settings, the Documents
// folder, the device, the outside clients and the screens' nibs; the launch
// of the application delegate; what the command line hands over (URLs and
// remote-notification payloads); and the desktop window or one frame drawn
// to a PNG file.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AppDelegate.h"

namespace Startup {

struct Options {
    UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone;
    int systemMajorVersion = 7;
    std::optional<std::filesystem::path> documents;
    std::optional<std::filesystem::path> settings;
    std::optional<std::filesystem::path> screenshot;
    std::vector<std::string> openURLs;
    std::vector<std::filesystem::path> pushPayloads;
    bool verbose = false;  // every log line on the terminal too
};

// Settings (the file given, else the shipped one), the Documents folder, the
// device, the outside clients' folders and identifiers, and every screen's
// nib. Throws std::runtime_error with a message naming what is wrong in the
// settings. The log goes to "mochuan.log" beside the Documents folder (see
// core/Log.h). A Documents folder that cannot be made or written is reported
// once on the standard error and in the log with its reason, and once in the
// window by reportDocumentsFolder(); the program runs on and keeps nothing.
void configure(const Options& options);

// Whether the folder exists (made when missing) and a file can be made in
// it; the reason in `why` when not.
bool isWritableFolder(const std::filesystem::path& folder, std::string* why = nullptr);

// The alert that the Documents folder cannot be written, when configure()
// found so; nothing otherwise.
inline constexpr const char* kDocumentsAlertTitle = "提示";
inline constexpr const char* kDocumentsAlertMessage = "无法在文档文件夹中保存文件，这次使用的内容和下载都不会保留。";
void reportDocumentsFolder();

// The log file's name, beside the Documents folder.
inline constexpr const char* kLogFileName = "mochuan.log";

// A remote-notification payload from a JSON file; throws std::runtime_error
// when the file cannot be read or holds no JSON.
nlohmann::json readPayload(const std::filesystem::path& file);

// Makes the application delegate and hands it the launch.
std::shared_ptr<AppDelegate> launch(const nlohmann::json& launchOptions = nlohmann::json::object());

// Hands the payloads (as remote notifications) and the URLs (as URLs other
// programs hand back) to the delegate. A text that is no URL is reported in
// `errors` and skipped.
void handOver(AppDelegate& delegate, const std::vector<nlohmann::json>& payloads,
              const std::vector<std::string>& urls, std::vector<std::string>* errors);

// Runs the main loop until the home screen's first list page has arrived or
// failed (its progress overlay came and went) and no picture is still being
// fetched, or until the time-out. True when it did not time out.
bool waitForFirstPage(double timeoutSeconds);

// How many times a progress overlay has been shown since the start.
std::size_t overlaysShownSoFar();
// Whether a page asked for after `overlaysBefore` overlays had been shown has
// arrived or failed (a later overlay came and none is left on the key
// window) and no picture is still being fetched.
bool pageReady(std::size_t overlaysBefore);
// Runs the main loop until a page asked for after `overlaysBefore` overlays
// had been shown has arrived or failed (a later overlay came and went) and no
// picture is still being fetched, or until the time-out. True when it did not
// time out.
bool waitForPage(std::size_t overlaysBefore, double timeoutSeconds);

// Runs the main loop until no HTTP transfer is in flight (also those the
// replies started), or until the time-out. True when it did not time out.
bool waitForTransfers(double timeoutSeconds);

// Once the home screen has settled after the start (pageReady(0)), or
// `timeoutSeconds` have passed, what the start used and freed goes back to
// the system, once (Memory::releaseFreePages): on its own glibc gives back
// only the top of its heap. Main loop.
void releaseStartupMemoryOnceSettled(double timeoutSeconds);

// Draws the key window (with its alerts and toasts) to a PNG file.
bool writeScreenshot(const std::filesystem::path& file);

// Leaves nothing running behind the exit: the screens, their requests and
// the application's state go before the statics they use.
void shutDown();

// The whole program: 0 on success, 1 on a failure (reported on standard error).
int run(const Options& options);

}  // namespace Startup
