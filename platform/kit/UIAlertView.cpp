/*
 * Keeps every shown alert, action sheet and toast in one process-wide State, which Modals reads
 * and resets. An alert or sheet adds a shared_ptr to itself when shown, so the list keeps it alive
 * until it is dismissed. A click reports to the delegate first, then dismissal takes the object
 * off the list and reports again. Delegates are held by raw pointer, and those that give a life
 * token are checked before each report. Each toast is taken off the list by a run-loop timer that
 * matches its text and time.
 */
#include "platform/kit/UIAlertView.h"

#include <algorithm>

#include "platform/kit/Histories.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIViewController.h"

namespace {

// alerts and sheets hold what is on screen in show order. The histories only grow, and only while
// Kit::keepsHistories() is true, until Modals::reset. Toasts are stored as copies.
struct State {
    std::vector<std::shared_ptr<UIAlertView>> alerts, alertHistory;
    std::vector<std::shared_ptr<UIActionSheet>> sheets;
    std::vector<Toast::Shown> toasts;
    std::vector<Toast::Shown> toastHistory;
};

State& state() {
    static State s;
    return s;
}

// A delegate that is a view or controller held by a shared_ptr is checked
// for life before each report.
template <class D>
std::weak_ptr<const void> lifeOf(D* d, bool& checks) {
    // checks ends true only when the responder hands back a token bound to an owner. If
    // owner_before is false both ways, the token shares ownership with an empty weak_ptr, so it
    // has no owner, and the delegate is reported to without a check.
    checks = false;
    if (!d) return {};
    if (auto* r = dynamic_cast<UIResponder*>(d)) {
        auto w = r->lifeToken();
        std::weak_ptr<const void> empty;
        checks = w.owner_before(empty) || empty.owner_before(w);
        return w;
    }
    return {};
}

}  // namespace

// ---- UIAlertView ----

UIAlertView::UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                         UIAlertViewDelegate* delegate, std::optional<std::string> cancelButtonTitle,
                         std::vector<std::string> others)
    : m_title(std::move(title)), m_message(std::move(message)) {
    setDelegate(delegate);
    if (cancelButtonTitle) {
        // The cancel title is pushed first, so it is always index 0. With cancel "No" and others
        // {"Yes"}, No is 0 and Yes is 1.
        m_cancel = 0;
        m_buttons.push_back(*cancelButtonTitle);
    }
    for (auto& o : others) m_buttons.push_back(std::move(o));
}

void UIAlertView::setDelegate(UIAlertViewDelegate* d) {
    m_delegate = d;
    m_delegateLife = lifeOf(d, m_checksLife);
}

UIAlertViewDelegate* UIAlertView::liveDelegate() const {
    // A delegate whose token has expired gets no reports. A delegate without a token is trusted to
    // the pointer as given.
    if (!m_delegate || (m_checksLife && m_delegateLife.expired())) return nullptr;
    return m_delegate;
}

int UIAlertView::addButtonWithTitle(const std::string& title) {
    m_buttons.push_back(title);
    return int(m_buttons.size()) - 1;
}

std::string UIAlertView::buttonTitleAtIndex(int i) const {
    // An index outside the buttons gives an empty string rather than failing.
    return i >= 0 && i < int(m_buttons.size()) ? m_buttons[i] : std::string();
}

int UIAlertView::firstOtherButtonIndex() const {
    // With a cancel button at 0 and three buttons this gives 1. With only a cancel button, or no
    // buttons at all, it gives -1.
    const int first = m_cancel == 0 ? 1 : 0;
    return first < int(m_buttons.size()) ? first : -1;
}

void UIAlertView::show() {
    // Showing twice adds no second list entry.
    if (m_visible) return;
    m_visible = true;
    // shared_from_this needs the alert to be owned by a shared_ptr already.
    auto self = shared_from_this();
    state().alerts.push_back(self);
    if (Kit::keepsHistories()) state().alertHistory.push_back(self);
}

void UIAlertView::clickButtonAtIndex(int index) {
    if (!m_visible || index < 0 || index >= int(m_buttons.size())) return;
    // self keeps the alert alive through the delegate call and dismissal, even if the delegate
    // drops its own reference or resets Modals.
    auto self = shared_from_this();
    if (auto* d = liveDelegate()) d->alertViewclickedButtonAtIndex(this, index);
    // If the delegate already dismissed the alert inside the click report, this returns at the
    // m_visible check, so didDismiss is heard once.
    dismissWithClickedButtonIndexanimated(index, true);
}

void UIAlertView::dismissWithClickedButtonIndexanimated(int index, bool) {
    if (!m_visible) return;
    // Erasing below may drop the last owner, so self holds the alert until the delegate has been
    // told.
    auto self = shared_from_this();
    // The flag is cleared before the report, so a dismiss started from inside the delegate returns
    // early.
    m_visible = false;
    auto& a = state().alerts;
    a.erase(std::remove(a.begin(), a.end(), self), a.end());
    if (auto* d = liveDelegate()) d->alertViewdidDismissWithButtonIndex(this, index);
}

// ---- UIActionSheet ----

UIActionSheet::UIActionSheet(std::optional<std::string> title, UIActionSheetDelegate* delegate,
                             std::optional<std::string> cancelButtonTitle,
                             std::optional<std::string> destructiveButtonTitle, std::vector<std::string> others)
    : m_title(std::move(title)) {
    setDelegate(delegate);
    // Order is destructive, others, then cancel. For "Delete", {"Copy"} and "Cancel", the indexes
    // are 0, 1 and 2.
    if (destructiveButtonTitle) m_destructive = addButtonWithTitle(*destructiveButtonTitle);
    for (auto& o : others) addButtonWithTitle(o);
    if (cancelButtonTitle) m_cancel = addButtonWithTitle(*cancelButtonTitle);
}

void UIActionSheet::setDelegate(UIActionSheetDelegate* d) {
    m_delegate = d;
    m_delegateLife = lifeOf(d, m_checksLife);
}

UIActionSheetDelegate* UIActionSheet::liveDelegate() const {
    if (!m_delegate || (m_checksLife && m_delegateLife.expired())) return nullptr;
    return m_delegate;
}

int UIActionSheet::addButtonWithTitle(const std::string& title) {
    m_buttons.push_back(title);
    return int(m_buttons.size()) - 1;
}

std::string UIActionSheet::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < int(m_buttons.size()) ? m_buttons[i] : std::string();
}

void UIActionSheet::showInView(UIView* view) {
    if (m_visible) return;
    m_visible = true;
    m_view = view;
    // Sheets, unlike alerts, keep no history.
    state().sheets.push_back(shared_from_this());
}

void UIActionSheet::clickButtonAtIndex(int index) {
    if (!m_visible || index < 0 || index >= int(m_buttons.size())) return;
    auto self = shared_from_this();
    if (auto* d = liveDelegate()) d->actionSheetclickedButtonAtIndex(this, index);
    dismissWithClickedButtonIndexanimated(index, true);
}

void UIActionSheet::dismissWithClickedButtonIndexanimated(int index, bool) {
    if (!m_visible) return;
    auto self = shared_from_this();
    m_visible = false;
    m_view = nullptr;
    auto& s = state().sheets;
    s.erase(std::remove(s.begin(), s.end(), self), s.end());
    if (auto* d = liveDelegate()) d->actionSheetdidDismissWithButtonIndex(this, index);
}

// ---- Toast ----

void Toast::show(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    RunLoop& loop = RunLoop::main();
    Shown s{*text, loop.now()};
    state().toasts.push_back(s);
    if (Kit::keepsHistories()) state().toastHistory.push_back(s);
    // The timer captures s by value and erases only the first toast with the same text and time.
    // Two identical toasts shown at one instant are therefore removed one per timer. After a
    // reset, nothing matches and nothing is removed.
    loop.scheduleTimer(kDuration, false, [s] {
        auto& t = state().toasts;
        auto it = std::find_if(t.begin(), t.end(),
                               [&](const Shown& x) { return x.text == s.text && x.shownAt == s.shownAt; });
        if (it != t.end()) t.erase(it);
    });
}

std::vector<Toast::Shown> Toast::visible() {
    // Returns a copy, so callers may keep it while toasts expire.
    return state().toasts;
}

const std::vector<Toast::Shown>& Toast::history() {
    return state().toastHistory;
}

// ---- Modals ----

const std::vector<std::shared_ptr<UIAlertView>>& Modals::alerts() {
    return state().alerts;
}

const std::vector<std::shared_ptr<UIActionSheet>>& Modals::sheets() {
    return state().sheets;
}

UIAlertView* Modals::topAlert() {
    return state().alerts.empty() ? nullptr : state().alerts.back().get();
}

UIActionSheet* Modals::topSheet() {
    return state().sheets.empty() ? nullptr : state().sheets.back().get();
}

const std::vector<std::shared_ptr<UIAlertView>>& Modals::alertHistory() {
    return state().alertHistory;
}

void Modals::reset() {
    // The old State is destroyed when fresh leaves scope, which may free alerts and sheets whose
    // only owner was the list.
    State fresh;
    std::swap(state(), fresh);
}
