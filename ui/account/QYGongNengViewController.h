#pragma once
// The feature introduction "功能介绍": a static page whose text lies entirely
// in its nibs. Pushed by the about screen; its back or close button pops it.

#include <memory>
#include <string>

#include "platform/kit/UIKit.h"

class QYGongNengViewController : public UIViewController {
public:
    // The introduction of this device ("QYGongNengViewController" or "QYGongNengViewController_iPad").
    static std::shared_ptr<QYGongNengViewController> make();
    // initWithNibName:bundle:.
    explicit QYGongNengViewController(std::string nibName);
    static void registerNib();

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void onClose_iPad(UIButton* sender);
    void btOnExit();
};
