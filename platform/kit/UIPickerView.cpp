/*
 * Keeps a row count and a selected row for each component, both asked from a data source. Loading
 * is lazy: the first selection or layout calls reloadAllComponents. Titles, widths and heights
 * come from the delegate, where a negative number means "use the default".
 */
#include "platform/kit/UIPickerView.h"

#include <algorithm>

void UIPickerView::ensureLoaded() {
    if (!m_loaded) reloadAllComponents();
}

void UIPickerView::reloadAllComponents() {
    m_loaded = true;
    // A null data source or a negative count gives 0 components. The resize calls keep the
    // selections of columns that survive the reload, so reloading does not reset them to 0.
    const int n = m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(this)) : 0;
    m_rows.resize(n, 0);
    m_selected.resize(n, 0);
    for (int c = 0; c < n; ++c) reloadComponent(c);
}

void UIPickerView::reloadComponent(int c) {
    if (c < 0 || c >= int(m_rows.size())) return;
    m_rows[c] = m_dataSource ? std::max(0, m_dataSource->pickerViewnumberOfRowsInComponent(this, c)) : 0;
    // An empty column reads -1. Otherwise the old selection is clamped: row 7 selected in a column
    // that shrinks to 5 rows becomes 4.
    if (m_rows[c] == 0) m_selected[c] = -1;
    else m_selected[c] = std::clamp(m_selected[c], 0, m_rows[c] - 1);
}

int UIPickerView::numberOfRowsInComponent(int c) const {
    return c >= 0 && c < int(m_rows.size()) ? m_rows[c] : 0;
}

int UIPickerView::selectedRowInComponent(int c) const {
    return c >= 0 && c < int(m_selected.size()) ? m_selected[c] : -1;
}

void UIPickerView::selectRowinComponentanimated(int row, int c, bool) {
    ensureLoaded();
    // Selecting in an empty or unknown column is ignored. An out-of-range row is clamped, where
    // userSelectRow drops it instead.
    if (c < 0 || c >= int(m_rows.size()) || m_rows[c] == 0) return;
    m_selected[c] = std::clamp(row, 0, m_rows[c] - 1);
}

std::optional<std::string> UIPickerView::titleForRowforComponent(int row, int c) {
    return m_delegate ? m_delegate->pickerViewtitleForRowforComponent(this, row, c) : std::nullopt;
}

CGFloat UIPickerView::widthForComponent(int c) {
    CGFloat w = m_delegate ? m_delegate->pickerViewwidthForComponent(this, c) : -1;
    // With no delegate width, the bounds are split evenly: 300 points over 3 components gives 100
    // each.
    if (w < 0) w = m_rows.empty() ? 0 : bounds().size.width / m_rows.size();
    return w;
}

CGFloat UIPickerView::rowHeightForComponent(int c) {
    CGFloat h = m_delegate ? m_delegate->pickerViewrowHeightForComponent(this, c) : -1;
    return h < 0 ? 32 : h;
}

void UIPickerView::userSelectRow(int row, int c) {
    ensureLoaded();
    // Invalid rows are dropped, so the delegate is only told about rows that exist.
    if (c < 0 || c >= int(m_rows.size()) || row < 0 || row >= m_rows[c]) return;
    m_selected[c] = row;
    if (m_delegate) m_delegate->pickerViewdidSelectRowinComponent(this, row, c);
}

void UIPickerView::layoutSubviews() {
    ensureLoaded();
}
