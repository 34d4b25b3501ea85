/*
 * Keeps one process-wide configuration and request log, shared by every controller, and hands a
 * controller's file URL to the configured recorder or to a spawned program. A presentation builds
 * a Request and resolves the file under the documents folder through ExternalProgram. The
 * recorder, when set, is used instead of the program. The request is logged whatever the outcome.
 */
#include "platform/media/UIDocumentInteractionController.h"

#include "platform/media/ExternalProgram.h"

namespace {

struct State {
    UIDocumentInteractionController::Config config;
    std::vector<UIDocumentInteractionController::Request> requests;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void UIDocumentInteractionController::configure(Config config) {
    state().config = std::move(config);
}

const UIDocumentInteractionController::Config& UIDocumentInteractionController::config() {
    return state().config;
}

bool UIDocumentInteractionController::hasHandler() {
    const Config& c = state().config;
    // A program counts only when its first element, the executable, is a non-empty string; a
    // recorder alone is enough.
    return c.recorder || (!c.program.empty() && !c.program[0].empty());
}

std::shared_ptr<UIDocumentInteractionController> UIDocumentInteractionController::interactionControllerWithURL(
    std::shared_ptr<NSURL> url) {
    return std::make_shared<UIDocumentInteractionController>(std::move(url));
}

bool UIDocumentInteractionController::presentOpenInMenuFromRectinViewanimated(const CGRect& rect, UIView*, bool) {
    State& st = state();
    Request request;
    request.rect = rect;
    if (m_url && m_url->isFileURL()) request.file = m_url->filePath();
    bool handed = false;
    // A URL that is not a file URL leaves request.file empty, so nothing is handed over, but the
    // request is still logged with handedOver false.
    if (hasHandler() && !request.file.empty()) {
        if (auto real = ExternalProgram::regularFileInside(st.config.documentsFolder, request.file)) {
            if (st.config.recorder) {
                handed = st.config.recorder(*real);
            } else {
                std::vector<std::string> argv = st.config.program;
                argv.push_back(real->string());
                // The lambda captures a copy of m_handOverFailed, so it does not refer to this
                // controller when the program ends; an exit status of zero calls nothing.
                handed = ExternalProgram::spawn(argv, [failed = m_handOverFailed](int status) {
                    if (status != 0 && failed) failed();
                });
            }
        }
    }
    request.handedOver = handed;
    st.requests.push_back(request);
    return handed;
}

const std::vector<UIDocumentInteractionController::Request>& UIDocumentInteractionController::requests() {
    return state().requests;
}

void UIDocumentInteractionController::reset() {
    // Replaces the whole state, dropping the handler, the documents folder and every logged
    // request.
    state() = State{};
}
