#include "ui/ScreenRegistry.h"

#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYRechargeViewController.h"
#include "ui/account/QYRegViewController.h"
#include "ui/account/QYSuggestViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYModuleViewController.h"
#include "ui/shell/QYWebViewController.h"
#include "ui/shell/ScrollViewWithImages.h"

void registerScreens() {
    // View classes that nibs name, sorted by class.
    ScrollViewWithImages::registerNibClass();
    // Screens, sorted by class.
    QYLoginViewController::registerNib();
    QYMainViewController::registerNib();
    QYModuleViewController::registerNib();
    QYRechargeViewController::registerNib();
    QYRegViewController::registerNib();
    QYSuggestViewController::registerNib();
    QYWebViewController::registerNib();
}
