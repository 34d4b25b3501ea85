// The address the payment program hands back when it returns to the
// application, read as the application delegate reads it: host "safepay",
// the query with its percent escapes replaced, then the result in it.

#include "platform/clients/PaymentResultParser.h"
#include "platform/kit/NSURL.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The whole address, and the input taken as the query itself.
    std::optional<std::string> query;
    if (auto url = NSURL::URLWithString(text)) {
        (void)url->host();
        if (url->query()) query = NSURL::stringByReplacingPercentEscapes(*url->query());
    }
    for (const std::string* q : std::initializer_list<const std::string*>{query ? &*query : nullptr, &text}) {
        if (!q) continue;
        if (auto result = PaymentResultParser::parse(*q)) (void)result->isPaid();
    }
    return 0;
}
