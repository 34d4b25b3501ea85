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

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/kit/UIPickerView.h"
#include "platform/kit/UITableView.h"
#include "platform/kit/UIView.h"

typedef struct _cairo cairo_t;
class ProgressOverlay;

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

    // The parts of a view's drawing a caller may ask to leave out.
    enum Part : uint64_t {
        kBody = 0,        // the view itself, under its subviews (with the shadow of an open side panel's centre)
        kOver = 1,        // what it draws over its subviews (border, separator, section titles, bar shadow)
        kBackdrop = 2,    // the dimmed screen behind a form sheet
        kIndicatorV = 3,  // a scroll view's indicators
        kIndicatorH = 4,
    };
    static uint64_t partKey(const void* view, uint64_t part) {
        return uint64_t(reinterpret_cast<uintptr_t>(view)) * 8 + part;
    }
    // Parts (partKey) the next paints leave out, because the clip lies
    // outside every pixel they can reach (the frame drawer knows where they
    // reach); nullptr: everything is drawn. The set must outlive the paint.
    void setLeftOut(const std::unordered_set<uint64_t>* parts) { m_leftOut = parts; }
    // Views whose own drawing (their body) was done by the last paint.
    size_t viewsDrawn() const { return m_viewsDrawn; }

    // The state of one frame being drawn (used inside the painter).
    struct Frame;

private:
    void drawView(Frame& f, UIView* v, const CGRect& visible);
    bool leftOut(const void* view, uint64_t part) const {
        return m_leftOut && m_leftOut->count(partKey(view, part)) != 0;
    }

    std::string m_composition;
    const std::unordered_set<uint64_t>* m_leftOut = nullptr;
    size_t m_viewsDrawn = 0;
    bool m_animating = false;
    double m_time = 0;
    bool m_fixedTime = false;
};

// The dark box a progress overlay draws behind its spinner and label (its
// own coordinates).
CGRect progressBoxRect(ProgressOverlay* overlay);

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
