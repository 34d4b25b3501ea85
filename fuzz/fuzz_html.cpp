// HTML pages and the style sheets and pictures they ask for, through the
// page process's own code: a hostile page is refused or laid out and drawn,
// never crashes. The input's first line is the page's style sheet (and
// picture) bytes, the rest the page.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/PageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    const std::string resource = nl == std::string::npos ? std::string() : input.substr(0, nl);
    const std::string page = nl == std::string::npos ? input : input.substr(nl + 1);
    fuzzsupport::runPage("http://school.example.com/book/ch1.html", page, resource);
    return 0;
}
