/*
 * Builds the bare image and label views that catalogue cells share, and checks that a tapped
 * tablet slot still sits in the row that shows its item.
 */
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

bool slotInItsRow(UITableView* table, UIButton* sender, size_t count, int perRow) {
    if (!table || !sender) return false;
    const int tag = sender->tag();
    if (tag < 0 || size_t(tag) >= count) return false;
    const UITableViewCell* cell = nullptr;
    // Climbs the button's superviews to the nearest enclosing table cell, since the button may be
    // nested inside the cell's views.
    for (UIView* v = sender->superview(); v && !cell; v = v->superview()) cell = dynamic_cast<UITableViewCell*>(v);
    if (!cell) return false;
    const auto path = table->indexPathForCell(cell);
    // Items fill rows in order, so with three items a row, tag 7 must sit in row 2.
    return path && path->row == tag / perRow;
}
