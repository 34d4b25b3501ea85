#pragma once
// Table views: sections of rows with heights from the delegate, cells taken
// from the data source and reused by identifier (only the rows on screen have
// cells), header and footer views per section and for the whole table.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UILabel.h"
#include "platform/kit/UIScrollView.h"

struct NSIndexPath {
    int section = 0;
    int row = 0;
    static NSIndexPath indexPathForRowinSection(int row, int section) { return {section, row}; }
    bool operator==(const NSIndexPath&) const = default;
    auto operator<=>(const NSIndexPath&) const = default;
};

enum UITableViewStyle { UITableViewStylePlain, UITableViewStyleGrouped };
enum UITableViewCellStyle {
    UITableViewCellStyleDefault,
    UITableViewCellStyleValue1,
    UITableViewCellStyleValue2,
    UITableViewCellStyleSubtitle,
};
enum UITableViewCellSelectionStyle {
    UITableViewCellSelectionStyleNone,
    UITableViewCellSelectionStyleBlue,
    UITableViewCellSelectionStyleGray,
    UITableViewCellSelectionStyleDefault,
};
enum UITableViewCellEditingStyle {
    UITableViewCellEditingStyleNone,
    UITableViewCellEditingStyleDelete,
    UITableViewCellEditingStyleInsert,
};
enum UITableViewRowAnimation {
    UITableViewRowAnimationFade,
    UITableViewRowAnimationRight,
    UITableViewRowAnimationLeft,
    UITableViewRowAnimationTop,
    UITableViewRowAnimationBottom,
    UITableViewRowAnimationNone,
    UITableViewRowAnimationMiddle,
    UITableViewRowAnimationAutomatic = 100,
};
enum UITableViewCellSeparatorStyle { UITableViewCellSeparatorStyleNone, UITableViewCellSeparatorStyleSingleLine };
enum UITableViewCellAccessoryType { UITableViewCellAccessoryNone, UITableViewCellAccessoryDisclosureIndicator };
enum UITableViewScrollPosition {
    UITableViewScrollPositionNone,
    UITableViewScrollPositionTop,
    UITableViewScrollPositionMiddle,
    UITableViewScrollPositionBottom,
};

// Answered by a delegate that leaves a height to the table.
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

class UITableViewCell : public UIView {
public:
    // initWithStyle:reuseIdentifier:
    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                             std::string reuseIdentifier = "");
    std::string className() const override { return "UITableViewCell"; }

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    UITableViewCellStyle style() const { return m_style; }
    // Holds the cell's content; fills the cell.
    UIView* contentView() const { return m_contentView.get(); }
    // Made on first use, inside the content view.
    UILabel* textLabel();
    UILabel* detailTextLabel();
    UITableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(UITableViewCellSelectionStyle s) { m_selectionStyle = s; }
    UITableViewCellAccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(UITableViewCellAccessoryType a) { m_accessory = a; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool s) { setSelectedanimated(s, false); }
    virtual void setSelectedanimated(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlightedanimated(bool h, bool) { m_highlighted = h; }
    // Called when the table hands the cell out again.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

private:
    UITableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<UIView> m_contentView;
    std::shared_ptr<UILabel> m_textLabel;
    std::shared_ptr<UILabel> m_detailLabel;
    UITableViewCellSelectionStyle m_selectionStyle = UITableViewCellSelectionStyleBlue;
    UITableViewCellAccessoryType m_accessory = UITableViewCellAccessoryNone;
    bool m_selected = false;
    bool m_highlighted = false;
};

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(UITableView*) { return 1; }
    virtual int tableViewnumberOfRowsInSection(UITableView* tableView, int section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                            NSIndexPath indexPath) = 0;
    virtual std::optional<std::string> tableViewtitleForHeaderInSection(UITableView*, int) { return std::nullopt; }
    // Rows are not editable unless the data source says so.
    virtual bool tableViewcanEditRowAtIndexPath(UITableView*, NSIndexPath) { return false; }
    virtual void tableViewcommitEditingStyleforRowAtIndexPath(UITableView*, UITableViewCellEditingStyle,
                                                              NSIndexPath) {}
};

class UITableViewDelegate : public virtual UIScrollViewDelegate {
public:
    // UITableViewAutomaticDimension leaves the height to the table.
    virtual CGFloat tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) { return UITableViewAutomaticDimension; }
    virtual CGFloat tableViewheightForHeaderInSection(UITableView*, int) { return UITableViewAutomaticDimension; }
    virtual CGFloat tableViewheightForFooterInSection(UITableView*, int) { return UITableViewAutomaticDimension; }
    virtual std::shared_ptr<UIView> tableViewviewForHeaderInSection(UITableView*, int) { return nullptr; }
    virtual std::shared_ptr<UIView> tableViewviewForFooterInSection(UITableView*, int) { return nullptr; }
    virtual void tableViewwillDisplayCellforRowAtIndexPath(UITableView*, UITableViewCell*, NSIndexPath) {}
    virtual void tableViewdidSelectRowAtIndexPath(UITableView*, NSIndexPath) {}
    virtual void tableViewdidDeselectRowAtIndexPath(UITableView*, NSIndexPath) {}
    virtual UITableViewCellEditingStyle tableVieweditingStyleForRowAtIndexPath(UITableView*, NSIndexPath) {
        return UITableViewCellEditingStyleDelete;
    }
    // "Delete" when absent.
    virtual std::optional<std::string> tableViewtitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*,
                                                                                                NSIndexPath) {
        return std::nullopt;
    }
};

class UITableView : public UIScrollView {
public:
    explicit UITableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);
    std::string className() const override { return "UITableView"; }
    UITableViewStyle style() const { return m_style; }

    // Not owned. The delegate is also the scroll view's delegate.
    UITableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(UITableViewDataSource* d);
    UITableViewDelegate* delegate() const { return m_tableDelegate; }
    void setDelegate(UITableViewDelegate* d);

    CGFloat rowHeight() const { return m_rowHeight; }
    void setRowHeight(CGFloat h) { m_rowHeight = h; }
    CGFloat sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(CGFloat h) { m_sectionHeaderHeight = h; }
    CGFloat sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(CGFloat h) { m_sectionFooterHeight = h; }
    UITableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s) { m_separatorStyle = s; }
    const UIColor& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const UIColor& c) { m_separatorColor = c; }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool a) { m_allowsSelection = a; }
    const std::shared_ptr<UIView>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> v) { m_backgroundView = std::move(v); }

    // Above the first section and below the last; they keep their height and
    // take the table's width.
    const std::shared_ptr<UIView>& tableHeaderView() const { return m_headerView; }
    void setTableHeaderView(std::shared_ptr<UIView> v);
    const std::shared_ptr<UIView>& tableFooterView() const { return m_footerView; }
    void setTableFooterView(std::shared_ptr<UIView> v);

    // Asks the data source and the delegate again: counts, heights, the
    // content size and the cells on screen.
    void reloadData();
    // A reused cell with that identifier, or nullptr when none is waiting.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // Row and section changes. The data source must already reflect them;
    // counts that do not add up throw std::logic_error, as UIKit's assertion does.
    void deleteRowsAtIndexPathswithRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation);
    void insertRowsAtIndexPathswithRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation);
    void deleteSectionswithRowAnimation(const std::vector<int>& sections, UITableViewRowAnimation);
    void reloadRowsAtIndexPathswithRowAnimation(const std::vector<NSIndexPath>& paths, UITableViewRowAnimation);
    void beginUpdates() {}
    void endUpdates() {}

    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    CGRect rectForRowAtIndexPath(NSIndexPath ip) const;
    CGRect rectForHeaderInSection(int section) const;
    // The cell of a row on screen, else nullptr.
    UITableViewCell* cellForRowAtIndexPath(NSIndexPath ip) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell* cell) const;
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint p) const;
    std::vector<UITableViewCell*> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    // Header view of a section on screen, else nullptr.
    UIView* headerViewForSection(int section) const;

    std::optional<NSIndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRowAtIndexPathanimatedscrollPosition(std::optional<NSIndexPath> ip, bool animated,
                                                    UITableViewScrollPosition pos);
    void deselectRowAtIndexPathanimated(NSIndexPath ip, bool animated);
    void scrollToRowAtIndexPathatScrollPositionanimated(NSIndexPath ip, UITableViewScrollPosition pos, bool animated);

    // The user taps a row: selects it and tells the delegate.
    void userSelectRow(NSIndexPath ip);
    // The title of the delete-confirmation button of a row.
    std::string deleteConfirmationButtonTitle(NSIndexPath ip);
    // The user swipes a row and confirms the deletion: only for rows the data
    // source lets edit with the delete style. Returns whether it was committed.
    bool userCommitDelete(NSIndexPath ip);

    // Counts of cells handed out by the data source over the table's life.
    int cellsCreatedOrReused() const { return m_cellRequests; }

    void layoutSubviews() override;
    void touchesEndedwithEvent(const UITouch& touch, UIEvent* event) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        CGFloat headerY = 0, headerH = 0;
        std::vector<CGFloat> rowY, rowH;
        CGFloat footerY = 0, footerH = 0;
    };
    void computeGeometry();
    void updateVisible();
    void recycleAll();
    void relayoutAfterHeaderOrFooterChange();
    void placeTableViews();
    void checkCounts(const std::vector<int>& expected, const char* what);

    UITableViewStyle m_style;
    UITableViewDataSource* m_dataSource = nullptr;
    UITableViewDelegate* m_tableDelegate = nullptr;
    CGFloat m_rowHeight = 44;
    CGFloat m_sectionHeaderHeight = 22;
    CGFloat m_sectionFooterHeight = 22;
    UITableViewCellSeparatorStyle m_separatorStyle = UITableViewCellSeparatorStyleSingleLine;
    UIColor m_separatorColor = UIColor::fromRGB255(224, 224, 224);
    bool m_allowsSelection = true;
    std::shared_ptr<UIView> m_backgroundView, m_headerView, m_footerView;

    bool m_loaded = false;
    bool m_updating = false;
    std::vector<Section> m_sections;
    CGFloat m_sectionsTop = 0, m_sectionsBottom = 0;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> m_visible;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> m_pool;
    std::map<int, std::shared_ptr<UIView>> m_sectionHeaders, m_sectionFooters;
    std::optional<NSIndexPath> m_selected;
    int m_cellRequests = 0;
};
