/*
 * Builds the value-added bars' title label from Utility's navigate label, style 2.
 */
#include "ui/valueadded/ZengZhiBar.h"

#include "core/Utility.h"

namespace ZengZhiBar {

std::shared_ptr<UIView> titleLabel(const std::string& title) { return Utility::getNavigateLabelFor(title, 2); }

}  // namespace ZengZhiBar
