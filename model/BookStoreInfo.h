#pragma once
// E-book store records: a category of the store's front page and one e-book.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class BookStoreInfo {
public:
    int32_t ID = 0;
    std::optional<std::string> bookname;
    std::optional<std::string> image;      // cover address
    std::optional<std::string> image_adv;  // banner address
    std::optional<std::string> author;
    std::optional<std::string> trial;      // sample pages address
    std::optional<std::string> bookurl;    // download address (decrypted, cut after ".pdf")
    std::optional<std::string> intro;
    int32_t point = 0;
    int32_t down = 0;

    // Overwrites only the fields whose keys `d` carries, so a detail reply
    // completes the record a list made.
    void parse(const nlohmann::json& d);

    // The download address from its encrypted form: decrypted under the
    // value-added key and cut right after the first ".pdf"; absent when it
    // does not decrypt.
    static std::optional<std::string> decryptBookUrl(const std::string& encrypted);
};

class BookStoreCategory {
public:
    nlohmann::json code;  // "type" as received; sent back in that kind
    std::optional<std::string> name;
    std::vector<std::shared_ptr<BookStoreInfo>> bookStoreInfos;

    void parse(const nlohmann::json& d);
};
