/*
 * Lays out and draws the overlays the kit keeps outside the view tree: the alerts and action
 * sheets held by Modals, the visible toasts, and the status bar. layoutAlert and layoutSheet turn
 * a modal and a screen size into panel, title, message and button rectangles. drawModals paints
 * from those layouts and modalButtonAt hit-tests the same layouts, so drawing and clicks agree
 * only when both get the same screen size. Alerts are drawn after sheets and are checked first for
 * hits and Escape, and only the last alert (else the last sheet) takes input.
 */
#include "platform/render/Overlays.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/kit/UIApplication.h"
#include "platform/render/Draw.h"

namespace render {

namespace {

constexpr UIColor kTint{0, 122.0 / 255, 1, 1};
constexpr UIColor kDestructive{1, 59.0 / 255, 48.0 / 255, 1};
constexpr UIColor kDim{0, 0, 0, 0.4};
constexpr UIColor kPanel{0.97, 0.97, 0.97, 1};
constexpr UIColor kHairline{0.8, 0.8, 0.8, 1};

// Alert panel width, the padding beside its text, and the height of each button row, in points;
// the text inside is 270 - 2 * 16 = 238 points wide.
constexpr double kAlertWidth = 270, kAlertPad = 16, kAlertButton = 44;
// The sheet's margin serves at the sides, at top and bottom, and between its two boxes; 57 is the
// starting button height, which layoutSheet lowers when the sheet would not fit.
constexpr double kSheetMargin = 8, kSheetButton = 57;

// Text here is centred and word-wrapped by default; drawButtons turns wrapping off again for its
// one-line titles.
TextStyle style(const UIFont& font, NSTextAlignment alignment = NSTextAlignmentCenter) {
    TextStyle s;
    s.font = font;
    s.alignment = alignment;
    s.wrap = true;
    s.lineBreak = NSLineBreakByWordWrapping;
    return s;
}

// Each font is built once, on first use, by a function-local static and then shared by every later
// frame.
const UIFont& titleFont() {
    static const UIFont f = UIFont::boldSystemFontOfSize(17);
    return f;
}
const UIFont& messageFont() {
    static const UIFont f = UIFont::systemFontOfSize(13);
    return f;
}

void fill(cairo_t* cr, const CGRect& r, const UIColor& c) {
    setColor(cr, c);
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cr);
}

void dim(cairo_t* cr, CGSize screen) {
    fill(cr, {{0, 0}, screen}, kDim);
}

// Draws each laid-out button's hairlines and title. The button at `cancel` gets a bold font and
// the one at `destructive` is red; alerts pass -1 for `destructive`, so none of their buttons is
// red.
void drawButtons(cairo_t* cr, const ModalLayout& l, const std::vector<std::string>& titles, int cancel,
                 int destructive) {
    for (const ModalButton& b : l.buttons) {
        // A hairline above each button that does not start its panel (and
        // between two side by side).
        const bool startsPanel = std::any_of(l.boxes.begin(), l.boxes.end(), [&](const CGRect& box) {
            // A button starts a panel when its top is within half a point of some box's top, as
            // with a sheet's own cancel box or the first button of a sheet without a title.
            return std::abs(box.origin.y - b.rect.origin.y) < 0.5;
        });
        if (!startsPanel) fill(cr, {b.rect.origin, {b.rect.size.width, 0.5}}, kHairline);
        // A button whose left edge lies more than a point right of the first box's edge is the
        // right half of a two-button alert, so it gets a vertical hairline on its left side.
        if (b.rect.origin.x > l.boxes.front().origin.x + 1)
            fill(cr, {b.rect.origin, {0.5, b.rect.size.height}}, kHairline);
        const std::string& t = titles[b.index];
        // Buttons taller than 50 points (sheet buttons at their 57-point default) get 20-point
        // text; all others get 17-point text.
        TextStyle s = style(b.index == cancel ? UIFont::boldSystemFontOfSize(b.rect.size.height > 50 ? 20 : 17)
                                              : UIFont::systemFontOfSize(b.rect.size.height > 50 ? 20 : 17));
        s.wrap = false;
        // One line only, cut in the middle, and inset 8 points at each side.
        s.lineBreak = NSLineBreakByTruncatingMiddle;
        drawText(cr, t, s, CGRectInset(b.rect, 8, 0), b.index == destructive ? kDestructive : kTint);
    }
}

}  // namespace

// Stacks 20 points of padding, the title, a 4-point gap (only when both title and message have
// height), the message, 20 more points, and then the button rows. The panel is centred on the
// screen, and its top is never above 0.
ModalLayout layoutAlert(const UIAlertView& alert, CGSize screen) {
    ModalLayout l;
    const double inner = kAlertWidth - 2 * kAlertPad;
    const std::string title = alert.title().value_or("");
    const std::string message = alert.message().value_or("");
    const double titleH = textSize(title, style(titleFont()), inner).height;
    double messageH = textSize(message, style(messageFont()), inner).height;
    const int n = alert.numberOfButtons();
    // Exactly two buttons share one row, side by side. Any other count gets one full-width row per
    // button, so an alert with no buttons has no button area.
    const int rows = n == 2 ? 1 : n;
    const double buttonsH = rows * kAlertButton;
    double contentH = 20 + titleH + (titleH > 0 && messageH > 0 ? 4 : 0) + messageH + 20;
    // A message too long for the screen is cut.
    const double room = screen.height - 40 - buttonsH;
    if (contentH > room) {
        // Only the message gives up height, and never below zero.
        messageH = std::max(0.0, messageH - (contentH - room));
        contentH = room;
    }
    const double h = contentH + buttonsH;
    const double x = (screen.width - kAlertWidth) / 2, y = std::max(0.0, (screen.height - h) / 2);
    l.boxes.push_back({{x, y}, {kAlertWidth, h}});
    l.title = {{x + kAlertPad, y + 20}, {inner, titleH}};
    l.message = {{x + kAlertPad, y + 20 + titleH + (titleH > 0 && messageH > 0 ? 4 : 0)}, {inner, messageH}};
    const double by = y + contentH;
    // With two buttons, index 0 is always on the left and index 1 on the right, whichever of them
    // is the cancel button.
    if (n == 2) {
        l.buttons.push_back({{{x, by}, {kAlertWidth / 2, kAlertButton}}, 0});
        l.buttons.push_back({{{x + kAlertWidth / 2, by}, {kAlertWidth / 2, kAlertButton}}, 1});
    } else {
        // The other buttons in order, the cancel button last.
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            if (i != alert.cancelButtonIndex()) order.push_back(i);
        // The cancel index is appended only when it names an existing button; an out-of-range
        // index left every button in the loop above, in order.
        if (alert.cancelButtonIndex() >= 0 && alert.cancelButtonIndex() < n) order.push_back(alert.cancelButtonIndex());
        for (int k = 0; k < int(order.size()); ++k)
            l.buttons.push_back({{{x, by + k * kAlertButton}, {kAlertWidth, kAlertButton}}, order[k]});
    }
    return l;
}

// Anchors the sheet at the bottom, at most 400 points wide. The title and the non-cancel buttons
// share one rounded box, and the cancel button gets its own box one margin below.
ModalLayout layoutSheet(const UIActionSheet& sheet, CGSize screen) {
    ModalLayout l;
    const double w = std::min(screen.width - 2 * kSheetMargin, 400.0);
    const double x = (screen.width - w) / 2;
    const std::string title = sheet.title().value_or("");
    // A title takes its wrapped height plus 28 points (14 above it, 14 below, matching l.title);
    // an empty title takes no space.
    const double titleH = title.empty() ? 0 : textSize(title, style(messageFont()), w - 32).height + 28;
    const int n = sheet.numberOfButtons();
    // A cancel index outside the buttons counts as no cancel button, so every button goes in the
    // upper box.
    const int cancel = sheet.cancelButtonIndex() >= 0 && sheet.cancelButtonIndex() < n ? sheet.cancelButtonIndex() : -1;
    const int main = n - (cancel >= 0 ? 1 : 0);
    // Buttons shrink when the sheet would not fit.
    double bh = kSheetButton;
    // The cancel button stands apart from the buttons above it, if any.
    auto total = [&] {
        // The gap before the cancel box exists only when the upper box has some height.
        const double apart = titleH + main * bh > 0 ? kSheetMargin : 0;
        return kSheetMargin + titleH + main * bh + (cancel >= 0 ? apart + bh : 0) + kSheetMargin;
    };
    if (total() > screen.height) bh = 44;
    // Second fallback: after three margins and the title, the rest is shared among all n buttons,
    // never below 24 points. Example: 300-point screen, no title, 8 buttons with a cancel: at 44
    // the total is 8 + 308 + 8 + 44 + 8 = 376, so bh = max(24, 276 / 8) = 34.5.
    if (total() > screen.height) bh = std::max(24.0, (screen.height - 3 * kSheetMargin - titleH) / std::max(1, n));
    // The sheet ends one margin above the bottom of the screen, so its top is screen.height -
    // total + 8. In the example above that is 8; when the sheet still does not fit, the top is
    // held at 0.
    double y = std::max(0.0, screen.height - total() + kSheetMargin);
    const double mainH = titleH + main * bh;
    if (mainH > 0) l.boxes.push_back({{x, y}, {w, mainH}});
    // The title sits 16 points in from each side and 14 below the box top, with the 28 points of
    // padding taken back off its height.
    l.title = {{x + 16, y + 14}, {w - 32, std::max(0.0, titleH - 28)}};
    double by = y + titleH;
    for (int i = 0; i < n; ++i) {
        if (i == cancel) continue;
        l.buttons.push_back({{{x, by}, {w, bh}}, i});
        by += bh;
    }
    if (cancel >= 0) {
        const CGRect box{{x, y + mainH + (mainH > 0 ? kSheetMargin : 0)}, {w, bh}};
        l.boxes.push_back(box);
        // The cancel button fills its whole box, so it starts its panel and gets no top hairline.
        l.buttons.push_back({box, cancel});
    }
    // Keeps boxes non-empty even with no title and no buttons, because drawButtons reads
    // boxes.front().
    if (l.boxes.empty()) l.boxes.push_back({{x, y}, {w, 0}});
    return l;
}

bool modalShown() {
    return !Modals::alerts().empty() || !Modals::sheets().empty();
}

// Only one of the two pointers is set by the functions here; if both were set, the alert would
// take the click.
void ModalHit::click() const {
    if (alert) alert->clickButtonAtIndex(index);
    else if (sheet) sheet->clickButtonAtIndex(index);
}

// Runs the layout again for this screen size. Only the last alert is tested, and sheets are tested
// only when no alert is up; a point on a panel but off every button gives nothing.
std::optional<ModalHit> modalButtonAt(CGPoint p, CGSize screen) {
    auto hit = [&](const ModalLayout& l) -> int {
        for (const ModalButton& b : l.buttons)
            if (CGRectContainsPoint(b.rect, p)) return b.index;
        return -1;
    };
    if (!Modals::alerts().empty()) {
        auto a = Modals::alerts().back();
        const int i = hit(layoutAlert(*a, screen));
        return i >= 0 ? std::optional<ModalHit>(ModalHit{a, nullptr, i}) : std::nullopt;
    }
    if (!Modals::sheets().empty()) {
        auto s = Modals::sheets().back();
        const int i = hit(layoutSheet(*s, screen));
        return i >= 0 ? std::optional<ModalHit>(ModalHit{nullptr, s, i}) : std::nullopt;
    }
    return std::nullopt;
}

// A top alert without a usable cancel index gives nothing, even when a sheet with a cancel button
// lies under it.
std::optional<ModalHit> modalCancel() {
    if (!Modals::alerts().empty()) {
        auto a = Modals::alerts().back();
        if (a->cancelButtonIndex() >= 0 && a->cancelButtonIndex() < a->numberOfButtons())
            return ModalHit{a, nullptr, a->cancelButtonIndex()};
        return std::nullopt;
    }
    if (!Modals::sheets().empty()) {
        auto s = Modals::sheets().back();
        if (s->cancelButtonIndex() >= 0 && s->cancelButtonIndex() < s->numberOfButtons())
            return ModalHit{nullptr, s, s->cancelButtonIndex()};
    }
    return std::nullopt;
}

// All sheets share one dim and are drawn in order, each from its own layout; the alerts follow
// under a second dim, which also darkens the sheets beneath them.
void drawModals(cairo_t* cr, CGSize screen) {
    cairo_save(cr);
    const auto& sheets = Modals::sheets();
    if (!sheets.empty()) {
        dim(cr, screen);
        for (const auto& s : sheets) {
            const ModalLayout l = layoutSheet(*s, screen);
            for (const CGRect& box : l.boxes) {
                setColor(cr, kPanel);
                roundedRect(cr, box, 12);
                cairo_fill(cr);
            }
            if (s->title() && !s->title()->empty())
                drawText(cr, *s->title(), style(messageFont()), l.title, UIColor::grayColor());
            drawButtons(cr, l, s->buttonTitles(), s->cancelButtonIndex(), s->destructiveButtonIndex());
        }
    }
    const auto& alerts = Modals::alerts();
    if (!alerts.empty()) {
        dim(cr, screen);
        for (const auto& a : alerts) {
            const ModalLayout l = layoutAlert(*a, screen);
            const CGRect& box = l.boxes.front();
            setColor(cr, kPanel);
            roundedRect(cr, box, 7);
            cairo_fill(cr);
            // Each alert's text and buttons are clipped to its rounded panel.
            cairo_save(cr);
            roundedRect(cr, box, 7);
            cairo_clip(cr);
            if (a->title()) drawText(cr, *a->title(), style(titleFont()), l.title, UIColor::blackColor(), false);
            if (a->message()) {
                cairo_save(cr);
                // The message is also clipped to its own rect, which may have been shortened, so a
                // long message does not spill onto the buttons.
                cairo_rectangle(cr, l.message.origin.x, l.message.origin.y, l.message.size.width, l.message.size.height);
                cairo_clip(cr);
                drawText(cr, *a->message(), style(messageFont()), l.message, UIColor::blackColor(), false);
                cairo_restore(cr);
            }
            drawButtons(cr, l, a->buttonTitles(), a->cancelButtonIndex(), -1);
            cairo_restore(cr);
        }
    }
    // Toasts near the bottom, the newest lowest.
    const auto toasts = Toast::visible();
    // The newest toast's box ends 70 points above the screen bottom, and each older toast stacks 8
    // points above the box drawn before it.
    double bottom = screen.height - 70;
    for (auto it = toasts.rbegin(); it != toasts.rend(); ++it) {
        TextStyle s = style(UIFont::systemFontOfSize(15));
        // Text wraps at the screen width less 80 points (at least 40), and the box pads it by 12
        // points at the sides and 8 above and below.
        const CGSize t = textSize(it->text, s, std::max(40.0, screen.width - 80));
        const CGRect box{{(screen.width - t.width - 24) / 2, bottom - t.height - 16}, {t.width + 24, t.height + 16}};
        setColor(cr, UIColor(0, 0, 0, 0.75));
        roundedRect(cr, box, 8);
        cairo_fill(cr);
        drawText(cr, it->text, s, CGRectInset(box, 12, 8), UIColor::whiteColor());
        bottom = box.origin.y - 8;
    }
    cairo_restore(cr);
}

// Below system 7 the bar is opaque black with white text; from 7 on, the text colour follows the
// status bar style and the text sits over whatever is under it. The clock is bold and centred, and
// the battery text is right-aligned 6 points in.
void drawStatusBar(cairo_t* cr, CGSize screen) {
    UIApplication& app = UIApplication::sharedApplication();
    if (app.isStatusBarHidden()) return;
    const bool system6 = UIDevice::currentDevice().systemMajorVersion() < 7;
    const CGRect bar{{0, 0}, {screen.width, 20}};
    UIColor text = app.statusBarStyle() == UIStatusBarStyleLightContent ? UIColor::whiteColor() : UIColor::blackColor();
    if (system6) {
        fill(cr, bar, UIColor::blackColor());
        text = UIColor::whiteColor();
    }
    const std::string clock = statusBarClock();
    TextStyle s;
    s.font = UIFont::boldSystemFontOfSize(12);
    s.alignment = NSTextAlignmentCenter;
    drawText(cr, clock, s, bar, text);
    s.alignment = NSTextAlignmentRight;
    s.font = UIFont::systemFontOfSize(12);
    drawText(cr, "100%", s, CGRectInset(bar, 6, 0), text);
}

std::string statusBarClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX variant that writes into the caller's struct rather than a shared
    // one.
    localtime_r(&now, &local);
    char clock[8];
    // "HH:MM" is 5 characters plus the terminator, which fits the 8-byte buffer.
    std::strftime(clock, sizeof clock, "%H:%M", &local);
    return clock;
}

}  // namespace render
