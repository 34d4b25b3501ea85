#pragma once
// What a page is made of before it is laid out: its elements as the HTML
// parser builds them (every element counted, whatever the parser did with
// the tags), its <base>, its style sheets, and whether its style sheets stay
// within a page's limits. The page process refuses a page here, before
// litehtml (which works by recursion and whose table layout grows with each
// nested table) ever sees it.

#include <optional>
#include <string>
#include <vector>

#include "platform/web/host/PageLimits.h"

namespace web {

struct PageOutline {
    int depth = 0;       // the deepest element, the root <html> being 1
    int tableDepth = 0;  // tables inside tables
    size_t elements = 0;
    std::string base;                      // the page's address, or its <base>
    std::vector<std::string> styleSheets;  // absolute addresses of <link rel="stylesheet">, in order
    std::string inlineStyle;               // the text of its <style> elements
};

// The outline of `html` (parsed with the same parser litehtml uses, walked
// without recursion); `address` is the page's own.
PageOutline outlinePage(const std::string& html, const std::string& address);

// Why a page cannot be shown (the message the view shows), or nothing.
std::optional<std::string> refusePage(const PageOutline& outline, const PageLimits& limits);

// Addresses of the style sheets a sheet imports, resolved against its own.
std::vector<std::string> importedStyleSheets(const std::string& css, const std::string& sheetAddress);

// The compound selectors the longest selector of `css` chains ("div p > a"
// is three).
int longestSelector(const std::string& css);

// Why these style sheets (with the page's <style> text) cannot be used, or nothing.
std::optional<std::string> refuseStyles(const std::vector<std::string>& sheets, const PageLimits& limits);

}  // namespace web
