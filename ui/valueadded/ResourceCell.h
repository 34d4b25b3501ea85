#pragma once
// Rows of a book's resource categories: ResourceCell (phone) shows one
// category (icon, name, "%d份"); ResourceCell_iPad (tablet) two side by side,
// each slot under a transparent button that opens the category's contents on
// `nav`. An empty slot (nullptr) shows no icon and no texts and hides its
// button, so a reused row never shows or opens a category of an earlier row.

#include <memory>
#include <optional>
#include <string>

#include "model/AppreciationInfo.h"
#include "platform/kit/UIKit.h"

class ResourceCell : public UITableViewCell {
public:
    static constexpr const char* kIdentifier = "ResourceCell";
    explicit ResourceCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                          std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "ResourceCell"; }

    void setData(const std::shared_ptr<AppreciationServiceInfo>& info);
    void layoutSubviews() override;

    UIImageView* imageBk() const { return m_imageBk.get(); }
    UIImageView* imageLogo() const { return m_imageLogo.get(); }
    UILabel* labelName() const { return m_labelName.get(); }
    UILabel* labelCount() const { return m_labelCount.get(); }

    // "%d份" with the number of contents.
    static std::string countText(int32_t FWNRSL);

private:
    std::shared_ptr<UIImageView> m_imageBk, m_imageLogo;
    std::shared_ptr<UILabel> m_labelName, m_labelCount;
};

class ResourceCell_iPad : public UITableViewCell {
public:
    static constexpr const char* kIdentifier = "ResourceCell_iPad";
    explicit ResourceCell_iPad(UITableViewCellStyle style = UITableViewCellStyleDefault,
                               std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "ResourceCell_iPad"; }

    // setData:: (left category, right category or nullptr).
    void setData(std::shared_ptr<AppreciationServiceInfo> info1, std::shared_ptr<AppreciationServiceInfo> info2);
    // Not owned.
    void setNav(UINavigationController* nav) { m_nav = nav; }
    void setXKNAME(std::string XKNAME) { m_XKNAME = std::move(XKNAME); }
    void setSFNAME(std::string SFNAME) { m_SFNAME = std::move(SFNAME); }
    // A slot button (tag 1 left, 2 right): opens that slot's category.
    void btOnClick(UIButton* sender);
    void layoutSubviews() override;

    const std::shared_ptr<AppreciationServiceInfo>& info1() const { return m_info1; }
    const std::shared_ptr<AppreciationServiceInfo>& info2() const { return m_info2; }
    // Slot k (1 left, 2 right).
    UIImageView* imageLogo(int k) const { return slot(k).logo.get(); }
    UILabel* labelName(int k) const { return slot(k).name.get(); }
    UILabel* labelCount(int k) const { return slot(k).count.get(); }
    UIButton* button(int k) const { return slot(k).button.get(); }
    UIImageView* line2() const { return m_line2.get(); }
    UIImageView* line3() const { return m_line3.get(); }

private:
    struct Slot {
        std::shared_ptr<UIImageView> logo;
        std::shared_ptr<UILabel> name, count;
        std::shared_ptr<UIButton> button;
    };
    Slot makeSlot(int tag);
    static void fill(Slot& slot, const AppreciationServiceInfo* info);
    const Slot& slot(int k) const { return k == 2 ? m_slot2 : m_slot1; }

    Slot m_slot1, m_slot2;
    std::shared_ptr<UIImageView> m_line2, m_line3;
    std::shared_ptr<AppreciationServiceInfo> m_info1, m_info2;
    std::string m_SFNAME, m_XKNAME;
    UINavigationController* m_nav = nullptr;
};
