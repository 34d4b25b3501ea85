#pragma once
// Shared set-up of the fuzz targets: a private Documents folder (in /dev/shm
// when there is one, so that the state files' fsync costs nothing), the
// shipped settings, and log lines swallowed.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "platform/kit/JsonNesting.h"

namespace fuzzsupport {

inline const std::filesystem::path& documents() {
    // Kept for the whole process (the clean-up at exit still reads it).
    static const std::filesystem::path* const folder = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/mochuan-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        auto* made = new std::filesystem::path(std::filesystem::path(pattern) / "Documents");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(documents().parent_path(), ec);
        });
        Utility::setDocumentPath(*made);
        Log::setSink([](const std::string&) {});
        return made;
    }();
    return *folder;
}

// The singletons dropped, so that the next use reads the files again.
inline void freshState() {
    UserMgr::discardShared();
    RunTimeState::discardShared();
}

// Every string of `v` that starts with "@" replaced by the rest encrypted
// with `key` as the servers encrypt their fields, so that inputs reach what
// lies behind the decryption.
inline void encryptMarked(nlohmann::json& v, const std::string& key, int depth = 0) {
    if (depth > 32) return;
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (!s.empty() && s[0] == '@') v = Utility::AES_Block_EncryptByKey(s.substr(1), key);
    } else if (v.is_structured()) {
        for (auto& e : v) encryptMarked(e, key, depth + 1);
    }
}

// The reply text with its marked strings encrypted; the text unchanged when
// it is no JSON or nests deeper than the readers take (writing such a value
// back out would overflow the harness's own stack).
inline std::string withEncryptedFields(const std::string& reply, const std::string& key) {
    if (reply.find('@') == std::string::npos || !JsonNesting::within(reply)) return reply;
    nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
    if (j.is_discarded()) return reply;
    encryptMarked(j, key);
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline std::string text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A request of the net layer reading a reply as it does when one arrives,
// without a transfer.
template <class Request>
struct Reader : Request {
    void read(const std::string& text) { this->readReply(text); }
};

}  // namespace fuzzsupport
