#pragma once
// Shared test helpers: temporary folders, the shipped settings, a fresh
// Documents folder per test.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// A folder under the system temp folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// `size` bytes of noise, the same for the same seed (std::mt19937).
std::string randomBytes(std::size_t size, unsigned seed);

// Whether `condition` holds within `seconds`, asked every 10 ms: for what the
// program does on threads of its own (a folder removed in the background).
bool eventually(const std::function<bool()>& condition, double seconds = 20);

// How long the calling thread was held by what it did: the time between two
// readings less the time it stood ready but waiting for a processor (from
// /proc/thread-self/schedstat; the bare time where that is not kept). A test
// that a call never holds the main thread long measures with this, so that a
// machine busy with other tests does not count against the call.
class HeldClock {
public:
    HeldClock();
    double seconds() const;  // since made
private:
    double m_start;
};

// The outside clients back to their start: nothing scripted or recorded, the
// push client's identifier kept in `documentsParent` (as Utility's), images
// cached in `documentsParent`/ImageCache, feedback posted to the feedback
// address of the settings in force, no external movie player, files offered
// to other programs recorded and taken (never handed to a real program).
// DocumentsTest calls it.
void resetClients(const std::filesystem::path& documentsParent);

// Test fixture: a fresh Documents folder, the user and run-time singletons
// discarded, the outside clients reset and the main loop reset before each test.
class DocumentsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path documents() const { return m_docs->path(); }

private:
    std::unique_ptr<TempDir> m_docs;
};

}  // namespace testsupport
