#pragma once
// The feedback screen "意见反馈": a feedback text and an e-mail address posted
// through the feedback client. A post that succeeds shows a toast and pops the
// screen; a failed one changes nothing. The screen is the feedback client's
// delegate while it lives: it detaches itself when it goes, so a post still
// under way reports to nobody.

#include <memory>
#include <optional>
#include <string>

#include "platform/clients/FeedbackClient.h"
#include "platform/kit/UIKit.h"

class QYSuggestViewController : public UIViewController,
                                public FeedbackClientDelegate,
                                public UIAlertViewDelegate {
public:
    // The feedback screen of this device ("QYSuggestViewController" or
    // "QYSuggestViewController_iPad"), to be pushed.
    static std::shared_ptr<QYSuggestViewController> make();
    // initWithNibName:bundle:.
    explicit QYSuggestViewController(std::string nibName);
    ~QYSuggestViewController() override;
    static void registerNib();

    // Outlets.
    std::shared_ptr<UITextField> txtEmail;
    std::shared_ptr<UITextView> txtinput;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Actions.
    void onBtComit(UIButton* sender);
    void onSend_iPad(UIButton* sender);
    void onClose_iPad(UIButton* sender);
    void btOnExit();

    // FeedbackClientDelegate.
    void postFinishedWithError(const std::optional<std::string>& error) override;

    // Whether the text is an e-mail address by the screen's pattern, as a whole.
    static bool isEmailAddress(const std::string& text);
};
