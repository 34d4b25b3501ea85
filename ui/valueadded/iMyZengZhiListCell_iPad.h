#pragma once
// Tablet row of "我的增值": two of the user's value-added books side by side,
// each slot a cover, a name and a transparent button (tag 1 left, 2 right)
// over the whole half row. A tapped slot pushes that book's downloaded
// contents (QYMyZengZhiDetailViewController) on `nav`, the personal screen's
// navigation controller. An empty slot hides its views and its button, and
// a tap reaching it does nothing.

#include <array>
#include <memory>

#include "model/AppreciationInfo.h"
#include "platform/kit/UIKit.h"

class iMyZengZhiListCell_iPad : public UITableViewCell {
public:
    static constexpr const char* kIdentifier = "iMyZengZhiListCell_iPad";

    explicit iMyZengZhiListCell_iPad(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                     std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "iMyZengZhiListCell_iPad"; }

    // SetInfo:: the left book and the right one (nullptr: an empty slot).
    void SetInfo(const std::shared_ptr<AppreciationCodeInfo>& info1, const std::shared_ptr<AppreciationCodeInfo>& info2);
    void setNav(UINavigationController* nav) { m_nav = nav; }
    UINavigationController* nav() const { return m_nav; }
    // The slot buttons' action.
    void btOnClick(UIButton* sender);
    void layoutSubviews() override;

    const std::shared_ptr<AppreciationCodeInfo>& inff1() const { return m_inff[0]; }
    const std::shared_ptr<AppreciationCodeInfo>& inff2() const { return m_inff[1]; }
    // Slot k, 1 or 2.
    UIImageView* imageFengmian(int k) const { return m_imageFengmian.at(size_t(k - 1)).get(); }
    UILabel* labelname(int k) const { return m_labelname.at(size_t(k - 1)).get(); }
    UIButton* button(int k) const { return m_button.at(size_t(k - 1)).get(); }

private:
    void fillSlot(size_t slot);
    void layoutSlot(size_t slot);

    std::array<std::shared_ptr<AppreciationCodeInfo>, 2> m_inff;
    std::array<std::shared_ptr<UIImageView>, 2> m_imageFengmian;
    std::array<std::shared_ptr<UILabel>, 2> m_labelname;
    std::array<std::shared_ptr<UIButton>, 2> m_button;
    UINavigationController* m_nav = nullptr;
};
