#include "ui/CellViews.h"

#include "core/Utility.h"

std::shared_ptr<UIImageView> makeCellImage(const char* name) {
    auto v = std::make_shared<UIImageView>(CGRectZero);
    if (name) v->setImage(Utility::GetPic(name));
    return v;
}

std::shared_ptr<UILabel> makeCellLabel(double size, const UIColor& color, int lines) {
    auto l = std::make_shared<UILabel>(CGRectZero);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(color);
    l->setTextAlignment(NSTextAlignmentLeft);
    l->setBackgroundColor(UIColor::clearColor());
    l->setNumberOfLines(lines);
    return l;
}
