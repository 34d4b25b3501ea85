/*
 * computeGeometry turns data-source counts and delegate sizes into y positions for each section
 * header, row and footer, stacked below the table header view. updateVisible creates cells only
 * for rows that overlap the bounds and sends cells that left the screen to a pool keyed by reuse
 * identifier, which dequeueReusableCellWithIdentifier draws from. The m_updating flag stops
 * re-entry, since setContentSize and setContentOffset call contentOffsetDidChange, which calls
 * updateVisible. Row and section updates check the data source's new counts against the change and
 * then reload everything. The first layoutSubviews with a data source performs the first load.
 */
#include "platform/kit/UITableView.h"

#include <algorithm>
#include <stdexcept>

// ---- UITableViewCell ----

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)),
      m_style(style),
      m_reuseIdentifier(std::move(reuseIdentifier)),
      m_contentView(std::make_shared<UIView>(CGRectMake(0, 0, 320, 44))) {
    setBackgroundColor(UIColor::whiteColor());
    // The content view follows the cell's size, and the lazily created labels live inside it.
    m_contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_contentView);
}

UILabel* UITableViewCell::textLabel() {
    // The label is created on first access, so cells that never use it carry none. setNeedsLayout
    // gets it framed.
    if (!m_textLabel) {
        m_textLabel = std::make_shared<UILabel>();
        m_textLabel->setFont(UIFont::boldSystemFontOfSize(18));
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel.get();
}

UILabel* UITableViewCell::detailTextLabel() {
    if (!m_detailLabel) {
        m_detailLabel = std::make_shared<UILabel>();
        m_detailLabel->setFont(UIFont::systemFontOfSize(14));
        m_detailLabel->setTextColor(UIColor::grayColor());
        m_contentView->addSubview(m_detailLabel);
        setNeedsLayout();
    }
    return m_detailLabel.get();
}

void UITableViewCell::setSelectedanimated(bool selected, bool) {
    m_selected = selected;
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    m_contentView->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    if (m_textLabel) {
        // Subtitle cells with both labels split the height: a 44-high cell gives the text y 0 and
        // height 22, and the detail y 22 and height 22. In any other case only the text label is
        // framed, filling the height. Both cases use 15-point side insets.
        if (m_detailLabel && m_style == UITableViewCellStyleSubtitle) {
            m_textLabel->setFrame(CGRectMake(15, 0, b.size.width - 30, b.size.height / 2));
            m_detailLabel->setFrame(CGRectMake(15, b.size.height / 2, b.size.width - 30, b.size.height / 2));
        } else {
            m_textLabel->setFrame(CGRectMake(15, 0, b.size.width - 30, b.size.height));
        }
    }
}

// ---- UITableView ----

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), m_style(style) {
    setBackgroundColor(UIColor::whiteColor());
}

void UITableView::setDataSource(UITableViewDataSource* d) {
    m_dataSource = d;
    // Marks the table for layout, where an unloaded table with a data source calls reloadData.
    setNeedsLayout();
}

void UITableView::setDelegate(UITableViewDelegate* d) {
    m_tableDelegate = d;
    // The same object also receives the scroll view's callbacks.
    UIScrollView::setDelegate(d);
    setNeedsLayout();
}

void UITableView::relayoutAfterHeaderOrFooterChange() {
    // Before the first load there is no geometry, so only the header and footer are placed, with
    // the footer right under the header.
    if (m_loaded) {
        computeGeometry();
        placeTableViews();
        updateVisible();
    } else {
        placeTableViews();
    }
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> v) {
    // Detaches the old view only while it is still this table's subview.
    if (m_headerView && m_headerView->superview() == this) m_headerView->removeFromSuperview();
    m_headerView = std::move(v);
    relayoutAfterHeaderOrFooterChange();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> v) {
    if (m_footerView && m_footerView->superview() == this) m_footerView->removeFromSuperview();
    m_footerView = std::move(v);
    relayoutAfterHeaderOrFooterChange();
}

void UITableView::computeGeometry() {
    // Set first, so the setContentSize below does not run updateVisible on half-built sections.
    m_updating = true;
    // Old section views are detached and forgotten. updateVisible adds back the views the delegate
    // returns now.
    for (auto& [s, v] : m_sectionHeaders)
        if (v && v->superview() == this) v->removeFromSuperview();
    for (auto& [s, v] : m_sectionFooters)
        if (v && v->superview() == this) v->removeFromSuperview();
    m_sectionHeaders.clear();
    m_sectionFooters.clear();
    m_sections.clear();

    CGFloat y = m_headerView ? m_headerView->frame().size.height : 0;
    m_sectionsTop = y;
    const int n = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInTableView(this)) : 0;
    for (int s = 0; s < n; ++s) {
        Section sec;
        std::shared_ptr<UIView> hv = m_tableDelegate ? m_tableDelegate->tableViewviewForHeaderInSection(this, s) : nullptr;
        CGFloat hh = m_tableDelegate ? m_tableDelegate->tableViewheightForHeaderInSection(this, s) : -1;
        // A negative delegate height means a default: m_sectionHeaderHeight if there is a header
        // view or title, otherwise 0. The data source is non-null here, because without one the
        // section count is 0.
        if (hh < 0) hh = (hv || m_dataSource->tableViewtitleForHeaderInSection(this, s)) ? m_sectionHeaderHeight : 0;
        m_sectionHeaders[s] = hv;
        sec.headerY = y;
        sec.headerH = hh;
        y += hh;
        const int rows = std::max(0, m_dataSource->tableViewnumberOfRowsInSection(this, s));
        for (int r = 0; r < rows; ++r) {
            CGFloat h = m_tableDelegate ? m_tableDelegate->tableViewheightForRowAtIndexPath(this, {s, r}) : -1;
            // With a table header of 100, a section header of 20 and 44-point rows, rows start at
            // 120, 164 and 208.
            if (h < 0) h = m_rowHeight;
            sec.rowY.push_back(y);
            sec.rowH.push_back(h);
            y += h;
        }
        std::shared_ptr<UIView> fv = m_tableDelegate ? m_tableDelegate->tableViewviewForFooterInSection(this, s) : nullptr;
        CGFloat fh = m_tableDelegate ? m_tableDelegate->tableViewheightForFooterInSection(this, s) : -1;
        // Footers get the default height only when a footer view exists; unlike headers, titles
        // are not consulted.
        if (fh < 0) fh = fv ? m_sectionFooterHeight : 0;
        m_sectionFooters[s] = fv;
        sec.footerY = y;
        sec.footerH = fh;
        y += fh;
        m_sections.push_back(std::move(sec));
    }
    m_sectionsBottom = y;
    if (m_footerView) y += m_footerView->frame().size.height;
    // The content height covers the sections plus the table footer view.
    setContentSize({bounds().size.width, y});
    m_updating = false;
    // Content that shrank under the offset pulls the offset back.
    const CGPoint o = contentOffset();
    const CGPoint c = clampOffset(o);
    // The offset is pulled back unless a drag is in progress, so an overscroll keeps its
    // overshoot. m_updating is already false, so the move refreshes the visible cells.
    if (!(c == o) && !isDragging()) setContentOffset(c);
}

void UITableView::placeTableViews() {
    const CGFloat w = bounds().size.width;
    if (m_headerView) {
        m_headerView->setFrame(CGRectMake(0, 0, w, m_headerView->frame().size.height));
        if (m_headerView->superview() != this) addSubview(m_headerView);
    }
    if (m_footerView) {
        // Once loaded, the footer sits after the last section; before that, directly under the
        // header.
        m_footerView->setFrame(CGRectMake(0, m_loaded ? m_sectionsBottom : m_sectionsTop, w,
                                          m_footerView->frame().size.height));
        if (m_footerView->superview() != this) addSubview(m_footerView);
    }
}

void UITableView::recycleAll() {
    // m_visible is empty before any cell is detached. Cells with an empty identifier are dropped
    // rather than pooled.
    auto visible = std::move(m_visible);
    m_visible.clear();
    for (auto& [ip, cell] : visible) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty()) m_pool[cell->reuseIdentifier()].push_back(cell);
    }
}

void UITableView::updateVisible() {
    // Skipped before the first load and while an update is running, to prevent re-entry through
    // contentOffsetDidChange.
    if (!m_loaded || m_updating) return;
    m_updating = true;
    auto keep = weak_from_this().lock();
    const CGFloat top = contentOffset().y;
    const CGFloat bottom = top + bounds().size.height;
    const CGFloat w = bounds().size.width;
    // The bounds are strict: with top 0 and bottom 400, a row starting at 400 is off screen, and
    // so is one ending at 0.
    auto onScreen = [&](CGFloat y, CGFloat h) { return y < bottom && y + h > top; };

    // Cells that left the screen go back to the pool.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        const NSIndexPath ip = it->first;
        // Rows that no longer exist in the geometry are recycled too.
        bool keepIt = ip.section < int(m_sections.size()) && ip.row < int(m_sections[ip.section].rowY.size()) &&
                      onScreen(m_sections[ip.section].rowY[ip.row], m_sections[ip.section].rowH[ip.row]);
        if (keepIt) {
            ++it;
            continue;
        }
        auto cell = it->second;
        it = m_visible.erase(it);
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty()) m_pool[cell->reuseIdentifier()].push_back(cell);
    }
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section& sec = m_sections[s];
        if (auto& hv = m_sectionHeaders[s]) {
            if (onScreen(sec.headerY, sec.headerH)) {
                hv->setFrame(CGRectMake(0, sec.headerY, w, sec.headerH));
                if (hv->superview() != this) addSubview(hv);
            } else if (hv->superview() == this) {
                hv->removeFromSuperview();
            }
        }
        if (auto& fv = m_sectionFooters[s]) {
            if (onScreen(sec.footerY, sec.footerH)) {
                fv->setFrame(CGRectMake(0, sec.footerY, w, sec.footerH));
                if (fv->superview() != this) addSubview(fv);
            } else if (fv->superview() == this) {
                fv->removeFromSuperview();
            }
        }
        // Skips a section with no rows, one that starts below the screen, or one whose rows end
        // above it.
        if (sec.rowY.empty() || sec.rowY.front() >= bottom || sec.footerY <= top) continue;
        // First row on screen.
        auto first = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), top);
        int r = first == sec.rowY.begin() ? 0 : int(first - sec.rowY.begin()) - 1;
        // Stops at the first row starting at or past bottom, because rowY ascends.
        for (; r < int(sec.rowY.size()) && sec.rowY[r] < bottom; ++r) {
            if (!onScreen(sec.rowY[r], sec.rowH[r])) continue;
            const NSIndexPath ip{s, r};
            auto found = m_visible.find(ip);
            std::shared_ptr<UITableViewCell> cell;
            if (found != m_visible.end()) {
                cell = found->second;
            } else {
                ++m_cellRequests;
                cell = m_dataSource->tableViewcellForRowAtIndexPath(this, ip);
                if (!cell) {
                    // Clears m_updating before throwing, so later updates are not blocked.
                    m_updating = false;
                    throw std::logic_error("table view data source returned no cell");
                }
                m_visible[ip] = cell;
                // New cells take their selected state from m_selected and go to index 0, behind
                // section headers and footers.
                cell->setSelected(m_selected && *m_selected == ip);
                insertSubviewatIndex(cell, 0);
                if (m_tableDelegate) m_tableDelegate->tableViewwillDisplayCellforRowAtIndexPath(this, cell.get(), ip);
            }
            cell->setFrame(CGRectMake(0, sec.rowY[r], w, sec.rowH[r]));
            // Lays out the cell's labels for the new frame at once.
            cell->layoutIfNeeded();
        }
    }
    m_updating = false;
}

void UITableView::reloadData() {
    auto keep = weak_from_this().lock();
    m_loaded = true;
    // A reload clears the selection; reloadRows restores it afterwards.
    m_selected.reset();
    // Order matters: recycle the old cells, build the geometry, place the footer at the new
    // m_sectionsBottom, then fill the screen.
    recycleAll();
    computeGeometry();
    placeTableViews();
    updateVisible();
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = m_pool.find(identifier);
    if (it == m_pool.end() || it->second.empty()) return nullptr;
    // Takes the most recently pooled cell and resets it. Returns null when the pool has none, and
    // the caller must then build a cell.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->setSelected(false);
    cell->prepareForReuse();
    return cell;
}

void UITableView::checkCounts(const std::vector<int>& expected, const char* what) {
    const int n = m_dataSource ? m_dataSource->numberOfSectionsInTableView(this) : 0;
    bool ok = n == int(expected.size());
    // The section count must match first, then each section's row count.
    for (int s = 0; ok && s < n; ++s) ok = m_dataSource->tableViewnumberOfRowsInSection(this, s) == expected[s];
    if (!ok) throw std::logic_error(std::string("invalid table update (") + what +
                                    "): the data source's counts do not match the change");
}

void UITableView::deleteRowsAtIndexPathswithRowAnimation(const std::vector<NSIndexPath>& paths,
                                                         UITableViewRowAnimation) {
    std::vector<int> expected;
    // The expected counts start from the old geometry, before the data source changed.
    for (auto& s : m_sections) expected.push_back(int(s.rowY.size()));
    for (auto& ip : paths) {
        // Each path must exist in the old geometry. Deleting 2 of 5 rows means the data source
        // must now report 3.
        if (ip.section < 0 || ip.section >= int(expected.size()) || ip.row < 0 ||
            ip.row >= int(m_sections[ip.section].rowY.size()))
            throw std::logic_error("invalid table update: deleting a row that does not exist");
        --expected[ip.section];
    }
    checkCounts(expected, "delete rows");
    reloadData();
}

void UITableView::insertRowsAtIndexPathswithRowAnimation(const std::vector<NSIndexPath>& paths,
                                                         UITableViewRowAnimation) {
    std::vector<int> expected;
    for (auto& s : m_sections) expected.push_back(int(s.rowY.size()));
    for (auto& ip : paths) {
        // Only the section is checked; the row index of an insertion is not.
        if (ip.section < 0 || ip.section >= int(expected.size()))
            throw std::logic_error("invalid table update: inserting into a section that does not exist");
        ++expected[ip.section];
    }
    checkCounts(expected, "insert rows");
    reloadData();
}

void UITableView::deleteSectionswithRowAnimation(const std::vector<int>& sections, UITableViewRowAnimation) {
    std::vector<int> expected;
    // Deleted sections leave the list. From 3 sections with {1} deleted, the counts of old
    // sections 0 and 2 are expected.
    for (int s = 0; s < int(m_sections.size()); ++s)
        if (std::find(sections.begin(), sections.end(), s) == sections.end())
            expected.push_back(int(m_sections[s].rowY.size()));
    checkCounts(expected, "delete sections");
    reloadData();
}

void UITableView::reloadRowsAtIndexPathswithRowAnimation(const std::vector<NSIndexPath>&, UITableViewRowAnimation) {
    std::vector<int> expected;
    for (auto& s : m_sections) expected.push_back(int(s.rowY.size()));
    // Counts must be unchanged. The paths are ignored and the whole table reloads.
    checkCounts(expected, "reload rows");
    auto selected = m_selected;
    reloadData();
    // Restores the selection that reloadData cleared.
    m_selected = selected;
}

int UITableView::numberOfSections() const {
    return int(m_sections.size());
}

int UITableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= int(m_sections.size())) return 0;
    return int(m_sections[section].rowY.size());
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath ip) const {
    if (ip.section < 0 || ip.section >= int(m_sections.size())) return CGRectZero;
    const Section& s = m_sections[ip.section];
    if (ip.row < 0 || ip.row >= int(s.rowY.size())) return CGRectZero;
    // A rect in content coordinates; an invalid path gives CGRectZero.
    return CGRectMake(0, s.rowY[ip.row], bounds().size.width, s.rowH[ip.row]);
}

CGRect UITableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= int(m_sections.size())) return CGRectZero;
    return CGRectMake(0, m_sections[section].headerY, bounds().size.width, m_sections[section].headerH);
}

UITableViewCell* UITableView::cellForRowAtIndexPath(NSIndexPath ip) const {
    auto it = m_visible.find(ip);
    // Only visible cells are found; a row off screen gives null.
    return it == m_visible.end() ? nullptr : it->second.get();
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) const {
    for (auto& [ip, c] : m_visible)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint p) const {
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const Section& sec = m_sections[s];
        for (int r = 0; r < int(sec.rowY.size()); ++r)
            if (p.y >= sec.rowY[r] && p.y < sec.rowY[r] + sec.rowH[r]) return NSIndexPath{s, r};
    }
    return std::nullopt;
}

std::vector<UITableViewCell*> UITableView::visibleCells() const {
    std::vector<UITableViewCell*> out;
    for (auto& [ip, c] : m_visible) out.push_back(c.get());
    return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPath> out;
    for (auto& [ip, c] : m_visible) out.push_back(ip);
    return out;
}

UIView* UITableView::headerViewForSection(int section) const {
    auto it = m_sectionHeaders.find(section);
    // Returns the header only while it is attached, which means on screen.
    if (it == m_sectionHeaders.end() || !it->second || it->second->superview() != this) return nullptr;
    return it->second.get();
}

void UITableView::selectRowAtIndexPathanimatedscrollPosition(std::optional<NSIndexPath> ip, bool,
                                                             UITableViewScrollPosition) {
    if (m_selected)
        if (auto* c = cellForRowAtIndexPath(*m_selected)) c->setSelected(false);
    m_selected = ip;
    if (ip)
        if (auto* c = cellForRowAtIndexPath(*ip)) c->setSelected(true);
}

void UITableView::deselectRowAtIndexPathanimated(NSIndexPath ip, bool) {
    if (auto* c = cellForRowAtIndexPath(ip)) c->setSelected(false);
    // The stored selection is cleared only when it is this path.
    if (m_selected && *m_selected == ip) m_selected.reset();
}

void UITableView::scrollToRowAtIndexPathatScrollPositionanimated(NSIndexPath ip, UITableViewScrollPosition pos,
                                                                 bool animated) {
    CGRect r = rectForRowAtIndexPath(ip);
    // Top aligns the row's top with the view's top, Bottom aligns the two bottoms, and Middle
    // centres the row. A row at 440 that is 44 high, in bounds 400, gives a Middle offset of 440 +
    // 22 - 200 = 262. Every position is clamped by setContentOffset.
    if (pos == UITableViewScrollPositionTop) setContentOffsetanimated({contentOffset().x, r.origin.y}, animated);
    else if (pos == UITableViewScrollPositionBottom)
        setContentOffsetanimated({contentOffset().x, r.origin.y + r.size.height - bounds().size.height}, animated);
    else if (pos == UITableViewScrollPositionMiddle)
        setContentOffsetanimated({contentOffset().x, r.origin.y + r.size.height / 2 - bounds().size.height / 2},
                                 animated);
    else
        scrollRectToVisibleanimated(r, animated);
}

void UITableView::userSelectRow(NSIndexPath ip) {
    if (!m_allowsSelection) return;
    // Paths outside the current geometry are ignored.
    if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
        return;
    auto keep = weak_from_this().lock();
    selectRowAtIndexPathanimatedscrollPosition(ip, false, UITableViewScrollPositionNone);
    if (m_tableDelegate) m_tableDelegate->tableViewdidSelectRowAtIndexPath(this, ip);
}

std::string UITableView::deleteConfirmationButtonTitle(NSIndexPath ip) {
    if (m_tableDelegate)
        if (auto t = m_tableDelegate->tableViewtitleForDeleteConfirmationButtonForRowAtIndexPath(this, ip)) return *t;
    return "Delete";
}

bool UITableView::userCommitDelete(NSIndexPath ip) {
    // Deleting needs the data source to allow editing and, if there is a delegate, the delete
    // editing style. This method changes no rows itself; it only tells the data source.
    if (!m_dataSource || !m_dataSource->tableViewcanEditRowAtIndexPath(this, ip)) return false;
    if (m_tableDelegate &&
        m_tableDelegate->tableVieweditingStyleForRowAtIndexPath(this, ip) != UITableViewCellEditingStyleDelete)
        return false;
    auto keep = weak_from_this().lock();
    m_dataSource->tableViewcommitEditingStyleforRowAtIndexPath(this, UITableViewCellEditingStyleDelete, ip);
    return true;
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    if (!m_loaded) {
        // The first layout with a data source does the full load; without one, it only places the
        // header and footer.
        if (m_dataSource) reloadData();
        else placeTableViews();
        return;
    }
    // A resize updates the content width and keeps the height.
    setContentSize({bounds().size.width, contentSize().height});
    placeTableViews();
    updateVisible();
}

void UITableView::contentOffsetDidChange() {
    // Each scroll refreshes the visible cells, except while geometry is being rebuilt.
    if (m_loaded && !m_updating) updateVisible();
}

void UITableView::touchesEndedwithEvent(const UITouch& touch, UIEvent* event) {
    const CGPoint p = touch.locationInView(this);
    // Touch points in bounds coordinates are content coordinates, because the offset is the bounds
    // origin. A touch on a row selects it; any other touch goes to the scroll view.
    if (auto ip = indexPathForRowAtPoint(p); ip && m_allowsSelection) {
        userSelectRow(*ip);
        return;
    }
    UIScrollView::touchesEndedwithEvent(touch, event);
}
