#pragma once
// Handing a downloaded file or a web address to the desktop's programs. When
// nothing takes it (no program configured or found, a file refused, or the
// program ends with a failure, as xdg-open does when no application opens
// that kind of file) a short toast says so; the file stays where it is.

#include <memory>

#include "platform/kit/UIKit.h"
#include "platform/media/UIDocumentInteractionController.h"

namespace HandOver {

// Offers the controller's file ("Open In"); true when a program took it.
bool offerFile(UIDocumentInteractionController& controller, const CGRect& rect, UIView* view);

// Hands the address to the application's opener; true when it was taken.
bool openURL(const NSURL& url);

}  // namespace HandOver
