/*
 * Screens a page and its style sheets before layout. outlinePage first runs a quick textual
 * estimate of nesting and refuses to parse past kMaxEstimatedNesting; otherwise it parses with
 * gumbo and walks the tree without recursion, counting elements, nesting depth and table depth,
 * and collecting the <base>, the stylesheet links and the inline <style> text. refusePage turns
 * the outline into a refusal message against PageLimits. importedStyleSheets lists a sheet's
 * @import addresses, and refuseStyles refuses sheets by total size or by their longest selector.
 */
#include "platform/web/PageOutline.h"

#include <gumbo.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/web/HtmlDocument.h"
#include "platform/web/host/PageMessages.h"

namespace web {
namespace {

// Pages estimated deeper than this are not even parsed.
constexpr int kMaxEstimatedNesting = 2048;

// Owns one gumbo parse for its scope; `out` may be null, and only a non-null result is destroyed.
struct Output {
    GumboOutput* out;
    explicit Output(const std::string& html)
        : out(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size())) {}
    ~Output() {
        if (out) gumbo_destroy_output(&kGumboDefaultOptions, out);
    }
};

// Null when the attribute is absent, so callers can test presence in an if.
const char* attribute(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? a->value : nullptr;
}

// Whether a rel attribute lists "stylesheet" (and not "alternate").
bool isStyleSheetRel(const char* rel) {
    if (!rel) return false;
    // A lowercased copy makes the match case-insensitive.
    std::string r = rel;
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Matches only whole blank-separated tokens: "alternate stylesheet" has both and is refused,
    // and "stylesheets" does not match because the character after the word is not a blank.
    auto has = [&](const std::string& word) {
        size_t i = 0;
        while ((i = r.find(word, i)) != std::string::npos) {
            const bool startOk = i == 0 || std::isspace(static_cast<unsigned char>(r[i - 1]));
            const size_t end = i + word.size();
            if (startOk && (end == r.size() || std::isspace(static_cast<unsigned char>(r[end])))) return true;
            i = end;
        }
        return false;
    };
    return has("stylesheet") && !has("alternate");
}

// Joins only the direct text children; text inside nested elements is left out, and a non-element
// gives an empty string.
std::string textOf(const GumboNode* node) {
    std::string s;
    if (node->type != GUMBO_NODE_ELEMENT) return s;
    const GumboVector& kids = node->v.element.children;
    for (unsigned i = 0; i < kids.length; ++i) {
        auto* k = static_cast<const GumboNode*>(kids.data[i]);
        if (k->type == GUMBO_NODE_TEXT || k->type == GUMBO_NODE_WHITESPACE || k->type == GUMBO_NODE_CDATA)
            s += k->v.text.text;
    }
    return s;
}

// CSS without its comments.
std::string withoutComments(const std::string& css) {
    std::string out;
    out.reserve(css.size());
    size_t i = 0;
    while (i < css.size()) {
        if (css.compare(i, 2, "/*") == 0) {
            const size_t end = css.find("*/", i + 2);
            if (end == std::string::npos) break;
            i = end + 2;
            out += ' ';
            continue;
        }
        out += css[i++];
    }
    return out;
}

// The compound selectors of one selector (combinators and blanks separate them).
int compoundCount(const std::string& selector) {
    int count = 0;
    bool inCompound = false;
    int bracket = 0;
    int paren = 0;
    // Counts runs of non-separator characters; blanks and combinators inside brackets or
    // parentheses do not split, so "a[title='x y'] > b:not(.c d)" counts 2. An unmatched ']' or
    // ')' leaves its counter at zero.
    for (char c : selector) {
        if (c == '[') ++bracket;
        if (c == ']' && bracket) --bracket;
        if (c == '(') ++paren;
        if (c == ')' && paren) --paren;
        const bool separator =
            !bracket && !paren && (std::isspace(static_cast<unsigned char>(c)) || c == '>' || c == '+' || c == '~');
        if (separator) {
            inCompound = false;
        } else if (!inCompound) {
            inCompound = true;
            ++count;
        }
    }
    return count;
}

// Elements whose end tag may be left out (the parser closes them): they do
// not count as nesting in the estimate below.
bool closesImplicitly(const std::string& tag) {
    // Void elements and elements with optional end tags; they are never pushed onto the open
    // stack.
    static const char* const kTags[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
                                        "meta", "param", "source", "track", "wbr", "p", "li", "dt", "dd",
                                        "tr", "td", "th", "option", "optgroup", "rb", "rt", "rp", "thead",
                                        "tbody", "tfoot", "colgroup", "caption", "html", "head", "body"};
    for (const char* t : kTags)
        if (tag == t) return true;
    return false;
}

// Formatting elements: the parser may reopen them after a misnested end tag.
bool isFormatting(const std::string& tag) {
    static const char* const kTags[] = {"a",     "b",      "big", "code", "em", "font", "i",
                                        "nobr",  "s",      "small", "strike", "strong", "tt", "u"};
    for (const char* t : kTags)
        if (tag == t) return true;
    return false;
}

// A quick estimate of how deeply the elements of `html` nest, made before
// parsing (the parser takes time in proportion to the nesting for every
// element): a start tag opens an element, an end tag closes the open element of its name (and
// those opened after it), a formatting element only when it is the last one
// open; comments and the text of script, style and similar elements are
// skipped.
bool estimatedDeeperThan(const std::string& html, int limit) {
    std::vector<std::string> open;
    size_t i = 0;
    const size_t n = html.size();
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    while (i < n) {
        size_t lt = html.find('<', i);
        // A '<' as the last character ends the scan.
        if (lt == std::string::npos || lt + 1 >= n) break;
        if (html.compare(lt, 4, "<!--") == 0) {
            size_t end = html.find("-->", lt + 4);
            if (end == std::string::npos) break;
            i = end + 3;
            continue;
        }
        size_t p = lt + 1;
        bool closing = false;
        if (html[p] == '/') {
            closing = true;
            ++p;
        }
        size_t nameStart = p;
        while (p < n && (std::isalnum(static_cast<unsigned char>(html[p])) || html[p] == '-')) ++p;
        // Not a tag name ("<!DOCTYPE", "< b", "<3"): only the '<' is skipped and the search goes
        // on.
        if (p == nameStart || !std::isalpha(static_cast<unsigned char>(html[nameStart]))) {
            i = lt + 1;
            continue;
        }
        const std::string tag = lower(html.substr(nameStart, p - nameStart));
        size_t gt = html.find('>', p);
        if (gt == std::string::npos) break;
        // gt is at least p, which is past the name's first character, so gt - 1 stays inside the
        // name or after it.
        const bool selfClosing = html[gt - 1] == '/';
        i = gt + 1;
        if (closing) {
            if (isFormatting(tag)) {
                // A misnested "<b><i></b>" leaves both open, which counts as deeper, the way a
                // parser reopening formatting elements would nest deeper.
                if (!open.empty() && open.back() == tag) open.pop_back();
            } else if (auto it = std::find(open.rbegin(), open.rend(), tag); it != open.rend()) {
                // Closes the matched element and everything opened after it; an end tag with no
                // open match changes nothing.
                open.erase(std::prev(it.base()), open.end());
            }
            continue;
        }
        if (tag == "script" || tag == "style" || tag == "textarea" || tag == "title" || tag == "xmp" ||
            tag == "noscript" || tag == "iframe" || tag == "noembed" || tag == "noframes") {
            // The raw text runs to the matching end tag; without one, to
            // the end of the page.
            size_t end = i;
            // Finds the next "</" followed by the tag name in any case; i is left on that end tag,
            // which the next pass reads and ignores because raw-text elements are never pushed.
            while ((end = html.find("</", end)) != std::string::npos &&
                   lower(html.substr(end + 2, tag.size())) != tag)
                end += 2;
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        // Everything after <plaintext> is text, so nothing more can nest.
        if (tag == "plaintext") break;
        if (selfClosing || closesImplicitly(tag)) continue;
        open.push_back(tag);
        // Returns as soon as the open count first exceeds the limit, without reading further.
        if (open.size() > size_t(limit)) return true;
    }
    return false;
}


}  // namespace

PageOutline outlinePage(const std::string& html, const std::string& address) {
    PageOutline o;
    o.base = address;
    // Far too deep even by the estimate: not parsed at all.
    if (estimatedDeeperThan(html, kMaxEstimatedNesting)) {
        o.depth = kMaxEstimatedNesting + 1;
        return o;
    }
    Output parsed(html);
    // A failed parse gives an outline with only its base set.
    if (!parsed.out || !parsed.out->root) return o;
    // Each node with its depth and the tables around it; no recursion.
    struct Item {
        const GumboNode* node;
        int depth;
        int tables;
    };
    // The root counts as depth 1 and is inside no table.
    std::vector<Item> stack{{parsed.out->root, 1, 0}};
    // Resolved after the walk, so a <base> found later in document order still applies to links
    // read before it.
    std::vector<std::string> links;  // as written, resolved once <base> is known
    bool baseSeen = false;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const GumboNode* n = item.node;
        // Text, whitespace and comment nodes are neither counted nor descended into; template
        // elements count like any element.
        if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& e = n->v.element;
        ++o.elements;
        // A table counts itself, so a table directly inside a table gives 2.
        const int tables = item.tables + (e.tag == GUMBO_TAG_TABLE ? 1 : 0);
        o.depth = std::max(o.depth, item.depth);
        o.tableDepth = std::max(o.tableDepth, tables);
        // Only the first <base> that has an href counts; if that href cannot be resolved, the page
        // address stays the base and later <base> elements are still ignored.
        if (e.tag == GUMBO_TAG_BASE && !baseSeen) {
            if (const char* href = attribute(e, "href")) {
                if (auto b = resolveWebAddress(address, href)) o.base = *b;
                baseSeen = true;
            }
        } else if (e.tag == GUMBO_TAG_LINK && isStyleSheetRel(attribute(e, "rel"))) {
            if (const char* href = attribute(e, "href")) links.push_back(href);
        } else if (e.tag == GUMBO_TAG_STYLE) {
            o.inlineStyle += textOf(n);
            o.inlineStyle += '\n';
        }
        // Children pushed last first: they come off the stack in document order.
        for (unsigned i = e.children.length; i-- > 0;)
            stack.push_back({static_cast<const GumboNode*>(e.children.data[i]), item.depth + 1, tables});
    }
    for (const std::string& href : links) {
        auto a = resolveWebAddress(o.base, href);
        if (!a) continue;
        // The fragment is dropped and duplicates are skipped, so "a.css#x" and "a.css" are listed
        // once.
        a->erase(std::min(a->find('#'), a->size()));
        if (std::find(o.styleSheets.begin(), o.styleSheets.end(), *a) == o.styleSheets.end())
            o.styleSheets.push_back(*a);
    }
    return o;
}

std::optional<std::string> refusePage(const PageOutline& outline, const PageLimits& limits) {
    // Nesting is checked before tables; only the first limit exceeded gives its message.
    if (outline.depth > limits.maxNesting) return std::string(kMessageTooDeep);
    if (outline.tableDepth > limits.maxTableNesting) return std::string(kMessageTablesTooDeep);
    return std::nullopt;
}

std::vector<std::string> importedStyleSheets(const std::string& cssText, const std::string& sheetAddress) {
    std::vector<std::string> out;
    const std::string css = withoutComments(cssText);
    size_t i = 0;
    while ((i = css.find('@', i)) != std::string::npos) {
        ++i;
        // Reading past the end is bounded by the string's terminating NUL, which fails the
        // comparison.
        if (strncasecmp(css.c_str() + i, "import", 6) != 0) continue;
        size_t p = i + 6;
        while (p < css.size() && std::isspace(static_cast<unsigned char>(css[p]))) ++p;
        // Accepts both `@import url(...)` and `@import "..."`; blanks after "url(" are skipped.
        if (strncasecmp(css.c_str() + p, "url(", 4) == 0) {
            p += 4;
            while (p < css.size() && std::isspace(static_cast<unsigned char>(css[p]))) ++p;
        }
        std::string href;
        if (p < css.size() && (css[p] == '"' || css[p] == '\'')) {
            const char q = css[p];
            const size_t end = css.find(q, p + 1);
            // An unclosed quote ends the whole scan.
            if (end == std::string::npos) break;
            href = css.substr(p + 1, end - p - 1);
        } else {
            // A bare address ends at ')', a blank or ';', or at the end of the text.
            const size_t end = css.find_first_of(") \t\r\n;", p);
            href = css.substr(p, (end == std::string::npos ? css.size() : end) - p);
        }
        // Unlike outlinePage, duplicates are not removed here.
        if (href.empty()) continue;
        if (auto a = resolveWebAddress(sheetAddress, href)) {
            a->erase(std::min(a->find('#'), a->size()));
            out.push_back(*a);
        }
    }
    return out;
}

// The prelude gathers the text since the last '{', '}' or ';'; at each '{' that opens a rule
// rather than an at-rule, every comma-separated selector is counted and the largest count is kept,
// e.g. "a b, c > d e {" gives 2 and 3, so 3.
int longestSelector(const std::string& cssText) {
    const std::string css = withoutComments(cssText);
    int longest = 0;
    std::string prelude;
    int depth = 0;  // of braces
    for (size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '{') {
            // A rule's selectors, or an at-rule's prelude (not a selector).
            size_t start = prelude.find_first_not_of(" \t\r\n");
            if (start != std::string::npos && prelude[start] != '@') {
                size_t from = start;
                // The `<=` lets the last piece after the final comma be counted; a trailing comma
                // yields an empty piece counting 0.
                while (from <= prelude.size()) {
                    size_t comma = prelude.find(',', from);
                    if (comma == std::string::npos) comma = prelude.size();
                    longest = std::max(longest, compoundCount(prelude.substr(from, comma - from)));
                    from = comma + 1;
                }
            }
            prelude.clear();
            ++depth;
        } else if (c == '}') {
            prelude.clear();
            if (depth) --depth;
        } else if (c == ';') {
            prelude.clear();  // an @import or @charset ends here
        } else {
            prelude += c;
        }
    }
    return longest;
}

std::optional<std::string> refuseStyles(const std::vector<std::string>& sheets, const PageLimits& limits) {
    // Summed in 64 bits so many large sheets cannot overflow the total.
    uint64_t bytes = 0;
    for (const std::string& s : sheets) bytes += s.size();
    if (bytes > limits.maxStyleBytes) return std::string(kMessageStylesTooLarge);
    // The size check comes first, so oversized styles are refused before any selector is scanned.
    for (const std::string& s : sheets)
        if (longestSelector(s) > limits.maxSelectorParts) return std::string(kMessageStylesTooComplex);
    return std::nullopt;
}

}  // namespace web
