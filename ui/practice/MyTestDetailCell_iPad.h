#pragma once
// Tablet row of the notebook: two questions side by side, each under an
// invisible button over its half. The row index is set before the data, so the
// texts carry the row's own numbers (2 * row + 1 and 2 * row + 2). A side
// without a question shows an empty text and a tap on it opens nothing.

#include <functional>
#include <memory>
#include <string>

#include "model/TestInfo.h"
#include "platform/kit/UIKit.h"

class MyTestDetailCell_iPad : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MyTestDetailCell_iPad";

    // Makes the practice screen in notebook mode for a question of the subject.
    using Opener = std::function<std::shared_ptr<UIViewController>(int ntype, const std::shared_ptr<TestInfo>& q)>;

    explicit MyTestDetailCell_iPad(UITableViewCellStyle style = UITableViewCellStyleDefault,
                                   std::string reuseIdentifier = kReuseIdentifier);
    std::string className() const override { return "MyTestDetailCell_iPad"; }

    std::shared_ptr<TestInfo> info1, info2;
    int row = 0;
    int ntype = 0;
    UINavigationController* nav = nullptr;  // not owned
    // How the practice screen is made (the owner's make function).
    Opener opener;

    // setData:: keeps both questions (either may be absent) and sets both texts.
    void setData(std::shared_ptr<TestInfo> left, std::shared_ptr<TestInfo> right);
    // setdata: the text of side 1 or 2.
    void setdata(int side);
    void layoutSubviews() override;
    // btOnClick: opens the practice screen for the side's question.
    void btOnClick(UIButton* sender);

    UILabel* labelName1() const { return m_labelName1.get(); }
    UILabel* labelName2() const { return m_labelName2.get(); }
    UIButton* button1() const { return m_button1.get(); }
    UIButton* button2() const { return m_button2.get(); }
    UIView* line2() const { return m_line2.get(); }
    UIView* line3() const { return m_line3.get(); }

private:
    std::shared_ptr<UILabel> m_labelName1, m_labelName2;
    std::shared_ptr<UIButton> m_button1, m_button2;
    std::shared_ptr<UILabel> m_line2, m_line3;
};
