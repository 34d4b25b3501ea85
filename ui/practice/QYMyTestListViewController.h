#pragma once
// The notebook's subject chooser "我的错题本": one button per subject, tagged
// with the subject code, each opening that subject's notebook. The phone's
// home screen pushes it; the tablet's personal screen embeds it and hands it
// its navigation controller (`nav`, not owned) to push on.

#include <memory>
#include <string>

#include "platform/kit/UIKit.h"

class QYMyTestListViewController : public UIViewController {
public:
    // The chooser of this device ("QYMyTestListViewController" or
    // "QYMyTestListViewController_iPad"), pushing on `nav` when given.
    static std::shared_ptr<QYMyTestListViewController> make(UINavigationController* nav = nullptr);
    // initWithNibName:bundle:.
    explicit QYMyTestListViewController(std::string nibName);
    static void registerNib();

    void setNav(UINavigationController* nav) { m_nav = nav; }
    UINavigationController* nav() const { return m_nav; }

    void declareNibConnections(NibConnections& c) override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void OnMyTestGo(UIButton* sender);
    void btOnExit();

protected:
    // QYMyTestDetailViewController of this device for subject `ntype`.
    virtual std::shared_ptr<UIViewController> makeMyTestDetailViewController(int ntype);

private:
    UINavigationController* m_nav = nullptr;
};
