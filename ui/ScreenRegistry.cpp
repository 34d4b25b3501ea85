#include "ui/ScreenRegistry.h"

#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYModuleViewController.h"
#include "ui/shell/QYWebViewController.h"
#include "ui/shell/ScrollViewWithImages.h"

void registerScreens() {
    // View classes that nibs name, sorted by class.
    ScrollViewWithImages::registerNibClass();
    // Screens, sorted by class.
    QYMainViewController::registerNib();
    QYModuleViewController::registerNib();
    QYWebViewController::registerNib();
}
