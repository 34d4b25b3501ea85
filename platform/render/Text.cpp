#include "platform/render/Text.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/kit/Memory.h"

namespace render {

namespace {

constexpr const char* kFamily = "Noto Sans CJK SC";
constexpr size_t kMaxLayouts = 4096;

PangoEllipsizeMode ellipsizeFor(NSLineBreakMode mode) {
    switch (mode) {
        case NSLineBreakByTruncatingHead: return PANGO_ELLIPSIZE_START;
        case NSLineBreakByTruncatingMiddle: return PANGO_ELLIPSIZE_MIDDLE;
        case NSLineBreakByTruncatingTail: return PANGO_ELLIPSIZE_END;
        default: return PANGO_ELLIPSIZE_NONE;
    }
}

// The family fontconfig gives for a generic one ("sans-serif", "serif",
// "monospace"), then `cjk` for what that face lacks. Named as such: a generic
// family before another family would lose to it.
std::string resolvedFamily(const char* generic, const char* cjk) {
    std::string family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
    if (pattern) {
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
                family = reinterpret_cast<const char*>(name);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    if (family.empty() || family.find(',') != std::string::npos) family = generic;
    return family + "," + cjk;
}

// The families of the fonts named for them (web pages' generic families), CJK
// text in the matching Noto CJK face; nullptr: the CJK sans face.
const char* familyOf(const UIFont& font) {
    if (font.isSystemFont()) return nullptr;
    std::string name = font.fontName();
    if (font.isBold() && name.size() > 5) name.resize(name.size() - 5);
    if (name == kMonospaceFontName) {
        static const std::string family = resolvedFamily("monospace", "Noto Sans Mono CJK SC");
        return family.c_str();
    }
    if (name == kSansSerifFontName) {
        static const std::string family = resolvedFamily("sans-serif", "Noto Sans CJK SC");
        return family.c_str();
    }
    if (name == kSerifFontName) {
        static const std::string family = resolvedFamily("serif", "Noto Serif CJK SC");
        return family.c_str();
    }
    return nullptr;
}

template <class T>
void appendBytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The cache key: the style's fields as bytes (a fixed length), then the text.
// Written into `key`, whose buffer is kept from one look-up to the next.
void makeKey(std::string& key, const std::string& text, const TextStyle& s) {
    key.clear();
    appendBytes(key, double(s.font.pointSize()));
    appendBytes(key, double(s.width));
    appendBytes(key, double(s.height));
    appendBytes(key, int32_t(s.alignment));
    appendBytes(key, int32_t(s.maxLines));
    appendBytes(key, int32_t(s.lineBreak));
    key += s.font.isBold() ? 'b' : 'r';
    key += s.wrap ? 'w' : 'n';
    // The face: the family names of a few fonts (see familyOf), then a stop.
    if (const char* family = familyOf(s.font)) key += family;
    key += '\0';
    key += text;
}

// Every layout is made at this size and drawn and measured scaled to its
// style's. Pango makes a font set for each size it is asked for (a
// fontconfig match and sort, each on a thread of its own, and a font), which
// costs more than a layout; with unhinted metrics and unrounded glyph
// positions a text laid out at one size is the same text at another, scaled.
constexpr double kLayoutSize = 16;

// Pango units for a length in points, to the nearest unit (a width measured
// and rounded up to whole points then never truncates the same text).
int pangoUnits(double points) {
    return int(std::lround(points * PANGO_SCALE));
}

CGSize measureLogical(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

// What the engine keeps with a layout it made (a cached layout is never
// changed afterwards): its logical size in points at its style's size, and
// the factor from the layout's size to the style's.
struct Kept {
    CGSize size;
    double scale = 1;
};

GQuark keptQuark() {
    static const GQuark quark = g_quark_from_static_string("mochuan-layout-kept");
    return quark;
}

const Kept* keptOf(PangoLayout* layout) {
    return static_cast<const Kept*>(g_object_get_qdata(G_OBJECT(layout), keptQuark()));
}

}  // namespace

struct TextEngine::Impl {
    PangoContext* context = nullptr;
    // What every layout is made with: the face at the layout size, regular
    // and bold, and the line height (pango copies the description and
    // references the list).
    PangoFontDescription* regular = nullptr;
    PangoFontDescription* bold = nullptr;
    // The descriptions of the other families, regular and bold, made when
    // first asked for.
    std::unordered_map<std::string, PangoFontDescription*> families;
    PangoAttrList* lineHeight = nullptr;
    struct Entry {
        PangoLayout* layout = nullptr;
        uint64_t lastFrame = 0;
    };
    std::unordered_map<std::string, Entry> cache;
    std::string key;  // the last look-up's key
    uint64_t frame = 1;
    size_t made = 0;

    void evictOld() {
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.lastFrame + 1 < frame) {
                g_object_unref(it->second.layout);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
        if (cache.size() >= kMaxLayouts) {
            for (auto& [k, e] : cache) g_object_unref(e.layout);
            cache.clear();
        }
    }

    const PangoFontDescription* descriptionOf(const UIFont& font) {
        const char* family = familyOf(font);
        if (!family) return font.isBold() ? bold : regular;
        const std::string key = std::string(family) + (font.isBold() ? "/b" : "/r");
        PangoFontDescription*& desc = families[key];
        if (!desc) {
            desc = pango_font_description_new();
            pango_font_description_set_family_static(desc, family);
            pango_font_description_set_weight(desc, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
            pango_font_description_set_absolute_size(desc, kLayoutSize * PANGO_SCALE);
        }
        return desc;
    }
};

namespace {

// Set once the thread that opens the fonts ahead has loaded fontconfig's
// configuration. Pango's font map loads it on a thread of its own when it is
// made; made while another thread is still loading it, both load the whole
// configuration and its caches, and one copy is thrown away.
std::shared_future<void>& fontconfigLoaded() {
    static std::shared_future<void> loaded;
    return loaded;
}

}  // namespace

void TextEngine::openFontsAhead() {
    // What the thread opened stays referenced for the whole run: cairo closes
    // a face once nothing refers to it.
    struct Opener {
        std::thread thread;
        std::vector<cairo_scaled_font_t*> fonts;
        ~Opener() {
            if (thread.joinable()) thread.join();
        }
    };
    static Opener opener;
    if (opener.thread.joinable()) return;
    auto loaded = std::make_shared<std::promise<void>>();
    fontconfigLoaded() = loaded->get_future().share();
    opener.thread = std::thread([loaded] {
        FcInit();
        loaded->set_value();
        // Bold first: the first text measured is a bold title.
        for (int weight : {FC_WEIGHT_BOLD, FC_WEIGHT_REGULAR}) {
            FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, kFamily, FC_WEIGHT, FcTypeInteger,
                                                weight, nullptr);
            if (!pattern) continue;
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            FcPatternDestroy(pattern);
            if (!match) continue;
            cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
            FcPatternDestroy(match);
            cairo_matrix_t size, identity;
            cairo_matrix_init_scale(&size, kLayoutSize, kLayoutSize);
            cairo_matrix_init_identity(&identity);
            cairo_font_options_t* options = cairo_font_options_create();
            // Making a scaled font opens the face (FreeType reads the file).
            cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &identity, options);
            cairo_font_options_destroy(options);
            cairo_font_face_destroy(face);  // the scaled font holds it
            opener.fonts.push_back(font);
        }
    });
}

namespace {

// This thread's engine, once made.
thread_local TextEngine* madeHere = nullptr;

}  // namespace

TextEngine& TextEngine::shared() {
    thread_local TextEngine engine;
    return engine;
}

TextEngine::TextEngine() : m(std::make_unique<Impl>()) {
    madeHere = this;
    // After a screen closed (Memory::releaseFreePages, on the main thread),
    // the layouts not drawn in the last frame go: those of the screens
    // closed since.
    static std::once_flag registered;
    std::call_once(registered, [] {
        Memory::addReleaser([] {
            if (!madeHere) return;
            auto& cache = madeHere->m->cache;
            const uint64_t frame = madeHere->m->frame;
            for (auto it = cache.begin(); it != cache.end();) {
                if (it->second.lastFrame < frame) {
                    g_object_unref(it->second.layout);
                    it = cache.erase(it);
                } else {
                    ++it;
                }
            }
        });
    });
    if (fontconfigLoaded().valid()) fontconfigLoaded().wait();
    m->context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // Unhinted metrics and unrounded glyph positions: sizes do not depend on
    // the scale the text is drawn at.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(m->context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(m->context, FALSE);
    pango_cairo_context_set_resolution(m->context, 72);
    for (auto [desc, weight] : {std::pair{&m->regular, PANGO_WEIGHT_NORMAL}, std::pair{&m->bold, PANGO_WEIGHT_BOLD}}) {
        *desc = pango_font_description_new();
        pango_font_description_set_family_static(*desc, kFamily);
        pango_font_description_set_weight(*desc, weight);
        pango_font_description_set_absolute_size(*desc, kLayoutSize * PANGO_SCALE);
    }
    m->lineHeight = pango_attr_list_new();
    pango_attr_list_insert(m->lineHeight, pango_attr_line_height_new_absolute(pangoUnits(kLayoutSize * 1.2)));
}

TextEngine::~TextEngine() {
    if (madeHere == this) madeHere = nullptr;
    for (auto& [k, e] : m->cache) g_object_unref(e.layout);
    pango_font_description_free(m->regular);
    pango_font_description_free(m->bold);
    for (auto& [k, desc] : m->families) pango_font_description_free(desc);
    pango_attr_list_unref(m->lineHeight);
    g_object_unref(m->context);
}

void TextEngine::beginFrame() {
    ++m->frame;
    if (m->cache.size() > kMaxLayouts / 2) m->evictOld();
}

size_t TextEngine::cachedLayouts() const {
    return m->cache.size();
}

size_t TextEngine::layoutsMade() const {
    return m->made;
}

PangoLayout* TextEngine::layout(const std::string& text, const TextStyle& s) {
    makeKey(m->key, text, s);
    if (auto it = m->cache.find(m->key); it != m->cache.end()) {
        it->second.lastFrame = m->frame;
        return it->second.layout;
    }
    if (m->cache.size() >= kMaxLayouts) m->evictOld();

    ++m->made;
    PangoLayout* l = pango_layout_new(m->context);
    const double scale = std::max(1.0, s.font.pointSize()) / kLayoutSize;
    pango_layout_set_font_description(l, m->descriptionOf(s.font));
    pango_layout_set_attributes(l, m->lineHeight);

    const PangoEllipsizeMode ellipsize = ellipsizeFor(s.lineBreak);
    // Pango wraps whenever a width is set: a one-line text that is clipped
    // rather than truncated gets no width (the painter aligns it).
    const bool setWidth = s.width > 0 && (s.wrap || ellipsize != PANGO_ELLIPSIZE_NONE);
    if (setWidth) {
        pango_layout_set_width(l, pangoUnits(s.width / scale));
        pango_layout_set_wrap(l, s.lineBreak == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(l, ellipsize);
        switch (s.alignment) {
            case NSTextAlignmentCenter: pango_layout_set_alignment(l, PANGO_ALIGN_CENTER); break;
            case NSTextAlignmentRight: pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT); break;
            default: pango_layout_set_alignment(l, PANGO_ALIGN_LEFT); break;
        }
        if (s.wrap && ellipsize != PANGO_ELLIPSIZE_NONE) {
            if (s.maxLines > 0)
                pango_layout_set_height(l, -s.maxLines);
            else if (s.height > 0)
                pango_layout_set_height(l, pangoUnits(s.height / scale));
        }
    }
    pango_layout_set_text(l, text.data(), int(text.size()));
    const CGSize logical = measureLogical(l);
    g_object_set_qdata_full(G_OBJECT(l), keptQuark(),
                            new Kept{{logical.width * scale, logical.height * scale}, scale},
                            [](gpointer kept) { delete static_cast<Kept*>(kept); });
    m->cache.emplace(m->key, Impl::Entry{l, m->frame});
    return l;
}

CGSize TextEngine::layoutSize(PangoLayout* layout) {
    if (const Kept* kept = keptOf(layout)) return kept->size;
    return measureLogical(layout);
}

double TextEngine::layoutScale(PangoLayout* layout) {
    const Kept* kept = keptOf(layout);
    return kept ? kept->scale : 1;
}

void TextEngine::show(cairo_t* cr, PangoLayout* layout) {
    double x = 0, y = 0;
    if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x, &y);
    const double scale = layoutScale(layout);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

CGSize PangoTextMeasurer::measure(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines) const {
    if (text.empty()) return {0, 0};
    TextStyle style;
    style.font = font;
    style.width = maxWidth > 0 ? maxWidth : 0;
    style.wrap = maxWidth > 0;
    style.lineBreak = NSLineBreakByWordWrapping;
    PangoLayout* l = TextEngine::shared().layout(text, style);
    const double scale = TextEngine::layoutScale(l);
    int lines = pango_layout_get_line_count(l);
    if (maxLines > 0) lines = std::min(lines, maxLines);
    double width = 0;
    PangoLayoutIter* it = pango_layout_get_iter(l);
    for (int i = 0; i < lines; ++i) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        width = std::max(width, double(logical.width) / PANGO_SCALE * scale);
        if (!pango_layout_iter_next_line(it)) break;
    }
    pango_layout_iter_free(it);
    // Whole points, so that a view sized to the measure never truncates.
    width = std::ceil(width - 1e-6);
    if (maxWidth > 0) width = std::min(width, maxWidth);
    return {width, lines * lineHeight(font)};
}

double PangoTextMeasurer::lineHeight(const UIFont& font) const {
    return TextEngine::shared().lineHeight(font);
}

void usePangoTextMeasurement(bool on) {
    TextMeasure::setMeasurer(on ? std::make_shared<PangoTextMeasurer>() : nullptr);
}

}  // namespace render

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig, under pango, keeps patterns it never frees (its font set
// caches and configuration): not leaks of ours. Programs that link the
// renderer are built with the sanitizers in CI, so the renderer names them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpangoft2-1.0.so\n";
}
#endif
