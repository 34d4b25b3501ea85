#pragma once
// The head of a book's resource categories: background, the book's cover,
// name, province ("省份：%@") and subject ("学科：%@"). On the tablet it can
// also show the button "下载资源 ", which opens the book's resource categories
// for the same province and subject on `nav` (the book detail of "我的增值"
// uses it); the button stays hidden on the phone and unless setBShowButton(true).
// An absent name, province or subject leaves its place empty.

#include <memory>
#include <optional>
#include <string>

#include "model/AppreciationInfo.h"
#include "platform/kit/UIKit.h"

class ZengZhiDetailHeaderView : public UIView {
public:
    static constexpr const char* kButtonTitle = "下载资源 ";

    // initWithFrame:.
    explicit ZengZhiDetailHeaderView(CGRect frame);
    std::string className() const override { return "ZengZhiDetailHeaderView"; }

    // setData:SF:XK: (book, province name, subject name).
    void setData(std::shared_ptr<AppreciationBookInfo> info, std::optional<std::string> SF,
                 std::optional<std::string> XK);
    void setBShowButton(bool show);
    bool bShowButton() const { return m_bShowButton; }
    // Not owned: where the button pushes.
    void setNav(UINavigationController* nav) { m_nav = nav; }
    UINavigationController* nav() const { return m_nav; }
    // The button's action.
    void btOnButton();
    void layoutSubviews() override;

    const std::shared_ptr<AppreciationBookInfo>& info() const { return m_info; }
    const std::optional<std::string>& SF() const { return m_SF; }
    const std::optional<std::string>& XK() const { return m_XK; }

    UIImageView* bkview() const { return m_bkview.get(); }
    UIImageView* imageFengmian() const { return m_imageFengmian.get(); }
    UILabel* labelname() const { return m_labelname.get(); }
    UILabel* labelarea() const { return m_labelarea.get(); }
    UILabel* labelXueke() const { return m_labelXueke.get(); }
    UIButton* button() const { return m_button.get(); }

    // "省份：%@" and "学科：%@"; the absent name leaves its place empty.
    static std::string areaText(const std::optional<std::string>& SF);
    static std::string xuekeText(const std::optional<std::string>& XK);

private:
    bool m_pad;
    bool m_bShowButton = false;
    UINavigationController* m_nav = nullptr;
    std::shared_ptr<AppreciationBookInfo> m_info;
    std::optional<std::string> m_XK, m_SF;
    std::shared_ptr<UIImageView> m_bkview, m_imageFengmian;
    std::shared_ptr<UILabel> m_labelname, m_labelarea, m_labelXueke;
    std::shared_ptr<UIButton> m_button;
};
