// What a page process sends, read as the program reads it
// (web::PageMessageReader on the I/O thread): any bytes either become
// checked reports or end the page, never crash or take without bound. The
// input's first line is the page the program sent (what it refers to), the
// second a style sheet it answered with, the rest the page process's bytes,
// read in two parts so that frames arrive split.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/web/host/PageMessageReader.h"

namespace {

std::string line(const std::string& input, size_t& pos) {
    const size_t nl = input.find('\n', pos);
    const size_t end = nl == std::string::npos ? input.size() : nl;
    std::string out = input.substr(pos, end - pos);
    pos = nl == std::string::npos ? input.size() : nl + 1;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    const std::string page = line(input, pos);
    const std::string sheet = line(input, pos);
    const std::string_view rest = std::string_view(input).substr(pos);

    web::PageLimits limits;
    limits.maxResources = 8;
    web::PageMessageReader reader(limits);
    web::PageWriter load(web::PageMessage::Load);
    load.text("http://school.example.com/book/ch1.html").text(page).f64(320).u32(0);
    web::writeLimits(load, limits);
    reader.sent(load.frame());
    web::PageWriter answer(web::PageMessage::Resource);
    answer.text("http://school.example.com/book/s.css").u32(1).text(sheet);
    reader.sent(answer.frame());

    std::vector<web::PageReport> reports;
    const size_t half = rest.size() / 2;
    if (reader.read(rest.substr(0, half), reports)) reader.read(rest.substr(half), reports);
    // What the main thread would keep.
    size_t kept = 0;
    for (const web::PageReport& r : reports) {
        kept += r.addresses.size() + r.message.size();
        if (r.laid) kept += r.laid->links.size();
        if (r.tile.surface) ++kept;
    }
    return kept == size_t(-1);
}
