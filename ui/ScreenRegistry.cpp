#include "ui/ScreenRegistry.h"

#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYModuleViewController.h"
#include "ui/shell/QYWebViewController.h"
#include "ui/shell/ScrollViewWithImages.h"

void registerScreens() {
    // Views.
    ScrollViewWithImages::registerNibClass();
    // Screens.
    QYMainViewController::registerNib();
    QYModuleViewController::registerNib();
    QYWebViewController::registerNib();
}
