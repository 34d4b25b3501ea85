#pragma once
// Views the catalogue cells share.

#include <cstddef>
#include <memory>

#include "platform/kit/UIKit.h"

// A reused cell of the identifier from the table, or a new one.
template <class Cell>
std::shared_ptr<Cell> cellFor(UITableView* table, const char* identifier) {
    if (auto cell = std::dynamic_pointer_cast<Cell>(table->dequeueReusableCellWithIdentifier(identifier)))
        return cell;
    return std::make_shared<Cell>(UITableViewCellStyleDefault, identifier);
}

// An image view showing the bundle picture `name` (none when null).
std::shared_ptr<UIImageView> makeCellImage(const char* name = nullptr);

// A left-aligned label on a clear background in the system font of `size`.
std::shared_ptr<UILabel> makeCellLabel(double size, const UIColor& color, int lines = 1);

// A catalogue row's slot button: shown, wired to `action` and tagged with the
// item's index when the slot holds an item; otherwise hidden and unwired, so
// an empty slot of a reused cell opens nothing.
template <class Owner>
void wireSlot(Owner* owner, UIButton* button, int tag, bool present, void (Owner::*action)(UIButton*)) {
    button->setHidden(!present);
    if (!present) {
        button->removeTargetactionforControlEvents(owner, action, UIControlEventTouchUpInside);
        return;
    }
    button->addTargetactionforControlEvents(owner, action, UIControlEventTouchUpInside);
    button->setTag(tag);
}

// Whether a tablet slot's tag names one of the `count` items of the list and
// the slot sits in that item's row of `table` (`perRow` items a row): a slot
// of a row that no longer shows its item opens nothing.
bool slotInItsRow(UITableView* table, UIButton* sender, size_t count, int perRow);
