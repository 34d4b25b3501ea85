#pragma once
// Kit-wide state: choosing the device at start and resetting between tests.

#include "platform/kit/UIApplication.h"

namespace Kit {
// Chooses the device (idiom, system 6 or 7), clears the modal lists, toasts,
// overlay history, notification observers, first responder and key window,
// and restores the deterministic text measurer.
void reset(UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone, int systemMajorVersion = 7);
}  // namespace Kit
