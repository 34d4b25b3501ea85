#pragma once
// Phone row of "我的i听": one bought exercise (its title, number of questions,
// price and popularity) or one stored result (its title, questions answered,
// right answers and accuracy). The texts come from MyTingListTexts, shared
// with the tablet row.

#include <memory>
#include <string>
#include <variant>

#include "model/TingInfo.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UITableView.h"

// One entry of "我的i听": a bought exercise or a stored result. A null
// pointer of either kind is no entry.
using MyTingEntry = std::variant<std::shared_ptr<TingInfo>, std::shared_ptr<TingResultInfo>>;

namespace MyTingListTexts {
// An absent record or value reads as empty text or 0.
std::string title(const MyTingEntry& entry);
// Exercise: "共%d道", "消费点：%d", "热度：%d".
// Result: "共答%d道", "答对：%d道", "正确率：%.2lf%%".
std::string detail1(const MyTingEntry& entry);
std::string detail2(const MyTingEntry& entry);
std::string detail3(const MyTingEntry& entry);
// The tablet's one detail line: the three joined by a blank.
std::string detail(const MyTingEntry& entry);
// rightnum / count * 100 in single precision; 0 when nothing was counted.
float accuracy(const TingResultInfo& result);
}  // namespace MyTingListTexts

bool isEmptyEntry(const MyTingEntry& entry);
// The exercise an entry opens: the exercise itself, or for a result a new
// exercise with the result's title and its `listenid` as ID; nullptr for none.
std::shared_ptr<TingInfo> tingToOpen(const MyTingEntry& entry);

class MyTingListCell : public UITableViewCell {
public:
    static constexpr const char* kIdentifier = "UITableViewCell222";
    explicit MyTingListCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                            std::string reuseIdentifier = kIdentifier);
    std::string className() const override { return "MyTingListCell"; }

    void SetTingInfo(const std::shared_ptr<TingInfo>& info);
    void SetResultInfo(const std::shared_ptr<TingResultInfo>& info);
    void layoutSubviews() override;

    UIImageView* bkview() const { return m_bkview.get(); }
    UIImageView* lineview() const { return m_lineview.get(); }
    UIImageView* bkgogo() const { return m_bkgogo.get(); }
    UILabel* labelname() const { return m_labelname.get(); }
    UILabel* label1() const { return m_label1.get(); }
    UILabel* label2() const { return m_label2.get(); }
    UILabel* label3() const { return m_label3.get(); }

private:
    void setEntry(const MyTingEntry& entry);

    std::shared_ptr<UIImageView> m_bkview, m_lineview, m_bkgogo;
    std::shared_ptr<UILabel> m_labelname, m_label1, m_label2, m_label3;
};
