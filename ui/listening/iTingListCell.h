#pragma once
// Phone row of the listening catalogue: one exercise with its title, its
// number of questions, its price and its popularity.

#include <memory>

#include "model/TingInfo.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UITableView.h"

class iTingListCell : public UITableViewCell {
public:
    explicit iTingListCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                           std::string reuseIdentifier = "iTingListCell");
    std::string className() const override { return "iTingListCell"; }

    void SetInfo(const std::shared_ptr<TingInfo>& info);
    void layoutSubviews() override;

    UIImageView* bkview() const { return m_bkview.get(); }
    UIImageView* lineview() const { return m_lineview.get(); }
    UIImageView* bkgogo() const { return m_bkgogo.get(); }
    UILabel* labelname() const { return m_labelname.get(); }
    UILabel* labelcount() const { return m_labelcount.get(); }
    UILabel* labelpoint() const { return m_labelpoint.get(); }
    UILabel* labelhot() const { return m_labelhot.get(); }

private:
    std::shared_ptr<UIImageView> m_bkview, m_lineview, m_bkgogo;
    std::shared_ptr<UILabel> m_labelname, m_labelcount, m_labelpoint, m_labelhot;
};

// The texts both listening cells show for one exercise (an absent record
// reads as empty, with zeros).
namespace iTingListTexts {
std::string title(const TingInfo* info);
std::string count(const TingInfo* info);  // "共%d道"
std::string point(const TingInfo* info);  // "消费点：%d"
std::string hot(const TingInfo* info);    // "热度：%d"
}  // namespace iTingListTexts
