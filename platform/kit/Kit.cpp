/*
 * Holds the history switch and returns the kit's shared singletons to a fresh state: device,
 * modals, overlay history, notification observers, first responder, application and text measurer.
 */
#include "platform/kit/Kit.h"

#include "platform/kit/Histories.h"
#include "platform/kit/NSNotificationCenter.h"
#include "platform/kit/ProgressOverlay.h"
#include "platform/kit/TextMeasure.h"
#include "platform/kit/UIAlertView.h"

namespace Kit {

namespace {
// Kit::reset leaves this alone; it stays as the last setKeepsHistories call set it.
bool keepHistories = false;
}  // namespace

void setKeepsHistories(bool keep) {
    keepHistories = keep;
}

bool keepsHistories() {
    return keepHistories;
}

void reset(UIUserInterfaceIdiom idiom, int systemMajorVersion) {
    UIDevice::configure(idiom, systemMajorVersion);
    Modals::reset();
    ProgressOverlay::clearHistory();
    NSNotificationCenter::defaultCenter().reset();
    if (UIResponder* r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
    UIApplication::sharedApplication().reset();
    TextMeasure::setMeasurer(nullptr);
}

}  // namespace Kit
