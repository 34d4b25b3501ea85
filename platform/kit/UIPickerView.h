#pragma once
// A picker of rows in columns (components). The selected row of a column
// starts at 0 and stays within the column's rows after a reload (-1 while
// the column is empty).

#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UIView.h"

class UIPickerView;

class UIPickerViewDataSource {
public:
    virtual ~UIPickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(UIPickerView* pickerView) = 0;
    virtual int pickerViewnumberOfRowsInComponent(UIPickerView* pickerView, int component) = 0;
};

class UIPickerViewDelegate {
public:
    virtual ~UIPickerViewDelegate() = default;
    virtual std::optional<std::string> pickerViewtitleForRowforComponent(UIPickerView*, int, int) { return std::nullopt; }
    virtual CGFloat pickerViewwidthForComponent(UIPickerView*, int) { return -1; }
    virtual CGFloat pickerViewrowHeightForComponent(UIPickerView*, int) { return -1; }
    virtual void pickerViewdidSelectRowinComponent(UIPickerView*, int, int) {}
};

class UIPickerView : public UIView {
public:
    explicit UIPickerView(CGRect frame = CGRectZero) : UIView(frame) {}
    std::string className() const override { return "UIPickerView"; }

    // Not owned.
    UIPickerViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(UIPickerViewDataSource* d) { m_dataSource = d; }
    UIPickerViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(UIPickerViewDelegate* d) { m_delegate = d; }
    bool showsSelectionIndicator() const { return m_indicator; }
    void setShowsSelectionIndicator(bool s) { m_indicator = s; }

    void reloadAllComponents();
    void reloadComponent(int component);
    int numberOfComponents() const { return int(m_rows.size()); }
    int numberOfRowsInComponent(int component) const;
    int selectedRowInComponent(int component) const;
    void selectRowinComponentanimated(int row, int component, bool animated);

    // What the picker shows (asked from the delegate).
    std::optional<std::string> titleForRowforComponent(int row, int component);
    CGFloat widthForComponent(int component);
    CGFloat rowHeightForComponent(int component);

    // The user turns a column to a row: selects it and tells the delegate.
    void userSelectRow(int row, int component);

    void layoutSubviews() override;

private:
    void ensureLoaded();

    UIPickerViewDataSource* m_dataSource = nullptr;
    UIPickerViewDelegate* m_delegate = nullptr;
    bool m_indicator = false;
    bool m_loaded = false;
    std::vector<int> m_rows;
    std::vector<int> m_selected;
};
