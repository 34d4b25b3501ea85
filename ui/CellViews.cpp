#include "ui/CellViews.h"

std::shared_ptr<UILabel> makeCellLabel(double size, const UIColor& color, int lines) {
    auto l = std::make_shared<UILabel>(CGRectZero);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(color);
    l->setTextAlignment(NSTextAlignmentLeft);
    l->setBackgroundColor(UIColor::clearColor());
    l->setNumberOfLines(lines);
    return l;
}
