#pragma once
// The side-panel container (phone home): a centre controller with a left and
// a right panel, both loaded when set. Opening a side moves the centre aside
// so that `offset` points of it stay visible (left: the centre's left edge at
// width - offset; right: its right edge at offset); the panel appears. The
// container's view carries a number (its tag) that panels leave for the centre.
// Changes happen at once; the delegate hears will-open, did-open and
// did-close (after the panel disappeared, when the centre is back).
// While a panel is open, a tap on the strip of the centre still in view, or
// cancel() (Escape in the window), closes it with the number cleared: a panel
// closed without a choice.

#include <memory>

#include "platform/kit/UIViewController.h"

class SidePanelController;

enum class SidePanelSide { Left, Right };

class SidePanelControllerDelegate {
public:
    virtual ~SidePanelControllerDelegate() = default;
    virtual void sidePanelWillOpen(SidePanelController*, SidePanelSide) {}
    virtual void sidePanelDidOpen(SidePanelController*, SidePanelSide) {}
    virtual void sidePanelDidClose(SidePanelController*) {}
};

class SidePanelController : public UIViewController {
public:
    explicit SidePanelController(std::shared_ptr<UIViewController> center = nullptr);
    ~SidePanelController() override;

    UIViewController* centerViewController() const { return m_center.get(); }
    void setCenterViewController(std::shared_ptr<UIViewController> c);
    // Preloads the panel (its view is loaded at once).
    void setPanel(SidePanelSide side, std::shared_ptr<UIViewController> panel);
    UIViewController* panel(SidePanelSide side) const;

    // Not owned; whoever is destroyed first clears it.
    SidePanelControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SidePanelControllerDelegate* d) { m_delegate = d; }

    void openSide(SidePanelSide side, double offset, bool animated);
    void closePanel(bool animated);
    bool isOpen() const { return m_open; }
    // Closes an open panel without a choice (the number set to 0).
    void cancel();
    // Cancels the open panel of the visible container in the tree under
    // `root`; false when there is none.
    static bool cancelOpenPanelIn(UIView* root);
    SidePanelSide openSideValue() const { return m_side; }
    double offset() const { return m_offset; }

    // The container of a controller (itself, its parents or its panels' parent).
    static SidePanelController* of(UIViewController* controller);

    void loadView() override;
    void appear(bool animated) override;
    void disappear(bool animated) override;
    void layoutPanels();

private:
    std::shared_ptr<UIViewController> m_center, m_left, m_right;
    // Over the centre while a panel is open: its visible strip takes taps.
    std::shared_ptr<UIView> m_centerShield;
    SidePanelControllerDelegate* m_delegate = nullptr;
    bool m_open = false;
    SidePanelSide m_side = SidePanelSide::Left;
    double m_offset = 0;
};
