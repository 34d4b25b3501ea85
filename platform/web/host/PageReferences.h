#pragma once
// The addresses a page refers to, as the program finds them in what it
// fetched for the page: the page's own text (attributes that name an
// address, url(...) and @import in it) and the style sheets it answered
// with (url(...) and @import), each resolved as the page process resolves
// it (WebAddress.h) against the page's address, its <base> and the sheet's
// own address. A page process asks for nothing else: an address no page
// refers to is not fetched for it.
//
// The search is a single pass over the bytes and errs on the side of more:
// any such attribute of any tag counts, in comments and scripts too.

#include <string>
#include <string_view>
#include <unordered_set>

namespace web {

class PageReferences {
public:
    // The page (HTML) at `address`.
    void addPage(std::string_view html, const std::string& address);
    // A style sheet (or any sub-resource, read as one) at `address`.
    void addSheet(std::string_view css, const std::string& address);
    // Whether `address` (without its fragment) is referred to.
    bool contains(const std::string& address) const;
    size_t size() const { return m_addresses.size(); }

private:
    std::unordered_set<std::string> m_addresses;
};

}  // namespace web
