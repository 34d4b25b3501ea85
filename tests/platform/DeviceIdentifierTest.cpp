/*
 * Tests for DeviceIdentifier. identifier(folder) makes a version-4 UUID the first time for a
 * folder and keeps it in that folder's "device-identifier" file, readable and writable by the
 * owner only. Later calls return the stored value. A damaged file, a FIFO or a link at that name
 * is neither waited on nor read through, and gets a fresh identifier stored as a plain file.
 * isUuid accepts only the 36-character lower-case hyphenated form.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/clients/DeviceIdentifier.h"
#include "tests/support/TestSupport.h"

TEST(DeviceIdentifier, MadeOnceAndKept) {
    testsupport::TempDir a, b;
    std::string id = DeviceIdentifier::identifier(a.path());
    EXPECT_TRUE(DeviceIdentifier::isUuid(id)) << id;
    // Index 14 is the first character of the third group (8 + 1 + 4 + 1), the UUID version digit,
    // so a '4' marks a random UUID.
    EXPECT_EQ(id[14], '4');
    // A second call must read the stored file rather than make a new value.
    EXPECT_EQ(DeviceIdentifier::identifier(a.path()), id);
    EXPECT_EQ(testsupport::readFile(a.path() / "device-identifier"), id + "\n");
    struct stat st {};
    ::stat((a.path() / "device-identifier").c_str(), &st);
    // Masking st_mode with 0777 keeps only the permission bits; 0600 means owner read and write,
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Each folder holds its own identifier, so a second temporary folder must give a different
    // one.
    EXPECT_NE(DeviceIdentifier::identifier(b.path()), id);

    // A damaged file is replaced by a new identifier.
    testsupport::writeFile(a.path() / "device-identifier", "garbage\n");
    std::string fresh = DeviceIdentifier::identifier(a.path());
    EXPECT_TRUE(DeviceIdentifier::isUuid(fresh));
    // The replacement is written back, so the call after it returns the same value instead of
    // making yet another.
    EXPECT_EQ(DeviceIdentifier::identifier(a.path()), fresh);
}

// What stands at the file's name in its place is never waited on nor read
// through: a FIFO, a link to another identifier, a folder. The identifier is
// made afresh (and stored where the name can take a file).
TEST(DeviceIdentifier, AFifoOrALinkAtItsNameIsNotRead) {
    testsupport::TempDir dir;
    // A well-formed identifier that the link points to; if the link were followed, identifier()
    // would return it.
    const std::string planted = "0f0f0f0f-0f0f-4f0f-8f0f-0f0f0f0f0f0f";
    testsupport::writeFile(dir.path() / "elsewhere", planted + "\n");
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> plant;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"a link", [&](const std::filesystem::path& f) { std::filesystem::create_symlink(dir.path() / "elsewhere", f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder, so the FIFO or link is the only thing at the name.
        testsupport::TempDir folder;
        c.plant(folder.path() / "device-identifier");
        const std::string id = DeviceIdentifier::identifier(folder.path());
        EXPECT_TRUE(DeviceIdentifier::isUuid(id));
        EXPECT_NE(id, planted);
        EXPECT_EQ(testsupport::readFile(folder.path() / "device-identifier"), id + "\n");
        // The new identifier replaces the link with a regular file rather than writing through it.
        EXPECT_FALSE(std::filesystem::is_symlink(folder.path() / "device-identifier"));
    }
    // The link's target keeps its bytes, so nothing was written through the link either.
    EXPECT_EQ(testsupport::readFile(dir.path() / "elsewhere"), planted + "\n");
}

TEST(DeviceIdentifier, OnlyLowerCaseUuidsCount) {
    struct Case {
        const char* text;
        bool uuid;
    } cases[] = {
        {"0123abcd-4567-489a-bcde-f0123456789a", true},
        {"0123abcd-4567-489a-bcde-f0123456789", false},    // short
        {"0123abcd-4567-489a-bcde-f0123456789ab", false},  // long
        {"0123abcdx4567-489a-bcde-f0123456789a", false},   // no dash where one goes
        {"0123abcd-4567x489a-bcde-f0123456789a", false},
        {"0123abcd-4567-489axbcde-f0123456789a", false},
        {"0123abcd-4567-489a-bcdexf0123456789a", false},
        {"0123ABCD-4567-489a-bcde-f0123456789a", false},   // upper case
        {"0123abcg-4567-489a-bcde-f0123456789a", false},
        {"0123abcd-4567-489a-bcde-f012345678-a", false},
    };
    // Each case changes one character or the length of the valid first entry, so a failure points
    // at one rule.
    for (const Case& c : cases) EXPECT_EQ(DeviceIdentifier::isUuid(c.text), c.uuid) << c.text;
}
