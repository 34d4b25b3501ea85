#pragma once
// The progress overlay: a view laid over a view's whole bounds with a
// spinner and a label. It takes every touch aimed at what it covers. Several
// may lie on one view; hiding takes the topmost (or all). Every show, label
// change and hide is kept in a history for tests.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/UILabel.h"

class ProgressOverlay : public UIView {
public:
    explicit ProgressOverlay(CGRect frame = CGRectZero);
    std::string className() const override { return "ProgressOverlay"; }

    // Shows a new overlay over the view and returns it (nullptr for no view).
    static std::shared_ptr<ProgressOverlay> showOn(UIView* view, bool animated);
    // Hides the topmost overlay of the view; false when there is none.
    static bool hideOn(UIView* view, bool animated);
    // Hides every overlay of the view; returns how many.
    static int hideAllOn(UIView* view, bool animated);
    // The topmost overlay of the view, or nullptr.
    static ProgressOverlay* topOn(UIView* view);

    const std::string& labelText() const { return m_label->text(); }
    void setLabelText(const std::string& text);
    void hide(bool animated);
    bool isShown() const { return superview() != nullptr; }

    void layoutSubviews() override;
    // Swallows the touches aimed at what it covers.
    void touchesBeganwithEvent(const UITouch&, UIEvent*) override {}
    void touchesEndedwithEvent(const UITouch&, UIEvent*) override {}

    enum class Event { Shown, LabelChanged, Hidden };
    struct Record {
        Event event;
        std::string label;
        bool animated;
        const UIView* view;  // the covered view (for identity only)
    };
    static const std::vector<Record>& history();
    static void clearHistory();

private:
    std::shared_ptr<UIActivityIndicatorView> m_spinner;
    std::shared_ptr<UILabel> m_label;
};
