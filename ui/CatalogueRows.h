#pragma once
// The catalogue rows the home screen's list tabs and the search screen both
// show: listening items (one a phone row, three a tablet row) and value-added
// books (one, or two). Each screen passes its own item lookup (nullptr past
// the end or for another kind of item) and its tablet slot action.

#include <memory>

#include "platform/kit/UIKit.h"
#include "ui/CellViews.h"
#include "ui/listening/iTingListCell.h"
#include "ui/listening/iTingListCell4Pad.h"
#include "ui/valueadded/iZengZhiListCell.h"

// Items per row and row heights, per device.
struct CatalogueRows {
    int perPhoneRow, perPadRow;
    CGFloat phoneRowHeight, padRowHeight;
};

inline constexpr CatalogueRows kTingRows{1, 3, 60, 205};
inline constexpr CatalogueRows kZengZhiRows{1, 2, 115, 315};

// Row `r` of listening items: the phone cell with item r, or the tablet cell
// with items 3r..3r+2, each slot wired to `tap` with its item's index.
template <class Owner, class TingAt>
std::shared_ptr<UITableViewCell> tingRowCell(Owner* owner, UITableView* table, int r, TingAt tingAt,
                                             void (Owner::*tap)(UIButton*)) {
    if (!UIDevice::currentDevice().isPad()) {
        auto cell = cellFor<iTingListCell>(table, "iTingListCell");
        cell->SetInfo(tingAt(r));
        return cell;
    }
    static_assert(kTingRows.perPadRow == 3, "the tablet cell has three slots");
    auto cell = cellFor<iTingListCell4Pad>(table, "iTingListCell4Pad");
    UIButton* buttons[3] = {cell->button1().get(), cell->button2().get(), cell->button3().get()};
    std::shared_ptr<TingInfo> items[3];
    for (int k = 0; k < 3; ++k) {
        items[k] = tingAt(3 * r + k);
        wireSlot(owner, buttons[k], 3 * r + k, items[k] != nullptr, tap);
    }
    cell->SetInfo4PadInfo2Info3(items[0], items[1], items[2]);
    return cell;
}

// Row `r` of value-added books: the phone cell with book r, or the tablet
// cell with books 2r and 2r+1, each slot wired to `tap` with its book's index.
template <class Owner, class BookAt>
std::shared_ptr<UITableViewCell> zengZhiRowCell(Owner* owner, UITableView* table, int r, BookAt bookAt,
                                                void (Owner::*tap)(UIButton*)) {
    auto cell = cellFor<iZengZhiListCell>(table, "iZengZhiListCell");
    if (!UIDevice::currentDevice().isPad()) {
        cell->SetInfo(bookAt(r));
        return cell;
    }
    static_assert(kZengZhiRows.perPadRow == 2, "the tablet cell has two slots");
    auto first = bookAt(2 * r);
    auto second = bookAt(2 * r + 1);
    cell->SetInfo4PadInfo2(first, second);
    wireSlot(owner, cell->button1().get(), 2 * r, first != nullptr, tap);
    wireSlot(owner, cell->button2().get(), 2 * r + 1, second != nullptr, tap);
    return cell;
}
