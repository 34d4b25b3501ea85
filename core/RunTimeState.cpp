/*
 * Keeps one lazily created RunTimeState and copies its role and its saved-contents list between
 * two property lists in Documents and memory. sharedRun() creates it on the first call, sets the
 * role to -1, then reads both files, so a missing or damaged runtime.plist leaves -1. File paths
 * come from Utility::documentPath() on each call, so after discardShared() the next sharedRun()
 * reads from whatever Documents folder is set then.
 */
#include "core/RunTimeState.h"

#include <filesystem>

#include "core/Log.h"
#include "core/Utility.h"
#include "model/ReplyValue.h"
#include "platform/kit/PropertyList.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<RunTimeState>& shared() {
    static std::unique_ptr<RunTimeState> s;
    return s;
}

fs::path documentFile(const char* name) {
    return fs::path(Utility::documentPath()) / name;
}

}  // namespace

RunTimeState& RunTimeState::sharedRun() {
    auto& s = shared();
    if (!s) {
        s = std::make_unique<RunTimeState>();
        s->nRole = -1;
        s->readRuntimePlist();
        s->getLocationSaved();
    }
    return *s;
}

void RunTimeState::discardShared() {
    shared().reset();
}

void RunTimeState::readRuntimePlist() {
    auto file = PropertyList::readFile(documentFile("runtime.plist"));
    // nRole is left unchanged when the file is missing, is not an array, or is empty.
    if (!file || !file->is_array() || file->empty()) return;
    const auto& first = (*file)[0];
    // Anything but a number (or a number in text) is a damaged file, and a
    // number that is no role (1 junior, 2 senior) counts as no role stored:
    // the role is asked again rather than sent to the server.
    if (!first.is_number() && !first.is_string()) return;
    const int32_t role = ReplyValue::integer(first);
    // Any other value, such as 0 or 3, leaves nRole as it was, which is -1 when called from
    // sharedRun().
    if (role == 1 || role == 2) nRole = role;
}

void RunTimeState::writeRuntimePlist() {
    // Writes the one-element array that readRuntimePlist() expects; a role of -1 is written as it
    // is and read back as no role.
    PropertyList::writeFile(documentFile("runtime.plist"), nlohmann::json::array({nRole}));
}

void RunTimeState::getLocationSaved() {
    auto file = PropertyList::readFile(documentFile("LocationSavedFile.plist"));
    // The list is cleared first, so a missing file gives an empty list. Books and contents that
    // are not objects are skipped.
    arrayLocationSaved.clear();
    if (!file) return;
    for (const auto& book : ReplyValue::array(*file, "Books")) {
        if (!book.is_object()) continue;
        auto entry = std::make_shared<AppreciationContentLocationSaveInfo>();
        entry->bookid = ReplyValue::text(book, "TuShuId");
        for (const auto& content : ReplyValue::array(book, "Contents")) {
            if (!content.is_object()) continue;
            auto info = std::make_shared<AppreciationContentInfo>();
            info->parse(content);
            entry->infocontent.push_back(std::move(info));
        }
        arrayLocationSaved.push_back(std::move(entry));
    }
}

void RunTimeState::setLocationSaved() {
    nlohmann::json books = nlohmann::json::array();
    for (const auto& entry : arrayLocationSaved) {
        nlohmann::json contents = nlohmann::json::array();
        for (const auto& info : entry->infocontent) contents.push_back(info->getDic());
        // A book without an id is written with an empty TuShuId.
        books.push_back({{"TuShuId", entry->bookid.value_or("")}, {"Contents", contents}});
    }
    // "write ok" is logged only when the write succeeds; a failed write logs nothing.
    if (PropertyList::writeFile(documentFile("LocationSavedFile.plist"), {{"Books", books}})) Log::line("write ok");
}
