/*
 * The field is a UIControl: taps reach it through handleTap, and it reports focus and text changes
 * both to its optional delegate and as control events. The text view is a plain UIView: it takes
 * focus from touchesEnded and reports only to its own delegate. Both take focus through the single
 * first-responder slot in the UIResponder base, so focusing one resigns whichever responder held
 * it. setText does not count as typing, so it sends no event and makes no delegate call.
 */
#pragma once
// Text entry: the one-line field and the multi-line text view. Typing is
// simulated by insertText(); pressing Return by pressReturn().

#include <optional>
#include <string>

#include "platform/kit/UIControl.h"

class UITextField;

// Callbacks the field makes around focus changes and the Return key. Each default allows the
// action, so a delegate overrides only what it needs.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    // Returning false stops the field from taking focus, and becomeFirstResponder then returns
    // false.
    virtual bool textFieldShouldBeginEditing(UITextField*) { return true; }
    // Called after the field holds focus and before the editing-did-begin event is sent.
    virtual void textFieldDidBeginEditing(UITextField*) {}
    // Called from resignFirstResponder, only when the field actually held focus.
    virtual void textFieldDidEndEditing(UITextField*) {}
    // The Return key; the answer tells whether the default action applies.
    virtual bool textFieldShouldReturn(UITextField*) { return true; }
};

// Kept on the field for callers; the methods of these classes do not branch on them.
enum UITextBorderStyle { UITextBorderStyleNone, UITextBorderStyleLine, UITextBorderStyleBezel, UITextBorderStyleRoundedRect };
enum UIReturnKeyType { UIReturnKeyDefault, UIReturnKeyGo, UIReturnKeyNext, UIReturnKeyDone, UIReturnKeySearch, UIReturnKeySend };
enum UIKeyboardType { UIKeyboardTypeDefault, UIKeyboardTypeASCIICapable, UIKeyboardTypeNumberPad, UIKeyboardTypeEmailAddress };

// Editing state is focus: the field is editing exactly while it is the first responder.
class UITextField : public UIControl {
public:
    explicit UITextField(CGRect frame = CGRectZero) : UIControl(frame) {}
    std::string className() const override { return "UITextField"; }

    const std::string& text() const { return m_text; }
    // nullopt is stored as an empty string. No editing-changed event is sent and the focus is not
    // touched.
    void setText(const std::optional<std::string>& t) { m_text = t.value_or(""); }
    const std::string& placeholder() const { return m_placeholder; }
    // nullopt becomes an empty placeholder.
    void setPlaceholder(const std::optional<std::string>& p) { m_placeholder = p.value_or(""); }
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool s) { m_secure = s; }
    const UIFont& font() const { return m_font; }
    void setFont(const UIFont& f) { m_font = f; }
    const UIColor& textColor() const { return m_textColor; }
    void setTextColor(const UIColor& c) { m_textColor = c; }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a) { m_alignment = a; }
    UITextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(UITextBorderStyle b) { m_border = b; }
    UIReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(UIReturnKeyType r) { m_returnKey = r; }
    UIKeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(UIKeyboardType k) { m_keyboard = k; }

    // Not owned.
    UITextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(UITextFieldDelegate* d) { m_delegate = d; }

    // A disabled field can neither take focus nor be typed into through becomeFirstResponder.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isEditing() const { return isFirstResponder(); }

    // Typing: appends the text (the field takes the focus first) and sends
    // editing-changed.
    void insertText(const std::string& text);
    // Removes the last UTF-8 code point and sends editing-changed. It does nothing on empty text
    // and sends no event then.
    void deleteBackward();
    // The Return key: asks the delegate's textFieldShouldReturn (true when
    // there is none) and sends editing-did-end-on-exit. Returns the answer.
    bool pressReturn();

    // A tap gives the field the focus.
    void handleTap(const UITouch& touch) override;

private:
    // UTF-8 bytes. deleteBackward relies on this encoding to remove whole characters.
    std::string m_text;
    std::string m_placeholder;
    bool m_secure = false;
    // The field's default size is 17; the text view's is 12.
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_textColor = UIColor::blackColor();
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    UITextBorderStyle m_border = UITextBorderStyleNone;
    UIReturnKeyType m_returnKey = UIReturnKeyDefault;
    UIKeyboardType m_keyboard = UIKeyboardTypeDefault;
    // Raw pointer. The owner must clear it before the delegate is destroyed.
    UITextFieldDelegate* m_delegate = nullptr;
};

class UITextView;

// Callbacks the text view makes. There is no veto, and a change is reported only for insertText,
// not for setText.
class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual void textViewDidChange(UITextView*) {}
    virtual void textViewDidBeginEditing(UITextView*) {}
    virtual void textViewDidEndEditing(UITextView*) {}
};

// Not a UIControl, so tap delivery reaches it through the touch methods and not through handleTap.
class UITextView : public UIView {
public:
    explicit UITextView(CGRect frame = CGRectZero) : UIView(frame) {}
    std::string className() const override { return "UITextView"; }

    const std::string& text() const { return m_text; }
    void setText(const std::optional<std::string>& t) { m_text = t.value_or(""); }
    const UIFont& font() const { return m_font; }
    void setFont(const UIFont& f) { m_font = f; }
    const UIColor& textColor() const { return m_textColor; }
    void setTextColor(const UIColor& c) { m_textColor = c; }
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a) { m_alignment = a; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool e) { m_editable = e; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool s) { m_selectable = s; }
    bool showsVerticalScrollIndicator() const { return m_vIndicator; }
    void setShowsVerticalScrollIndicator(bool s) { m_vIndicator = s; }
    bool showsHorizontalScrollIndicator() const { return m_hIndicator; }
    void setShowsHorizontalScrollIndicator(bool s) { m_hIndicator = s; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool s) { m_scrollEnabled = s; }

    UITextViewDelegate* delegate() const { return m_delegate; }
    // Not owned, like the field's delegate.
    void setDelegate(UITextViewDelegate* d) { m_delegate = d; }

    // Read-only views cannot take focus, so becomeFirstResponder fails for them.
    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Typing (editable views only): appends and tells the delegate.
    void insertText(const std::string& text);
    // A tap gives an editable view the focus.
    void touchesEndedwithEvent(const UITouch& touch, UIEvent* event) override;

private:
    std::string m_text;
    UIFont m_font = UIFont::systemFontOfSize(12);
    UIColor m_textColor = UIColor::blackColor();
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    // Editable by default, so a tap gives a new text view the focus.
    bool m_editable = true;
    bool m_selectable = true;
    bool m_vIndicator = true;
    bool m_hIndicator = true;
    bool m_scrollEnabled = true;
    UITextViewDelegate* m_delegate = nullptr;
};
