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
// then the old one, left under the staging name, is removed. Until then the
// old content stays whole: a failed unpacking (a full disk) leaves it. A staging
// folder not committed is removed with its StagedFolder. What a killed
// process left is removed by removeStale() at the next start.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class StagedFolder {
public:
    // Makes the staging folder (0755) beside `target`; nullptr, with `error`,
    // when it cannot be made. The parent folder is opened once; the staging
    // folder and the target are then reached only relative to it, and never
    // through a link standing at their names.
    static std::unique_ptr<StagedFolder> make(const std::filesystem::path& target, std::string* error = nullptr);

    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Where the content is to be written until commit(): by name, and the
    // folder itself as it was made (write through this, not the name).
    const std::filesystem::path& path() const { return m_path; }
    int fd() const { return m_fd; }

    // Replaces whatever stands at the target (a folder, a file, a link,
    // which is removed and never followed) by the staging folder. False,
    // with `error`, when it cannot be moved, or the staging name no longer
    // leads to the folder made; the target is then as it was.
    bool commit(std::string* error = nullptr);

    // Whether `name` is a staging name ("." name ".unpacking-" pid "-" hex).
    static bool isStagingName(std::string_view name);

    // Removes from `store` (not below it) every staging folder whose process
    // is gone: those of a process still running are being filled.
    static void removeStale(const std::filesystem::path& store);

    // Removes `name` in the folder open at `dirFd`: a folder with everything
    // below it, anything else itself. Links are removed, never followed.
    static bool removeAt(int dirFd, const std::string& name);

    // Removes `target` without making the caller wait for a content of many
    // files: a folder is at once renamed, in its parent, to a staging name
    // (so that nothing takes it for content any more, and a new copy can be
    // placed at the name) and removed on a thread of its own; what a process
    // ended half way leaves goes with removeStale() at the next start.
    // Anything else at the name (a file, a link, never followed) is removed
    // at once.
    static void removeInBackground(const std::filesystem::path& target);

    // How many folders removeInBackground() is still removing.
    static int removalsInFlight();

private:
    StagedFolder() = default;
    // Whether the staging name still leads to the folder made.
    bool stagingIsOurs() const;

    int m_parent = -1;
    int m_fd = -1;
    std::string m_name;        // the staging folder's, in the parent; empty once committed
    std::string m_targetName;  // the target's, in the parent
    std::filesystem::path m_target;
    std::filesystem::path m_path;
};
