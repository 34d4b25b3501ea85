/*
 * Repaints a screen surface incrementally. Each draw walks the view tree and records, for each
 * view part, a fingerprint of its look, the device pixels it can reach and its clip, along with
 * the scroll views and the ranges of their content entries. plan compares this record with the
 * last one: unchanged entries are skipped, entries matched to another view's identical drawing at
 * the same place are kept, and the rest damage their old and new places. One scroll view moved by
 * whole pixels may have its pixels copied. draw copies, clips to the damage and has Painter skip
 * undamaged entries; invalidate forces a whole frame.
 */
#include "platform/render/FrameDrawer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "platform/kit/ProgressOverlay.h"
#include "platform/kit/SidePanelController.h"
#include "platform/kit/UIAlertView.h"
#include "platform/kit/UIApplication.h"
#include "platform/kit/UIControl.h"
#include "platform/kit/UILabel.h"
#include "platform/kit/UIPickerView.h"
#include "platform/kit/UIScrollView.h"
#include "platform/kit/UITableView.h"
#include "platform/kit/UITextField.h"
#include "platform/kit/UIViewController.h"
#include "platform/kit/UIWebView.h"
#include "platform/render/Images.h"
#include "platform/render/Overlays.h"
#include "platform/render/Painter.h"

namespace render {

namespace {

// What part of a view an entry stands for (as the painter names them).
constexpr uintptr_t kBody = Painter::kBody;
constexpr uintptr_t kOver = Painter::kOver;
constexpr uintptr_t kBackdrop = Painter::kBackdrop;
constexpr uintptr_t kIndicatorV = Painter::kIndicatorV;
constexpr uintptr_t kIndicatorH = Painter::kIndicatorH;

// The status bar's entry (no view).
const char kStatusBar = 0;

// Past this share of the screen a frame is painted whole.
constexpr double kWholeShare = 0.7;
// More damaged rectangles than this are painted as their bounding box.
constexpr size_t kMaxRects = 24;

// Rectangles are half-open; an overlap with zero width or height returns the empty rectangle.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// An empty side is ignored, so uniting with a default rectangle returns the other unchanged.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect shifted(const PixelRect& r, int dx, int dy) {
    return r.empty() ? r : PixelRect{r.x + dx, r.y + dy, r.width, r.height};
}

// Whether two rectangles touch or overlap (then they are painted as one).
bool touching(const PixelRect& a, const PixelRect& b) {
    // Inclusive comparisons count shared edges, so {0,0,10,10} and {10,0,5,10} touch.
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// Computed in long long so that a large width times height does not overflow int.
long long area(const PixelRect& r) {
    return r.empty() ? 0 : (long long)r.width * r.height;
}

// A fingerprint of what a view shows.
struct Fingerprint {
    uint64_t h = 0x84222325cbf29ce4ull;
    // Each value is mixed into the running hash, so order matters: adding a then b differs from
    // adding b then a.
    void add(uint64_t v) {
        v += 0x9e3779b97f4a7c15ull + h;
        v = (v ^ (v >> 30)) * 0xbf58476d1ce4e5b9ull;
        v = (v ^ (v >> 27)) * 0x94d049bb133111ebull;
        h = v ^ (v >> 31);
    }
    void add(double d) {
        // The bit pattern of the double is hashed, so 0.0 and -0.0 fingerprint differently.
        uint64_t u = 0;
        std::memcpy(&u, &d, sizeof u);
        add(u);
    }
    void add(int v) { add(uint64_t(int64_t(v))); }
    void add(unsigned v) { add(uint64_t(v)); }
    void add(bool v) { add(uint64_t(v ? 1 : 2)); }
    // Pointers hash by address, so equal content at another address differs; Record::images keeps
    // held image addresses from being reused.
    void add(const void* p) { add(uint64_t(reinterpret_cast<uintptr_t>(p))); }
    void add(const std::string& s) { add(uint64_t(std::hash<std::string>{}(s))); }
    void add(const std::optional<std::string>& s) {
        // Presence is added first, so an absent string and a present one are told apart.
        add(s.has_value());
        if (s) add(*s);
    }
    void add(const UIColor& c) {
        add(c.red());
        add(c.green());
        add(c.blue());
        add(c.alpha());
    }
    void add(const UIFont& f) {
        add(f.fontName());
        add(f.isBold());
        add(f.pointSize());
    }
    void add(const UIEdgeInsets& i) {
        add(i.top);
        add(i.left);
        add(i.bottom);
        add(i.right);
    }
    void add(const CGRect& r) {
        add(r.origin.x);
        add(r.origin.y);
        add(r.size.width);
        add(r.size.height);
    }
};

bool isSheetContainer(const UIView* v, const CGRect& parentBounds) {
    // A presentation container whose size differs from its parent's is treated as a sheet, which
    // gets a backdrop entry over the parent.
    return v->className() == "UIPresentationContainerView" && !(v->frame().size == parentBounds.size);
}

// The side the centre of an open side panel casts its shadow on, if it does.
std::optional<SidePanelSide> panelShadowSide(UIView* v) {
    // Only a view owned by the centre controller of an open SidePanelController casts the shadow.
    UIViewController* c = v->viewController();
    auto* panels = c ? dynamic_cast<SidePanelController*>(c->parentViewController()) : nullptr;
    if (!panels || !panels->isOpen() || panels->centerViewController() != c) return std::nullopt;
    return panels->openSideValue();
}


}  // namespace

// One view's drawing as a frame records it.
struct Entry {
    // Key and part together identify an entry across frames; life lets plan tell a living view
    // from another object later made at the same address.
    const void* key = nullptr;
    uintptr_t part = kBody;
    std::weak_ptr<UIView> life;  // empty for the status bar
    uint64_t fingerprint = 0;
    PixelRect reach;  // the device pixels its drawing can touch
    PixelRect clip;   // the clip of the views above it
    bool changing = false;  // its look cannot be told from its state: damaged every frame
    PixelRect visible() const { return intersect(reach, clip); }
};

// A scroll view as a frame records it.
struct Scroller {
    const UIView* view = nullptr;
    std::weak_ptr<UIView> life;
    CGPoint offset;
    PixelRect area;  // its visible device pixels
    uint64_t fingerprint = 0;
    // Whether its pixels may be moved by copying instead of being repainted, as decided in
    // Recorder::walk.
    bool copyable = false;
    // The entries of its content (subviews), [begin, end).
    size_t begin = 0, end = 0;
};

struct FrameDrawer::Record {
    int width = 0, height = 0;
    double scaleX = 1, scaleY = 1;  // device pixels per point
    bool whole = false;  // alerts, sheets or toasts: painted whole
    std::vector<Entry> entries;
    std::vector<Scroller> scrollers;
    // Pictures named by fingerprints, held so that their addresses are not
    // reused by others while the record is compared.
    std::vector<std::shared_ptr<UIImage>> images;

    // Entries are keyed the way the painter keys view parts, so this index and the painter's
    // left-out set use the same keys.
    static uint64_t keyOf(const void* key, uintptr_t part) { return Painter::partKey(key, part); }
    std::unordered_map<uint64_t, size_t> index() const {
        std::unordered_map<uint64_t, size_t> map;
        // If two entries share a key, emplace keeps the first.
        map.reserve(entries.size() * 2);
        for (size_t i = 0; i < entries.size(); ++i) map.emplace(keyOf(entries[i].key, entries[i].part), i);
        return map;
    }
};

namespace {

// Walks the tree as Painter::drawView does and records what it would draw.
class Recorder {
public:
    // sx and sy are device pixels per point on each axis.
    Recorder(FrameDrawer::Record& record, double sx, double sy) : r(record), sx(sx), sy(sy) {}

    void walk(UIView* v, const CGRect& visible, double ox, double oy, PixelRect clip, bool exactClip,
              bool translucent, const PixelRect& extraReach = {}) {
        // Hidden views and views with alpha at most 0.01 record nothing, together with their whole
        // subtree.
        if (v->isHidden() || v->alpha() <= 0.01) return;
        const CGRect local{{0, 0}, v->bounds().size};
        const CALayer& layer = v->layer();
        // Translucency is inherited: any ancestor below full alpha marks the subtree, which stops
        // scroll views inside it from being copied.
        translucent = translucent || v->alpha() < 0.999;
        const bool clips = v->clipsToBounds() || layer.masksToBounds;

        Entry body = entry(v, kBody, clip);
        CGRect reach = local;
        body.fingerprint = describe(v, reach, body.changing);
        // Text views that do not clip reach across the whole clip width; extraReach adds a side
        // panel's shadow strip.
        body.reach = unite(device(reach, ox, oy, &clip, textReach(v) && !clips), extraReach);
        const size_t bodyIndex = r.entries.size();
        r.entries.push_back(std::move(body));

        auto* scroll = dynamic_cast<UIScrollView*>(v);
        // A web view is not tracked as a scroller; its body entry is marked changing in describe.
        if (scroll && dynamic_cast<UIWebView*>(v)) scroll = nullptr;
        auto* table = dynamic_cast<UITableView*>(v);
        const bool titles = table && !sectionTitlesInView(table).empty();
        size_t scroller = 0;
        const PixelRect exact = exactDevice(local, ox, oy);
        if (scroll) {
            Scroller s;
            s.view = v;
            s.life = v->weak_from_this();
            s.offset = v->bounds().origin;
            s.area = intersect(exact, clip);
            s.fingerprint = r.entries.back().fingerprint;
            // Copying needs opaque, square, unbordered and clipped content on whole device pixels
            // under an exact clip, with no table background view, no section titles and a body
            // that is not changing.
            s.copyable = !translucent && v->backgroundColor().alpha() >= 1 && layer.cornerRadius <= 0 &&
                         layer.borderWidth <= 0 && clips && exactClip && integral(local, ox, oy) &&
                         !(table && table->backgroundView()) && !titles && !r.entries.back().changing;
            scroller = r.scrollers.size();
            r.scrollers.push_back(s);
        }

        PixelRect childClip = clip;
        bool childExact = exactClip;
        if (clips) {
            childClip = intersect(clip, exact);
            // A clip stays exact only while every clipping ancestor is a pixel-aligned rectangle
            // without round corners.
            childExact = exactClip && layer.cornerRadius <= 0 && integral(local, ox, oy);
        }
        const size_t contentBegin = r.entries.size();
        // visible is in the view's own coordinates; a clipping view narrows it to its bounds, and
        // it is shifted by bounds.origin into content coordinates.
        const CGRect mine = clips ? intersection(visible, local) : visible;
        if (!(clips && CGRectIsEmpty(mine))) {
            const CGRect b = v->bounds();
            const CGRect content = CGRectOffset(mine, b.origin.x, b.origin.y);
            const auto subviews = v->subviews();
            for (const auto& s : subviews) {
                const CGRect sf = s->frame();
                // Under a clipping parent, a subview that is a leaf or clips itself is skipped
                // when outside the visible content; other subviews are walked, since their
                // children may reach into view.
                if (clips && (s->subviews().empty() || s->clipsToBounds()) && !CGRectIntersectsRect(sf, content))
                    continue;
                if (s->isHidden()) continue;
                // cx and cy are the subview's origin on screen in points: the parent's origin
                // minus its scroll offset plus the frame origin. A parent at y 64 scrolled down
                // 100 with a subview at y 150 gives cy 114.
                const double cx = ox - b.origin.x + sf.origin.x, cy = oy - b.origin.y + sf.origin.y;
                if (isSheetContainer(s.get(), b)) {
                    // The backdrop is marked changing, so it damages the parent's area every
                    // frame.
                    Entry backdrop = entry(s.get(), kBackdrop, childClip);
                    backdrop.reach = device(local, ox, oy);
                    backdrop.changing = true;
                    r.entries.push_back(std::move(backdrop));
                }
                PixelRect shadow;
                if (auto side = panelShadowSide(s.get())) {
                    // The shadow is a 10-point strip beside the centre view, left of it or past
                    // its right edge.
                    const double x = *side == SidePanelSide::Left ? -10 : sf.size.width;
                    shadow = device({{x, 0}, {10, sf.size.height}}, cx, cy);
                }
                walk(s.get(), CGRectOffset(content, -sf.origin.x, -sf.origin.y), cx, cy, childClip, childExact,
                     translucent, shadow);
            }
        }
        if (scroll) {
            // Everything recorded while walking the subviews forms the scroller's content range.
            r.scrollers[scroller].begin = contentBegin;
            r.scrollers[scroller].end = r.entries.size();
        }

        // Over the subviews.
        const bool cell = dynamic_cast<UITableViewCell*>(v) != nullptr;
        const bool bar = dynamic_cast<UINavigationBar*>(v) != nullptr;
        // Borders, cells, section titles and navigation bars also draw over their subviews, so
        // they get an over entry that shares the body's fingerprint and reach.
        if (layer.borderWidth > 0 || cell || titles || bar) {
            Entry over = entry(v, kOver, clip);
            const Entry& b = r.entries[bodyIndex];
            over.fingerprint = b.fingerprint;
            over.reach = b.reach;
            over.changing = titles || b.changing;
            r.entries.push_back(std::move(over));
        }
        // Indicators are recorded only while the scroll view is dragging or decelerating.
        if (scroll && (scroll->isDragging() || scroll->isDecelerating())) indicators(scroll, ox, oy, childClip);
    }

    void statusBar(CGSize screen) {
        UIApplication& app = UIApplication::sharedApplication();
        Entry e;
        // The address of kStatusBar is the key; no view can share it.
        e.key = &kStatusBar;
        e.clip = {0, 0, r.width, r.height};
        Fingerprint f;
        f.add(app.isStatusBarHidden());
        f.add(int(app.statusBarStyle()));
        f.add(UIDevice::currentDevice().systemMajorVersion());
        // The clock is in the fingerprint, so a change in its value repaints the bar.
        f.add(statusBarClock());
        e.fingerprint = f.h;
        // The bar reaches the top 20 points across the screen's width.
        e.reach = device({{0, 0}, {screen.width, 20}}, 0, 0);
        r.entries.push_back(std::move(e));
    }

private:
    static CGRect intersection(const CGRect& a, const CGRect& b) {
        const double x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
        const double x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
        const double y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
        // Width and height clamp to zero, so disjoint rectangles give an empty rectangle rather
        // than a negative size.
        return {{x0, y0}, {std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)}};
    }

    Entry entry(UIView* v, uintptr_t part, const PixelRect& clip) {
        Entry e;
        e.key = v;
        e.part = part;
        e.life = v->weak_from_this();
        e.clip = clip;
        return e;
    }

    // The device pixels of a rectangle (points, in a view whose origin is at
    // ox, oy), rounded outwards with a pixel to spare for antialiasing. With
    // `wide` the reach spans the clip across (text that may run past the
    // view's sides).
    PixelRect device(const CGRect& rect, double ox, double oy, const PixelRect* clip = nullptr,
                     bool wide = false) const {
        // The clip across when the text may run past the sides.
        const int x0 = int(std::floor((ox + rect.origin.x) * sx)) - 1;
        const int y0 = int(std::floor((oy + rect.origin.y) * sy)) - 1;
        const int x1 = int(std::ceil((ox + rect.origin.x + rect.size.width) * sx)) + 1;
        const int y1 = int(std::ceil((oy + rect.origin.y + rect.size.height) * sy)) + 1;
        // A 10-point rectangle at x 5 with scale 2 covers pixels 10 to 30 and becomes 9 to 31 with
        // the spare pixel.
        PixelRect out{x0, y0, x1 - x0, y1 - y0};
        if (wide) {
            const PixelRect across = clip && !clip->empty() ? *clip : PixelRect{0, 0, r.width, r.height};
            out.x = std::min(out.x, across.x);
            out.width = std::max(x1, across.x + across.width) - out.x;
        }
        return out;
    }
    // The device pixels a rectangle covers, rounded outwards without a spare.
    PixelRect exactDevice(const CGRect& rect, double ox, double oy) const {
        // The epsilons keep float error from adding a pixel: a product of 5.9999999 still floors
        // to 6.
        const int x0 = int(std::floor((ox + rect.origin.x) * sx + 1e-6));
        const int y0 = int(std::floor((oy + rect.origin.y) * sy + 1e-6));
        const int x1 = int(std::ceil((ox + rect.origin.x + rect.size.width) * sx - 1e-6));
        const int y1 = int(std::ceil((oy + rect.origin.y + rect.size.height) * sy - 1e-6));
        return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    bool integral(const CGRect& rect, double ox, double oy) const {
        // True when all four edges fall on whole device pixels, within 1e-6.
        auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
        return whole((ox + rect.origin.x) * sx) && whole((oy + rect.origin.y) * sy) &&
               whole((ox + rect.origin.x + rect.size.width) * sx) && whole((oy + rect.origin.y + rect.size.height) * sy);
    }

    // Whether the view draws text that may run past its sides.
    static bool textReach(UIView* v) {
        return dynamic_cast<UILabel*>(v) || dynamic_cast<UITextField*>(v) || dynamic_cast<UITextView*>(v);
    }

    void hold(const std::shared_ptr<UIImage>& image, Fingerprint& f) {
        // A null image adds a null address and is not held.
        f.add(static_cast<const void*>(image.get()));
        if (image) r.images.push_back(image);
    }

    // The fingerprint of what the view shows (as Painter::drawView draws it),
    // widening `reach` (the view's bounds) where its drawing may spill over.
    uint64_t describe(UIView* v, CGRect& reach, bool& changing) {
        Fingerprint f;
        const CALayer& layer = v->layer();
        // The dynamic type is part of the fingerprint, so views of different classes with equal
        // properties still differ.
        f.add(uint64_t(typeid(*v).hash_code()));
        f.add(v->bounds().size.width);
        f.add(v->bounds().size.height);
        f.add(v->alpha());
        f.add(v->backgroundColor());
        f.add(layer.cornerRadius);
        f.add(layer.borderWidth);
        f.add(layer.borderColor);
        f.add(layer.masksToBounds);
        f.add(v->clipsToBounds());
        // grow widens reach on every side: dx sideways and dy up and down.
        auto grow = [&reach](double dx, double dy) { reach = CGRectInset(reach, -dx, -dy); };
        if (auto side = panelShadowSide(v)) f.add(int(*side) + 10);

        if (auto* label = dynamic_cast<UILabel*>(v)) {
            f.add(label->text());
            f.add(label->font());
            f.add(label->textColor());
            f.add(label->highlightedTextColor());
            f.add(label->isHighlighted());
            f.add(int(label->textAlignment()));
            f.add(int(label->lineBreakMode()));
            f.add(label->numberOfLines());
            f.add(label->adjustsFontSizeToFitWidth());
            const int lines = std::max(1, label->numberOfLines());
            // A label grows 2 points sideways and 1.5 times its font size per line up and down: a
            // 17-point one-line label grows 25.5 points each way.
            grow(2, label->font().pointSize() * 1.5 * lines);
        } else if (auto* image = dynamic_cast<UIImageView*>(v)) {
            hold(image->image(), f);
            hold(image->highlightedImage(), f);
            f.add(image->isHighlighted());
            f.add(int(v->contentMode()));
            // The reach is widened to the image's rectangle under the content mode, which may lie
            // past the bounds.
            auto shown = image->isHighlighted() && image->highlightedImage() ? image->highlightedImage() : image->image();
            if (shown) {
                const CGRect r = imageRectForContentMode(shown->size(), reach, v->contentMode());
                const double x0 = std::min(reach.origin.x, r.origin.x), y0 = std::min(reach.origin.y, r.origin.y);
                const double x1 = std::max(reach.origin.x + reach.size.width, r.origin.x + r.size.width);
                const double y1 = std::max(reach.origin.y + reach.size.height, r.origin.y + r.size.height);
                reach = {{x0, y0}, {x1 - x0, y1 - y0}};
            }
        } else if (auto* button = dynamic_cast<UIButton*>(v)) {
            f.add(button->state());
            f.add(int(button->buttonType()));
            f.add(button->currentTitle());
            f.add(button->currentTitleColor());
            f.add(button->titleLabel()->font());
            hold(button->currentImage(), f);
            hold(button->currentBackgroundImage(), f);
            hold(button->imageForState(UIControlStateNormal), f);
            hold(button->backgroundImageForState(UIControlStateNormal), f);
            f.add(button->contentEdgeInsets());
            f.add(button->imageEdgeInsets());
            f.add(button->titleEdgeInsets());
            f.add(button->adjustsImageWhenHighlighted());
            f.add(button->showsTouchWhenHighlighted());
            auto spread = [](const UIEdgeInsets& i) {
                return std::fabs(i.top) + std::fabs(i.left) + std::fabs(i.bottom) + std::fabs(i.right);
            };
            // Every inset, whatever its sign, widens the reach on all sides; showing touch adds 20
            // more points for the glow.
            const double insets = spread(button->contentEdgeInsets()) + spread(button->imageEdgeInsets()) +
                                  spread(button->titleEdgeInsets());
            const double glow = button->showsTouchWhenHighlighted() ? 20 : 0;
            grow(insets + glow + 2, insets + glow + button->titleLabel()->font().pointSize() * 1.5);
        } else if (auto* field = dynamic_cast<UITextField*>(v)) {
            // Only the field being edited shows what its state does not tell
            // (the composition, the caret); the others draw their text
            // inside their bounds, a point or two past their sides at most.
            changing = UIResponder::currentFirstResponder() == field;
            f.add(field->text());
            f.add(field->placeholder());
            f.add(field->isSecureTextEntry());
            f.add(field->font());
            f.add(field->textColor());
            f.add(int(field->textAlignment()));
            f.add(int(field->borderStyle()));
            // A focused field reaches 40 points above and below; the others reach 2.
            grow(4, changing ? 40 : 2);
        } else if (auto* textView = dynamic_cast<UITextView*>(v)) {
            changing = UIResponder::currentFirstResponder() == textView;
            f.add(textView->text());
            f.add(textView->font());
            f.add(textView->textColor());
            f.add(int(textView->textAlignment()));
            grow(2, changing ? 40 : 2);
        } else if (auto* sw = dynamic_cast<UISwitch*>(v)) {
            f.add(sw->isOn());
            f.add(sw->isEnabled());
        } else if (dynamic_cast<UISlider*>(v)) {
            // Sliders are always changing, so they are repainted every frame.
            changing = true;
            grow(30, 30);
        } else if (auto* pages = dynamic_cast<UIPageControl*>(v)) {
            f.add(pages->numberOfPages());
            f.add(pages->currentPage());
            f.add(pages->hidesForSinglePage());
            f.add(pages->pageIndicatorTintColor());
            f.add(pages->currentPageIndicatorTintColor());
            // Page dots take 16 points each, with any excess over the width split between both
            // sides, plus 8: five pages in a 60-point view grow (80-60)/2+8 = 18 sideways.
            grow(std::max(0.0, pages->numberOfPages() * 16.0 - reach.size.width) / 2 + 8, 8);
        } else if (auto* spinner = dynamic_cast<UIActivityIndicatorView*>(v)) {
            changing = spinner->isAnimating();
            f.add(spinner->isAnimating());
            f.add(int(spinner->activityIndicatorViewStyle()));
            f.add(spinner->color());
            grow(2, 2);
        } else if (auto* cell = dynamic_cast<UITableViewCell*>(v)) {
            f.add(cell->isSelected());
            f.add(cell->isHighlighted());
            f.add(int(cell->selectionStyle()));
            f.add(int(cell->accessoryType()));
            // The table's separator settings change how the cell is drawn, so they join the cell's
            // fingerprint.
            if (auto* table = dynamic_cast<UITableView*>(cell->superview())) {
                f.add(int(table->separatorStyle()));
                f.add(table->separatorColor());
                f.add(int(table->style()));
            }
        } else if (auto* hud = dynamic_cast<ProgressOverlay*>(v)) {
            // Its box, sized to its label; the spinner and the label are
            // views of their own.
            f.add(hud->labelText());
            const CGRect box = CGRectInset(progressBoxRect(hud), -2, -2);
            if (v->backgroundColor().isClear() && layer.borderWidth <= 0) {
                // With no background or border only the box is drawn, so reach is replaced by it,
                // possibly shrinking.
                reach = box;
            } else {  // its background or border too
                const double x0 = std::min(reach.origin.x, box.origin.x), y0 = std::min(reach.origin.y, box.origin.y);
                const double x1 = std::max(CGRectGetMaxX(reach), CGRectGetMaxX(box));
                const double y1 = std::max(CGRectGetMaxY(reach), CGRectGetMaxY(box));
                reach = {{x0, y0}, {x1 - x0, y1 - y0}};
            }
        } else if (dynamic_cast<UIPickerView*>(v) || dynamic_cast<UIWebView*>(v)) {
            changing = true;
            grow(60, 60);
        } else if (auto* bar = dynamic_cast<UINavigationBar*>(v)) {
            hold(bar->backgroundImageForBarMetrics(UIBarMetricsDefault), f);
            hold(bar->shadowImage(), f);
            f.add(bar->barTintColor());
            f.add(bar->isTranslucent());
            // A background extended above the bar moves the reach up by that much; the shadow
            // image's height, or 1 without one, extends it below.
            const double above = std::max(0.0, bar->backgroundExtensionAbove());
            f.add(above);
            UINavigationItem* item = bar->topItem();
            f.add(static_cast<const void*>(item));
            if (item) {
                f.add(static_cast<const void*>(item->titleView().get()));
                f.add(item->title());
            }
            const double shadow = bar->shadowImage() ? bar->shadowImage()->size().height : 1;
            reach.origin.y -= above;
            reach.size.height += above + shadow;
            grow(2, 20);
        }
        // Tested after the chain, so a table's background view adds to whatever the chain
        // recorded.
        if (auto* table = dynamic_cast<UITableView*>(v)) {
            f.add(static_cast<const void*>(table->backgroundView().get()));
            if (UIView* bg = table->backgroundView().get()) {
                f.add(bg->isHidden());
                f.add(bg->backgroundColor());
                f.add(int(bg->contentMode()));
                if (auto* iv = dynamic_cast<UIImageView*>(bg)) hold(iv->image(), f);
            }
        }
        return f.h;
    }

    void indicators(UIScrollView* sv, double ox, double oy, const PixelRect& clip) {
        const CGRect b = sv->bounds();
        const CGSize c = sv->contentSize();
        if (sv->showsVerticalScrollIndicator() && c.height > b.size.height) {
            // Indicator length follows the visible share, at least 36 points: bounds of 400 over
            // content of 1600 give 100. k places it along the track by scroll progress.
            const double len = std::max(36.0, b.size.height * b.size.height / c.height);
            const double k = std::clamp(b.origin.y / (c.height - b.size.height), 0.0, 1.0);
            Entry e = entry(sv, kIndicatorV, clip);
            // The vertical bar is 3 points wide, 2.5 points from the right edge, inset 2 from top
            // and bottom.
            e.reach = device({{b.size.width - 5.5, 2 + k * (b.size.height - 4 - len)}, {3, len}}, ox, oy);
            r.entries.push_back(std::move(e));
        }
        if (sv->showsHorizontalScrollIndicator() && c.width > b.size.width) {
            const double len = std::max(36.0, b.size.width * b.size.width / c.width);
            const double k = std::clamp(b.origin.x / (c.width - b.size.width), 0.0, 1.0);
            Entry e = entry(sv, kIndicatorH, clip);
            e.reach = device({{2 + k * (b.size.width - 4 - len), b.size.height - 5.5}, {len, 3}}, ox, oy);
            r.entries.push_back(std::move(e));
        }
    }

    FrameDrawer::Record& r;
    double sx, sy;
};

// What a frame repaints.
struct Plan {
    bool whole = false;
    std::vector<PixelRect> damage;
    // A scroll view's pixels moved by (dx, dy) into `moved`.
    bool move = false;
    PixelRect moved;
    int dx = 0, dy = 0;
};

// The union of the rectangles as few rectangles: touching ones merged, and
// all of them as one when there are many.
std::vector<PixelRect> simplify(std::vector<PixelRect> rects, const PixelRect& screen) {
    std::vector<PixelRect> out;
    for (auto& r : rects) {
        r = intersect(r, screen);
        if (!r.empty()) out.push_back(r);
    }
    // Each merge restarts the scan until a pass merges nothing, so chains of touching rectangles
    // collapse.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < out.size() && !merged; ++i)
            for (size_t j = i + 1; j < out.size(); ++j) {
                const PixelRect u = unite(out[i], out[j]);
                // Merged when they touch and the union wastes little.
                if (touching(out[i], out[j]) && area(u) <= (area(out[i]) + area(out[j])) * 5 / 4 + 64) {
                    out[i] = u;
                    out.erase(out.begin() + long(j));
                    merged = true;
                    break;
                }
            }
    }
    // Past kMaxRects one bounding box replaces them all, trading overdraw for fewer clip
    // rectangles.
    if (out.size() > kMaxRects) {
        PixelRect all;
        for (const auto& r : out) all = unite(all, r);
        out = {all};
    }
    return out;
}

Plan plan(const FrameDrawer::Record* last, const FrameDrawer::Record& now) {
    Plan p;
    // No previous record, a size or scale change, or alerts, sheets or toasts in either frame
    // repaint everything.
    if (!last || last->width != now.width || last->height != now.height || last->scaleX != now.scaleX ||
        last->scaleY != now.scaleY || last->whole || now.whole) {
        p.whole = true;
        return p;
    }
    std::vector<PixelRect> damage;

    // The scroll view whose pixels move: one moved by whole device pixels that
    // can be copied; other scroll views that moved are damaged whole.
    const Scroller* before = nullptr;
    const Scroller* after = nullptr;
    for (const Scroller& s : now.scrollers) {
        const Scroller* old = nullptr;
        for (const Scroller& o : last->scrollers)
            if (o.view == s.view && !o.life.expired()) old = &o;
        if (!old || (old->offset.x == s.offset.x && old->offset.y == s.offset.y)) continue;
        const double mx = -(s.offset.x - old->offset.x), my = -(s.offset.y - old->offset.y);
        // Only the first copyable scroller that moved is copied; its area and look must be
        // unchanged between frames.
        bool copy = !after && s.copyable && old->copyable && old->area == s.area && old->fingerprint == s.fingerprint;
        int dx = 0, dy = 0;
        if (copy) {
            // Only by whole device pixels.
            const double fx = mx * now.scaleX, fy = my * now.scaleY;
            // A 0.5-point scroll at scale 2 moves exactly 1 pixel and can be copied; at scale 1 it
            // cannot, and both areas are damaged.
            copy = std::fabs(fx - std::round(fx)) < 1e-6 && std::fabs(fy - std::round(fy)) < 1e-6;
            dx = int(std::lround(fx));
            dy = int(std::lround(fy));
            // A move as large as the area leaves nothing to copy.
            copy = copy && std::abs(dx) < s.area.width && std::abs(dy) < s.area.height;
        }
        if (copy) {
            before = old;
            after = &s;
            p.move = true;
            p.dx = dx;
            p.dy = dy;
        } else {
            damage.push_back(old->area);
            damage.push_back(s.area);
        }
    }
    // moving stays empty when nothing is copied, so intersections with it are empty too.
    PixelRect moving;
    if (p.move) {
        moving = after->area;
        // moved is the part of the area whose pixels still come from inside it after the shift.
        p.moved = intersect(moving, shifted(moving, p.dx, p.dy));
        // The strips that come into view.
        const PixelRect& a = moving;
        // Scrolling up gives a positive dy and exposes dy rows at the top; a negative dy exposes
        // rows at the bottom, and dx does the same for columns.
        if (p.dy > 0) damage.push_back({a.x, a.y, a.width, p.dy});
        if (p.dy < 0) damage.push_back({a.x, a.y + a.height + p.dy, a.width, -p.dy});
        if (p.dx > 0) damage.push_back({a.x, a.y, p.dx, a.height});
        if (p.dx < 0) damage.push_back({a.x + a.width + p.dx, a.y, -p.dx, a.height});
    }
    // Indices mark the moved scroller's content in each record; aboveBefore marks entries recorded
    // after that content, which may lie over it.
    auto movingNow = [&](size_t i) { return p.move && i >= after->begin && i < after->end; };
    auto movingBefore = [&](size_t i) { return p.move && i >= before->begin && i < before->end; };
    auto aboveBefore = [&](size_t i) { return p.move && i >= before->end; };
    // Where the last frame's drawing of an entry is now.
    auto oldPlace = [&](const Entry& e, size_t i) {
        // Old moved content now sits shifted by the copy, cut to the scroller's area.
        return movingBefore(i) ? intersect(shifted(e.visible(), p.dx, p.dy), moving) : e.visible();
    };

    // Whether the last frame's entry j drew what entry i draws now, where it
    // is drawn now.
    auto sameDrawing = [&](const Entry& e, size_t i, const Entry& o, size_t j) {
        // Changing entries never match, and moved content matches only moved content.
        if (e.changing || o.changing || e.part != o.part || e.fingerprint != o.fingerprint ||
            movingNow(i) != movingBefore(j))
            return false;
        // For moved content the shifted old reach must equal the new one, and the clips must agree
        // inside the copied pixels.
        if (movingNow(i))
            return shifted(o.reach, p.dx, p.dy) == e.reach &&
                   intersect(shifted(o.clip, p.dx, p.dy), p.moved) == intersect(e.clip, p.moved);
        return o.reach == e.reach && o.clip == e.clip;
    };

    // Last frame's entries by key, built once for each plan.
    const auto lastIndex = last->index();
    // 0: not matched; 1: the same view, drawn the same; 2: to be repainted
    // where it was, unless another view now draws the same there.
    std::vector<char> matched(last->entries.size(), 0);
    std::vector<size_t> unpaired;  // entries of this frame whose drawing differs from their view's last
    for (size_t i = 0; i < now.entries.size(); ++i) {
        const Entry& e = now.entries[i];
        auto it = lastIndex.find(FrameDrawer::Record::keyOf(e.key, e.part));
        const Entry* old = nullptr;
        size_t j = 0;
        if (it != lastIndex.end()) {
            j = it->second;
            const Entry& o = last->entries[j];
            // A view freed and another made at its address is not the same.
            if (o.key == &kStatusBar || !o.life.expired()) old = &o;
        }
        // Same living view drawing the same thing: its pixels stay, and the old entry is settled.
        if (old && sameDrawing(e, i, *old, j)) {
            matched[j] = 1;
            continue;
        }
        // A living view drawn differently marks its old place for repaint unless another entry
        // claims it below.
        if (old) matched[j] = 2;
        unpaired.push_back(i);
    }
    // A list reloaded hands its rows to other cells: a view that now draws
    // exactly what another view drew at the same place last frame (same
    // fingerprint, place and clip) leaves those pixels as they are.
    if (!unpaired.empty()) {
        // placeKey groups old and new entries by look, part and reach; sameDrawing then checks the
        // clip and the movement.
        auto placeKey = [&](const Entry& e, const PixelRect& reach) {
            Fingerprint f;
            f.add(e.fingerprint);
            f.add(unsigned(e.part));
            f.add(reach.x);
            f.add(reach.y);
            f.add(reach.width);
            f.add(reach.height);
            return f.h;
        };
        std::unordered_multimap<uint64_t, size_t> freed;
        for (size_t j = 0; j < last->entries.size(); ++j) {
            const Entry& o = last->entries[j];
            if (matched[j] == 1 || o.changing) continue;
            // Old moved content is keyed at its shifted reach, where its pixels now are.
            freed.emplace(placeKey(o, movingBefore(j) ? shifted(o.reach, p.dx, p.dy) : o.reach), j);
        }
        for (size_t i : unpaired) {
            const Entry& e = now.entries[i];
            bool paired = false;
            if (!e.changing) {
                auto [from, to] = freed.equal_range(placeKey(e, e.reach));
                for (auto it = from; it != to; ++it)
                    if (sameDrawing(e, i, last->entries[it->second], it->second)) {
                        matched[it->second] = 1;
                        // Erasing stops one old drawing from pairing with two new entries.
                        freed.erase(it);
                        paired = true;
                        break;
                    }
            }
            // An unpaired new entry damages its visible pixels.
            if (!paired) damage.push_back(e.visible());
        }
    }
    for (size_t j = 0; j < last->entries.size(); ++j) {
        const Entry& o = last->entries[j];
        // Any old entry left unsettled, whether its view is gone, changed or unmatched, damages
        // where its pixels now are.
        if (matched[j] != 1) damage.push_back(oldPlace(o, j));
        // What was drawn over the moved pixels moved with them: its place and
        // where it went are painted again.
        if (aboveBefore(j)) {
            damage.push_back(intersect(o.visible(), moving));
            damage.push_back(intersect(shifted(o.visible(), p.dx, p.dy), moving));
        }
    }

    const PixelRect screen{0, 0, now.width, now.height};
    p.damage = simplify(std::move(damage), screen);
    long long total = 0;
    for (const auto& r : p.damage) total += area(r);
    // When the damage covers 70% or more of the screen, the frame is painted whole and no copy is
    // made: an 800 by 600 screen qualifies at 336000 damaged pixels.
    if (total >= (long long)(kWholeShare * double(now.width) * now.height)) {
        p.whole = true;
        p.move = false;
        p.damage.clear();
    }
    return p;
}

// Moves the pixels of `to` from `to` - (dx, dy) within the image.
void movePixels(cairo_surface_t* surface, const PixelRect& to, int dx, int dy) {
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const size_t bytes = size_t(to.width) * 4;
    auto row = [&](int y) {
        // Each destination row copies from the row dy above and dx to the left; memmove allows the
        // overlap within a row.
        std::memmove(data + size_t(y) * stride + size_t(to.x) * 4,
                     data + size_t(y - dy) * stride + size_t(to.x - dx) * 4, bytes);
    };
    // With a positive dy the source rows lie above, so rows go bottom to top to read each one
    // before it is overwritten; otherwise top to bottom.
    if (dy > 0)
        for (int y = to.y + to.height - 1; y >= to.y; --y) row(y);
    else
        for (int y = to.y; y < to.y + to.height; ++y) row(y);
    // Marking the rectangle dirty tells cairo its raw data changed.
    cairo_surface_mark_dirty_rectangle(surface, to.x, to.y, to.width, to.height);
}

}  // namespace

FrameDrawer::FrameDrawer() = default;
FrameDrawer::~FrameDrawer() = default;

void FrameDrawer::invalidate() {
    // With no last record, the next plan paints the whole frame.
    m_last.reset();
}

FrameDrawer::Result FrameDrawer::draw(cairo_surface_t* surface, UIView* root, CGSize points, bool statusBar,
                                      bool full) {
    // Layout runs first so that the record and the paint see the same frames.
    if (root) UIView::layoutAllPending();
    auto now = std::make_unique<Record>();
    now->width = cairo_image_surface_get_width(surface);
    now->height = cairo_image_surface_get_height(surface);
    // Scale is device pixels per point on each axis; a zero points dimension uses 1.
    const double sx = points.width > 0 ? now->width / points.width : 1;
    const double sy = points.height > 0 ? now->height / points.height : 1;
    now->scaleX = sx;
    now->scaleY = sy;
    // With a modal or toast shown no entries are recorded; the whole flag alone forces a whole
    // repaint in this frame and the next.
    now->whole = modalShown() || !Toast::visible().empty();
    if (!now->whole) {
        Recorder recorder(*now, sx, sy);
        const PixelRect screen{0, 0, now->width, now->height};
        if (root) recorder.walk(root, {{0, 0}, root->bounds().size}, 0, 0, screen, true, false);
        if (statusBar) recorder.statusBar(points);
    }

    Plan p;
    // full skips planning, yet the new record is still kept for the next frame.
    if (full) p.whole = true;
    else p = plan(m_last.get(), *now);

    Result result;
    if (p.whole) {
        result.full = true;
        result.updated = {{0, 0, now->width, now->height}};
    } else {
        if (p.move) {
            // The copy happens before painting, so the exposed strips are painted over the moved
            // pixels.
            movePixels(surface, p.moved, p.dx, p.dy);
            result.movedX = p.dx;
            result.movedY = p.dy;
            result.updated.push_back(p.moved);
        }
        for (const auto& r : p.damage) result.updated.push_back(r);
    }
    // Without damage or a whole repaint nothing is painted; any copy has already changed the
    // surface.
    if (p.whole || !p.damage.empty()) {
        // What lies outside every damaged rectangle is not drawn at all: the
        // clip would drop its pixels.
        m_leftOut.clear();
        if (!p.whole) {
            auto damaged = [&](const PixelRect& reach) {
                for (const auto& d : p.damage)
                    if (!intersect(reach, d).empty()) return true;
                return false;
            };
            std::unordered_set<const void*> indicatorsDrawn;
            for (const Entry& e : now->entries) {
                const bool drawn = damaged(e.visible());
                const bool indicator = e.part == kIndicatorV || e.part == kIndicatorH;
                if (indicator && drawn) indicatorsDrawn.insert(e.key);
                // Undamaged entries go into the left-out set for Painter to skip; indicators are
                // handled per scroll view below.
                if (!drawn && !indicator) m_leftOut.insert(Record::keyOf(e.key, e.part));
            }
            // A scroll view whose indicators touch no damage has both kinds left out.
            for (const Scroller& sc : now->scrollers)
                if (!indicatorsDrawn.count(sc.view)) {
                    m_leftOut.insert(Record::keyOf(sc.view, kIndicatorV));
                    m_leftOut.insert(Record::keyOf(sc.view, kIndicatorH));
                }
            for (const auto& r : p.damage) result.paintedPixels += area(r);
        } else {
            result.paintedPixels = area({0, 0, now->width, now->height});
        }
        cairo_t* cr = cairo_create(surface);
        if (!p.whole) {
            for (const auto& r : p.damage) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_clip(cr);
        }
        // The clipped area is cleared to black in device pixels, before scaling to points.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_scale(cr, sx, sy);
        // The set is given to Painter only for this paint and withdrawn after it, and never for a
        // whole frame.
        m_painter.setLeftOut(p.whole ? nullptr : &m_leftOut);
        m_painter.paintScreen(cr, root, points, statusBar);
        m_painter.setLeftOut(nullptr);
        result.viewsDrawn = m_painter.viewsDrawn();
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    // The new record becomes the baseline even when nothing was painted.
    m_last = std::move(now);
    return result;
}

}  // namespace render
