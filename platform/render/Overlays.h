#pragma once
// What the kit shows over the screen rather than in the view tree: alerts
// and action sheets (modal, over a dimmed screen), toasts, and the status
// bar. One layout serves drawing and the window's clicks.

#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UIAlertView.h"

typedef struct _cairo cairo_t;

namespace render {

struct ModalButton {
    CGRect rect;
    int index = 0;
};

// Where an alert's or a sheet's parts go on a screen of that size.
struct ModalLayout {
    std::vector<CGRect> boxes;  // the panels (a sheet's cancel button has its own)
    CGRect title{}, message{};
    std::vector<ModalButton> buttons;
};
ModalLayout layoutAlert(const UIAlertView& alert, CGSize screen);
ModalLayout layoutSheet(const UIActionSheet& sheet, CGSize screen);

// Whether an alert or a sheet is up: the screen under it takes no input.
bool modalShown();

// The button of the top alert (else of the top sheet) under a point.
struct ModalHit {
    std::shared_ptr<UIAlertView> alert;
    std::shared_ptr<UIActionSheet> sheet;
    int index = -1;
    // Presses the button: the delegate hears of it.
    void click() const;
};
std::optional<ModalHit> modalButtonAt(CGPoint p, CGSize screen);
// The top alert's or sheet's cancel button, if it has one (the Escape key).
std::optional<ModalHit> modalCancel();

// Sheets, then alerts (each over a dimmed screen), then toasts.
void drawModals(cairo_t* cr, CGSize screen);
// The status bar (unless the application hides it): black with light text
// on system 6, text over the screen from system 7.
void drawStatusBar(cairo_t* cr, CGSize screen);
// The time the status bar shows ("HH:MM", local).
std::string statusBarClock();

}  // namespace render
