#pragma once
// The phone's left panel: five entries that leave a screen number on the
// side-panel container (101 value-added list, 103 practice tests, 104 e-book
// store, 100 listening list, 105 settings) and close the panel; the home
// screen acts on the number when it is back in front.

#include <memory>

#include "platform/kit/UIControl.h"
#include "platform/kit/UIViewController.h"

class QYModuleViewController : public UIViewController {
public:
    static std::shared_ptr<QYModuleViewController> make();
    explicit QYModuleViewController(std::string nibName = "QYModuleViewController");
    // Registers the nib "QYModuleViewController" with its controller.
    static void registerNib();

    std::shared_ptr<UIButton> btzengzhi, btceshi, btyuedu, btiting, btsetting;  // outlets

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;

    void OnZengzhi(UIButton* sender);
    void OnTest(UIButton* sender);
    void OnRead(UIButton* sender);
    void OniTing(UIButton* sender);
    void OnSetting(UIButton* sender);

private:
    void choose(int number, UIButton* own);
};
