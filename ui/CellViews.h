#pragma once
// Views the catalogue cells share.

#include <memory>

#include "platform/kit/UIKit.h"

// A left-aligned label on a clear background in the system font of `size`.
std::shared_ptr<UILabel> makeCellLabel(double size, const UIColor& color, int lines = 1);
