/*
 * Fills e-book store records: BookStoreInfo::parse overwrites only the fields whose keys the reply
 * carries and decrypts the download address, and BookStoreCategory reads a category with one new
 * BookStoreInfo per element of its "book" array.
 */
#include "model/BookStoreInfo.h"

#include "core/Settings.h"
#include "core/Utility.h"
#include "model/ReplyValue.h"

namespace {

// False for anything but an object, so parsing a non-object leaves every field unchanged.
bool has(const nlohmann::json& d, const char* key) {
    return d.is_object() && d.contains(key);
}

}  // namespace

std::optional<std::string> BookStoreInfo::decryptBookUrl(const std::string& encrypted) {
    auto plain = Utility::AES_Block_DecryptByKey(encrypted, Settings::shared().valueAddedAesKey);
    if (!plain) return std::nullopt;
    size_t pdf = plain->find(".pdf");
    // Cut right after the first ".pdf": "a/b.pdf?x=1" becomes "a/b.pdf".
    if (pdf != std::string::npos) plain->resize(pdf + 4);
    return plain;
}

void BookStoreInfo::parse(const nlohmann::json& d) {
    using ReplyValue::text;
    // A key that is present but null, an object or an array clears the field; only a missing key
    // keeps it.
    if (has(d, "bookname")) bookname = text(d, "bookname");
    if (has(d, "image")) image = text(d, "image");
    // A missing or empty "image_adv" keeps the banner already known.
    if (auto adv = text(d, "image_adv"); adv && !adv->empty()) image_adv = adv;
    if (has(d, "author")) author = text(d, "author");
    if (has(d, "trial")) trial = text(d, "trial");
    if (has(d, "bookurl")) {
        // An address that does not decrypt leaves the one already known.
        if (auto encrypted = text(d, "bookurl"))
            if (auto url = decryptBookUrl(*encrypted)) bookurl = url;
    }
    if (has(d, "intro")) intro = text(d, "intro");
    if (has(d, "id")) ID = ReplyValue::integer(d, "id");
    if (has(d, "point")) point = ReplyValue::integer(d, "point");
    if (has(d, "down")) down = ReplyValue::integer(d, "down");
}

void BookStoreCategory::parse(const nlohmann::json& d) {
    code = ReplyValue::received(d, "type");
    name = ReplyValue::text(d, "typename");
    bookStoreInfos = ReplyValue::list<BookStoreInfo>(d, "book");
}
