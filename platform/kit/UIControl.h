#pragma once
// Controls with target-action: buttons, switches, sliders, page controls.
//
// A target-action pair is registered once: adding the same target and action
// again only adds the events. Targets are not owned; a target that is a view
// or a view controller held by a shared_ptr is skipped once it is destroyed.

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/kit/UIImage.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UIView.h"

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1u << 0,
    UIControlEventTouchUpInside = 1u << 6,
    UIControlEventTouchUpOutside = 1u << 7,
    UIControlEventValueChanged = 1u << 12,
    UIControlEventEditingDidBegin = 1u << 16,
    UIControlEventEditingChanged = 1u << 17,
    UIControlEventEditingDidEnd = 1u << 18,
    UIControlEventEditingDidEndOnExit = 1u << 19,
    UIControlEventAllEvents = 0xFFFFFFFFu,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1u << 0,
    UIControlStateDisabled = 1u << 1,
    UIControlStateSelected = 1u << 2,
};

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl* sender)>;

    explicit UIControl(CGRect frame = CGRectZero) : UIView(frame) {}
    std::string className() const override { return "UIControl"; }

    // The general form: `key` names the action for its target (a nib's action
    // name, or a member function's identity); `target` may be nullptr.
    void addTargetactionforControlEvents(const void* target, const std::string& key, Action action, unsigned events,
                                         std::weak_ptr<const void> targetLife = {});
    // A member function taking the sender (any control type) or nothing.
    template <class T, class S>
    void addTargetactionforControlEvents(T* target, void (T::*action)(S*), unsigned events) {
        addTargetactionforControlEvents(identity(target), key(action),
                                        [target, action](UIControl* sender) {
                                            (target->*action)(dynamic_cast<S*>(sender));
                                        },
                                        events, life(target));
    }
    template <class T>
    void addTargetactionforControlEvents(T* target, void (T::*action)(), unsigned events) {
        addTargetactionforControlEvents(identity(target), key(action),
                                        [target, action](UIControl*) { (target->*action)(); }, events, life(target));
    }
    // Removes the given events of every action of `target` (every target when nullptr).
    void removeTargetactionforControlEvents(const void* target, unsigned events);
    template <class T, class S>
    void removeTargetactionforControlEvents(T* target, void (T::*action)(S*), unsigned events) {
        removePair(identity(target), key(action), events);
    }
    template <class T>
    void removeTargetactionforControlEvents(T* target, void (T::*action)(), unsigned events) {
        removePair(identity(target), key(action), events);
    }
    void sendActionsForControlEvents(unsigned events);
    // Number of target-action pairs registered for any of the events.
    int numberOfActionsForControlEvents(unsigned events) const;
    // The keys (nib action names for nib actions) of the target's actions.
    std::vector<std::string> actionsForTargetforControlEvent(const void* target, unsigned events) const;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool e) { m_enabled = e; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool s) { m_selected = s; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool h) { m_highlighted = h; }
    unsigned state() const;

    // A finished tap on the control (the event delivery calls it): sends
    // touch-up-inside by default.
    virtual void handleTap(const UITouch& touch);

    // Identity of a target object (its most derived address).
    template <class T>
    static const void* identity(T* target) {
        if constexpr (std::is_polymorphic_v<T>)
            return target ? dynamic_cast<const void*>(target) : nullptr;
        else
            return target;
    }

private:
    template <class M>
    static std::string key(M action) {
        std::string k(typeid(M).name());
        k.push_back('#');
        char bytes[sizeof(M)];
        std::memcpy(bytes, &action, sizeof(M));
        k.append(bytes, sizeof(M));
        return k;
    }
    template <class T>
    static std::weak_ptr<const void> life(T* target) {
        if constexpr (std::is_base_of_v<UIResponder, T>)
            return target ? static_cast<const UIResponder*>(target)->lifeToken() : std::weak_ptr<const void>{};
        else
            return {};
    }
    void removePair(const void* target, const std::string& key, unsigned events);

    struct Entry {
        const void* target;
        std::string key;
        Action action;
        unsigned events;
        std::weak_ptr<const void> life;
        bool checksLife;
    };
    std::vector<Entry> m_actions;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
};

enum UIButtonType {
    UIButtonTypeCustom = 0,
    UIButtonTypeRoundedRect = 1,
    UIButtonTypeSystem = 1,
};

class UIButton : public UIControl {
public:
    explicit UIButton(CGRect frame = CGRectZero, UIButtonType type = UIButtonTypeCustom);
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    std::string className() const override { return "UIButton"; }
    UIButtonType buttonType() const { return m_type; }

    // Per state; a state without its own value shows the normal state's.
    void setTitleforState(const std::optional<std::string>& title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColorforState(const UIColor& color, unsigned state);
    UIColor titleColorForState(unsigned state) const;
    void setImageforState(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> imageForState(unsigned state) const;
    void setBackgroundImageforState(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;

    // What the button shows in its current state.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    UIColor currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    // Holds the title font (and mirrors the current title); not a subview.
    UILabel* titleLabel() const { return m_titleLabel.get(); }
    const UIEdgeInsets& titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const UIEdgeInsets& i) { m_titleInsets = i; }
    const UIEdgeInsets& contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const UIEdgeInsets& i) { m_contentInsets = i; }
    const UIEdgeInsets& imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const UIEdgeInsets& i) { m_imageInsets = i; }
    bool showsTouchWhenHighlighted() const { return m_showsTouch; }
    void setShowsTouchWhenHighlighted(bool s) { m_showsTouch = s; }
    bool adjustsImageWhenHighlighted() const { return m_adjustsImage; }
    void setAdjustsImageWhenHighlighted(bool a) { m_adjustsImage = a; }

    void setSelected(bool s) override;
    void setEnabled(bool e) override;
    void setHighlighted(bool h) override;

    // The background image's size, else the image's, else the title's plus insets.
    CGSize sizeThatFits(CGSize size) const override;

private:
    void syncTitleLabel();
    template <class V>
    static V pick(const std::map<unsigned, V>& m, unsigned state, V fallback);

    UIButtonType m_type;
    std::map<unsigned, std::optional<std::string>> m_titles;
    std::map<unsigned, UIColor> m_titleColors;
    std::map<unsigned, std::shared_ptr<UIImage>> m_images;
    std::map<unsigned, std::shared_ptr<UIImage>> m_backgrounds;
    std::shared_ptr<UILabel> m_titleLabel;
    UIEdgeInsets m_titleInsets, m_contentInsets, m_imageInsets;
    bool m_showsTouch = false;
    bool m_adjustsImage = true;
};

class UISwitch : public UIControl {
public:
    explicit UISwitch(CGRect frame = CGRectZero);
    std::string className() const override { return "UISwitch"; }
    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }
    void setOnanimated(bool on, bool) { m_on = on; }
    // A tap flips the switch and sends value-changed.
    void handleTap(const UITouch& touch) override;

private:
    bool m_on = false;
};

class UISlider : public UIControl {
public:
    explicit UISlider(CGRect frame = CGRectZero) : UIControl(frame) {}
    std::string className() const override { return "UISlider"; }

    float value() const { return m_value; }
    // Clamped to [minimum, maximum].
    void setValue(float v);
    void setValueanimated(float v, bool) { setValue(v); }
    float minimumValue() const { return m_min; }
    void setMinimumValue(float v);
    float maximumValue() const { return m_max; }
    void setMaximumValue(float v);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool c) { m_continuous = c; }

    void setThumbImageforState(std::shared_ptr<UIImage> image, unsigned state) { m_thumb[state] = std::move(image); }
    std::shared_ptr<UIImage> thumbImageForState(unsigned state) const;
    void setMinimumTrackImageforState(std::shared_ptr<UIImage> image, unsigned state) { m_minTrack[state] = std::move(image); }
    std::shared_ptr<UIImage> minimumTrackImageForState(unsigned state) const;
    void setMaximumTrackImageforState(std::shared_ptr<UIImage> image, unsigned state) { m_maxTrack[state] = std::move(image); }
    std::shared_ptr<UIImage> maximumTrackImageForState(unsigned state) const;

    // The user moved the thumb (enabled sliders only): sets and sends value-changed.
    void userSetValue(float v);
    void handleTap(const UITouch&) override {}

private:
    float m_value = 0, m_min = 0, m_max = 1;
    bool m_continuous = true;
    std::map<unsigned, std::shared_ptr<UIImage>> m_thumb, m_minTrack, m_maxTrack;
};

class UIPageControl : public UIControl {
public:
    explicit UIPageControl(CGRect frame = CGRectZero) : UIControl(frame) {}
    std::string className() const override { return "UIPageControl"; }
    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int n);
    int currentPage() const { return m_current; }
    // Clamped to [0, numberOfPages - 1].
    void setCurrentPage(int p);
    bool hidesForSinglePage() const { return m_hidesSingle; }
    void setHidesForSinglePage(bool h) { m_hidesSingle = h; }
    const UIColor& pageIndicatorTintColor() const { return m_tint; }
    void setPageIndicatorTintColor(const UIColor& c) { m_tint = c; }
    const UIColor& currentPageIndicatorTintColor() const { return m_currentTint; }
    void setCurrentPageIndicatorTintColor(const UIColor& c) { m_currentTint = c; }
    void handleTap(const UITouch&) override {}

private:
    int m_pages = 0;
    int m_current = 0;
    bool m_hidesSingle = false;
    UIColor m_tint = UIColor(1, 1, 1, 0.3);
    UIColor m_currentTint = UIColor::whiteColor();
};
