#pragma once
// Records of the value-added server: books with value-added resources, their
// resource categories and contents, the user's value-added books, subjects and
// provinces, and the record of the contents downloaded per book.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// One subject (LB 1) or one province (LB 2).
class XueKeAndShengFenInfo {
public:
    std::optional<std::string> MC;  // display name
    int32_t LB = 0;                 // 1 subject, 2 province
    int32_t BZ = 0;                 // sort order, ascending

    void parse(const nlohmann::json& d);
};

// A printed book that carries value-added resources.
class AppreciationBookInfo {
public:
    std::optional<std::string> TSID;  // from "ID"
    std::optional<std::string> TSMC;
    std::optional<std::string> BBNF;
    std::optional<std::string> SYNF;
    std::optional<std::string> TSFM;  // image base address + "TSFM"
    // The provinces the book applies to: "SYSF" split at every ",".
    std::vector<std::shared_ptr<XueKeAndShengFenInfo>> SYSF;

    void parse(const nlohmann::json& d);
};

// One resource category of a book.
class AppreciationServiceInfo {
public:
    std::optional<std::string> TSID;
    std::optional<std::string> FWXID;
    std::optional<std::string> FWXMC;
    int32_t FWNRSL = 0;
    std::optional<std::string> TPLJ;  // image base address + "TPLJ"; absent when missing

    void parse(const nlohmann::json& d);
};

// One downloadable content; also an entry of the download record.
class AppreciationContentInfo {
public:
    std::optional<std::string> NRID;
    std::optional<std::string> LJDZ;  // the link, percent-escaped on reading
    std::optional<std::string> FWXMC;
    std::optional<std::string> STMC;
    int32_t iTingID = 0;                      // "XH" - 101000 when "XH" is present
    std::optional<std::string> downLoadPath;  // the unpacked folder, when known

    void parse(const nlohmann::json& d);

    // The download record's dictionary: "NRID", "FWXMC", "STMC", "downLoadPath"
    // (the empty text for absent values). Refreshes downLoadPath first.
    nlohmann::json getDic();

    // The content folder's name: the link's last "/" piece cut before its
    // first "."; absent when the link is absent or the piece is no safe
    // download name (see DownloadName).
    std::optional<std::string> contentFolderName() const;
};

// The downloaded contents of one book.
class AppreciationContentLocationSaveInfo {
public:
    std::optional<std::string> bookid;
    std::vector<std::shared_ptr<AppreciationContentInfo>> infocontent;
};

// One of the user's value-added books with the subject and province chosen.
class AppreciationCodeInfo {
public:
    std::optional<std::string> TSID;
    std::optional<std::string> TSMC;
    std::optional<std::string> TSFM;  // image base address + "TSFM"
    std::optional<std::string> XK;
    std::optional<std::string> SF;

    void parse(const nlohmann::json& d);
};
