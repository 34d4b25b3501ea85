#pragma once
// Handing a file to another program ("Open In"). The menu of the platform is
// replaced by one configured handler: presentOpenInMenuFromRectinViewanimated
// gives the file to it and answers whether it did. Only a regular file lying
// inside the Documents folder is handed over (real paths compared; links,
// hard links, FIFOs, devices and anything outside are refused); the program
// gets the file's real path as its one argument, started without a shell.
// Without a handler (or with a refused file) the answer is false.
//
//   UIDocumentInteractionController::configure({documents, {"xdg-open"}, nullptr});  // at start
//   auto dic = UIDocumentInteractionController::interactionControllerWithURL(NSURL::fileURLWithPath(path));
//   dic->setDelegate(this);
//   bool shown = dic->presentOpenInMenuFromRectinViewanimated(view()->frame(), view().get(), true);
//
// Tests configure a recorder instead of a program; every request is recorded.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/Geometry.h"
#include "platform/kit/NSURL.h"

class UIView;
class UIViewController;
class UIDocumentInteractionController;

class UIDocumentInteractionControllerDelegate {
public:
    virtual ~UIDocumentInteractionControllerDelegate() = default;
    virtual UIViewController* documentInteractionControllerViewControllerForPreview(UIDocumentInteractionController*) {
        return nullptr;
    }
};

class UIDocumentInteractionController {
public:
    struct Config {
        std::filesystem::path documentsFolder;  // files must lie inside it
        std::vector<std::string> program;       // the handler and its leading arguments; empty: none
        // Replaces starting the program (tests): receives the real path, answers
        // whether the file was taken.
        std::function<bool(const std::filesystem::path&)> recorder;
    };
    static void configure(Config config);
    static const Config& config();
    // Whether a handler (program or recorder) is configured.
    static bool hasHandler();

    static std::shared_ptr<UIDocumentInteractionController> interactionControllerWithURL(std::shared_ptr<NSURL> url);
    explicit UIDocumentInteractionController(std::shared_ptr<NSURL> url) : m_url(std::move(url)) {}

    const std::shared_ptr<NSURL>& URL() const { return m_url; }
    void setURL(std::shared_ptr<NSURL> url) { m_url = std::move(url); }
    UIDocumentInteractionControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(UIDocumentInteractionControllerDelegate* d) { m_delegate = d; }

    // Hands the file over; true when the handler took it.
    bool presentOpenInMenuFromRectinViewanimated(const CGRect& rect, UIView* view, bool animated);
    // Runs on the main loop when a program the file was handed to ends with a
    // failure (it found nothing to open the file with). Not for the recorder.
    void setHandOverFailed(std::function<void()> failed) { m_handOverFailed = std::move(failed); }
    void dismissMenuAnimated(bool) {}

    // Every menu asked for (tests).
    struct Request {
        std::filesystem::path file;  // as the URL named it
        CGRect rect;
        bool handedOver = false;
    };
    static const std::vector<Request>& requests();
    // No handler, no record.
    static void reset();

private:
    std::shared_ptr<NSURL> m_url;
    UIDocumentInteractionControllerDelegate* m_delegate = nullptr;
    std::function<void()> m_handOverFailed;
};
