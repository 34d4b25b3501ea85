#pragma once
// Tablet row of the resource contents: two contents side by side, each with
// its title and button (as ResourceDownLoadCell), a vertical line between
// them and a line under them as long as the filled slots. An empty right
// slot shows an empty title and hides its button.

#include <memory>
#include <string>

#include "model/AppreciationInfo.h"
#include "platform/kit/UIKit.h"

class ResourceDownLoadCell_iPad : public UITableViewCell {
public:
    static constexpr const char* kIdentifier = "ResourceDownLoadCell_iPad";

    explicit ResourceDownLoadCell_iPad(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                       std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "ResourceDownLoadCell_iPad"; }

    // setData:: (the right content may be nullptr).
    void setData(const std::shared_ptr<AppreciationContentInfo>& left,
                 const std::shared_ptr<AppreciationContentInfo>& right);
    void layoutSubviews() override;

    std::shared_ptr<AppreciationContentInfo> info1, info2;
    std::shared_ptr<UILabel> labelName1, labelName2;
    std::shared_ptr<UIButton> btDo1, btDo2;
    std::shared_ptr<UILabel> line2, line3;

private:
    static void fill(UILabel& label, UIButton& button, const std::shared_ptr<AppreciationContentInfo>& content);
};
