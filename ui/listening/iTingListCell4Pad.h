#pragma once
// Tablet row of the listening catalogue: up to three exercises side by side,
// each under a transparent button whose target and tag the owner sets. A slot
// without an exercise hides its texts and its button, so a reused row never
// offers a stale exercise.

#include <array>
#include <memory>

#include "model/TingInfo.h"
#include "platform/kit/UIControl.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UITableView.h"

class iTingListCell4Pad : public UITableViewCell {
public:
    explicit iTingListCell4Pad(UITableViewCellStyle style = UITableViewCellStyleDefault,
                               std::string reuseIdentifier = "iTingListCell4Pad");
    std::string className() const override { return "iTingListCell4Pad"; }

    // SetInfo4Pad:Info2:Info3: (each may be nullptr).
    void SetInfo4PadInfo2Info3(const std::shared_ptr<TingInfo>& info1, const std::shared_ptr<TingInfo>& info2,
                               const std::shared_ptr<TingInfo>& info3);
    void layoutSubviews() override;

    const std::shared_ptr<UIButton>& button1() const { return m_buttons[0]; }
    const std::shared_ptr<UIButton>& button2() const { return m_buttons[1]; }
    const std::shared_ptr<UIButton>& button3() const { return m_buttons[2]; }

    // Slot k from 1 to 3.
    UILabel* labelname(int k) const { return m_labelname.at(k - 1).get(); }
    UILabel* labelcount(int k) const { return m_labelcount.at(k - 1).get(); }
    UILabel* labelpoint(int k) const { return m_labelpoint.at(k - 1).get(); }
    UILabel* labelhot(int k) const { return m_labelhot.at(k - 1).get(); }
    UIImageView* imageVline(int k) const { return m_imageVline.at(k - 1).get(); }
    UIButton* button(int k) const { return m_buttons.at(k - 1).get(); }
    // k 1 or 2.
    UIImageView* imagehline(int k) const { return m_imagehline.at(k - 1).get(); }

private:
    std::array<std::shared_ptr<UIImageView>, 2> m_imagehline;
    std::array<std::shared_ptr<UILabel>, 3> m_labelname, m_labelcount, m_labelpoint, m_labelhot;
    std::array<std::shared_ptr<UIImageView>, 3> m_imageVline;
    std::array<std::shared_ptr<UIButton>, 3> m_buttons;
};
