// A server's reply as the plain-http client reads it, arriving in pieces
// whose size the first byte picks, then the connection closing; and the
// address a redirect names, resolved and taken apart.

#include "platform/http/PlainHttp.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t step = 1 + data[0] % 64;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);

    plainhttp::ReplyReader reader;
    size_t body = 0;
    int heads = 0;
    reader.onHead = [&] {
        ++heads;
        return true;
    };
    reader.onBody = [&](const char*, size_t n) {
        body += n;
        return true;
    };
    for (size_t i = 0; i < reply.size() && reader.state() == plainhttp::ReplyReader::State::Reading; i += step)
        reader.feed(reply.data() + i, std::min(step, reply.size() - i));
    reader.closed();
    // A reply read whole had one head and no more body than it announced;
    // a failed one says why unless a callback stopped it.
    if (reader.state() == plainhttp::ReplyReader::State::Done) {
        if (heads != 1) std::abort();
        if (reader.contentLength() >= 0 && body != static_cast<size_t>(reader.contentLength())) std::abort();
    }
    if (reader.state() == plainhttp::ReplyReader::State::Failed && reader.error().empty()) std::abort();
    if (reader.state() == plainhttp::ReplyReader::State::Reading) std::abort();

    const std::string next = plainhttp::resolveLocation("http://127.0.0.1:8640/a/b?c", reader.location());
    if (auto address = plainhttp::parseAddress(next)) {
        for (char c : address->target + address->hostHeader)
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) std::abort();
    }
    return 0;
}
