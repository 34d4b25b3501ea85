#pragma once
// Row of the value-added book catalogue: one book on the phone (cover, name,
// applicable year, edition year), two side by side on the tablet, each under
// a transparent button whose target and tag the owner sets. An empty right
// slot hides its views and its button.

#include <memory>

#include "model/AppreciationInfo.h"
#include "platform/kit/UIControl.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UITableView.h"

class iZengZhiListCell : public UITableViewCell {
public:
    // Built for the current device idiom.
    explicit iZengZhiListCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                              std::string reuseIdentifier = "iZengZhiListCell");
    std::string className() const override { return "iZengZhiListCell"; }

    // Fills slot 1.
    void SetInfo(const std::shared_ptr<AppreciationBookInfo>& info);
    // SetInfo4Pad:Info2: slot 1 with the first book; slot 2 with the second,
    // or hidden when it is nullptr.
    void SetInfo4PadInfo2(const std::shared_ptr<AppreciationBookInfo>& info1,
                          const std::shared_ptr<AppreciationBookInfo>& info2);
    void layoutSubviews() override;

    // Tablet only (nullptr on the phone).
    const std::shared_ptr<UIButton>& button1() const { return m_button1; }
    const std::shared_ptr<UIButton>& button2() const { return m_button2; }

    // One slot's views (slot 2 exists on the tablet only).
    struct Slot {
        std::shared_ptr<UIImageView> bkview;
        std::shared_ptr<UIImageView> imageFengmianShadow;
        std::shared_ptr<UIImageView> imageFengmian;
        std::shared_ptr<UIImageView> imageFengmianTop;
        std::shared_ptr<UILabel> labelname;
        std::shared_ptr<UILabel> labelpoint;  // applicable year
        std::shared_ptr<UILabel> labelcount;  // edition year
    };
    const Slot& slot1() const { return m_slot1; }
    const Slot& slot2() const { return m_slot2; }
    UIImageView* lineview() const { return m_lineview.get(); }

    // "适用年份:%@" and "版本年份:%@"; an absent year leaves its place empty.
    static std::string applicableYearText(const std::optional<std::string>& SYNF);
    static std::string editionYearText(const std::optional<std::string>& BBNF);

private:
    Slot makeSlot(const char* background);
    void fillSlot(Slot& slot, const AppreciationBookInfo* info);
    void layoutSlot(Slot& slot, CGRect cover, CGPoint shadowShift, CGFloat nameWidth, bool pad);

    bool m_pad;
    Slot m_slot1, m_slot2;
    std::shared_ptr<UIImageView> m_lineview;
    std::shared_ptr<UIButton> m_button1, m_button2;
};
