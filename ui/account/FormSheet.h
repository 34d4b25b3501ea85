#pragma once
// How the account screens present one another: a screen becomes the root of
// a new navigation controller, shown full screen with its bar (phone login)
// or in a tablet form sheet of a given size, cross-dissolved and centred on
// the presenter's view, usually with the bar hidden. Nothing happens for a
// null screen or presenter.

#include <memory>

#include "platform/kit/UIKit.h"

namespace FormSheet {

void presentFullScreen(UIViewController* presenter, std::shared_ptr<UIViewController> screen);
void presentSheet(UIViewController* presenter, std::shared_ptr<UIViewController> screen, CGSize size,
                  bool barHidden = true);

}  // namespace FormSheet
