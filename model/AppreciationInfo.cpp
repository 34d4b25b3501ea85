/*
 * Fills the value-added server's records from reply objects, each parse reading its keys through
 * ReplyValue, so a missing or oddly typed key gives an absent text or 0. Image fields get the
 * configured image base address in front of the server's path, and a book's "SYSF" text is split
 * into province records. A content's link is percent-escaped as soon as it is read, so
 * contentFolderName and getDic both derive the download folder from the escaped link; getDic also
 * looks on disk under Utility::zengzhiPath() and updates downLoadPath.
 */
#include "model/AppreciationInfo.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/Settings.h"
#include "core/Utility.h"
#include "model/ReplyValue.h"
#include "platform/archive/DownloadName.h"

namespace fs = std::filesystem;
using ReplyValue::text;

namespace {

// An image address: the base address followed by the server's relative path.
std::optional<std::string> imageAddress(const nlohmann::json& d, const char* key) {
    // text() also turns a number into its JSON text, so a numeric path still gets the prefix; the
    // result is absent only for a missing key, null, an object or an array.
    auto t = text(d, key);
    if (!t) return std::nullopt;
    return Settings::shared().imageBaseAddress + *t;
}

}  // namespace

void XueKeAndShengFenInfo::parse(const nlohmann::json& d) {
    MC = text(d, "MC");
    LB = ReplyValue::integer(d, "LB");
    BZ = ReplyValue::integer(d, "BZ");
}

void AppreciationBookInfo::parse(const nlohmann::json& d) {
    TSID = text(d, "ID");
    TSMC = text(d, "TSMC");
    BBNF = text(d, "BBNF");
    SYNF = text(d, "SYNF");
    TSFM = imageAddress(d, "TSFM");
    // Cleared first so that parsing the same record again replaces the provinces instead of adding
    // to them.
    SYSF.clear();
    if (auto all = text(d, "SYSF")) {
        size_t start = 0;
        while (true) {
            // Every comma ends one piece: "A,,B" gives three provinces "A", "" and "B", a trailing
            // comma gives a last empty one, and an empty "SYSF" text still gives one province with
            // an empty name.
            size_t comma = all->find(',', start);
            auto province = std::make_shared<XueKeAndShengFenInfo>();
            province->MC = all->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            SYSF.push_back(std::move(province));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
}

void AppreciationServiceInfo::parse(const nlohmann::json& d) {
    TSID = text(d, "TSID");
    FWXID = text(d, "FWXID");
    FWXMC = text(d, "FWXMC");
    FWNRSL = ReplyValue::integer(d, "FWNRSL");
    TPLJ = imageAddress(d, "TPLJ");
}

void AppreciationContentInfo::parse(const nlohmann::json& d) {
    NRID = text(d, "NRID");
    LJDZ = text(d, "LJDZ");
    FWXMC = text(d, "FWXMC");
    STMC = text(d, "STMC");
    // A missing or null "XH" leaves iTingID as it already was.
    const auto& xh = ReplyValue::received(d, "XH");
    if (!xh.is_null()) {
        // The subtraction runs in 64 bits after integer() has clamped, so it cannot overflow:
        // "101005" gives 5, and INT32_MIN minus 101000 is held at INT32_MIN by the next line.
        int64_t id = int64_t(ReplyValue::integer(xh)) - 101000;
        iTingID = static_cast<int32_t>(std::max<int64_t>(id, INT32_MIN));
    }
    // Only a present key overwrites, so a missing one keeps the path already known.
    if (auto path = text(d, "downLoadPath")) downLoadPath = path;
    // Escaping runs on the text just read from `d`, so parsing the same object twice does not
    // escape twice.
    if (LJDZ) LJDZ = Utility::addPercentEscapes(*LJDZ);
}

std::optional<std::string> AppreciationContentInfo::contentFolderName() const {
    if (!LJDZ) return std::nullopt;
    auto name = DownloadName::fromAddress(*LJDZ);
    if (!name) return std::nullopt;
    return name->folderName;
}

nlohmann::json AppreciationContentInfo::getDic() {
    nlohmann::json d = nlohmann::json::object();
    d["NRID"] = NRID.value_or("");
    d["FWXMC"] = FWXMC.value_or("");
    d["STMC"] = STMC.value_or("");
    // A folder that does not exist, or whose check fails (ec set), leaves downLoadPath as it was.
    if (auto name = contentFolderName()) {
        fs::path folder = fs::path(Utility::zengzhiPath()) / *name;
        std::error_code ec;
        if (fs::exists(folder, ec)) downLoadPath = folder.string();
    }
    d["downLoadPath"] = downLoadPath.value_or("");
    return d;
}

void AppreciationCodeInfo::parse(const nlohmann::json& d) {
    TSID = text(d, "TSID");
    TSMC = text(d, "TSMC");
    TSFM = imageAddress(d, "TSFM");
    XK = text(d, "XK");
    SF = text(d, "SF");
}
