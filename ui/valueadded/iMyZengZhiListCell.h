#pragma once
// Phone row of "我的增值": one of the user's value-added books, its cover
// (loaded from TSFM) beside its name over a grey page with a dotted line
// at the bottom. Built in code; SetInfo only sets the texts and the image,
// layoutSubviews places them.

#include <memory>

#include "model/AppreciationInfo.h"
#include "platform/kit/UIKit.h"

class iMyZengZhiListCell : public UITableViewCell {
public:
    static constexpr const char* kIdentifier = "iMyZengZhiListCell";

    explicit iMyZengZhiListCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "iMyZengZhiListCell"; }

    // Cover from TSFM, name = TSMC (empty when absent).
    void SetInfo(const std::shared_ptr<AppreciationCodeInfo>& info);
    void layoutSubviews() override;

    UIImageView* bkview() const { return m_bkview.get(); }
    UIImageView* lineview() const { return m_lineview.get(); }
    UIImageView* imageFengmian() const { return m_imageFengmian.get(); }
    UILabel* labelname() const { return m_labelname.get(); }

private:
    std::shared_ptr<UIImageView> m_bkview, m_lineview, m_imageFengmian;
    std::shared_ptr<UILabel> m_labelname;
};
