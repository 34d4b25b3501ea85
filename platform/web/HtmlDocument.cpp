/*
 * Parses an HTML text with litehtml and lays it out at a given width, then draws it to cairo and
 * reports its title, size, link areas and anchor positions. Impl is the litehtml
 * document_container: litehtml calls back into it for fonts, text measuring, drawing, clips,
 * pictures, imported style sheets and element creation. The constructor refuses binary or too
 * deeply nested input, loads the default sheet and creates the document; pictures and sheets
 * requested during creation come through the fetcher, which is then dropped. layout() renders
 * again at a new width and gathers the link areas anew, and draw() hands litehtml a cairo context
 * and the visible rectangle. Pictures are cached by address under per-picture and per-page pixel
 * budgets, and addResource can later supply one that failed to load.
 */
#include "platform/web/HtmlDocument.h"

#include <cairo.h>
#include <litehtml/litehtml.h>
// After litehtml.h, which they need first:
#include <litehtml/el_body.h>
#include <litehtml/el_image.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_tr.h>
#include <litehtml/url.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <strings.h>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/kit/TextMeasure.h"
#include "platform/kit/UIFont.h"
#include "platform/kit/UIImage.h"
#include "platform/render/Images.h"
#include "platform/render/Text.h"
#include "platform/web/PageOutline.h"

namespace web {

namespace {

// The defaults every page starts from (the usual user-agent rules).
constexpr const char* kDefaultStyleSheet = R"css(
html { display: block; position: relative; }
head, meta, title, link, style, script, template, noscript, option, input[type="hidden"] { display: none; }
body { display: block; margin: 8px; }
p { display: block; margin-top: 1em; margin-bottom: 1em; }
b, strong { display: inline; font-weight: bold; }
i, em, cite, var { display: inline; font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
center { display: block; text-align: center; }
a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
div, h1, h2, h3, h4, h5, h6, article, aside, footer, header, hgroup, main, nav, section,
address, figure, figcaption, fieldset, form, details, summary { display: block; }
h1 { font-weight: bold; font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; }
h2 { font-weight: bold; font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; }
h3 { font-weight: bold; font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; }
h4 { font-weight: bold; margin-top: 1.33em; margin-bottom: 1.33em; }
h5 { font-weight: bold; font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; }
h6 { font-weight: bold; font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; }
br { display: inline-block; }
span, font, small, big, sub, sup, label, abbr, code, tt, kbd, samp { display: inline; }
code, tt, kbd, samp, pre, xmp, plaintext, listing { font-family: monospace; }
address, dfn { font-style: italic; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
small { font-size: smaller; }
big { font-size: larger; }
img { display: inline-block; }
img[align="right"] { float: right; }
img[align="left"] { float: left; }
hr { display: block; margin: 0.5em auto; border-style: inset; border-width: 1px; border-color: gray; color: gray; }
table { display: table; border-collapse: separate; border-spacing: 2px; border-color: gray; }
thead, tbody, tfoot { display: table-row-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; border-color: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
caption { display: table-caption; }
td[nowrap], th[nowrap] { white-space: nowrap; }
pre, xmp, plaintext, listing { display: block; white-space: pre; margin: 1em 0; }
ul, menu, dir { display: block; list-style-type: disc; margin: 1em 0; padding-left: 40px; }
ol { display: block; list-style-type: decimal; margin: 1em 0; padding-left: 40px; }
li { display: list-item; }
ul ul, ol ul { list-style-type: circle; }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square; }
/* Lists inside lists have no margins above and below. */
dir dir, dir dl, dir menu, dir ol, dir ul, dl dir, dl dl, dl menu, dl ol, dl ul, menu dir, menu dl,
menu menu, menu ol, menu ul, ol dir, ol dl, ol menu, ol ol, ol ul, ul dir, ul dl, ul menu, ul ol,
ul ul { margin-top: 0; margin-bottom: 0; }
dl { display: block; margin: 1em 0; }
dt { display: block; }
dd { display: block; margin-left: 40px; }
blockquote { display: block; margin: 1em 40px; }
input, textarea, select, button { display: inline-block; margin: 0; }
)css";

// Deeper element nesting than this is refused: litehtml lays out and draws
// by recursion, and its table layout grows with each nested table.
constexpr int kMaxNesting = 512;
// Tables get a far smaller nesting limit than elements; the constructor checks both against the
// page's outline unless the caller says the page was already checked.
constexpr int kMaxTableNesting = 8;
// Style sheets a page may import, @import included.
constexpr size_t kMaxStyleSheets = 64;
// A picture decodes to at most this many pixels.
constexpr long long kMaxImagePixels = 16LL * 1024 * 1024;
// And all pictures of a page together (four bytes a pixel).
constexpr long long kMaxPagePixels = 4 * kMaxImagePixels;

// Whether bytes can be an HTML text: not binary.
bool looksLikeText(const std::string& bytes) {
    // Empty text, text over kMaxDocumentBytes, or text holding any NUL byte counts as binary, and
    // the constructor then leaves the document empty.
    return !bytes.empty() && bytes.size() <= kMaxDocumentBytes && bytes.find('\0') == std::string::npos;
}

// One code point from UTF-8 at `i` (advancing it); invalid bytes read as
// U+FFFD, one byte each.
char32_t nextCodePoint(const std::string& s, size_t& i) {
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; a stray continuation byte or 0xF8 and above gives 0, and so U+FFFD.
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the string also reads as one replaced byte, so every call
    // moves `i` forward by at least one.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The lead byte keeps only its payload bits; for C3 A9 that is 0x03, and the loop then gives
    // (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        // A byte that is not 10xxxxxx ends the sequence early: only the lead byte is consumed, and
        // the next call starts again at the byte that broke it.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

// Code points a line may break before and after (CJK ideographs, kana,
// Hangul, full-width forms and punctuation).
bool breaksAround(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

std::string lowered(std::string s) {
    // Each byte is lowered on its own with std::tolower; used for tag names and attribute
    // keywords.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) {
    // Strips the HTML whitespace characters from both ends; all-blank input gives the empty
    // string.
    const size_t b = s.find_first_not_of(" \t\r\n\f");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n\f") - b + 1);
}

// An attribute's value as a length: "12" and "12px" are pixels, "50%" stays
// a percentage; anything else is nothing.
std::optional<std::string> lengthOf(const char* value) {
    if (!value) return std::nullopt;
    const std::string v = trimmed(value);
    size_t i = 0;
    while (i < v.size() && (std::isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.')) ++i;
    // No leading digit, or more than nine digits and dots, is refused; whatever follows the number
    // other than '%' is dropped, so "12em" becomes "12px" and "50%" stays "50%".
    if (i == 0 || i > 9) return std::nullopt;
    const std::string number = v.substr(0, i);
    if (i < v.size() && v[i] == '%') return number + "%";
    return number + "px";
}

// A whole number of pixels of an attribute ("" counts as `empty`).
std::optional<int> pixelsOf(const char* value, int empty) {
    if (!value) return std::nullopt;
    const std::string v = trimmed(value);
    if (v.empty()) return empty;
    int n = 0;
    size_t i = 0;
    // At most six leading digits are read and the rest ignored: "12px" gives 12, "1234567" gives
    // 123456, while "-5" or "abc" give nothing.
    for (; i < v.size() && i < 6 && std::isdigit(static_cast<unsigned char>(v[i])); ++i) n = n * 10 + (v[i] - '0');
    if (i == 0) return std::nullopt;
    return n;
}

// A colour attribute as CSS: names and #rgb/#rrggbb as they are, six hex
// digits without the '#' as browsers read them.
std::optional<std::string> colorOf(const char* value) {
    if (!value) return std::nullopt;
    std::string v = trimmed(value);
    if (v.empty()) return std::nullopt;
    // Exactly six hex digits without '#' are taken as a colour: "ff0000" becomes "#ff0000".
    const bool hex6 = v.size() == 6 && std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (hex6) return "#" + v;
    // Otherwise only letters, digits and '#' pass, so "red" and "#f00" stay as they are while
    // "rgb(1,2,3)" gives nothing.
    for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '#') return std::nullopt;
    return v;
}

// The list-style-type of an <ol>, <ul> or <li> type attribute.
std::optional<std::string> listStyleOf(const char* value) {
    if (!value) return std::nullopt;
    const std::string v = trimmed(value);
    // The one-letter types compare case-sensitively, since "a" and "A" differ; the named types are
    // matched after lowering.
    if (v == "1") return "decimal";
    if (v == "a") return "lower-alpha";
    if (v == "A") return "upper-alpha";
    if (v == "i") return "lower-roman";
    if (v == "I") return "upper-roman";
    const std::string l = lowered(v);
    if (l == "disc" || l == "circle" || l == "square") return l;
    return std::nullopt;
}

// The nearest <table> around an element.
litehtml::element::ptr tableOf(const litehtml::element& el) {
    // Walks parents outward, so a cell in a nested table finds its innermost table; nullptr when
    // no ancestor is a table.
    for (litehtml::element::ptr p = el.parent(); p; p = p->parent()) {
        const char* tag = p->get_tagName();
        if (tag && std::strcmp(tag, "table") == 0) return p;
    }
    return nullptr;
}

// The style rules that an element's presentational attributes stand for
// (border, cellpadding, cellspacing, width, height, align, valign, bgcolor,
// text, type, ...), as browsers map them: below every style sheet of the
// page, above the defaults.
std::vector<std::pair<std::string, std::string>> presentationalStyle(const litehtml::element& el) {
    std::vector<std::pair<std::string, std::string>> style;
    // Tags are compared lowered; an element without a tag name maps to no rules.
    const std::string tag = lowered(el.get_tagName() ? el.get_tagName() : "");
    auto attr = [&el](const char* name) { return el.get_attr(name); };
    auto add = [&style](const char* name, const std::string& value) { style.emplace_back(name, value); };
    const bool cell = tag == "td" || tag == "th";
    // bgcolor applies alike to tables, row groups, rows, cells and body.
    if (tag == "table" || cell || tag == "tr" || tag == "body" || tag == "tbody" || tag == "thead" || tag == "tfoot") {
        if (auto color = colorOf(attr("bgcolor"))) add("background-color", *color);
    }
    if (tag == "table") {
        // A bare border attribute counts as 1, so <table border> gets a 1px gray outset frame,
        // while border="0" gets none.
        if (auto border = pixelsOf(attr("border"), 1); border && *border > 0) {
            add("border-width", std::to_string(*border) + "px");
            add("border-style", "outset");
            add("border-color", "gray");
        }
        // An empty cellspacing gives 0px, overriding the 2px of the default sheet.
        if (auto spacing = pixelsOf(attr("cellspacing"), 0)) add("border-spacing", std::to_string(*spacing) + "px");
        if (auto width = lengthOf(attr("width"))) add("width", *width);
        if (auto height = lengthOf(attr("height"))) add("height", *height);
        // align=center centres the table by auto side margins; left or right float it.
        if (const char* align = attr("align")) {
            const std::string a = lowered(trimmed(align));
            if (a == "center") {
                add("margin-left", "auto");
                add("margin-right", "auto");
            } else if (a == "left" || a == "right") {
                add("float", a);
            }
        }
    }
    if (cell) {
        // Cells take their border and padding from the nearest table's attributes: any table
        // border above zero gives each cell a 1px inset border, whatever the table's own width.
        if (auto table = tableOf(el)) {
            if (auto border = pixelsOf(table->get_attr("border"), 1); border && *border > 0) {
                add("border-width", "1px");
                add("border-style", "inset");
                add("border-color", "gray");
            }
            if (auto padding = pixelsOf(table->get_attr("cellpadding"), 0))
                add("padding", std::to_string(*padding) + "px");
        }
        if (auto width = lengthOf(attr("width"))) add("width", *width);
        if (auto height = lengthOf(attr("height"))) add("height", *height);
        // nowrap counts whenever it is present, whatever its value.
        if (attr("nowrap")) add("white-space", "nowrap");
    }
    if (cell || tag == "tr" || tag == "tbody" || tag == "thead" || tag == "tfoot" || tag == "col") {
        // Only the four keywords are taken; any other valign is ignored.
        if (const char* valign = attr("valign")) {
            const std::string v = lowered(trimmed(valign));
            if (v == "top" || v == "middle" || v == "bottom" || v == "baseline") add("vertical-align", v);
        }
    }
    if (cell || tag == "tr" || tag == "tbody" || tag == "thead" || tag == "tfoot" || tag == "div" || tag == "p" ||
        tag == "caption" || (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6')) {
        // On these elements, h1 to h6 included, align sets text alignment; img, hr and table read
        // align in their own ways.
        if (const char* align = attr("align")) {
            const std::string a = lowered(trimmed(align));
            if (a == "left" || a == "right" || a == "center" || a == "justify") add("text-align", a);
        }
    }
    if (tag == "ol" || tag == "ul" || tag == "li") {
        if (auto type = listStyleOf(attr("type"))) add("list-style-type", *type);
    }
    if (tag == "img") {
        // An empty border or hspace or vspace counts as 0 and so still sets a zero width or
        // margin.
        if (auto border = pixelsOf(attr("border"), 0)) {
            add("border-width", std::to_string(*border) + "px");
            add("border-style", "solid");
        }
        if (auto h = pixelsOf(attr("hspace"), 0)) {
            add("margin-left", std::to_string(*h) + "px");
            add("margin-right", std::to_string(*h) + "px");
        }
        if (auto v = pixelsOf(attr("vspace"), 0)) {
            add("margin-top", std::to_string(*v) + "px");
            add("margin-bottom", std::to_string(*v) + "px");
        }
        // absmiddle is read as middle; left and right are left to the default sheet's img[align]
        // float rules.
        if (const char* align = attr("align")) {
            const std::string a = lowered(trimmed(align));
            if (a == "top" || a == "middle" || a == "bottom") add("vertical-align", a);
            if (a == "absmiddle") add("vertical-align", "middle");
        }
    }
    if (tag == "hr") {
        if (auto width = lengthOf(attr("width"))) add("width", *width);
        // The height is two pixels below size, since the default hr border adds one pixel above
        // and one below: size=5 gives a 3px height.
        if (auto size = pixelsOf(attr("size"), 1); size && *size > 1) add("height", std::to_string(*size - 2) + "px");
        // noshade turns the inset groove into a solid gray bar.
        if (attr("noshade")) {
            add("border-style", "solid");
            add("background-color", "gray");
        }
        if (auto color = colorOf(attr("color"))) {
            add("border-color", *color);
            add("background-color", *color);
        }
        if (const char* align = attr("align")) {
            const std::string a = lowered(trimmed(align));
            // Left or right alignment zeroes that side's margin, leaving the other auto from the
            // default sheet.
            if (a == "left") add("margin-left", "0");
            if (a == "right") add("margin-right", "0");
        }
    }
    if (tag == "body") {
        // body's text attribute sets the page's text colour.
        if (auto color = colorOf(attr("text"))) add("color", *color);
    }
    return style;
}

// An element with its presentational attributes mapped to style, and list
// items numbered as browsers number them (an <ol>'s start, an <li>'s value).
template <class Base>
class Presentational final : public Base {
public:
    using Base::Base;

    void parse_attributes() override {
        // The base attributes are parsed first; the mapped rules are then added to the element's
        // own style as not important.
        Base::parse_attributes();
        for (const auto& [name, value] : presentationalStyle(*this))
            this->m_style.add_property(name.c_str(), value.c_str(), nullptr, false, this);
    }

    void parse_styles(bool is_reparse) override {
        // Runs after the base styles, so get_display on the earlier siblings already reflects
        // their style.
        Base::parse_styles(is_reparse);
        const char* tag = this->get_tagName();
        if (!tag || std::strcmp(tag, "li") != 0) return;
        // Its number: its own value, else one more than the list item
        // before it, else the list's start.
        int number = 1;
        // A value starting with a digit wins; pixelsOf also accepts an empty value, which atoi
        // reads as 0, while a negative or non-numeric value falls back to counting.
        if (const char* value = this->get_attr("value"); value && pixelsOf(value, 0)) {
            number = std::atoi(value);
        } else if (litehtml::element::ptr list = this->parent()) {
            number = list->get_attr("start") ? std::atoi(list->get_attr("start")) : 1;
            // Earlier items are read through list_index, which they set when their own styles were
            // parsed; one without it just counts one up. E.g. <ol start=5><li><li value=10><li>
            // gives 5, 10, 11.
            for (size_t i = 0; i < list->get_children_count(); ++i) {
                litehtml::element::ptr item = list->get_child(int(i));
                if (item.get() == this) break;
                const char* itemTag = item->get_tagName();
                // Only <li> children shown as list items count; text nodes and other children are
                // skipped.
                if (!itemTag || std::strcmp(itemTag, "li") != 0 || item->get_display() != litehtml::display_list_item)
                    continue;
                const char* itemNumber = item->get_attr("list_index");
                number = itemNumber ? std::atoi(itemNumber) + 1 : number + 1;
            }
        }
        // Kept in the list_index attribute, where the following items read it.
        this->set_attr("list_index", std::to_string(number).c_str());
    }
};

// The element litehtml makes for a tag, with the presentational attributes
// mapped; nullptr for tags that have none (litehtml makes those).
std::shared_ptr<litehtml::element> presentationalElement(const std::string& tag,
                                                         const std::shared_ptr<litehtml::document>& doc) {
    // Each tag keeps litehtml's own element class, wrapped in Presentational, so the base
    // behaviour stays and only parse_attributes and parse_styles add to it.
    if (tag == "table") return std::make_shared<Presentational<litehtml::el_table>>(doc);
    if (tag == "td" || tag == "th") return std::make_shared<Presentational<litehtml::el_td>>(doc);
    if (tag == "tr") return std::make_shared<Presentational<litehtml::el_tr>>(doc);
    if (tag == "img") return std::make_shared<Presentational<litehtml::el_image>>(doc);
    if (tag == "body") return std::make_shared<Presentational<litehtml::el_body>>(doc);
    // Tags without a dedicated litehtml class use the generic html_tag base.
    if (tag == "ol" || tag == "ul" || tag == "li" || tag == "hr" || tag == "caption" || tag == "tbody" ||
        tag == "thead" || tag == "tfoot" || tag == "col" ||
        (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6'))
        return std::make_shared<Presentational<litehtml::html_tag>>(doc);
    return nullptr;
}

// `text` with its %-escapes decoded.
std::string percentDecoded(const std::string& text) {
    std::string out;
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two hex digits after it: "a%2Fb" gives "a/b", while "%zz" or a '%' near the
        // end stays literal.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Which of the generic families a CSS font-family list comes to: the first
// family named that is known (generic or a common face), sans-serif when
// none is.
const char* genericFamilyOf(const char* faceNames) {
    static const char* const kMono[] = {"monospace", "courier", "courier new", "consolas", "menlo", "monaco",
                                        "lucida console", "dejavu sans mono", "liberation mono", "noto mono",
                                        "noto sans mono", "source code pro", "ubuntu mono", "andale mono",
                                        "bitstream vera sans mono", "fixed", "droid sans mono", "fira mono",
                                        "fira code", "inconsolata", "sfmono-regular", "roboto mono",
                                        "noto sans mono cjk sc"};
    static const char* const kSerif[] = {"serif", "times", "times new roman", "georgia", "dejavu serif",
                                         "liberation serif", "noto serif", "noto serif cjk sc", "palatino",
                                         "book antiqua", "cambria", "garamond", "simsun", "宋体", "songti sc"};
    static const char* const kSans[] = {"sans-serif", "arial", "helvetica", "verdana", "tahoma", "dejavu sans",
                                        "liberation sans", "noto sans", "noto sans cjk sc", "segoe ui",
                                        "trebuchet ms", "lucida grande", "open sans", "roboto", "ubuntu",
                                        "microsoft yahei", "微软雅黑", "simhei", "黑体", "pingfang sc",
                                        "system-ui", "-apple-system", "bitstream vera sans", "luxi sans"};
    // A null list acts as an empty one and ends in the sans-serif fallback.
    const std::string list = faceNames ? faceNames : "";
    size_t i = 0;
    // Names are tried in order; the loop runs once for the last name after the final comma, and
    // then `i` passes the size.
    while (i <= list.size()) {
        size_t comma = list.find(',', i);
        if (comma == std::string::npos) comma = list.size();
        std::string name = lowered(trimmed(list.substr(i, comma - i)));
        // Quotes around a name are dropped: "'Courier New', serif" matches "courier new" and gives
        // monospace before serif is reached.
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
            name = trimmed(name.substr(1, name.size() - 2));
        for (const char* known : kMono)
            if (name == known) return render::kMonospaceFontName;
        for (const char* known : kSerif)
            if (name == known) return render::kSerifFontName;
        for (const char* known : kSans)
            if (name == known) return render::kSansSerifFontName;
        i = comma + 1;
    }
    return render::kSansSerifFontName;
}

// Browsers draw text whose font-family is the generic monospace alone at
// 13/16 of the size asked for (the size of their fixed-width default).
bool isMonospaceAlone(const char* faceNames) {
    // Only the single name monospace counts: "monospace, serif" keeps the full size.
    std::string name = lowered(trimmed(faceNames ? faceNames : ""));
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = trimmed(name.substr(1, name.size() - 2));
    return name == "monospace";
}

// A font handed to litehtml by id: the kit font used for measuring and drawing, plus the style
// that draw_text adds itself (a slant for italic, lines for decoration).
struct Font {
    UIFont font;
    bool italic = false;
    unsigned decoration = 0;
    litehtml::font_metrics metrics;
};

// A decoded picture that owns its cairo surface and destroys it with itself; the cache and drawing
// calls share it.
struct Image {
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    ~Image() {
        if (surface) cairo_surface_destroy(surface);
    }
};

// A cairo image surface (premultiplied ARGB) of decoded bytes, or nothing.
// Its size is read from its header first: a picture larger than one may be,
// or than the `pixelsLeft` of the page's budget, is never decoded.
std::shared_ptr<Image> decodeImage(const std::string& bytes, long long pixelsLeft) {
    int w = 0;
    int h = 0;
    // The header's size is checked before any decoding, against both the per-picture cap and what
    // the page's budget has left.
    if (!UIImage::pixelSizeOfData(bytes, w, h) || w <= 0 || h <= 0 || (long long)w * h > kMaxImagePixels ||
        (long long)w * h > pixelsLeft)
        return nullptr;
    auto decoded = UIImage::imageWithData(bytes);
    if (!decoded || decoded->pixelWidth() <= 0 || decoded->pixelHeight() <= 0) return nullptr;
    // The decoded size replaces the header's, since the caller counts kept pixels from it.
    w = decoded->pixelWidth();
    h = decoded->pixelHeight();
    // Drawn from the decoded pixels in place.
    cairo_surface_t* surface = render::surfaceOfWords(decoded->premultiplied(), w, h);
    // A surface cairo failed to make is destroyed and the picture dropped.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto image = std::make_shared<Image>();
    image->surface = surface;
    image->width = w;
    image->height = h;
    return image;
}

void setColor(cairo_t* cr, const litehtml::web_color& c) {
    // litehtml's channels run 0–255, cairo's 0–1.
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// A rectangle with elliptical corners as a path.
void roundedRectangle(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r) {
    const double x = p.x, y = p.y, w = p.width, h = p.height;
    // A quarter ellipse is drawn by scaling a unit arc; save and restore undo the scale, while the
    // arc already added to the path stays where it was drawn.
    auto corner = [cr](double cx, double cy, double rx, double ry, double from) {
        if (rx <= 0 || ry <= 0) {
            cairo_line_to(cr, cx + (from == M_PI || from == M_PI / 2 ? -rx : rx), cy);
            return;
        }
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(cr);
    };
    // Only the horizontal radii are tested: when all four are zero the shape is a plain rectangle.
    if (!r.top_left_x && !r.top_right_x && !r.bottom_left_x && !r.bottom_right_x) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    // Each radius is cut to half its side, so opposite corners never overlap: a 40-wide box with
    // radius 30 uses 20.
    const double tl = std::min<double>(r.top_left_x, w / 2), tly = std::min<double>(r.top_left_y, h / 2);
    const double tr = std::min<double>(r.top_right_x, w / 2), tRy = std::min<double>(r.top_right_y, h / 2);
    const double br = std::min<double>(r.bottom_right_x, w / 2), bry = std::min<double>(r.bottom_right_y, h / 2);
    const double bl = std::min<double>(r.bottom_left_x, w / 2), bly = std::min<double>(r.bottom_left_y, h / 2);
    // The outline runs clockwise from the top edge, each corner's arc starting at the angle where
    // the previous edge ended.
    cairo_move_to(cr, x + tl, y);
    cairo_line_to(cr, x + w - tr, y);
    if (tr > 0 && tRy > 0) corner(x + w - tr, y + tRy, tr, tRy, -M_PI / 2);
    cairo_line_to(cr, x + w, y + h - bry);
    if (br > 0 && bry > 0) corner(x + w - br, y + h - bry, br, bry, 0);
    cairo_line_to(cr, x + bl, y + h);
    if (bl > 0 && bly > 0) corner(x + bl, y + h - bly, bl, bly, M_PI / 2);
    cairo_line_to(cr, x, y + tly);
    if (tl > 0 && tly > 0) corner(x + tl, y + tly, tl, tly, M_PI);
    cairo_close_path(cr);
}

}  // namespace

// The litehtml container for one page: it owns the parsed document and all per-page state, and
// litehtml calls back into it for fonts, measuring, drawing, pictures and style sheets.
struct HtmlDocument::Impl final : litehtml::document_container {
    std::string base;
    std::string pageAddress;  // the page's own address, without its fragment
    // Used while the document is created; the constructor clears it afterwards, so later requests
    // find no fetcher and fail.
    ResourceFetcher fetch;
    // The width the page is laid out at, at least 1; it is also the media width and the base of
    // the client height.
    double layoutWidth = 0;
    std::string title;
    std::vector<LinkArea> linkAreas;
    std::map<std::string, std::shared_ptr<Image>> images;  // by absolute address; null: not available
    // Fonts created for litehtml, owned here under the id litehtml keeps; nextFont counts up from
    // 1, so each id is new.
    std::map<litehtml::uint_ptr, std::unique_ptr<Font>> fonts;
    litehtml::uint_ptr nextFont = 1;
    // The clip rectangles litehtml has set and not yet removed, the newest last.
    std::vector<litehtml::position> clips;
    // The address of each style sheet already imported, which bounds @import chains and ends
    // cycles.
    std::set<std::string> importedSheets;
    long long decodedPixels = 0;  // of all pictures kept
    // Holds the default style sheet the document is created from.
    litehtml::context context;
    litehtml::document::ptr document;

    ~Impl() {
        // The document deletes its fonts through this container.
        document.reset();
    }

    // The absolute address of `src` as written in a page or a style sheet
    // whose own address is `baseurl` (the page's when there is none).
    std::optional<std::string> absolute(const char* src, const char* baseurl) const {
        // Missing or empty src gives nothing; resolving, and any failure to, is left to
        // resolveWebAddress.
        if (!src || !*src) return std::nullopt;
        const std::string from = baseurl && *baseurl ? std::string(baseurl) : base;
        return resolveWebAddress(from, src);
    }

    // The address of a resource to fetch: without its fragment.
    std::optional<std::string> resource(const char* src, const char* baseurl) const {
        auto address = absolute(src, baseurl);
        // find gives npos when there is no '#', and the min turns that into a no-op erase;
        // "a.png#x" becomes "a.png".
        if (address) address->erase(std::min(address->find('#'), address->size()));
        return address;
    }

    std::optional<std::string> fetchBytes(const std::string& address) {
        // No fetcher, no answer from it, or more than kMaxDocumentBytes all give nothing.
        if (!fetch) return std::nullopt;
        std::optional<std::string> bytes = fetch(address);
        if (!bytes || bytes->size() > kMaxDocumentBytes) return std::nullopt;
        return bytes;
    }

    std::shared_ptr<Image> image(const char* src, const char* baseurl) const {
        // Only looks in the cache and never fetches: nullptr when the picture was never requested,
        // or failed and was not supplied later.
        auto address = resource(src, baseurl);
        if (!address) return nullptr;
        auto it = images.find(*address);
        return it == images.end() ? nullptr : it->second;
    }

    // Runs a drawing step inside the clips litehtml has set.
    template <class F>
    void clipped(cairo_t* cr, F&& draw) {
        cairo_save(cr);
        // Every active clip is intersected in turn; the radii litehtml passes with a clip are not
        // kept, so clips are square, and the restore lifts them after the step.
        for (const auto& c : clips) {
            cairo_rectangle(cr, c.x, c.y, c.width, c.height);
            cairo_clip(cr);
        }
        draw();
        cairo_restore(cr);
    }

    void drawImage(cairo_t* cr, const Image& img, const litehtml::background_paint& bg) {
        // Without a size from litehtml the picture's own pixel size is used.
        const double w = bg.image_size.width > 0 ? bg.image_size.width : img.width;
        const double h = bg.image_size.height > 0 ? bg.image_size.height : img.height;
        if (w <= 0 || h <= 0) return;
        cairo_save(cr);
        roundedRectangle(cr, bg.clip_box, bg.border_radius);
        cairo_clip(cr);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(img.surface);
        cairo_matrix_t m;
        // The pattern matrix maps page space to picture pixels: first shift by the picture's
        // position, then scale by picture pixels per drawn pixel, so a 100-pixel picture drawn 50
        // wide scales by 2.
        cairo_matrix_init_scale(&m, img.width / w, img.height / h);
        cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        // Without repeat only the picture's own rectangle is filled, and a surface pattern's
        // default extend leaves everything outside it clear.
        double x = bg.position_x, y = bg.position_y, rw = w, rh = h;
        switch (bg.repeat) {
            case litehtml::background_repeat_repeat:
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                // Repeating both ways fills the whole clip box; repeat-x and repeat-y widen only
                // one direction and keep the picture's position and size in the other.
                x = bg.clip_box.x, y = bg.clip_box.y, rw = bg.clip_box.width, rh = bg.clip_box.height;
                break;
            case litehtml::background_repeat_repeat_x:
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                x = bg.clip_box.x, rw = bg.clip_box.width;
                break;
            case litehtml::background_repeat_repeat_y:
                cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
                y = bg.clip_box.y, rh = bg.clip_box.height;
                break;
            default: break;
        }
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, x, y, rw, rh);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        cairo_restore(cr);
    }

    // The elements an in-page link can lead to: the first of each id in
    // document order, and the first <a> of each name.
    struct Anchors {
        // emplace keeps the first entry of a key, and anchors() fills these in document order, so
        // a repeated id maps to its first element.
        std::unordered_map<std::string, litehtml::element::ptr> ids, names;
    };

    // The links of the laid-out page: one area per line of each http or
    // https link.
    void collectLinks() {
        // Areas from an earlier layout are dropped first, since placements change with the width.
        linkAreas.clear();
        if (!document || !document->root()) return;
        std::optional<Anchors> anchorIndex;  // made at the first in-page link
        // An explicit stack rather than recursion, as pages may nest deeply; children are pushed
        // last to first so they pop in document order.
        std::vector<litehtml::element::ptr> stack{document->root()};
        while (!stack.empty()) {
            litehtml::element::ptr el = stack.back();
            stack.pop_back();
            const char* tag = el->get_tagName();
            const char* href = tag && std::strcmp(tag, "a") == 0 ? el->get_attr("href") : nullptr;
            // An <a> that is not visible makes no area, but the walk still goes on into its
            // children.
            if (href && el->is_visible()) {
                if (auto address = absolute(href, nullptr)) addLinkAreas(el, *address, anchorIndex);
                continue;  // a link inside a link is the outer one
            }
            for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)));
        }
    }

    void addLinkAreas(const litehtml::element::ptr& link, const std::string& href,
                      std::optional<Anchors>& anchorIndex) {
        std::vector<CGRect> rects;
        auto add = [&rects](const litehtml::position& p) {
            // Boxes without area are dropped.
            if (p.width <= 0 || p.height <= 0) return;
            const CGRect r = CGRectMake(p.x, p.y, p.width, p.height);
            // Boxes of one line join into one area.
            if (!rects.empty()) {
                CGRect& last = rects.back();
                // Two boxes share a line when they overlap vertically and the new one starts no
                // further left: (10,0,30,16) and (40,0,20,16) join into (10,0,50,16), while a box
                // at y 16 starts a new area.
                const bool sameLine = r.origin.y < CGRectGetMaxY(last) && CGRectGetMaxY(r) > last.origin.y &&
                                      r.origin.x >= last.origin.x;
                if (sameLine) {
                    const double x0 = last.origin.x, y0 = std::min(last.origin.y, r.origin.y);
                    const double x1 = std::max(CGRectGetMaxX(last), CGRectGetMaxX(r));
                    const double y1 = std::max(CGRectGetMaxY(last), CGRectGetMaxY(r));
                    last = CGRectMake(x0, y0, x1 - x0, y1 - y0);
                    return;
                }
            }
            rects.push_back(r);
        };
        // A link that is not inline is one area, its placement widened by paddings and borders to
        // its border box.
        if (link->get_display() != litehtml::display_inline) {
            litehtml::position p = link->get_placement();
            p += link->get_paddings();
            p += link->get_borders();
            add(p);
        } else {
            // An inline link's own box is not placed: its contents are.
            std::vector<litehtml::element::ptr> stack{link};
            while (!stack.empty()) {
                litehtml::element::ptr el = stack.back();
                stack.pop_back();
                if (!el->is_visible()) continue;
                // Leaves and descendants that are not inline have a placed box and are not walked
                // into; inline elements with children are.
                if (el != link && (el->get_children_count() == 0 || el->get_display() != litehtml::display_inline)) {
                    litehtml::position p = el->get_placement();
                    if (el->get_display() != litehtml::display_inline) {
                        p += el->get_paddings();
                        p += el->get_borders();
                    }
                    add(p);
                    continue;
                }
                for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)));
            }
        }
        // Each area starts as a link elsewhere, with no target top.
        LinkArea area{CGRectZero, href, false, std::nullopt};
        const size_t hash = href.find('#');
        // In-page only when the part before '#' is exactly the page address: with page address P,
        // "P#s" leads to the element of "s", while "P?q#s" stays an ordinary link.
        if (hash != std::string::npos && !pageAddress.empty() && href.compare(0, hash, pageAddress) == 0 &&
            hash == pageAddress.size()) {
            area.inPage = true;
            // The anchor index is built once, at the first in-page link, and reused for the rest
            // of the walk.
            if (!anchorIndex) anchorIndex = anchors();
            area.targetTop = anchorTopOf(href.substr(hash + 1), *anchorIndex);
        }
        // Each line's rectangle becomes its own LinkArea with the same target; a link with no
        // placed box adds none.
        for (const CGRect& r : rects) {
            area.frame = r;
            linkAreas.push_back(area);
        }
    }

    Anchors anchors() const {
        Anchors found;
        if (!document || !document->root()) return found;
        std::vector<litehtml::element::ptr> stack{document->root()};
        while (!stack.empty()) {
            litehtml::element::ptr el = std::move(stack.back());
            stack.pop_back();
            // Any element's non-empty id counts; names count only on <a>.
            if (const char* id = el->get_attr("id"); id && *id) found.ids.emplace(id, el);
            const char* tag = el->get_tagName();
            if (const char* name = tag && std::strcmp(tag, "a") == 0 ? el->get_attr("name") : nullptr; name && *name)
                found.names.emplace(name, el);
            for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)));
        }
        return found;
    }

    // Where the fragment `fragment` of this page is: the element of that id,
    // else the <a> of that name; the empty fragment and "top" are the top of
    // the page when nothing else bears them.
    std::optional<double> anchorTopOf(const std::string& fragment, const Anchors& anchors) const {
        // Fragments are percent-decoded before lookup, so "caf%C3%A9" finds the id "café".
        const std::string name = percentDecoded(fragment);
        if (!name.empty()) {
            // An id wins over an <a> name.
            if (auto it = anchors.ids.find(name); it != anchors.ids.end()) return topOf(it->second);
            if (auto it = anchors.names.find(name); it != anchors.names.end()) return topOf(it->second);
        }
        // When no element bears it, an empty fragment or "top" in any case gives 0; any other
        // unknown fragment gives nothing.
        if (name.empty() || strcasecmp(name.c_str(), "top") == 0) return 0.0;
        return std::nullopt;
    }

    // The top of an element's border box in document points. An inline
    // element's own box is not placed: its first placed content is; an
    // element with no box of its own (an empty <a name>) is where the
    // content after it starts.
    double topOf(const litehtml::element::ptr& target) const {
        // A box placed in its own right gives its border-box top, never above 0.
        if (target->get_display() != litehtml::display_inline && target->get_display() != litehtml::display_none) {
            litehtml::position p = target->get_placement();
            p += target->get_paddings();
            p += target->get_borders();
            return std::max(0, p.y);
        }
        // Depth first from the target, then on past it in document order.
        std::vector<litehtml::element::ptr> stack{target};
        auto pushAfter = [&stack](litehtml::element::ptr el) {
            // The siblings after `el`, and after each of its ancestors.
            std::vector<litehtml::element::ptr> later;
            // Climbs from el to the root; at each level the siblings after the current element are
            // taken in order, nearest level first.
            for (litehtml::element::ptr p = el->parent(); p; el = p, p = p->parent()) {
                bool after = false;
                for (size_t i = 0; i < p->get_children_count(); ++i) {
                    litehtml::element::ptr child = p->get_child(int(i));
                    if (after) later.push_back(child);
                    if (child == el) after = true;
                }
            }
            // Inserted reversed at the bottom of the stack, so they pop only after the target's
            // own subtree is done, and then in document order.
            stack.insert(stack.begin(), later.rbegin(), later.rend());
        };
        pushAfter(target);
        while (!stack.empty()) {
            litehtml::element::ptr el = stack.back();
            stack.pop_back();
            if (!el->is_visible()) continue;
            const bool inlineBox = el->get_display() == litehtml::display_inline;
            // The first visible placed box with any size gives the top, e.g. the paragraph after
            // an empty <a name>.
            if (el != target && (!inlineBox || el->get_children_count() == 0)) {
                litehtml::position p = el->get_placement();
                if (!inlineBox) {
                    p += el->get_paddings();
                    p += el->get_borders();
                }
                if (p.height > 0 || p.width > 0) return std::max(0, p.y);
            }
            for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)));
        }
        // With nothing placed at or after it, the target's own placement is used.
        return std::max(0, target->get_placement().y);
    }

    // litehtml::document_container

    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        auto f = std::make_unique<Font>();
        // Sizes are kept to 1–1000; a lone monospace family is scaled down, so 16 becomes 13.
        double points = std::clamp(size, 1, 1000);
        if (isMonospaceAlone(faceName)) points = std::max(1.0, std::round(points * 13 / 16));
        const std::string family = genericFamilyOf(faceName);
        // Bold is chosen by name, for weight 600 and above, by appending "-Bold" to the generic
        // family's name.
        f->font = UIFont::fontWithNamesize(weight >= 600 ? family + "-Bold" : family, points);
        f->italic = italic == litehtml::fontStyleItalic;
        f->decoration = decoration;
        const double line = TextMeasure::measurer().lineHeight(f->font);
        // The line height comes from the measurer, the ascent is taken as the point size and the
        // descent as the rest, never below 0: 16 points on a 19-point line give ascent 16, descent
        // 3.
        f->metrics.height = int(std::lround(line));
        f->metrics.ascent = int(std::lround(points));
        f->metrics.descent = std::max(0, f->metrics.height - f->metrics.ascent);
        f->metrics.x_height = int(std::lround(points / 2));
        // Set when any line decoration is asked for, so spaces are drawn too and the lines run
        // across the gaps between words.
        f->metrics.draw_spaces = (decoration & (litehtml::font_decoration_underline |
                                                litehtml::font_decoration_linethrough |
                                                litehtml::font_decoration_overline)) != 0;
        if (fm) *fm = f->metrics;
        // Ids count up from 1 and are never reused within a page.
        const litehtml::uint_ptr id = nextFont++;
        fonts[id] = std::move(f);
        return id;
    }

    // An id not in the map is ignored by erase.
    void delete_font(litehtml::uint_ptr font) override { fonts.erase(font); }

    const Font* fontOf(litehtml::uint_ptr font) const {
        auto it = fonts.find(font);
        return it == fonts.end() ? nullptr : it->second.get();
    }

    int text_width(const char* text, litehtml::uint_ptr font) override {
        const Font* f = fontOf(font);
        // An unknown font id or empty text measures 0.
        if (!f || !text || !*text) return 0;
        const TextMeasurer& measurer = TextMeasure::measurer();
        const std::string s = text;
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        double width = 0;
        // E.g. " a" is measured as ". a." less "..", which keeps the leading space's width.
        if (blank(s.front()) || blank(s.back())) {
            // The measurer leaves blanks at the ends of a line out; a space
            // between words has its width all the same.
            width = measurer.measure("." + s + ".", f->font, 0, 0).width - measurer.measure("..", f->font, 0, 0).width;
        } else {
            width = measurer.measure(s, f->font, 0, 0).width;
        }
        // The tiny epsilon keeps a width that is whole up to rounding from being rounded up:
        // 10.0000001 gives 10, 10.3 gives 11.
        return std::max(0, int(std::ceil(width - 1e-6)));
    }

    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font, litehtml::web_color color,
                   const litehtml::position& pos) override {
        const Font* f = fontOf(font);
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!f || !text || !*text || !cr) return;
        clipped(cr, [&] {
            setColor(cr, color);
            render::TextStyle style;
            style.font = f->font;
            // Laid out by the shared text engine with only the font set; the colour comes from the
            // cairo source just set.
            PangoLayout* layout = render::TextEngine::shared().layout(text, style);
            // The box top plus the font's ascent gives the baseline; the layout is then moved up
            // by its own baseline so the two meet.
            const double baseline = pos.y + f->metrics.ascent;
            const double layoutBaseline =
                double(pango_layout_get_baseline(layout)) / PANGO_SCALE * render::TextEngine::layoutScale(layout);
            cairo_save(cr);
            cairo_translate(cr, pos.x, baseline);
            if (f->italic) {
                // Slanted from the baseline.
                cairo_matrix_t shear;
                // The matrix maps (x, y) to (x − 0.2y, y): points above the baseline, where y is
                // negative, shift right, so glyphs lean forward.
                cairo_matrix_init(&shear, 1, 0, -0.2, 1, 0, 0);
                cairo_transform(cr, &shear);
            }
            cairo_move_to(cr, 0, -layoutBaseline);
            render::TextEngine::show(cr, layout);
            cairo_restore(cr);
            const double size = f->font.pointSize();
            // Lines are a sixteenth of the point size thick, at least 1: at 16 points they are 1
            // thick, the underline one thickness below the baseline and the strike-through 4.8
            // above it.
            const double thickness = std::max(1.0, size / 16);
            auto line = [&](double y) {
                cairo_rectangle(cr, pos.x, y, pos.width, thickness);
                cairo_fill(cr);
            };
            if (f->decoration & litehtml::font_decoration_underline) line(baseline + thickness);
            if (f->decoration & litehtml::font_decoration_linethrough) line(baseline - size * 0.3);
            // The overline runs along the top of the text box, and every line spans the box's full
            // width.
            if (f->decoration & litehtml::font_decoration_overline) line(pos.y);
        });
    }

    // 96 pixels to 72 points: 12pt gives 16px.
    int pt_to_px(int pt) const override { return int(std::lround(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return render::kSansSerifFontName; }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr) return;
        // A marker picture is drawn only when already loaded, stretched over the marker box as one
        // unrepeated background; otherwise the shape for the list style is drawn.
        if (!marker.image.empty()) {
            if (auto img = image(marker.image.c_str(), marker.baseurl)) {
                litehtml::background_paint bg;
                bg.clip_box = bg.border_box = bg.origin_box = marker.pos;
                bg.image_size.width = marker.pos.width;
                bg.image_size.height = marker.pos.height;
                bg.position_x = marker.pos.x;
                bg.position_y = marker.pos.y;
                bg.repeat = litehtml::background_repeat_no_repeat;
                clipped(cr, [&] { drawImage(cr, *img, bg); });
                return;
            }
        }
        const litehtml::position& p = marker.pos;
        clipped(cr, [&] {
            setColor(cr, marker.color);
            switch (marker.marker_type) {
                case litehtml::list_style_type_disc:
                    // The disc fits the box width; the circle strokes a 1-wide ring inset by half
                    // its width so it stays inside the box.
                    cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
                    cairo_fill(cr);
                    break;
                case litehtml::list_style_type_circle:
                    cairo_set_line_width(cr, 1);
                    cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
                    cairo_stroke(cr);
                    break;
                case litehtml::list_style_type_square:
                    cairo_rectangle(cr, p.x, p.y, p.width, p.height);
                    cairo_fill(cr);
                    break;
                // Other marker types draw nothing here.
                default: break;
            }
        });
    }

    void load_image(const char* src, const char* baseurl, bool /*redraw_on_ready*/) override {
        auto address = resource(src, baseurl);
        // An address already in the cache, loaded or failed, is never fetched again.
        if (!address || images.count(*address)) return;
        std::shared_ptr<Image> img;
        // Decoding is budgeted by what the page has left; the decoded size is checked again below,
        // as it may differ from the header's.
        if (auto bytes = fetchBytes(*address)) img = decodeImage(*bytes, kMaxPagePixels - decodedPixels);
        if (img) {
            const long long pixels = (long long)img->width * img->height;
            if (decodedPixels + pixels > kMaxPagePixels)
                img = nullptr;
            else
                decodedPixels += pixels;
        }
        // A failure is stored as null, which marks the picture requested so addResource can fill
        // it later.
        images[*address] = img;
    }

    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override {
        if (auto img = image(src, baseurl)) {
            sz.width = img->width;
            sz.height = img->height;
        } else {
            // Unavailable pictures report 0×0.
            sz.width = sz.height = 0;
        }
    }

    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr) return;
        clipped(cr, [&] {
            // A fully transparent colour is not filled.
            if (bg.color.alpha > 0) {
                setColor(cr, bg.color);
                roundedRectangle(cr, bg.clip_box, bg.border_radius);
                cairo_fill(cr);
            }
            if (!bg.image.empty()) {
                if (auto img = image(bg.image.c_str(), bg.baseurl.c_str())) drawImage(cr, *img, bg);
            }
        });
    }

    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p,
                      bool /*root*/) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr) return;
        auto visible = [](const litehtml::border& side) {
            return side.width > 0 && side.style != litehtml::border_style_none &&
                   side.style != litehtml::border_style_hidden && side.color.alpha > 0;
        };
        const litehtml::border_radiuses& r = b.radius;
        // Any non-zero horizontal radius counts as rounded.
        const bool rounded = r.top_left_x || r.top_right_x || r.bottom_left_x || r.bottom_right_x;
        auto same = [](const litehtml::border& x, const litehtml::border& y) {
            return x.width == y.width && x.style == y.style && x.color.red == y.color.red &&
                   x.color.green == y.color.green && x.color.blue == y.color.blue && x.color.alpha == y.color.alpha;
        };
        // Only four identical visible sides become one rounded ring; other rounded borders fall
        // through to the square strips below.
        if (rounded && visible(b.top) && same(b.top, b.left) && same(b.top, b.right) && same(b.top, b.bottom)) {
            // One ring between the outer and the inner rounded edge.
            clipped(cr, [&] {
                setColor(cr, b.top.color);
                roundedRectangle(cr, p, r);
                litehtml::position inner = p;
                litehtml::margins widths;
                widths.left = b.left.width, widths.right = b.right.width;
                widths.top = b.top.width, widths.bottom = b.bottom.width;
                // The inner edge is the outer box shrunk by each side's width, and the radii
                // shrink with it.
                inner -= widths;
                litehtml::border_radiuses innerRadii = r;
                innerRadii -= widths;
                // When the borders fill the box, no inner path is added and the whole shape fills.
                if (inner.width > 0 && inner.height > 0) roundedRectangle(cr, inner, innerRadii);
                // Even-odd fill leaves the inner shape clear, so only the ring is painted.
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                cairo_fill(cr);
            });
            return;
        }
        clipped(cr, [&] {
            auto strip = [&](const litehtml::border& side, double x, double y, double w, double h) {
                if (!visible(side) || w <= 0 || h <= 0) return;
                setColor(cr, side.color);
                if (side.style == litehtml::border_style_dotted || side.style == litehtml::border_style_dashed) {
                    // Dots as long as the border is wide, dashes three
                    // times that, along the middle of the strip.
                    const double width = std::min(w, h);
                    // A 2-wide dotted border gets dashes and gaps of 2; dashed makes them 6.
                    const double dash = side.style == litehtml::border_style_dotted ? width : 3 * width;
                    cairo_save(cr);
                    cairo_rectangle(cr, x, y, w, h);
                    cairo_clip(cr);
                    cairo_set_line_width(cr, width);
                    cairo_set_dash(cr, &dash, 1, 0);
                    if (w >= h) {
                        cairo_move_to(cr, x, y + h / 2);
                        cairo_line_to(cr, x + w, y + h / 2);
                    } else {
                        cairo_move_to(cr, x + w / 2, y);
                        cairo_line_to(cr, x + w / 2, y + h);
                    }
                    cairo_stroke(cr);
                    cairo_restore(cr);
                    return;
                }
                // Double borders thinner than 3 are drawn solid.
                if (side.style == litehtml::border_style_double && std::min(w, h) >= 3) {
                    // Two lines a third of the width each.
                    const double third = std::min(w, h) / 3;
                    if (w >= h) {
                        cairo_rectangle(cr, x, y, w, third);
                        cairo_rectangle(cr, x, y + h - third, w, third);
                    } else {
                        cairo_rectangle(cr, x, y, third, h);
                        cairo_rectangle(cr, x + w - third, y, third, h);
                    }
                    cairo_fill(cr);
                    return;
                }
                cairo_rectangle(cr, x, y, w, h);
                cairo_fill(cr);
            };
            // Top and bottom span the full width and the sides fit between them, so the corners
            // are painted by the top and bottom strips.
            strip(b.top, p.x, p.y, p.width, b.top.width);
            strip(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
            strip(b.left, p.x, p.y + b.top.width, b.left.width, p.height - b.top.width - b.bottom.width);
            strip(b.right, p.right() - b.right.width, p.y + b.top.width, b.right.width,
                  p.height - b.top.width - b.bottom.width);
        });
    }

    // A missing caption clears the title.
    void set_caption(const char* caption) override { title = caption ? caption : ""; }

    void set_base_url(const char* base_url) override {
        if (!base_url) return;
        // A <base> address is resolved against the current base; one that does not resolve is
        // ignored.
        if (auto address = resolveWebAddress(base, base_url)) base = *address;
    }

    // Nothing to do for these calls: link areas are gathered after layout by collectLinks.
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}

    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (text.empty()) return;
        switch (tt) {
            case litehtml::text_transform_uppercase:
                // Each byte is changed on its own with std::toupper or std::tolower.
                for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
                break;
            case litehtml::text_transform_lowercase:
                for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
                break;
            case litehtml::text_transform_capitalize:
                // capitalize raises only the first byte of the text it is given.
                text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
                break;
            default: break;
        }
    }

    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
        // Cleared first, so any refusal below leaves an empty sheet.
        text.clear();
        auto address = resource(url.c_str(), baseurl.c_str());
        // Each style sheet once (an @import cycle ends), and only so many:
        // imports are read by recursion.
        if (!address || importedSheets.size() >= kMaxStyleSheets || !importedSheets.insert(*address).second) return;
        auto bytes = fetchBytes(*address);
        // A sheet holding a NUL byte is taken as binary and dropped.
        if (!bytes || bytes->find('\0') != std::string::npos) return;
        text = std::move(*bytes);
        // The sheet's own address becomes its base, so its relative addresses and nested imports
        // resolve against it.
        baseurl = *address;
    }

    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        // Clips nest as a stack; del_clip removes the newest and ignores an empty stack.
        clips.push_back(pos);
    }
    void del_clip() override {
        if (!clips.empty()) clips.pop_back();
    }

    void get_client_rect(litehtml::position& client) const override {
        // The client area is the layout width wide and 1.5 times that tall; get_media_features
        // reports the same sizes.
        client = litehtml::position(0, 0, int(layoutWidth), int(layoutWidth * 1.5));
    }

    std::shared_ptr<litehtml::element> create_element(const char* tag, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>& doc) override {
        // Tags are lowered before lookup, so <TABLE> gets the same element class as <table>.
        return tag ? presentationalElement(lowered(tag), doc) : nullptr;
    }

    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = int(layoutWidth);
        media.height = media.device_height = int(layoutWidth * 1.5);
        // The screen reports 8 bits per colour and 96 dpi.
        media.color = 8;
        media.color_index = 256;
        media.monochrome = 0;
        media.resolution = 96;
    }

    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        // Fixed, whatever language the page declares.
        language = "zh";
        culture = "zh-CN";
    }

    void split_text(const char* text, const std::function<void(const char*)>& on_word,
                    const std::function<void(const char*)>& on_space) override {
        const std::string s = text ? text : "";
        std::string word;
        size_t i = 0;
        // Whitespace goes out as spaces, each break-around character as a word of its own, and
        // runs of other characters as words: "ab 中文" gives word "ab", space " ", word "中", word
        // "文".
        while (i < s.size()) {
            const size_t start = i;
            const char32_t c = nextCodePoint(s, i);
            // The piece is the raw bytes just read, so an invalid byte, read as U+FFFD, stays in
            // its word unchanged.
            const std::string piece = s.substr(start, i - start);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                if (!word.empty()) on_word(word.c_str());
                word.clear();
                on_space(piece.c_str());
            } else if (breaksAround(c)) {
                if (!word.empty()) on_word(word.c_str());
                word.clear();
                on_word(piece.c_str());
            } else {
                word += piece;
            }
        }
        // The last word is passed on at the end.
        if (!word.empty()) on_word(word.c_str());
    }
};

HtmlDocument::HtmlDocument(const std::string& html, const std::string& baseAddress, ResourceFetcher fetch,
                           double width, bool checked)
    : m(std::make_unique<Impl>()) {
    m->base = baseAddress;
    // The page's own address is the base resolved against itself, fragment removed; addLinkAreas
    // compares links with it to find in-page ones.
    if (auto own = resolveWebAddress(baseAddress, baseAddress)) {
        m->pageAddress = *own;
        m->pageAddress.erase(std::min(m->pageAddress.find('#'), m->pageAddress.size()));
    }
    m->fetch = std::move(fetch);
    // Widths below 1 are raised to 1.
    m->layoutWidth = std::max(1.0, width);
    // Binary or empty input leaves no document: empty() then holds, and layout, drawing and anchor
    // lookups do nothing.
    if (!looksLikeText(html)) return;
    if (!checked) {
        const PageOutline outline = outlinePage(html, baseAddress);
        // A page nested past either limit is refused before litehtml sees it, unless the caller
        // already checked it.
        if (outline.depth > kMaxNesting || outline.tableDepth > kMaxTableNesting) return;
    }
    // The default sheet must be in the context before the document is created from it.
    m->context.load_master_stylesheet(kDefaultStyleSheet);
    m->document = litehtml::document::createFromUTF8(html.c_str(), m.get(), &m->context);
    // Everything is read: the fetch function is not kept past the page.
    m->fetch = nullptr;
    if (m->document) layout(width);
}

HtmlDocument::~HtmlDocument() = default;

bool HtmlDocument::addResource(const std::string& address, const std::string& bytes) {
    auto it = m->images.find(address);
    // Only a picture that was requested and failed can be supplied: an empty page, an unknown
    // address, one already loaded or oversized bytes are refused.
    if (empty() || it == m->images.end() || it->second || bytes.size() > kMaxDocumentBytes) return false;
    std::shared_ptr<Image> img = decodeImage(bytes, kMaxPagePixels - m->decodedPixels);
    if (!img) return false;
    const long long pixels = (long long)img->width * img->height;
    // Checked again with the decoded size, as in load_image; nothing is laid out again here, so
    // the picture's size counts from the next layout.
    if (m->decodedPixels + pixels > kMaxPagePixels) return false;
    m->decodedPixels += pixels;
    it->second = std::move(img);
    return true;
}

bool HtmlDocument::empty() const {
    // Empty when there is no document, or the parser gave it no root.
    return !m->document || !m->document->root();
}

void HtmlDocument::layout(double width) {
    m->layoutWidth = std::max(1.0, width);
    // The width is kept even when the page is empty.
    if (empty()) return;
    // Media queries follow the width.
    m->document->media_changed();
    m->document->render(int(m->layoutWidth));
    // Link areas depend on placements, so they are gathered after rendering.
    m->collectLinks();
}

double HtmlDocument::width() const {
    return m->layoutWidth;
}

CGSize HtmlDocument::contentSize() const {
    if (empty()) return CGSizeZero;
    // Never narrower than the layout width, and wider when the content overflows it.
    return {std::max<double>(m->layoutWidth, m->document->width()), double(m->document->height())};
}

const std::string& HtmlDocument::title() const {
    return m->title;
}

const std::vector<LinkArea>& HtmlDocument::links() const {
    return m->linkAreas;
}

std::optional<double> HtmlDocument::anchorTop(const std::string& fragment) const {
    // An empty fragment gives nothing here, whereas inside a link's address it means the top of
    // the page.
    if (empty() || fragment.empty()) return std::nullopt;
    // The anchor index is built anew on each call.
    return m->anchorTopOf(fragment, m->anchors());
}

void HtmlDocument::draw(cairo_t* cr, const CGRect& visible) const {
    if (empty() || !cr) return;
    // litehtml's clip is in whole pixels: the origin is floored and the size ceiled plus one, so x
    // 10.5 with width 20.2 becomes x 10, width 22.
    const litehtml::position clip(int(std::floor(visible.origin.x)), int(std::floor(visible.origin.y)),
                                  int(std::ceil(visible.size.width)) + 1, int(std::ceil(visible.size.height)) + 1);
    cairo_save(cr);
    cairo_rectangle(cr, visible.origin.x, visible.origin.y, visible.size.width, visible.size.height);
    cairo_clip(cr);
    // Clips left from an earlier draw are cleared so litehtml's set_clip calls start from none,
    // and cleared again once drawing ends.
    m->clips.clear();
    m->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    m->clips.clear();
    cairo_restore(cr);
}

}  // namespace web
