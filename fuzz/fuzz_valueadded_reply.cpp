// The value-added server's replies as its requests read them: the status
// "statusCode", then the list in the encrypted "JSON" field of the request
// chosen by the first byte (subjects and provinces, books, resource
// categories, contents, the user's books). The contents' links give their
// folder names and download-record entries as the screens use them.
//
// Strings that start with "@" are encrypted with the value-added key first:
// {"statusCode":"200","JSON":"@[{...}]"} reaches the list readers.

#include "core/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "net/NetWorkAppreciation.h"

namespace {

template <class Request>
void list(const std::string& reply) {
    fuzzsupport::Reader<Request> r;
    r.read(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::documents();
    if (size < 1) return 0;
    const std::string reply =
        fuzzsupport::withEncryptedFields(fuzzsupport::text(data + 1, size - 1), Settings::shared().valueAddedAesKey);
    switch (data[0] % 5) {
    case 0: list<NetWorkGetXueKeAndShengFen>(reply); break;
    case 1: list<NetWorkGetAppreciationBook>(reply); break;
    case 2: list<NetWorkGetAppreciationServiceByBook>(reply); break;
    case 3: {
        fuzzsupport::Reader<NetWorkGetAppreciationContent> r;
        r.read(reply);
        for (const auto& c : r.datas) {
            if (auto folder = c->contentFolderName())
                if (folder->empty() || (*folder)[0] == '.' ||
                    folder->find_first_of(std::string("/\\\0", 3)) != std::string::npos)
                    __builtin_trap();
            (void)c->getDic();
        }
        break;
    }
    default: list<NetWorkGetMyAppreciationBook>(reply); break;
    }
    return 0;
}
