/*
 * Paints a view tree with cairo in one recursive pass per frame. Painter::paint fills a Frame (the
 * context, the animation time, the input method's composition, the first responder and the size of
 * a device pixel) and passes it to drawView. For each view, drawView draws the background, the
 * view's own content chosen by its dynamic type, and its subviews in bounds coordinates, then the
 * decorations that go over the subviews and the border. A view with partial alpha is drawn into a
 * group as a whole. paintScreen puts the status bar and the modal overlays on top, and pickerRowAt
 * and sectionTitlesInView reuse the drawing geometry so hit tests match what is painted.
 */
#include "platform/render/Painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/kit/ProgressOverlay.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/UIControl.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UIPickerView.h"
#include "platform/kit/UIScrollView.h"
#include "platform/kit/UITableView.h"
#include "platform/kit/UITextField.h"
#include "platform/kit/UIViewController.h"
#include "platform/kit/UIWebView.h"
#include "platform/render/Draw.h"
#include "platform/render/Images.h"
#include "platform/render/Overlays.h"
#include "platform/render/Text.h"

namespace render {

struct Painter::Frame {
    cairo_t* cr = nullptr;
    // Seconds driving the animation phase: the painter's fixed time when one is set, else the run
    // loop's clock.
    double time = 0;
    // Set by any spinning activity indicator during the pass; paint copies it to m_animating at
    // the end.
    bool animating = false;
    // Points at the painter's composition string for the whole pass; it is read only by the
    // focused text field or text view.
    const std::string* composition = nullptr;
    // The first responder when the pass starts; a text field or text view draws its caret and
    // composition only when it is this responder.
    UIResponder* focused = nullptr;
    // One device pixel in points.
    double pixel = 1;
};

namespace {

constexpr UIColor kTint{0, 122.0 / 255, 1, 1};
constexpr UIColor kPlaceholderText{0.7, 0.7, 0.7, 1};
constexpr UIColor kSelection{0.85, 0.85, 0.85, 1};

// A view's bounds with the origin zeroed: the rect its own drawing fills, since drawView has
// already translated to the view's frame origin.
CGRect localBounds(const UIView* v) {
    return {{0, 0}, v->bounds().size};
}

// When the rects do not overlap, the result has zero size at the larger corner rather than a
// negative size, so CGRectIsEmpty detects it.
CGRect intersection(const CGRect& a, const CGRect& b) {
    const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return {{x0, y0}, {std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)}};
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); for example, a 2-byte "é"
// counts as 1.
size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// ---- labels and images ----

void drawLabel(cairo_t* cr, UILabel* label) {
    // An empty label draws nothing. numberOfLines 1 turns wrapping off, and 0 means any number of
    // lines within the label's height.
    if (label->text().empty()) return;
    const CGRect b = localBounds(label);
    TextStyle style;
    style.font = label->font();
    style.alignment = label->textAlignment();
    style.lineBreak = label->lineBreakMode();
    style.maxLines = label->numberOfLines();
    style.wrap = label->numberOfLines() != 1;
    if (label->numberOfLines() == 0) style.height = b.size.height;
    // Shrink-to-fit for one-line labels: the natural width decides the scale, never below half
    // size. Example: a 17-point font measuring 200 in 150 points gives 12.75; at 60 points wide,
    // the ratio 0.3 is raised to 0.5, giving 8.5. The shrunk font is rebuilt as the system font,
    // bold if the original was bold.
    if (label->adjustsFontSizeToFitWidth() && label->numberOfLines() == 1 && b.size.width > 0) {
        TextStyle natural = style;
        natural.lineBreak = NSLineBreakByClipping;
        natural.width = 0;
        const double w = TextEngine::layoutSize(TextEngine::shared().layout(label->text(), natural)).width;
        if (w > b.size.width) {
            const double size = style.font.pointSize() * std::max(0.5, b.size.width / w);
            style.font = style.font.isBold() ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size);
        }
    }
    drawText(cr, label->text(), style, b, label->isHighlighted() ? label->highlightedTextColor() : label->textColor());
}

void drawImageView(cairo_t* cr, UIImageView* view) {
    // The highlighted image is used only while the view is highlighted and has one; otherwise the
    // normal image is used, placed by the content mode.
    auto image = view->isHighlighted() && view->highlightedImage() ? view->highlightedImage() : view->image();
    if (!image) return;
    drawImage(cr, image, imageRectForContentMode(image->size(), localBounds(view), view->contentMode()));
}

// Twelve spokes with the head advancing one spoke per 1/12 second; older spokes fade from alpha 1
// to 0.25. Example: at time 0.5 the head is spoke 6, and spoke 5 (age 1) has alpha 1 - 0.75/11 ≈
// 0.93. The radius is 18.5 for the large white style and 10 otherwise, limited to half the smaller
// side of the view.
void drawActivityIndicator(cairo_t* cr, UIActivityIndicatorView* v, double time, bool& animating) {
    const CGRect b = localBounds(v);
    const bool large = v->activityIndicatorViewStyle() == UIActivityIndicatorViewStyleWhiteLarge;
    const double outer = std::min({large ? 18.5 : 10.0, b.size.width / 2, b.size.height / 2});
    const double inner = outer * 0.5;
    const int spokes = 12;
    const int head = v->isAnimating() ? int(std::floor(time * spokes)) % spokes : 0;
    // Tells the painter that another frame is needed.
    if (v->isAnimating()) animating = true;
    const UIColor& c = v->color();
    cairo_save(cr);
    cairo_translate(cr, b.size.width / 2, b.size.height / 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.5, outer * 0.2));
    for (int i = 0; i < spokes; ++i) {
        // Adding the spoke count before the second modulo keeps the age in 0..11 when head - i is
        // negative.
        const int age = ((head - i) % spokes + spokes) % spokes;
        // A stopped indicator shows spoke 0 (pointing up, at -π/2) at full alpha and the others at
        // 0.25.
        const double alpha = v->isAnimating() ? 1.0 - 0.75 * age / (spokes - 1) : 0.25 + 0.75 * (i == 0);
        const double a = 2 * M_PI * i / spokes - M_PI / 2;
        cairo_move_to(cr, inner * std::cos(a), inner * std::sin(a));
        cairo_line_to(cr, outer * std::cos(a), outer * std::sin(a));
        cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha() * alpha);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// ---- controls ----

void drawButton(cairo_t* cr, UIButton* button) {
    const CGRect b = localBounds(button);
    const bool highlighted = button->isHighlighted();
    auto background = button->currentBackgroundImage();
    auto image = button->currentImage();
    // A highlighted button without images of its own darkens the normal ones.
    const bool darken = highlighted && button->adjustsImageWhenHighlighted() &&
                        ((background && background == button->backgroundImageForState(UIControlStateNormal)) ||
                         (image && image == button->imageForState(UIControlStateNormal)));
    // The background and the image go into a group so the darkening below touches only their
    // pixels; the title is drawn after the group is popped and is not darkened.
    if (darken) cairo_push_group(cr);
    if (background) drawImage(cr, background, b);

    const CGRect content = UIEdgeInsetsInsetRect(b, button->contentEdgeInsets());
    CGSize imageSize = image ? image->size() : CGSizeZero;
    // An image larger than the content area is scaled down uniformly to fit, never up; 1e-9 avoids
    // dividing by a zero size. Example: a 60x30 image in 40x40 content gives k = min(0.667,
    // 1.333), so it becomes 40x20.
    if (imageSize.width > content.size.width || imageSize.height > content.size.height) {
        const double k = std::min(content.size.width / std::max(1e-9, imageSize.width),
                                  content.size.height / std::max(1e-9, imageSize.height));
        if (k > 0) imageSize = {imageSize.width * k, imageSize.height * k};
    }
    const std::string title = button->currentTitle().value_or("");
    TextStyle style;
    style.font = button->titleLabel()->font();
    style.lineBreak = NSLineBreakByTruncatingMiddle;
    style.alignment = NSTextAlignmentLeft;
    const double titleRoom = std::max(0.0, content.size.width - imageSize.width);
    CGSize titleSize{0, 0};
    if (!title.empty()) {
        TextStyle natural = style;
        natural.width = 0;
        natural.lineBreak = NSLineBreakByClipping;
        titleSize = TextEngine::layoutSize(TextEngine::shared().layout(title, natural));
        // The title's width is its natural one-line width, cut to what is left after the image.
        titleSize.width = std::min(titleSize.width, titleRoom);
    }
    // Image then title, centred together; each moved by half its insets'
    // difference (an inset shrinks the area it is centred in).
    const double total = imageSize.width + titleSize.width;
    // The image and the title are centred as a block; each rect then moves by half the difference
    // of its insets, so a left inset of 10 moves it 5 points right.
    const double x0 = content.origin.x + (content.size.width - total) / 2;
    const double midY = content.origin.y + content.size.height / 2;
    if (image) {
        const UIEdgeInsets& in = button->imageEdgeInsets();
        const CGRect r{{x0 + (in.left - in.right) / 2, midY - imageSize.height / 2 + (in.top - in.bottom) / 2},
                       imageSize};
        drawImage(cr, image, r);
    }
    if (darken) {
        // ATOP lays 30% black only where the group already has pixels; OVER is restored before the
        // group is painted back.
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
    }
    if (!title.empty()) {
        const UIEdgeInsets& in = button->titleEdgeInsets();
        const double lineHeight = TextEngine::shared().lineHeight(style.font);
        const CGRect r{{x0 + imageSize.width + (in.left - in.right) / 2,
                        midY - lineHeight / 2 + (in.top - in.bottom) / 2},
                       {titleSize.width + 0.5, lineHeight}};
        UIColor color = button->currentTitleColor();
        // Disabled buttons of any type but custom show their title at 40% of its alpha; custom
        // buttons keep the colour set for their state.
        if (!button->isEnabled() && button->buttonType() != UIButtonTypeCustom) color = color.colorWithAlphaComponent(color.alpha() * 0.4);
        drawText(cr, title, style, r, color);
    }
    if (highlighted && button->showsTouchWhenHighlighted()) {
        // A white glow of 20-point radius, fading to clear, centred on the button.
        cairo_pattern_t* glow = cairo_pattern_create_radial(b.size.width / 2, b.size.height / 2, 0, b.size.width / 2,
                                                            b.size.height / 2, 20);
        cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.8);
        cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
        cairo_set_source(cr, glow);
        cairo_arc(cr, b.size.width / 2, b.size.height / 2, 20, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
}

// The text shown for a field's text: dots for secure entry.
std::string shownText(const std::string& text, bool secure) {
    if (!secure) return text;
    std::string dots;
    // One bullet per code point, so a multi-byte character still shows as a single dot.
    for (size_t i = 0, n = codePoints(text); i < n; ++i) dots += "\u2022";
    return dots;
}

void drawCaret(cairo_t* cr, double x, double y, double height) {
    setColor(cr, kTint);
    cairo_rectangle(cr, x, y, 2, height);
    cairo_fill(cr);
}

// Draws the composition underlined at (x, y) and returns its width.
double drawComposition(cairo_t* cr, const std::string& composition, const UIFont& font, double x, double y,
                       const UIColor& color) {
    // The composition is drawn unwrapped, with a 1-point underline 2 points above its bottom. It
    // returns 0 when empty, so callers can add the result without checking.
    if (composition.empty()) return 0;
    TextStyle style;
    style.font = font;
    PangoLayout* l = TextEngine::shared().layout(composition, style);
    const CGSize s = TextEngine::layoutSize(l);
    setColor(cr, color);
    cairo_move_to(cr, x, y);
    TextEngine::show(cr, l);
    cairo_rectangle(cr, x, y + s.height - 2, s.width, 1);
    cairo_fill(cr);
    return s.width;
}

void drawTextField(Painter::Frame& f, UITextField* field);
void drawTextView(Painter::Frame& f, UITextView* view);

// The switch is drawn at most 51x31, from the top-left of its bounds. Its knob is h - 3 across,
// 1.5 points from the left end when off and from the right end when on.
void drawSwitch(cairo_t* cr, UISwitch* sw) {
    const CGRect b = localBounds(sw);
    const double w = std::min(b.size.width, 51.0), h = std::min(b.size.height, 31.0);
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    // A disabled switch is drawn into a group and then painted at half opacity.
    if (!sw->isEnabled()) cairo_push_group(cr);
    const CGRect track{{0, 0}, {w, h}};
    roundedRect(cr, track, h / 2);
    if (sw->isOn()) {
        cairo_set_source_rgba(cr, 76 / 255.0, 217 / 255.0, 100 / 255.0, 1);
        cairo_fill(cr);
    } else {
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0.88, 0.88, 0.88, 1);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    const double knob = h - 3;
    const double cx = sw->isOn() ? w - 1.5 - knob / 2 : 1.5 + knob / 2;
    cairo_arc(cr, cx, h / 2, knob / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (!sw->isEnabled()) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 0.5);
    }
    cairo_restore(cr);
}

void drawSlider(cairo_t* cr, UISlider* slider) {
    const CGRect b = localBounds(slider);
    const unsigned state = slider->state();
    auto thumbImage = slider->thumbImageForState(state);
    const CGSize thumb = thumbImage ? thumbImage->size() : CGSize{28, 28};
    const double range = slider->maximumValue() - slider->minimumValue();
    // An empty or inverted range puts the thumb at the minimum, and values outside the range are
    // clamped to its ends.
    const double fraction = range > 0 ? (slider->value() - slider->minimumValue()) / range : 0;
    const double x0 = thumb.width / 2, x1 = std::max(x0, b.size.width - thumb.width / 2);
    // The thumb's centre runs from half a thumb in from the left to half a thumb in from the
    // right. Example: 200 wide with the 28-point default thumb at a fraction of 0.25 gives tx = 14
    // + 172 * 0.25 = 57.
    const double tx = x0 + (x1 - x0) * std::clamp(fraction, 0.0, 1.0);
    const double midY = b.size.height / 2;
    auto minTrack = slider->minimumTrackImageForState(state);
    auto maxTrack = slider->maximumTrackImageForState(state);
    // Track images stretch from the edge to the thumb centre at their own height; without them, a
    // 2-point tint line runs left of the thumb and a grey one to its right.
    if (minTrack) {
        const double h = minTrack->size().height;
        drawImage(cr, minTrack, {{0, midY - h / 2}, {tx, h}});
    } else {
        setColor(cr, kTint);
        roundedRect(cr, {{0, midY - 1}, {tx, 2}}, 1);
        cairo_fill(cr);
    }
    if (maxTrack) {
        const double h = maxTrack->size().height;
        drawImage(cr, maxTrack, {{tx, midY - h / 2}, {b.size.width - tx, h}});
    } else {
        cairo_set_source_rgba(cr, 0.72, 0.72, 0.72, 1);
        roundedRect(cr, {{tx, midY - 1}, {b.size.width - tx, 2}}, 1);
        cairo_fill(cr);
    }
    if (thumbImage) {
        drawImage(cr, thumbImage, {{tx - thumb.width / 2, midY - thumb.height / 2}, thumb});
    } else {
        cairo_arc(cr, tx, midY, thumb.width / 2 - 0.5, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

void drawPageControl(cairo_t* cr, UIPageControl* pc) {
    const int n = pc->numberOfPages();
    if (n <= 0 || (n == 1 && pc->hidesForSinglePage())) return;
    const CGRect b = localBounds(pc);
    const double step = 16, dot = 7;
    // 7-point dots 16 points apart, centred; for example, 3 pages in 100 points give start = (100
    // - 32) / 2 = 34 and dots at 34, 50 and 66.
    const double start = (b.size.width - (n - 1) * step) / 2;
    for (int i = 0; i < n; ++i) {
        setColor(cr, i == pc->currentPage() ? pc->currentPageIndicatorTintColor() : pc->pageIndicatorTintColor());
        cairo_arc(cr, start + i * step, b.size.height / 2, dot / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// ---- lists ----

void drawCellBelow(cairo_t* cr, UITableViewCell* cell) {
    // The selection fill is drawn under the cell's subviews; the None selection style never shows
    // one.
    if ((cell->isSelected() || cell->isHighlighted()) && cell->selectionStyle() != UITableViewCellSelectionStyleNone) {
        setColor(cr, kSelection);
        cairo_rectangle(cr, 0, 0, cell->bounds().size.width, cell->bounds().size.height);
        cairo_fill(cr);
    }
}

// Runs after the cell's subviews, so the chevron and the separator stay over its content. The
// separator is one device pixel tall at the cell's bottom, inset 15 points in plain tables.
void drawCellAbove(Painter::Frame& f, UITableViewCell* cell) {
    cairo_t* cr = f.cr;
    const CGSize s = cell->bounds().size;
    if (cell->accessoryType() == UITableViewCellAccessoryDisclosureIndicator) {
        const double x = s.width - 20, y = s.height / 2;
        cairo_move_to(cr, x - 4, y - 6.5);
        cairo_line_to(cr, x + 2.5, y);
        cairo_line_to(cr, x - 4, y + 6.5);
        cairo_set_source_rgba(cr, 0.78, 0.78, 0.8, 1);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // Only a cell whose direct superview is a UITableView gets a separator.
    auto* table = dynamic_cast<UITableView*>(cell->superview());
    if (table && table->separatorStyle() == UITableViewCellSeparatorStyleSingleLine) {
        setColor(cr, table->separatorColor());
        const double inset = table->style() == UITableViewStylePlain ? 15 : 0;
        cairo_rectangle(cr, inset, s.height - f.pixel, s.width - inset, f.pixel);
        cairo_fill(cr);
    }
}

// Sections with a title and no header view: a grey band with the title.
void drawTableTitles(cairo_t* cr, UITableView* table) {
    const CGRect b = table->bounds();
    for (const SectionTitle& t : sectionTitlesInView(table)) {
        // Bands are in the table's content coordinates; this runs after the subview translation is
        // undone, so subtracting the bounds origin brings them into the table's own space.
        const CGRect local = CGRectOffset(t.band, -b.origin.x, -b.origin.y);
        cairo_set_source_rgba(cr, 0.94, 0.94, 0.95, 1);
        cairo_rectangle(cr, local.origin.x, local.origin.y, local.size.width, local.size.height);
        cairo_fill(cr);
        TextStyle style;
        style.font = UIFont::boldSystemFontOfSize(15);
        style.lineBreak = NSLineBreakByTruncatingTail;
        drawText(cr, t.title, style, UIEdgeInsetsInsetRect(local, {0, 15, 0, 15}), UIColor::darkGrayColor());
    }
}

void drawScrollIndicators(Painter::Frame& f, UIScrollView* sv) {
    // Indicators show only while the view is dragging or decelerating.
    if (!sv->isDragging() && !sv->isDecelerating()) return;
    const CGRect b = sv->bounds();
    const CGSize c = sv->contentSize();
    cairo_t* cr = f.cr;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    // Drawn only when the content is larger than the bounds, which also keeps range above zero.
    // Example: bounds 400 high, content 1600, offset 600: len = 100, k = 0.5, y = 2 + 0.5 * 296 =
    // 150.
    if (sv->showsVerticalScrollIndicator() && c.height > b.size.height) {
        const double len = std::max(36.0, b.size.height * b.size.height / c.height);
        const double range = c.height - b.size.height;
        const double k = std::clamp(b.origin.y / range, 0.0, 1.0);
        roundedRect(cr, {{b.size.width - 5.5, 2 + k * (b.size.height - 4 - len)}, {3, len}}, 1.5);
        cairo_fill(cr);
    }
    if (sv->showsHorizontalScrollIndicator() && c.width > b.size.width) {
        const double len = std::max(36.0, b.size.width * b.size.width / c.width);
        const double range = c.width - b.size.width;
        const double k = std::clamp(b.origin.x / range, 0.0, 1.0);
        roundedRect(cr, {{2 + k * (b.size.width - 4 - len), b.size.height - 5.5}, {len, 3}}, 1.5);
        cairo_fill(cr);
    }
}

// A picker's columns: their widths (from the delegate, the rest shared out)
// and the left edge of the first, the whole centred.
struct PickerColumns {
    std::vector<double> widths;
    double left = 0;
};

// Columns with a positive delegate width keep it; the rest split what is left equally, never below
// zero. The total is centred, so left goes negative when the widths are wider than the view.
// Example: width 320 with widths 100, 0 and 0 gives 110 each and left 0.
PickerColumns pickerColumns(UIPickerView* picker, double width) {
    PickerColumns out;
    const int n = picker->numberOfComponents();
    out.widths.resize(std::max(0, n));
    double given = 0;
    int unset = 0;
    for (int c = 0; c < n; ++c) {
        out.widths[c] = picker->widthForComponent(c);
        if (out.widths[c] > 0) given += out.widths[c];
        else ++unset;
    }
    for (auto& w : out.widths)
        if (w <= 0) w = std::max(0.0, (width - given) / unset);
    double total = 0;
    for (double w : out.widths) total += w;
    out.left = (width - total) / 2;
    return out;
}

double pickerRowHeight(UIPickerView* picker, int component) {
    const double h = picker->rowHeightForComponent(component);
    // A row height that is not positive falls back to 32 points.
    return h > 0 ? h : 32;
}

void drawPicker(cairo_t* cr, UIPickerView* picker) {
    const CGRect b = localBounds(picker);
    const int n = picker->numberOfComponents();
    if (n <= 0) return;
    const PickerColumns columns = pickerColumns(picker, b.size.width);
    const std::vector<double>& widths = columns.widths;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, b.size.width, b.size.height);
    cairo_clip(cr);
    double x = columns.left;
    const double midY = b.size.height / 2;
    double centreRow = 32;
    for (int c = 0; c < n; ++c) {
        const double rowH = pickerRowHeight(picker, c);
        // The selection lines below use the row height of the last column.
        centreRow = rowH;
        const int rows = picker->numberOfRowsInComponent(c);
        const int sel = picker->selectedRowInComponent(c);
        // Only rows within reach of the selected row are drawn. Example: 216 tall with 32-point
        // rows gives reach = ceil(3.375) + 1 = 5, so rows sel - 5 to sel + 5.
        const int reach = int(std::ceil(midY / rowH)) + 1;
        for (int r = std::max(0, sel - reach); r < std::min(rows, sel + reach + 1); ++r) {
            auto title = picker->titleForRowforComponent(r, c);
            if (!title) continue;
            // Places the selected row centred vertically, with the other rows whole row heights
            // above or below it.
            const double y = midY + (r - sel) * rowH - rowH / 2;
            TextStyle style;
            style.font = UIFont::systemFontOfSize(r == sel ? 21 : 18);
            style.alignment = NSTextAlignmentCenter;
            style.lineBreak = NSLineBreakByTruncatingTail;
            // The selected row is opaque; the others fade to 0.6 minus 0.12 per row of distance,
            // never below 0.25 (distance 2 gives 0.36).
            const double fade = r == sel ? 1.0 : std::max(0.25, 0.6 - 0.12 * std::abs(r - sel));
            drawText(cr, *title, style, {{x + 4, y}, {widths[c] - 8, rowH}}, UIColor(0, 0, 0, fade));
        }
        x += widths[c];
    }
    // Two 1-point lines frame the centre row across the whole picker.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_rectangle(cr, 0, midY - centreRow / 2, b.size.width, 1);
    cairo_rectangle(cr, 0, midY + centreRow / 2 - 1, b.size.width, 1);
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---- text entry ----

void drawTextField(Painter::Frame& f, UITextField* field) {
    cairo_t* cr = f.cr;
    const CGRect b = localBounds(field);
    double inset = 0;
    // The border style sets the frame and the text inset: 7 points for rounded, 4 for line or
    // bezel, none otherwise. The rounded style fills white only when the field has no background
    // colour.
    switch (field->borderStyle()) {
        case UITextBorderStyleRoundedRect:
            if (field->backgroundColor().isClear()) {
                cairo_set_source_rgba(cr, 1, 1, 1, 1);
                roundedRect(cr, b, 5);
                cairo_fill(cr);
            }
            cairo_set_source_rgba(cr, 0.8, 0.8, 0.8, 1);
            cairo_set_line_width(cr, 1);
            // Insetting by half a point centres the 1-point stroke on pixel rows at 1x.
            roundedRect(cr, CGRectInset(b, 0.5, 0.5), 5);
            cairo_stroke(cr);
            inset = 7;
            break;
        case UITextBorderStyleLine:
        case UITextBorderStyleBezel:
            if (field->borderStyle() == UITextBorderStyleBezel) cairo_set_source_rgba(cr, 0.55, 0.55, 0.55, 1);
            else cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, 0.5, 0.5, b.size.width - 1, b.size.height - 1);
            cairo_stroke(cr);
            inset = 4;
            break;
        case UITextBorderStyleNone: break;
    }
    const CGRect area = UIEdgeInsetsInsetRect(b, {0, inset, 0, inset});
    const bool editing = f.focused == field;
    // A secure field masks what the input method composes as well.
    const std::string composition = editing ? shownText(*f.composition, field->isSecureTextEntry()) : std::string();
    const std::string shown = shownText(field->text(), field->isSecureTextEntry());
    TextStyle style;
    style.font = field->font();
    style.lineBreak = NSLineBreakByClipping;
    style.alignment = field->textAlignment();
    const double lineHeight = TextEngine::shared().lineHeight(field->font());
    // Centres one line vertically in the area; the caret and the composition use the same top.
    const double y = area.origin.y + (area.size.height - lineHeight) / 2;
    cairo_save(cr);
    // The clip reaches 1 point left and 2 points right past the text area, leaving room for the
    // 2-point caret at either edge.
    cairo_rectangle(cr, area.origin.x - 1, 0, area.size.width + 3, b.size.height);
    cairo_clip(cr);
    // With no text and no composition the placeholder shows, cut at its tail, and the caret goes
    // to the left edge, the centre or the right edge according to the alignment.
    if (shown.empty() && composition.empty()) {
        if (!field->placeholder().empty()) {
            TextStyle ps = style;
            ps.lineBreak = NSLineBreakByTruncatingTail;
            drawText(cr, field->placeholder(), ps, area, kPlaceholderText);
        }
        if (editing) {
            double x = area.origin.x;
            if (style.alignment == NSTextAlignmentCenter) x += area.size.width / 2;
            else if (style.alignment == NSTextAlignmentRight) x += area.size.width - 2;
            drawCaret(cr, x, y, lineHeight);
        }
        cairo_restore(cr);
        return;
    }
    TextStyle natural = style;
    natural.width = 0;
    PangoLayout* l = shown.empty() ? nullptr : TextEngine::shared().layout(shown, natural);
    const double textW = l ? TextEngine::layoutSize(l).width : 0;
    double compW = 0;
    if (!composition.empty()) {
        TextStyle cs;
        cs.font = field->font();
        compW = TextEngine::layoutSize(TextEngine::shared().layout(composition, cs)).width;
    }
    // Two points are kept for the caret while editing.
    const double total = textW + compW + (editing ? 2 : 0);
    double x = area.origin.x;
    // Example: an area 100 wide holding text 130 wide, while editing: total 132, so x = origin -
    // 32 and the last 100 points stay in view.
    if (total > area.size.width) {
        // Longer than the field: the end (with the caret) stays in view.
        x = editing ? area.origin.x + area.size.width - total : area.origin.x;
    } else if (style.alignment == NSTextAlignmentCenter) {
        x += (area.size.width - total) / 2;
    } else if (style.alignment == NSTextAlignmentRight) {
        x += area.size.width - total;
    }
    if (l) {
        setColor(cr, field->textColor());
        cairo_move_to(cr, x, y);
        TextEngine::show(cr, l);
    }
    x += textW;
    // The composition follows the text, and the caret follows the composition.
    x += drawComposition(cr, composition, field->font(), x, y, field->textColor());
    if (editing) drawCaret(cr, x, y, lineHeight);
    cairo_restore(cr);
}

void drawTextView(Painter::Frame& f, UITextView* view) {
    cairo_t* cr = f.cr;
    const CGRect b = localBounds(view);
    // The text is inset 8 points at top and bottom and 5 at the sides, and wraps at the inset
    // width (at least 1).
    const CGRect area = UIEdgeInsetsInsetRect(b, {8, 5, 8, 5});
    const bool editing = f.focused == view;
    const std::string& composition = editing ? *f.composition : std::string();
    TextStyle style;
    style.font = view->font();
    style.alignment = view->textAlignment();
    style.wrap = true;
    style.width = std::max(1.0, area.size.width);
    const double lineHeight = TextEngine::shared().lineHeight(view->font());
    // The end of the text (where the caret and the composition go).
    double endX = area.origin.x, endY = 0, textH = 0;
    PangoLayout* l = nullptr;
    if (!view->text().empty()) {
        l = TextEngine::shared().layout(view->text(), style);
        textH = TextEngine::layoutSize(l).height;
        PangoRectangle pos;
        // The caret goes at the layout position of the byte just past the text, converted from
        // Pango units by PANGO_SCALE and the engine's layout scale.
        pango_layout_index_to_pos(l, int(view->text().size()), &pos);
        const double scale = TextEngine::layoutScale(l);
        endX = area.origin.x + double(pos.x) / PANGO_SCALE * scale;
        endY = double(pos.y) / PANGO_SCALE * scale;
        // After a trailing newline the caret starts at the left margin.
        if (view->text().back() == '\n') endX = area.origin.x;
    }
    // While editing, text past the bottom scrolls up to keep the caret in view.
    double dy = 0;
    // Example: an area 200 high with the last line at y 190 and a 20-point line height gives dy =
    // 200 - 190 - 20 = -10, so the text moves up 10 points.
    if (editing && endY + lineHeight > area.size.height) dy = area.size.height - endY - lineHeight;
    (void)textH;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, b.size.width, b.size.height);
    cairo_clip(cr);
    if (l) {
        setColor(cr, view->textColor());
        cairo_move_to(cr, area.origin.x, area.origin.y + dy);
        TextEngine::show(cr, l);
    }
    if (editing) {
        const double y = area.origin.y + dy + endY;
        endX += drawComposition(cr, composition, view->font(), endX, y, view->textColor());
        drawCaret(cr, endX, y, lineHeight);
    }
    cairo_restore(cr);
}

// ---- containers and the kit's own views ----

// The progress overlay's dark box behind its spinner and label.
void drawProgressBox(cairo_t* cr, ProgressOverlay* hud) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    // The same rect that progressBoxRect returns, so anything laid out around the box can line up
    // with it.
    roundedRect(cr, progressBoxRect(hud), 10);
    cairo_fill(cr);
}

void drawNavigationBar(cairo_t* cr, UINavigationBar* bar) {
    const CGRect b = localBounds(bar);
    // Under the status bar too, where the bar reaches behind it.
    const double above = std::max(0.0, bar->backgroundExtensionAbove());
    const CGRect back{{0, -above}, {b.size.width, b.size.height + above}};
    // A background image wins; otherwise the tint colour fills only when the bar has no background
    // colour of its own, since drawView has already filled an opaque one. A translucent bar gets
    // 95% alpha.
    if (auto image = bar->backgroundImageForBarMetrics(UIBarMetricsDefault)) {
        drawImage(cr, image, back);
    } else if (bar->backgroundColor().isClear()) {
        setColor(cr, bar->barTintColor().colorWithAlphaComponent(bar->isTranslucent() ? 0.95 : 1.0));
        cairo_rectangle(cr, back.origin.x, back.origin.y, back.size.width, back.size.height);
        cairo_fill(cr);
    }
    UINavigationItem* item = bar->topItem();
    // A title view replaces the drawn title. The text keeps 80 points clear at each side, so a
    // 320-point bar gives it 160 points starting at x 80.
    if (item && !item->titleView() && item->title() && !item->title()->empty()) {
        // Under a status bar the title sits in the lower 44 points.
        const double h = std::min(44.0, b.size.height);
        TextStyle style;
        style.font = UIFont::boldSystemFontOfSize(17);
        style.alignment = NSTextAlignmentCenter;
        style.lineBreak = NSLineBreakByTruncatingTail;
        drawText(cr, *item->title(), style, {{80, b.size.height - h}, {std::max(0.0, b.size.width - 160), h}},
                 UIColor::blackColor());
    }
}

// Runs after drawView has undone the view's clip, so the shadow can lie below the bar. A shadow
// image sits just under the bar at its own height; without one, and without a background image, a
// 30% black line one device pixel tall runs along the bar's bottom.
void drawNavigationBarShadow(Painter::Frame& f, UINavigationBar* bar) {
    const CGRect b = localBounds(bar);
    if (auto shadow = bar->shadowImage()) {
        drawImage(f.cr, shadow, {{0, b.size.height}, {b.size.width, shadow->size().height}});
    } else if (!bar->backgroundImageForBarMetrics(UIBarMetricsDefault)) {
        cairo_set_source_rgba(f.cr, 0, 0, 0, 0.3);
        cairo_rectangle(f.cr, 0, b.size.height - f.pixel, b.size.width, f.pixel);
        cairo_fill(f.cr);
    }
}

// A web view: its page, or (without a page factory) the address it was given.
void drawWebView(cairo_t* cr, UIWebView* web) {
    const CGRect b = localBounds(web);
    // A web view without a background colour is painted white first.
    if (web->backgroundColor().isClear()) {
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, b.size.width, b.size.height);
        cairo_fill(cr);
    }
    if (const WebPage* page = web->page()) {
        // The page scrolls with the bounds' origin; only its visible part is drawn.
        const CGRect visible{web->contentOffset(), b.size};
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, b.size.width, b.size.height);
        cairo_clip(cr);
        // Moves the origin so the page draws in its own coordinates while the clip stays on the
        // view.
        cairo_translate(cr, -visible.origin.x, -visible.origin.y);
        page->draw(cr, visible);
        cairo_restore(cr);
        return;
    }
    // With pages (the program's factory) a page that did not load stays blank.
    if (!web->loadedAddress() || UIWebView::hasPageFactory()) return;
    TextStyle style;
    style.font = UIFont::systemFontOfSize(13);
    style.wrap = true;
    style.lineBreak = NSLineBreakByCharWrapping;
    drawText(cr, *web->loadedAddress(), style, CGRectInset(b, 10, 10), UIColor::grayColor(), false);
}

// Whether a subview is a form sheet's container (a presentation that does
// not cover its window).
bool isSheetContainer(const UIView* v, const CGRect& parentBounds) {
    // Matched by class name; a container exactly the size of its parent's bounds covers the window
    // and gets no backdrop.
    return v->className() == "UIPresentationContainerView" && !(v->frame().size == parentBounds.size);
}

// The screen dims behind a form sheet, which casts a shadow.
void drawSheetBackdrop(cairo_t* cr, const CGRect& content, const CGRect& sheet) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_rectangle(cr, content.origin.x, content.origin.y, content.size.width, content.size.height);
    cairo_fill(cr);
    // Six rounded rects, each 2 points larger than the last and 5% black each, build up into a
    // soft shadow that is darker near the sheet.
    for (int i = 1; i <= 6; ++i) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.05);
        roundedRect(cr, CGRectInset(sheet, -i * 2, -i * 2), i * 2);
        cairo_fill(cr);
    }
}

// The centre of an open side panel casts a shadow on the panel.
void drawPanelShadow(cairo_t* cr, UIView* centre) {
    // Only for a view whose controller is the centre of an open SidePanelController: a 10-point
    // gradient, from 35% black to clear, just outside the centre's edge on the open panel's side.
    UIViewController* c = centre->viewController();
    auto* panels = c ? dynamic_cast<SidePanelController*>(c->parentViewController()) : nullptr;
    if (!panels || !panels->isOpen() || panels->centerViewController() != c) return;
    const CGSize s = centre->bounds().size;
    const bool left = panels->openSideValue() == SidePanelSide::Left;
    const double x0 = left ? 0 : s.width, x1 = left ? -10 : s.width + 10;
    cairo_pattern_t* g = cairo_pattern_create_linear(x0, 0, x1, 0);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.35);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, std::min(x0, x1), 0, 10, s.height);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

}  // namespace

CGRect progressBoxRect(ProgressOverlay* hud) {
    const CGSize s = hud->bounds().size;
    TextStyle style;
    style.font = UIFont::boldSystemFontOfSize(16);
    const CGSize label = textSize(hud->labelText(), style, 0);
    // The width fits the label plus 40, is at least 120, and is at most the overlay's width less
    // 20.
    const double w = std::min(std::max(120.0, label.width + 40), std::max(0.0, s.width - 20));
    // Room above the centre for 12 + 18.5 (the large spinner's radius) + 16; below it, 16 + label
    // + 14, or 24 when the label's height is 0. Example: a 320x480 overlay with a 0x0 label gives
    // a box 120 wide from 193.5 to 264.
    const double top = s.height / 2 - 12 - 18.5 - 16;
    const double bottom = s.height / 2 + (label.height > 0 ? 16 + label.height + 14 : 24);
    return {{(s.width - w) / 2, top}, {w, bottom - top}};
}

// The inverse of drawPicker's placement: the column comes from the x ranges of pickerColumns, and
// the row from the distance to the vertical centre in row heights, rounded.
std::optional<PickerRow> pickerRowAt(UIPickerView* picker, CGPoint p) {
    const CGSize size = picker->bounds().size;
    const PickerColumns columns = pickerColumns(picker, size.width);
    double x = columns.left;
    for (int c = 0; c < int(columns.widths.size()); ++c) {
        if (p.x >= x && p.x < x + columns.widths[c]) {
            const double rowH = pickerRowHeight(picker, c);
            const int rows = picker->numberOfRowsInComponent(c);
            // Example: 216 tall, 32-point rows, row 4 selected, tap at y 150: (150 - 108) / 32 =
            // 1.31, plus 0.5 and floored gives 1, so row 5.
            const int row = picker->selectedRowInComponent(c) + int(std::floor((p.y - size.height / 2) / rowH + 0.5));
            // A point above the first row, below the last, or in a column with no rows gives
            // nothing; so does a point outside every column.
            if (rows <= 0 || row < 0 || row >= rows) return std::nullopt;
            return PickerRow{row, c};
        }
        x += columns.widths[c];
    }
    return std::nullopt;
}

// ---- the tree ----

void Painter::paint(cairo_t* cr, UIView* root) {
    Frame f;
    f.cr = cr;
    // A fixed time set on the painter overrides the run loop's clock for this pass.
    f.time = m_fixedTime ? m_time : RunLoop::main().now();
    f.composition = &m_composition;
    f.focused = UIResponder::currentFirstResponder();
    double px = 1, py = 0;
    // A one-pixel device distance in user space gives the size of a device pixel in points: at 2x,
    // px is 0.5. The 1e-3 floor keeps it above zero.
    cairo_device_to_user_distance(cr, &px, &py);
    f.pixel = std::max(std::abs(px), 1e-3);
    TextEngine::shared().beginFrame();
    // Counts views whose body is drawn in this pass.
    m_viewsDrawn = 0;
    if (root) {
        cairo_save(cr);
        drawView(f, root, localBounds(root));
        cairo_restore(cr);
    }
    // Read by callers after the pass to decide whether another frame is due.
    m_animating = f.animating;
}

// The status bar and the modals go over the whole tree; the screen size given here should match
// what modalButtonAt receives for clicks.
void Painter::paintScreen(cairo_t* cr, UIView* root, CGSize screen, bool statusBar) {
    paint(cr, root);
    cairo_save(cr);
    if (statusBar) drawStatusBar(cr, screen);
    drawModals(cr, screen);
    cairo_restore(cr);
}

void Painter::drawView(Frame& f, UIView* v, const CGRect& visible) {
    // A hidden or nearly clear view is skipped together with its whole subtree.
    if (v->isHidden() || v->alpha() <= 0.01) return;
    cairo_t* cr = f.cr;
    const CGRect local = localBounds(v);
    const CALayer& layer = v->layer();
    const double radius = std::max(0.0, layer.cornerRadius);
    // Partial alpha draws the view and its subtree into one group, painted at the view's alpha at
    // the end, so overlapping children do not show through one another.
    const bool group = v->alpha() < 0.999;
    // Parts whose pixels all lie outside the clip are left out.
    const bool body = !leftOut(v, kBody);
    const bool over = !leftOut(v, kOver);
    cairo_save(cr);
    if (group) cairo_push_group(cr);

    if (body) ++m_viewsDrawn;
    if (body && !v->backgroundColor().isClear()) {
        setColor(cr, v->backgroundColor());
        roundedRect(cr, local, radius);
        cairo_fill(cr);
    }
    const bool clips = v->clipsToBounds() || layer.masksToBounds;
    cairo_save(cr);  // the view's clip, which its border is not under
    if (clips) {
        roundedRect(cr, local, radius);
        cairo_clip(cr);
    }

    // What the view itself shows, under its subviews.
    auto* scroll = dynamic_cast<UIScrollView*>(v);
    auto* table = dynamic_cast<UITableView*>(v);
    // The first matching type wins; a view left out of its body still draws its subviews and, if
    // kept, its over-parts.
    if (!body) {
    } else if (auto* label = dynamic_cast<UILabel*>(v)) drawLabel(cr, label);
    else if (auto* image = dynamic_cast<UIImageView*>(v)) drawImageView(cr, image);
    else if (auto* button = dynamic_cast<UIButton*>(v)) drawButton(cr, button);
    else if (auto* field = dynamic_cast<UITextField*>(v)) drawTextField(f, field);
    else if (auto* text = dynamic_cast<UITextView*>(v)) drawTextView(f, text);
    else if (auto* sw = dynamic_cast<UISwitch*>(v)) drawSwitch(cr, sw);
    else if (auto* slider = dynamic_cast<UISlider*>(v)) drawSlider(cr, slider);
    else if (auto* pages = dynamic_cast<UIPageControl*>(v)) drawPageControl(cr, pages);
    else if (auto* spinner = dynamic_cast<UIActivityIndicatorView*>(v)) drawActivityIndicator(cr, spinner, f.time, f.animating);
    else if (auto* cell = dynamic_cast<UITableViewCell*>(v)) drawCellBelow(cr, cell);
    else if (auto* picker = dynamic_cast<UIPickerView*>(v)) drawPicker(cr, picker);
    else if (auto* hud = dynamic_cast<ProgressOverlay*>(v)) drawProgressBox(cr, hud);
    else if (auto* bar = dynamic_cast<UINavigationBar*>(v)) drawNavigationBar(cr, bar);
    else if (auto* web = dynamic_cast<UIWebView*>(v)) drawWebView(cr, web);
    if (body && table && table->backgroundView()) {
        // Behind the rows, fixed while they scroll; fills the table.
        UIView* bg = table->backgroundView().get();
        if (!bg->isHidden()) {
            if (auto* iv = dynamic_cast<UIImageView*>(bg); iv && iv->image()) {
                drawImage(cr, iv->image(), imageRectForContentMode(iv->image()->size(), local, iv->contentMode()));
            } else if (!bg->backgroundColor().isClear()) {
                setColor(cr, bg->backgroundColor());
                cairo_rectangle(cr, 0, 0, local.size.width, local.size.height);
                cairo_fill(cr);
            }
        }
    }

    // Subviews, in the content's coordinates. Under a clipping view,
    // subviews outside the visible part are skipped.
    const CGRect mine = clips ? intersection(visible, local) : visible;
    // mine is the visible part in the view's space, and content is the same area in the bounds
    // coordinates the subviews use. Example: a scroll view 480 high scrolled to y 1000 has content
    // from y 1000 to 1480.
    if (!(clips && CGRectIsEmpty(mine))) {
        const CGRect b = v->bounds();
        const CGRect content = CGRectOffset(mine, b.origin.x, b.origin.y);
        cairo_save(cr);
        cairo_translate(cr, -b.origin.x, -b.origin.y);
        const auto subviews = v->subviews();  // drawing may not change the tree, but be safe
        for (const auto& s : subviews) {
            const CGRect sf = s->frame();
            // A subview is skipped only when it cannot draw beyond its frame (no subviews, or it
            // clips) and its frame misses the visible content; a non-clipping subview with
            // children is always visited.
            if (clips && (s->subviews().empty() || s->clipsToBounds()) && !CGRectIntersectsRect(sf, content)) continue;
            if (s->isHidden()) continue;
            // The backdrop goes over the siblings already drawn and under the sheet itself.
            if (isSheetContainer(s.get(), b) && !leftOut(s.get(), kBackdrop)) drawSheetBackdrop(cr, b, sf);
            cairo_save(cr);
            cairo_translate(cr, sf.origin.x, sf.origin.y);
            // The panel shadow is drawn in the subview's coordinates before the subview, so the
            // subview covers any part of it that falls inside the subview.
            if (!leftOut(s.get(), kBody)) drawPanelShadow(cr, s.get());
            // The visible area is handed down in the child's own coordinates.
            drawView(f, s.get(), CGRectOffset(content, -sf.origin.x, -sf.origin.y));
            cairo_restore(cr);
        }
        cairo_restore(cr);
    }

    // Over the subviews.
    if (over && table) drawTableTitles(cr, table);
    if (over)
        if (auto* cell = dynamic_cast<UITableViewCell*>(v)) drawCellAbove(f, cell);
    // Scroll indicators follow their own left-out flags rather than `over`.
    if (scroll && !(leftOut(v, kIndicatorV) && leftOut(v, kIndicatorH))) drawScrollIndicators(f, scroll);
    // Undoes the view's clip, so the navigation bar shadow and the border below are not cut by it.
    cairo_restore(cr);
    if (over)
        if (auto* bar = dynamic_cast<UINavigationBar*>(v)) drawNavigationBarShadow(f, bar);

    if (over && layer.borderWidth > 0 && !layer.borderColor.isClear()) {
        const double bw = layer.borderWidth;
        setColor(cr, layer.borderColor);
        cairo_set_line_width(cr, bw);
        // The stroke is centred half its width inside the edge, so the whole border lies within
        // the bounds; a width of 2 with radius 10 draws a path inset 1 with radius 9.
        roundedRect(cr, CGRectInset(local, bw / 2, bw / 2), std::max(0.0, radius - bw / 2));
        cairo_stroke(cr);
    }

    if (group) {
        cairo_pop_group_to_source(cr);
        // The group, holding the whole subtree, is painted once at the view's alpha.
        cairo_paint_with_alpha(cr, v->alpha());
    }
    cairo_restore(cr);
}

// Keeps only sections without a header view whose header band has height, meets the bounds and has
// a non-empty title from the data source; bands stay in content coordinates. A table without a
// data source gives none.
std::vector<SectionTitle> sectionTitlesInView(UITableView* table) {
    std::vector<SectionTitle> out;
    UITableViewDataSource* ds = table->dataSource();
    if (!ds) return out;
    const CGRect b = table->bounds();
    for (int s = 0, n = table->numberOfSections(); s < n; ++s) {
        if (table->headerViewForSection(s)) continue;
        const CGRect r = table->rectForHeaderInSection(s);
        if (r.size.height <= 0 || !CGRectIntersectsRect(r, b)) continue;
        auto title = ds->tableViewtitleForHeaderInSection(table, s);
        if (title && !title->empty()) out.push_back({r, *title});
    }
    return out;
}

}  // namespace render
