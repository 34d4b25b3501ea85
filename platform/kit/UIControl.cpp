/*
 * Holds each control's target-action table, plus the button, switch, slider and page control. Each
 * entry pairs a target and key with an action, an event mask and an optional life token. Adding a
 * known pair widens its mask, and removal clears bits and drops entries left with none. Sending
 * walks a copy of the table, skipping expired targets and pairs removed earlier in the same round.
 * UIButton resolves per-state titles, colours and images through a fallback order and keeps its
 * title label in step with its state.
 */
#include "platform/kit/UIControl.h"

#include <algorithm>

// ---- UIControl ----

void UIControl::addTargetactionforControlEvents(const void* target, const std::string& key, Action action,
                                                unsigned events, std::weak_ptr<const void> targetLife) {
    for (auto& e : m_actions) {
        // A known target and key only gain events, and the new action is discarded in favour of
        // the first.
        if (e.target == target && e.key == key) {
            e.events |= events;
            return;
        }
    }
    std::weak_ptr<const void> empty;
    // Only a token bound to an owner is checked at send time. An empty token means the target is
    // always called.
    const bool checks = targetLife.owner_before(empty) || empty.owner_before(targetLife);
    m_actions.push_back(Entry{target, key, std::move(action), events, std::move(targetLife), checks});
}

void UIControl::removeTargetactionforControlEvents(const void* target, unsigned events) {
    for (auto& e : m_actions)
        if (!target || e.target == target) e.events &= ~events;
    m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(), [](const Entry& e) { return e.events == 0; }),
                    m_actions.end());
}

void UIControl::removePair(const void* target, const std::string& key, unsigned events) {
    for (auto& e : m_actions)
        if (e.target == target && e.key == key) e.events &= ~events;
    m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(), [](const Entry& e) { return e.events == 0; }),
                    m_actions.end());
}

void UIControl::sendActionsForControlEvents(unsigned events) {
    // Holds the control alive while actions run. Nothing is held if the control is not owned by a
    // shared_ptr.
    auto keep = weak_from_this().lock();
    // Actions added during this round are not in the copy, so they first run on the next send.
    const auto actions = m_actions;  // actions may change the list
    for (const auto& e : actions) {
        if (!(e.events & events)) continue;
        if (e.checksLife && e.life.expired()) continue;
        // Skip pairs removed by an earlier action of this round.
        bool still = std::any_of(m_actions.begin(), m_actions.end(), [&](const Entry& x) {
            return x.target == e.target && x.key == e.key && (x.events & events);
        });
        if (!still) continue;
        e.action(this);
    }
}

int UIControl::numberOfActionsForControlEvents(unsigned events) const {
    // Counts entries, so one target with two keys counts twice.
    return static_cast<int>(
        std::count_if(m_actions.begin(), m_actions.end(), [&](const Entry& e) { return (e.events & events) != 0; }));
}

std::vector<std::string> UIControl::actionsForTargetforControlEvent(const void* target, unsigned events) const {
    std::vector<std::string> out;
    for (const auto& e : m_actions)
        if (e.target == target && (e.events & events)) out.push_back(e.key);
    return out;
}

unsigned UIControl::state() const {
    unsigned s = UIControlStateNormal;
    if (m_highlighted) s |= UIControlStateHighlighted;
    if (!m_enabled) s |= UIControlStateDisabled;
    if (m_selected) s |= UIControlStateSelected;
    return s;
}

void UIControl::handleTap(const UITouch&) {
    sendActionsForControlEvents(UIControlEventTouchUpInside);
}

// ---- UIButton ----

UIButton::UIButton(CGRect frame, UIButtonType type)
    : UIControl(frame), m_type(type), m_titleLabel(std::make_shared<UILabel>()) {
    // Custom buttons get an 18-point white title. Other types get a 15-point title in rgb(0, 122,
    // 255).
    m_titleLabel->setFont(UIFont::systemFontOfSize(type == UIButtonTypeCustom ? 18 : 15));
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleColors[UIControlStateNormal] =
        type == UIButtonTypeCustom ? UIColor::whiteColor() : UIColor(0, 122.0 / 255, 1, 1);
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    return std::make_shared<UIButton>(CGRectZero, type);
}

template <class V>
V UIButton::pick(const std::map<unsigned, V>& m, unsigned state, V fallback) {
    // The order is exact state, then the Disabled, Selected and Highlighted bits in that order,
    // then Normal, then the fallback. For Selected|Highlighted with entries only for Highlighted
    // and Normal, the Highlighted entry wins.
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    for (unsigned bit : {unsigned(UIControlStateDisabled), unsigned(UIControlStateSelected),
                         unsigned(UIControlStateHighlighted)}) {
        if (state & bit) {
            it = m.find(bit);
            if (it != m.end()) return it->second;
        }
    }
    it = m.find(UIControlStateNormal);
    return it != m.end() ? it->second : fallback;
}

void UIButton::setTitleforState(const std::optional<std::string>& title, unsigned state) {
    // An explicit nullopt is stored as an entry, so that state shows no title instead of falling
    // back to Normal.
    m_titles[state] = title;
    syncTitleLabel();
}

std::optional<std::string> UIButton::titleForState(unsigned state) const {
    return pick<std::optional<std::string>>(m_titles, state, std::nullopt);
}

void UIButton::setTitleColorforState(const UIColor& color, unsigned state) {
    m_titleColors[state] = color;
    syncTitleLabel();
}

UIColor UIButton::titleColorForState(unsigned state) const {
    return pick<UIColor>(m_titleColors, state, UIColor::whiteColor());
}

void UIButton::setImageforState(std::shared_ptr<UIImage> image, unsigned state) {
    m_images[state] = std::move(image);
}

std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const {
    return pick<std::shared_ptr<UIImage>>(m_images, state, nullptr);
}

void UIButton::setBackgroundImageforState(std::shared_ptr<UIImage> image, unsigned state) {
    m_backgrounds[state] = std::move(image);
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned state) const {
    return pick<std::shared_ptr<UIImage>>(m_backgrounds, state, nullptr);
}

void UIButton::syncTitleLabel() {
    m_titleLabel->setText(currentTitle());
    m_titleLabel->setTextColor(currentTitleColor());
}

void UIButton::setSelected(bool s) {
    // Each state change re-resolves the label's text and colour.
    UIControl::setSelected(s);
    syncTitleLabel();
}

void UIButton::setEnabled(bool e) {
    UIControl::setEnabled(e);
    syncTitleLabel();
}

void UIButton::setHighlighted(bool h) {
    UIControl::setHighlighted(h);
    syncTitleLabel();
}

CGSize UIButton::sizeThatFits(CGSize) const {
    // A background image sets the size on its own, with no insets added.
    if (auto bg = currentBackgroundImage()) return bg->size();
    CGSize s{0, 0};
    if (auto img = currentImage()) s = img->size();
    if (auto t = currentTitle()) {
        CGSize ts = sizeWithFont(t, m_titleLabel->font());
        // Image and title sit side by side. A 20x20 image, a 40x18 title and insets of 5 all round
        // give 70x30.
        s.width += ts.width;
        s.height = std::max(s.height, ts.height);
    }
    s.width += m_contentInsets.left + m_contentInsets.right;
    s.height += m_contentInsets.top + m_contentInsets.bottom;
    return s;
}

// ---- UISwitch, UISlider, UIPageControl ----

UISwitch::UISwitch(CGRect frame) : UIControl(CGRect{frame.origin, {51, 31}}) {}

void UISwitch::handleTap(const UITouch&) {
    m_on = !m_on;
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISlider::setValue(float v) {
    // Using max(min, max) as the upper bound keeps std::clamp's lo <= hi precondition.
    m_value = std::clamp(v, m_min, std::max(m_min, m_max));
}

void UISlider::setMinimumValue(float v) {
    m_min = v;
    // Raising the minimum past the maximum drags the maximum along. With min 0, max 1 and value
    // 0.5, setMinimumValue(2) gives max 2 and value 2.
    if (m_max < m_min) m_max = m_min;
    setValue(m_value);
}

void UISlider::setMaximumValue(float v) {
    m_max = v;
    if (m_min > m_max) m_min = m_max;
    setValue(m_value);
}

std::shared_ptr<UIImage> UISlider::thumbImageForState(unsigned state) const {
    auto it = m_thumb.find(state);
    // Slider images fall back only to Normal, unlike UIButton::pick.
    if (it == m_thumb.end()) it = m_thumb.find(UIControlStateNormal);
    return it == m_thumb.end() ? nullptr : it->second;
}

std::shared_ptr<UIImage> UISlider::minimumTrackImageForState(unsigned state) const {
    auto it = m_minTrack.find(state);
    if (it == m_minTrack.end()) it = m_minTrack.find(UIControlStateNormal);
    return it == m_minTrack.end() ? nullptr : it->second;
}

std::shared_ptr<UIImage> UISlider::maximumTrackImageForState(unsigned state) const {
    auto it = m_maxTrack.find(state);
    if (it == m_maxTrack.end()) it = m_maxTrack.find(UIControlStateNormal);
    return it == m_maxTrack.end() ? nullptr : it->second;
}

void UISlider::userSetValue(float v) {
    // A disabled slider ignores the drag and sends no event.
    if (!isEnabled()) return;
    setValue(v);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UIPageControl::setNumberOfPages(int n) {
    // Negative counts become 0, and the current page is clamped again.
    m_pages = std::max(0, n);
    setCurrentPage(m_current);
}

void UIPageControl::setCurrentPage(int p) {
    // With 5 pages, setting 7 gives 4. With 0 pages the page is always 0.
    m_current = std::clamp(p, 0, std::max(0, m_pages - 1));
}
