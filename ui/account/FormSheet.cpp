/*
 * Both functions make the screen the root of a new navigation controller and present it animated
 * over the presenter, doing nothing when either pointer is null. presentSheet also sets the bar,
 * form-sheet style and cross-dissolve before presenting, then sizes and centres the sheet.
 */
#include "ui/account/FormSheet.h"

namespace FormSheet {

void presentFullScreen(UIViewController* presenter, std::shared_ptr<UIViewController> screen) {
    if (!presenter || !screen) return;
    auto nav = std::make_shared<UINavigationController>(std::move(screen));
    presenter->presentViewControlleranimatedcompletion(nav, true);
}

void presentSheet(UIViewController* presenter, std::shared_ptr<UIViewController> screen, CGSize size,
                  bool barHidden) {
    if (!presenter || !screen) return;
    auto nav = std::make_shared<UINavigationController>(std::move(screen));
    nav->setNavigationBarHidden(barHidden);
    nav->setModalPresentationStyle(UIModalPresentationFormSheet);
    nav->setModalTransitionStyle(UIModalTransitionStyleCrossDissolve);
    presenter->presentViewControlleranimatedcompletion(nav, true);
    // The sheet is the navigation view's superview, read only after presenting; without one it
    // keeps the presentation's own size and place.
    UIView* sheet = nav->view()->superview();
    if (!sheet) return;
    sheet->setFrame(CGRectMake(0, 0, size.width, size.height));
    UIView* over = presenter->view().get();
    const CGRect b = over->bounds();
    // E.g. presenter bounds 0,0,1024,768 give the middle 512,384, which is converted into the
    // sheet's container coordinates when it has one.
    const CGPoint middle = CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2);
    sheet->setCenter(sheet->superview() ? over->convertPointtoView(middle, sheet->superview()) : middle);
}

}  // namespace FormSheet
