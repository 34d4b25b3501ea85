#pragma once
// A content folder filled beside its place and moved there only when
// complete, so that a process ended half way never leaves a half content
// that counts as present.
//
// The staging folder is ".<name>.unpacking-<pid>-<random>" beside the target
// "<name>": its leading "." keeps it from ever being taken for a content
// folder (download names never start with "."). commit() puts it in the
// target's place: where the file system can, the two names are exchanged in
// one step, so the target is at every moment the old folder or the new one;
// then the old one, left under the staging name, is removed. A staging
// folder not committed is removed with its StagedFolder. What a killed
// process left is removed by removeStale() at the next start.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class StagedFolder {
public:
    // Makes the staging folder (0755) beside `target`; nullptr, with `error`,
    // when it cannot be made.
    static std::unique_ptr<StagedFolder> make(const std::filesystem::path& target, std::string* error = nullptr);

    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Where the content is to be written until commit().
    const std::filesystem::path& path() const { return m_path; }

    // Replaces whatever stands at the target (a folder, a file, a link) by
    // the staging folder. False, with `error`, when it cannot be moved; the
    // target is then as it was.
    bool commit(std::string* error = nullptr);

    // Whether `name` is a staging name ("." name ".unpacking-" pid "-" hex).
    static bool isStagingName(std::string_view name);

    // Removes from `store` (not below it) every staging folder whose process
    // is gone: those of a process still running are being filled.
    static void removeStale(const std::filesystem::path& store);

private:
    StagedFolder(std::filesystem::path target, std::filesystem::path path)
        : m_target(std::move(target)), m_path(std::move(path)) {}

    std::filesystem::path m_target;
    std::filesystem::path m_path;
};
