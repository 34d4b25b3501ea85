/*
 * Focus changes go through the shared first-responder slot in the UIResponder base, and the field
 * consults its delegate before and after them. The field reports editing as control events, while
 * the text view reports only to its delegate.
 */
#include "platform/kit/UITextField.h"

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (m_delegate && !m_delegate->textFieldShouldBeginEditing(this)) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    if (m_delegate) m_delegate->textFieldDidBeginEditing(this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    return true;
}

bool UITextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    UIControl::resignFirstResponder();
    if (m_delegate) m_delegate->textFieldDidEndEditing(this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    return true;
}

// Asks for focus first, so a field without focus gets its did-begin callback and event before the
// first editing-changed.
void UITextField::insertText(const std::string& text) {
    if (!isFirstResponder()) becomeFirstResponder();
    m_text += text;
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::deleteBackward() {
    if (m_text.empty()) return;
    // Drop one UTF-8 code point.
    size_t i = m_text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(m_text[i]) & 0xC0) == 0x80) --i;
    m_text.erase(i);
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

bool UITextField::pressReturn() {
    // Holds a strong reference so the field outlives the delegate call and the actions, even if
    // one of them removes or releases it.
    auto keep = weak_from_this().lock();
    bool answer = m_delegate ? m_delegate->textFieldShouldReturn(this) : true;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
    return answer;
}

void UITextField::handleTap(const UITouch&) {
    becomeFirstResponder();
}

// Unlike the field, there is no should-begin veto. The base call fails when the view is not
// editable.
bool UITextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!UIView::becomeFirstResponder()) return false;
    if (m_delegate) m_delegate->textViewDidBeginEditing(this);
    return true;
}

bool UITextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    UIView::resignFirstResponder();
    if (m_delegate) m_delegate->textViewDidEndEditing(this);
    return true;
}

void UITextView::insertText(const std::string& text) {
    if (!m_editable) return;
    if (!isFirstResponder()) becomeFirstResponder();
    m_text += text;
    if (m_delegate) m_delegate->textViewDidChange(this);
}

// An editable view takes the tap for focus and does not forward it. A read-only view passes the
// touch up the responder chain.
void UITextView::touchesEndedwithEvent(const UITouch& touch, UIEvent* event) {
    if (m_editable) {
        becomeFirstResponder();
        return;
    }
    UIView::touchesEndedwithEvent(touch, event);
}
