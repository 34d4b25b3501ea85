// The application program: chooses the device, the settings and the Documents
// folder, launches the application delegate and shows the key window in a
// desktop window, or draws one frame of it to a PNG file (--screenshot).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/AppDelegate.h"
#include "app/Startup.h"

namespace {

const char* kUsage =
    "usage: mochuan [options]\n"
    "  --idiom phone|pad       the device: phone (320 x 568) or tablet (1024 x 768); default phone\n"
    "  --system 6|7            the system version of the bars and layouts; default 7\n"
    "  --documents DIR         the Documents folder (default $XDG_DATA_HOME/mochuan/Documents)\n"
    "  --settings FILE         the settings file (default: the shipped resources/settings.json)\n"
    "  --screenshot FILE       draw one frame of the home screen (after its first list page) to a PNG and exit\n"
    "  --open-url URL          hand the URL to the application as another program would\n"
    "  --push-payload FILE     hand the JSON payload in FILE over as a remote notification\n"
    "  --verbose               every log line (requests, replies) on the terminal too; by default\n"
    "                          it shows warnings and errors and the rest goes to mochuan.log\n"
    "                          beside the Documents folder\n"
    "  --help                  show this text\n";

// Ends a screenshot run once its file is written and the screens are torn
// down. The run waited for its transfers and state files are replaced whole
// when they change, so what is left (stopping the idle transfer thread,
// static destructors, unloading libraries) the system does faster by ending
// the process. (The window ends normally: transfers still under way
// are cancelled and their partial files removed.) Sanitizer builds end
// normally, to check for leaks.
[[noreturn]] void endProcess(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    std::exit(status);
#else
    std::_Exit(status);
#endif
}

int usageError(const std::string& message) {
    std::cerr << "mochuan: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Startup::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--idiom") {
            if (!value(v) || (v != "phone" && v != "pad")) return usageError("--idiom takes phone or pad");
            options.idiom = v == "pad" ? UIUserInterfaceIdiomPad : UIUserInterfaceIdiomPhone;
        } else if (arg == "--system") {
            if (!value(v) || (v != "6" && v != "7")) return usageError("--system takes 6 or 7");
            options.systemMajorVersion = v == "6" ? 6 : 7;
        } else if (arg == "--documents") {
            if (!value(v) || v.empty()) return usageError("--documents takes a folder");
            options.documents = v;
        } else if (arg == "--settings") {
            if (!value(v) || v.empty()) return usageError("--settings takes a file");
            options.settings = v;
        } else if (arg == "--screenshot") {
            if (!value(v) || v.empty()) return usageError("--screenshot takes a file");
            options.screenshot = v;
        } else if (arg == "--open-url") {
            if (!value(v)) return usageError("--open-url takes an address");
            options.openURLs.push_back(v);
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--push-payload") {
            if (!value(v) || v.empty()) return usageError("--push-payload takes a file");
            options.pushPayloads.push_back(v);
        } else {
            return usageError("unknown option " + arg);
        }
    }
    const int status = Startup::run(options);
    if (options.screenshot) endProcess(status);
    return status;
}
