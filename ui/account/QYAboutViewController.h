#pragma once
// The about screen "关于知岸": the application's version (CFBundleVersion of
// resources/Info.json) and the way to the feature introduction. Pushed by the
// settings screen on its own navigation controller (on the tablet inside the
// settings sheet, whose close button pops it).

#include <memory>
#include <optional>
#include <string>

#include "platform/kit/UIKit.h"

class QYAboutViewController : public UIViewController {
public:
    // The about screen of this device ("QYAboutViewController" or "QYAboutViewController_iPad").
    static std::shared_ptr<QYAboutViewController> make();
    // initWithNibName:bundle:.
    explicit QYAboutViewController(std::string nibName);
    static void registerNib();

    // CFBundleVersion of the application's information file; nothing when
    // the file or the value is missing.
    static std::optional<std::string> bundleVersion();

    // Outlets.
    std::shared_ptr<UILabel> labelv, labelV;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void onGongNeng(UIButton* sender);
    void onClose_iPad(UIButton* sender);
    void btOnExit();

protected:
    // QYGongNengViewController of this device.
    virtual std::shared_ptr<UIViewController> makeGongNengViewController();
};
