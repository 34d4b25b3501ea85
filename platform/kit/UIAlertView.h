#pragma once
// Alerts, action sheets and toasts: modal objects the kit keeps in lists
// (Modals) while they are shown, so the window draws them and tests find and
// answer them. Several alerts may be up at once; the last shown is on top.
//
// Button indexes: an alert made with a cancel button has it at index 0 and
// its other buttons from 1; without one, the other buttons start at 0 and
// cancelButtonIndex() is -1. An action sheet numbers its buttons in the order
// added: the destructive button, the others, then the cancel button given to
// the constructor (last). addButtonWithTitle appends and returns the index.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UIView.h"

class UIAlertView;
class UIActionSheet;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewclickedButtonAtIndex(UIAlertView*, int) {}
    virtual void alertViewdidDismissWithButtonIndex(UIAlertView*, int) {}
};

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetclickedButtonAtIndex(UIActionSheet*, int) {}
    virtual void actionSheetdidDismissWithButtonIndex(UIActionSheet*, int) {}
};

class UIAlertView : public std::enable_shared_from_this<UIAlertView> {
public:
    // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:
    UIAlertView(std::optional<std::string> title, std::optional<std::string> message, UIAlertViewDelegate* delegate,
                std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return m_title; }
    const std::optional<std::string>& message() const { return m_message; }
    void setMessage(const std::optional<std::string>& m) { m_message = m; }
    UIAlertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(UIAlertViewDelegate* d);
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(m_buttons.size()); }
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return m_buttons; }
    int cancelButtonIndex() const { return m_cancel; }
    void setCancelButtonIndex(int i) { m_cancel = i; }
    int firstOtherButtonIndex() const;

    // Puts the alert on screen (the kit keeps it alive while shown).
    void show();
    bool isVisible() const { return m_visible; }
    // The user taps a button: the delegate hears alertViewclickedButtonAtIndex,
    // the alert goes away, then alertViewdidDismissWithButtonIndex. An index
    // outside the buttons is ignored.
    void clickButtonAtIndex(int index);
    // Closes the alert by code (no click report).
    void dismissWithClickedButtonIndexanimated(int index, bool animated);

private:
    UIAlertViewDelegate* liveDelegate() const;
    std::optional<std::string> m_title, m_message;
    UIAlertViewDelegate* m_delegate = nullptr;
    std::weak_ptr<const void> m_delegateLife;
    bool m_checksLife = false;
    std::vector<std::string> m_buttons;
    int m_cancel = -1;
    int m_tag = 0;
    bool m_visible = false;
};

class UIActionSheet : public std::enable_shared_from_this<UIActionSheet> {
public:
    // initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:
    UIActionSheet(std::optional<std::string> title, UIActionSheetDelegate* delegate,
                  std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                  std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return m_title; }
    UIActionSheetDelegate* delegate() const { return m_delegate; }
    void setDelegate(UIActionSheetDelegate* d);
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return int(m_buttons.size()); }
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return m_buttons; }
    int cancelButtonIndex() const { return m_cancel; }
    void setCancelButtonIndex(int i) { m_cancel = i; }
    int destructiveButtonIndex() const { return m_destructive; }

    void showInView(UIView* view);
    UIView* shownInView() const { return m_view; }
    bool isVisible() const { return m_visible; }
    void clickButtonAtIndex(int index);
    void dismissWithClickedButtonIndexanimated(int index, bool animated);

private:
    UIActionSheetDelegate* liveDelegate() const;
    std::optional<std::string> m_title;
    UIActionSheetDelegate* m_delegate = nullptr;
    std::weak_ptr<const void> m_delegateLife;
    bool m_checksLife = false;
    std::vector<std::string> m_buttons;
    int m_cancel = -1;
    int m_destructive = -1;
    int m_tag = 0;
    bool m_visible = false;
    UIView* m_view = nullptr;
};

// A short text near the bottom of the window for 3 seconds of the run loop's
// clock. An absent or empty text shows nothing.
class Toast {
public:
    static void show(const std::optional<std::string>& text);
    static constexpr double kDuration = 3.0;

    struct Shown {
        std::string text;
        double shownAt;
    };
    // The toasts on screen now, oldest first.
    static std::vector<Shown> visible();
    // Every toast shown since the last Modals::reset(), in order.
    static const std::vector<Shown>& history();
};

class Modals {
public:
    // The alerts and sheets on screen, oldest first (the last is on top).
    static const std::vector<std::shared_ptr<UIAlertView>>& alerts();
    static const std::vector<std::shared_ptr<UIActionSheet>>& sheets();
    static UIAlertView* topAlert();
    static UIActionSheet* topSheet();
    // Every alert ever shown since the last reset, in order (tests).
    static const std::vector<std::shared_ptr<UIAlertView>>& alertHistory();
    // Forgets every alert, sheet and toast (between tests).
    static void reset();
};
