#pragma once
// Draws a view tree with cairo: backgrounds, alpha, clipping, corner radii
// and borders, then each kind of view its own way (labels, images, buttons
// by state, text entry, switches, sliders, page controls, activity
// indicators, scroll views and tables, pickers, the navigation bar, web
// pages, progress overlays), a form sheet over the dimmed screen, the centre
// of an open side panel with its shadow; over the screen, the kit's alerts,
// action sheets and toasts (Overlays.h).
//
// The cairo context's user space is in points with (0, 0) at the root
// view's top-left corner; the device scale is the caller's transform.

#include <optional>
#include <string>
#include <vector>

#include "platform/kit/UIPickerView.h"
#include "platform/kit/UITableView.h"
#include "platform/kit/UIView.h"

typedef struct _cairo cairo_t;

namespace render {

class Painter {
public:
    // Draws `root` (its frame origin ignored) and its subviews.
    void paint(cairo_t* cr, UIView* root);
    // The whole screen: the tree, the status bar when asked, then what the
    // kit shows over the screen (action sheets, alerts, toasts).
    void paintScreen(cairo_t* cr, UIView* root, CGSize screen, bool statusBar);

    // Whether the last frame showed something that moves by itself (a
    // spinning activity indicator): the window keeps drawing while it does.
    bool animating() const { return m_animating; }

    // The text the input method is composing for the focused field, drawn
    // underlined at its caret.
    void setComposition(std::string text) { m_composition = std::move(text); }
    const std::string& composition() const { return m_composition; }

    // Seconds used for the activity indicators' turn (default: the run
    // loop's clock).
    void setTime(double seconds) { m_time = seconds; m_fixedTime = true; }

    // The state of one frame being drawn (used inside the painter).
    struct Frame;

private:
    void drawView(Frame& f, UIView* v, const CGRect& visible);

    std::string m_composition;
    bool m_animating = false;
    double m_time = 0;
    bool m_fixedTime = false;
};

// The row and column of a picker under a point (the picker's coordinates),
// as the painter lays its columns out; nothing outside the columns.
struct PickerRow {
    int row = 0;
    int component = 0;
};
std::optional<PickerRow> pickerRowAt(UIPickerView* picker, CGPoint p);

// The titled sections without a header view whose title band lies in view:
// the band in the table's content coordinates and its title.
struct SectionTitle {
    CGRect band;
    std::string title;
};
std::vector<SectionTitle> sectionTitlesInView(UITableView* table);

}  // namespace render
