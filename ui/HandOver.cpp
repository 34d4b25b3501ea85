/*
 * Both hand-overs register sayNothingTookIt for a failure reported later and also call it at once
 * on a refusal, so either way ends in the same toast.
 */
#include "ui/HandOver.h"

#include "ui/FailureTexts.h"

namespace HandOver {

namespace {
void sayNothingTookIt() { Toast::show(std::string(FailureTexts::kNoProgram)); }
}  // namespace

bool offerFile(UIDocumentInteractionController& controller, const CGRect& rect, UIView* view) {
    controller.setHandOverFailed(sayNothingTookIt);
    const bool taken = controller.presentOpenInMenuFromRectinViewanimated(rect, view, true);
    if (!taken) sayNothingTookIt();
    return taken;
}

bool openURL(const NSURL& url) {
    const bool taken = UIApplication::sharedApplication().openURL(url, sayNothingTookIt);
    if (!taken) sayNothingTookIt();
    return taken;
}

}  // namespace HandOver
