#pragma once
// The side-panel container (phone home): a centre controller with a left and
// a right panel, both loaded when set. Opening a side moves the centre aside
// so that `offset` points of it stay visible (left: the centre's left edge at
// width - offset; right: its right edge at offset); the panel appears. The
// container's view carries a number (its tag) that panels leave for the centre.
// Changes happen at once; the delegate hears will-open, did-open and
// did-close (after the panel disappeared, when the centre is back).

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
    SidePanelControllerDelegate* m_delegate = nullptr;
    bool m_open = false;
    SidePanelSide m_side = SidePanelSide::Left;
    double m_offset = 0;
};
