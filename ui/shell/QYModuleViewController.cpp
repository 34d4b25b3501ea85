/*
 * Builds the phone's left panel from its nib and wires five buttons to actions that each call
 * choose with a screen number and their own button. choose writes the number as the tag of the
 * side-panel container's view and closes the panel when a container is found, then marks only the
 * tapped button as selected. viewDidLoad selects the value-added button first, so the panel agrees
 * with the screen the home screen opens on.
 */
#include "ui/shell/QYModuleViewController.h"

#include "platform/kit/Nib.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/UIApplication.h"
#include "ui/shell/ScreenNumbers.h"

void QYModuleViewController::registerNib() {
    Nib::registerController("QYModuleViewController", [] { return make(); });
}

std::shared_ptr<QYModuleViewController> QYModuleViewController::make() {
    return std::make_shared<QYModuleViewController>("QYModuleViewController");
}


QYModuleViewController::QYModuleViewController(std::string nibName) : UIViewController(std::move(nibName)) {
}

void QYModuleViewController::declareNibConnections(NibConnections& c) {
    c.outlet("btzengzhi", btzengzhi);
    c.outlet("btceshi", btceshi);
    c.outlet("btyuedu", btyuedu);
    c.outlet("btiting", btiting);
    c.outlet("btsetting", btsetting);
    c.action("OnZengzhi", this, &QYModuleViewController::OnZengzhi);
    c.action("OnTest", this, &QYModuleViewController::OnTest);
    c.action("OnRead", this, &QYModuleViewController::OnRead);
    c.action("OniTing", this, &QYModuleViewController::OniTing);
    c.action("OnSetting", this, &QYModuleViewController::OnSetting);
}

void QYModuleViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
    // The home screen starts on the value-added list.
    for (UIButton* b : {btzengzhi.get(), btceshi.get(), btyuedu.get(), btiting.get(), btsetting.get()})
        b->setSelected(b == btzengzhi.get());
}

// When no side-panel container holds this controller, no number is stored and no panel closes, yet
// the selection still moves to the tapped button.
void QYModuleViewController::choose(int number, UIButton* own) {
    if (SidePanelController* panels = SidePanelController::of(this)) {
        // The container view's tag is the only thing handed to the home screen; a later choice
        // overwrites an earlier one that was not yet acted on.
        panels->view()->setTag(number);
        panels->closePanel(true);
    }
    // Every outlet is dereferenced here and in viewDidLoad, so all five buttons must be connected
    // in the nib.
    for (UIButton* b : {btzengzhi.get(), btceshi.get(), btyuedu.get(), btiting.get(), btsetting.get()})
        b->setSelected(b == own);
}

void QYModuleViewController::OnZengzhi(UIButton*) { choose(ScreenNumber::kZengZhi, btzengzhi.get()); }
void QYModuleViewController::OnTest(UIButton*) { choose(ScreenNumber::kTest, btceshi.get()); }
void QYModuleViewController::OnRead(UIButton*) { choose(ScreenNumber::kBookStore, btyuedu.get()); }
void QYModuleViewController::OniTing(UIButton*) { choose(ScreenNumber::kTing, btiting.get()); }
void QYModuleViewController::OnSetting(UIButton*) { choose(ScreenNumber::kSetting, btsetting.get()); }
