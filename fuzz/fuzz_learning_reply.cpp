// The learning server's replies as its requests read them: the status
// "error", then the records of the request chosen by the first byte
// (questions, listening exercises and their details, results, e-books and
// categories, points, purchases). The addresses the records carry go through
// the download-name helper as the screens hand them to it.
//
// Strings that start with "@" are encrypted with the value-added key first
// (the e-books' "bookurl").

#include "core/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "net/NetWorkLearning.h"
#include "platform/archive/DownloadName.h"

namespace {

void address(const std::optional<std::string>& a) {
    if (!a) return;
    if (auto name = DownloadName::fromAddress(*a)) {
        // Names that stay inside the download folder.
        for (const std::string* n : {&name->fileName, &name->folderName})
            if (n->empty() || (*n)[0] == '.' || n->find_first_of(std::string("/\\\0", 3)) != std::string::npos)
                __builtin_trap();
        (void)name->kind();
    }
}

void ting(const std::shared_ptr<TingInfo>& t) {
    address(t->audio);
    address(t->subtitle);
}

void book(const std::shared_ptr<BookStoreInfo>& b) {
    address(b->bookurl);
}

template <class Request, class Each>
void list(const std::string& reply, Each each) {
    fuzzsupport::Reader<Request> r;
    r.read(reply);
    for (const auto& d : r.datas) each(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::documents();
    if (size < 1) return 0;
    const std::string reply =
        fuzzsupport::withEncryptedFields(fuzzsupport::text(data + 1, size - 1), Settings::shared().valueAddedAesKey);
    auto none = [](const auto&) {};
    switch (data[0] % 12) {
    case 0: list<NetWorkGetRandomTest>(reply, none); break;
    case 1: list<NetWorkMyTestList>(reply, none); break;
    case 2: list<NetWorkGetTingList>(reply, ting); break;
    case 3: list<NetWorkGetTingResultList>(reply, none); break;
    case 4: {
        fuzzsupport::Reader<NetWorkGetTingDetail> r;
        r.tingInfo = std::make_shared<TingInfo>();
        r.read(reply);
        ting(r.tingInfo);
        break;
    }
    case 5: {
        fuzzsupport::Reader<NetWorkGetTingIsBuy> r;
        r.tingInfo = std::make_shared<TingInfo>();
        r.read(reply);
        break;
    }
    case 6: {
        fuzzsupport::Reader<NetWorkGetBookStoreIndex> r;
        r.read(reply);
        for (const auto& c : r.datas)
            for (const auto& b : c->bookStoreInfos) book(b);
        for (const auto& b : r.arrayAdv) book(b);
        break;
    }
    case 7: list<NetWorkGetBookStoreList>(reply, book); break;
    case 8: {
        fuzzsupport::Reader<NetWorkGetBookStoreDetail> r;
        r.bookStoreInfo = std::make_shared<BookStoreInfo>();
        r.read(reply);
        book(r.bookStoreInfo);
        break;
    }
    case 9: {
        fuzzsupport::Reader<NetWorkGetBookStoreIsBuy> r;
        r.bookStoreInfo = std::make_shared<BookStoreInfo>();
        r.read(reply);
        break;
    }
    case 10: {
        fuzzsupport::Reader<NetWorkGetUserTestPoint> r;
        r.read(reply);
        break;
    }
    default: list<NetWorkMyBookList>(reply, book); break;
    }
    return 0;
}
