#pragma once
// Value-added entry of one book: the user chooses a province and a subject in
// the picker (opened by the nib's button, OnArea), sees them in
// labelAreaXueke ("%@,%@", province first) and confirms with "确定", which
// opens the book's resource categories for them. A missing province or
// subject is refused with an alert, province first; the label always shows
// the choice in force (leaving the picker with "返回" keeps both). On the phone the screen is
// pushed and pushes; on the tablet it is the root of a form sheet, and
// confirming dismisses the sheet and pushes on the opener's `nav`.

#include <memory>
#include <string>

#include "model/AppreciationInfo.h"
#include "platform/kit/UIKit.h"
#include "ui/valueadded/QYAreaSubjectSelectViewController.h"

class QYZengZhiYanZhengViewController : public UIViewController, public QYAreaSubjectSelectDelegate {
public:
    static constexpr const char* kTitle = "增值服务";
    static constexpr const char* kNoArea = "还没有选择省份呢~";
    static constexpr const char* kNoXueke = "还没有选择学科呢~";

    // The screen of this device ("QYZengZhiYanZhengViewController_iPad" on the
    // tablet, else "QYZengZhiYanZhengViewController") with the book and, on
    // the tablet, the opener's navigation controller (nullptr on the phone).
    static std::shared_ptr<QYZengZhiYanZhengViewController> make(std::shared_ptr<AppreciationBookInfo> info,
                                                                 UINavigationController* nav);
    explicit QYZengZhiYanZhengViewController(std::string nibName);
    ~QYZengZhiYanZhengViewController() override;
    static void registerNib();

    // Outlet.
    std::shared_ptr<UILabel> labelAreaXueke;

    void setInfo(std::shared_ptr<AppreciationBookInfo> info) { m_info = std::move(info); }
    const std::shared_ptr<AppreciationBookInfo>& info() const { return m_info; }
    // Not owned: the opener's navigation controller (tablet).
    void setNav(UINavigationController* nav) { m_nav = nav; }
    UINavigationController* nav() const { return m_nav; }
    const std::shared_ptr<XueKeAndShengFenInfo>& mxk() const { return m_mxk; }
    const std::shared_ptr<XueKeAndShengFenInfo>& msf() const { return m_msf; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The nib button's action: opens the picker.
    void OnArea(UIButton* sender);
    void QYAreaSubjectSelectEndByXuekeArea(std::shared_ptr<XueKeAndShengFenInfo> xueke,
                                           std::shared_ptr<XueKeAndShengFenInfo> area) override;
    void btOnOK();
    void btOnExit();

    // "%@,%@": the province's name, a comma, the subject's name; an absent
    // name leaves its place empty.
    static std::string choiceText(const XueKeAndShengFenInfo* area, const XueKeAndShengFenInfo* xueke);

private:
    std::shared_ptr<AppreciationBookInfo> m_info;
    std::shared_ptr<XueKeAndShengFenInfo> m_mxk;
    std::shared_ptr<XueKeAndShengFenInfo> m_msf;
    UINavigationController* m_nav = nullptr;
    // The picker last opened, which reports here until this screen goes.
    std::weak_ptr<QYAreaSubjectSelectViewController> m_picker;
};
