#include "ui/shell/QYModuleViewController.h"

#include "platform/kit/Nib.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/UIApplication.h"

void QYModuleViewController::registerNib() {
    Nib::registerController("QYModuleViewController",
                            [] { return std::make_shared<QYModuleViewController>("QYModuleViewController"); });
}

namespace {
const bool registered = (QYModuleViewController::registerNib(), true);
}  // namespace

QYModuleViewController::QYModuleViewController(std::string nibName) : UIViewController(std::move(nibName)) {
    (void)registered;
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
        if (b) b->setSelected(b == btzengzhi.get());
}

void QYModuleViewController::choose(int number, UIButton* own) {
    if (SidePanelController* panels = SidePanelController::of(this)) {
        panels->view()->setTag(number);
        panels->closePanel(true);
    }
    for (UIButton* b : {btzengzhi.get(), btceshi.get(), btyuedu.get(), btiting.get(), btsetting.get()})
        if (b) b->setSelected(b == own);
}

void QYModuleViewController::OnZengzhi(UIButton*) { choose(101, btzengzhi.get()); }
void QYModuleViewController::OnTest(UIButton*) { choose(103, btceshi.get()); }
void QYModuleViewController::OnRead(UIButton*) { choose(104, btyuedu.get()); }
void QYModuleViewController::OniTing(UIButton*) { choose(100, btiting.get()); }
void QYModuleViewController::OnSetting(UIButton*) { choose(105, btsetting.get()); }
