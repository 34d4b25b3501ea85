#pragma once
// Tablet row of "我的i听": two entries side by side (bought exercises or
// stored results, MyTingListTexts), each under a transparent button. The row
// opens a tapped entry itself: it makes the listening exercise screen through
// the opener its owner gives it and pushes it on `nav`. An empty slot shows
// empty texts and no arrow, and its button does nothing.

#include <array>
#include <functional>
#include <memory>

#include "platform/kit/UIKit.h"
#include "ui/listening/MyTingListCell.h"

class MyTingListCell_iPad : public UITableViewCell {
public:
    static constexpr const char* kIdentifier = "MyTingListCell_iPad";
    // Makes the listening exercise screen of an exercise (nullptr: nothing opens).
    using Opener = std::function<std::shared_ptr<UIViewController>(const std::shared_ptr<TingInfo>&)>;

    explicit MyTingListCell_iPad(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                 std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "MyTingListCell_iPad"; }

    // SetInfo:: (either may be an empty entry).
    void SetInfo(const MyTingEntry& info1, const MyTingEntry& info2);
    void setRow(int row);
    void setNav(UINavigationController* nav) { m_nav = nav; }
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // The slot buttons' action (tag 1 or 2).
    void btOnClick(UIButton* sender);
    void layoutSubviews() override;

    const MyTingEntry& info1() const { return m_info[0]; }
    const MyTingEntry& info2() const { return m_info[1]; }
    int row() const { return m_row; }
    UINavigationController* nav() const { return m_nav; }
    // Slot k 1 or 2.
    UIImageView* bkgogo(int k) const { return m_bkgogo.at(k - 1).get(); }
    UILabel* labelname(int k) const { return m_labelname.at(k - 1).get(); }
    UILabel* labelOther(int k) const { return m_labelOther.at(k - 1).get(); }
    UIButton* button(int k) const { return m_button.at(k - 1).get(); }
    // Line k 1 to 3.
    UILabel* line(int k) const { return m_line.at(k - 1).get(); }

private:
    // Slot index 0 or 1.
    void createControl(size_t slot);
    void layoutControl(size_t slot);
    void setInfo(size_t slot);

    std::array<MyTingEntry, 2> m_info;
    std::array<std::shared_ptr<UIImageView>, 2> m_bkgogo;
    std::array<std::shared_ptr<UILabel>, 2> m_labelname, m_labelOther;
    std::array<std::shared_ptr<UIButton>, 2> m_button;
    std::array<std::shared_ptr<UILabel>, 3> m_line;
    int m_row = 0;
    UINavigationController* m_nav = nullptr;
    Opener m_opener;
};
