/*
 * Checks how UserMgr and RunTimeState read and write their property-list files in the Documents
 * folder. userinfo.plist holds the user name and alert switch, runtime.plist the role, and
 * LocationSavedFile.plist the download records; logging out or changing user removes cached
 * replies. Tests write a file, call discardShared so the next sharedMgr or sharedRun reads again,
 * and compare fields. Files the application writes are expected to be owner-only, and damaged or
 * wrongly shaped content reads as the first-start state.
 */
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/Log.h"
#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "platform/kit/PropertyList.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::writeFile;

namespace {

class UserState : public testsupport::DocumentsTest {
protected:
    fs::path file(const char* name) const { return fs::path(Utility::documentPath()) / name; }
    // A missing or unreadable file gives a null json, so comparisons fail instead of throwing.
    json read(const char* name) const { return PropertyList::readFile(file(name)).value_or(json()); }
    void write(const char* name, const json& value) const { ASSERT_TRUE(PropertyList::writeFile(file(name), value)); }
    // The stat result is not checked; on failure the zeroed struct gives mode 0.
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
};

}  // namespace

// With no files at all: no user name, the alert switch on, role -1 and no download records.
TEST_F(UserState, FirstStartWithoutFiles) {
    UserMgr& u = UserMgr::sharedMgr();
    EXPECT_FALSE(u.userName);
    EXPECT_TRUE(u.bAlert);
    EXPECT_EQ(u.m_enProfileState, 0);
    EXPECT_FALSE(u.userPoint);
    EXPECT_FALSE(u.face);
    EXPECT_EQ(RunTimeState::sharedRun().nRole, -1);
    EXPECT_TRUE(RunTimeState::sharedRun().arrayLocationSaved.empty());
}

TEST_F(UserState, UserInfoFileRoundTripsOwnerOnly) {
    write("userinfo.plist", {{"userName", "小明"}});
    EXPECT_EQ(UserMgr::sharedMgr().userName, "小明");
    // Only userName is in the file, and a missing "bAlert" must read as true.
    EXPECT_TRUE(UserMgr::sharedMgr().bAlert);  // no "bAlert": on

    UserMgr::sharedMgr().bAlert = false;
    UserMgr::sharedMgr().writePlist();
    EXPECT_EQ(read("userinfo.plist"), json({{"userName", "小明"}, {"bAlert", false}}));
    EXPECT_EQ(mode(file("userinfo.plist")), 0600u);

    // Resetting the name removes the key from the file entirely rather than writing an empty
    // string.
    UserMgr::sharedMgr().userName.reset();
    UserMgr::sharedMgr().writePlist();
    EXPECT_EQ(read("userinfo.plist"), json({{"bAlert", false}}));
}

TEST_F(UserState, LogOutLeavesTheNameEmptyAndTheSwitch) {
    write("userinfo.plist", {{"userName", "a"}, {"bAlert", false}});
    UserMgr::sharedMgr().m_enProfileState = 1;
    UserMgr::sharedMgr().userPoint = "30";
    // The settings screen's logout sequence.
    UserMgr::LogOut();
    // An empty name, unlike a missing one, is written as "" and read back as "".
    UserMgr::sharedMgr().userName = "";
    UserMgr::sharedMgr().writePlist();

    EXPECT_EQ(read("userinfo.plist"), json({{"userName", ""}, {"bAlert", false}}));
    UserMgr::discardShared();
    // Profile state and points are not in the file, so after reloading they are back at their
    // initial values, while bAlert false survives.
    EXPECT_EQ(UserMgr::sharedMgr().m_enProfileState, 0);
    EXPECT_EQ(UserMgr::sharedMgr().userName, "");
    EXPECT_FALSE(UserMgr::sharedMgr().userPoint);
    EXPECT_FALSE(UserMgr::sharedMgr().bAlert);
}

TEST_F(UserState, DamagedOrWronglyTypedFilesReadAsTheInitialState) {
    struct Case {
        std::string userinfo, runtime;
    } cases[] = {
        {"not a plist", "<plist><array><integer>"},
        {"", ""},
    };
    // The runtime text is written to both runtime.plist and LocationSavedFile.plist, so the same
    // broken content is tried on both readers.
    for (auto& c : cases) {
        writeFile(file("userinfo.plist"), c.userinfo);
        writeFile(file("runtime.plist"), c.runtime);
        writeFile(file("LocationSavedFile.plist"), c.runtime);
        UserMgr::discardShared();
        RunTimeState::discardShared();
        EXPECT_FALSE(UserMgr::sharedMgr().userName);
        EXPECT_TRUE(UserMgr::sharedMgr().bAlert);
        EXPECT_EQ(RunTimeState::sharedRun().nRole, -1);
        EXPECT_TRUE(RunTimeState::sharedRun().arrayLocationSaved.empty());
    }
    // Well-formed files of the wrong shape.
    write("userinfo.plist", json::array({"userName", true}));
    write("runtime.plist", {{"nRole", 2}});
    write("LocationSavedFile.plist", json::array({1, 2}));
    UserMgr::discardShared();
    RunTimeState::discardShared();
    EXPECT_FALSE(UserMgr::sharedMgr().userName);
    EXPECT_TRUE(UserMgr::sharedMgr().bAlert);
    EXPECT_EQ(RunTimeState::sharedRun().nRole, -1);
    EXPECT_TRUE(RunTimeState::sharedRun().arrayLocationSaved.empty());

    // Values of the wrong kind.
    write("userinfo.plist", {{"userName", json::array({"x"})}, {"bAlert", "no"}});
    write("runtime.plist", json::array({json::object()}));
    // The first entry is a book whose "Contents" is a string, the second is no dictionary at all;
    // the book is kept with no contents and the second entry is dropped.
    write("LocationSavedFile.plist", {{"Books", {{{"TuShuId", "1"}, {"Contents", "x"}}, "not a book"}}});
    UserMgr::discardShared();
    RunTimeState::discardShared();
    EXPECT_FALSE(UserMgr::sharedMgr().userName);
    EXPECT_TRUE(UserMgr::sharedMgr().bAlert);
    EXPECT_EQ(RunTimeState::sharedRun().nRole, -1);
    ASSERT_EQ(RunTimeState::sharedRun().arrayLocationSaved.size(), 1u);
    EXPECT_EQ(RunTimeState::sharedRun().arrayLocationSaved[0]->bookid, "1");
    EXPECT_TRUE(RunTimeState::sharedRun().arrayLocationSaved[0]->infocontent.empty());
}

TEST_F(UserState, RoleIsKeptInAnArray) {
    // An empty array has no first element, so the role is -1 until set.
    write("runtime.plist", json::array());
    EXPECT_EQ(RunTimeState::sharedRun().nRole, -1);
    RunTimeState::sharedRun().nRole = 2;
    RunTimeState::sharedRun().writeRuntimePlist();
    // The role is saved as the single element of an array.
    EXPECT_EQ(read("runtime.plist"), json::array({2}));
    EXPECT_EQ(mode(file("runtime.plist")), 0600u);
    RunTimeState::discardShared();
    EXPECT_EQ(RunTimeState::sharedRun().nRole, 2);
}

TEST_F(UserState, RoleIsTheFirstElementOfTheArray) {
    struct Case {
        json file;
        int32_t role;
    } cases[] = {
        {json::array({1, 2}), 1},
        {json::array({2, 1, 1}), 2},
        {json::array({"1", 2}), 1},
        // No role: asked again.
        {json::array({"abc", 2}), -1},
        {json::array({0}), -1},
        {json::array({3, 1}), -1},
        {json::array({-1}), -1},
    };
    // Only the first element counts: 1 or 2, as a number or a numeric string, gives that role;
    // "abc", 0, 3 and -1 give -1, as do the extra elements after them.
    for (auto& c : cases) {
        write("runtime.plist", c.file);
        RunTimeState::discardShared();
        EXPECT_EQ(RunTimeState::sharedRun().nRole, c.role) << c.file;
    }
}

TEST_F(UserState, DownloadRecordRoundTrips) {
    auto& run = RunTimeState::sharedRun();
    auto book = std::make_shared<AppreciationContentLocationSaveInfo>();
    book->bookid = "12";
    auto content = std::make_shared<AppreciationContentInfo>();
    // LJDZ ends in u1.zip, and the folder u1 is made under zengzhiPath() below; the saved
    // downLoadPath is expected to be that folder.
    content->parse({{"NRID", "n"}, {"FWXMC", "同步听力"}, {"LJDZ", "http://h/x/u1.zip"}});
    book->infocontent.push_back(content);
    auto empty = std::make_shared<AppreciationContentLocationSaveInfo>();
    empty->bookid = "13";
    run.arrayLocationSaved = {book, empty};
    fs::create_directories(fs::path(Utility::zengzhiPath()) / "u1");

    Log::Capture log;
    run.setLocationSaved();
    EXPECT_TRUE(log.contains("write ok"));
    const std::string folder = (fs::path(Utility::zengzhiPath()) / "u1").string();
    // The written record keeps NRID and FWXMC, adds an empty STMC and the folder path, and leaves
    // LJDZ out; a book with no contents is written with an empty Contents array.
    EXPECT_EQ(read("LocationSavedFile.plist"),
              json({{"Books",
                     {{{"TuShuId", "12"},
                       {"Contents", {{{"NRID", "n"}, {"FWXMC", "同步听力"}, {"STMC", ""}, {"downLoadPath", folder}}}}},
                      {{"TuShuId", "13"}, {"Contents", json::array()}}}}}));
    EXPECT_EQ(mode(file("LocationSavedFile.plist")), 0600u);

    RunTimeState::discardShared();
    auto& again = RunTimeState::sharedRun();
    ASSERT_EQ(again.arrayLocationSaved.size(), 2u);
    ASSERT_EQ(again.arrayLocationSaved[0]->infocontent.size(), 1u);
    auto c = again.arrayLocationSaved[0]->infocontent[0];
    EXPECT_EQ(c->STMC, "");
    EXPECT_EQ(c->downLoadPath, folder);
    // LJDZ is not in the file, so a reloaded record has none.
    EXPECT_FALSE(c->LJDZ);
    EXPECT_TRUE(again.arrayLocationSaved[1]->infocontent.empty());
}

TEST_F(UserState, FailedRecordWriteLogsNothing) {
    auto& run = RunTimeState::sharedRun();
    auto book = std::make_shared<AppreciationContentLocationSaveInfo>();
    book->bookid = "12";
    run.arrayLocationSaved = {book};
    // A folder where the file belongs: the write cannot replace it.
    fs::create_directories(file("LocationSavedFile.plist"));

    Log::Capture log;
    run.setLocationSaved();
    // "write ok" is logged only on success, so it must be absent here.
    EXPECT_FALSE(log.contains("write ok")) << log.joined();
    EXPECT_TRUE(fs::is_directory(file("LocationSavedFile.plist")));
    for (const auto& e : fs::directory_iterator(Utility::documentPath()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();  // nothing left over
    // A failed save leaves the records in memory as they were.
    ASSERT_EQ(run.arrayLocationSaved.size(), 1u);  // the memory values stay
    EXPECT_EQ(run.arrayLocationSaved[0]->bookid, "12");
}

TEST_F(UserState, PreviousUsersCachedRepliesAreRemoved) {
    // The user keys hold one user's own replies and must go when the user changes; the shared keys
    // must survive.
    const std::vector<std::string> userKeys = {"NetWorkMyTestList30", "NetWorkMyTingList0", "NetWorkMyBookList0",
                                               "NetWorkGetMyAppreciationBook"};
    const std::vector<std::string> sharedKeys = {"NetWorkGetTingDetail57", "NetWorkGetBookStoreDetail12"};
    auto fill = [&] {
        for (auto& k : userKeys) Utility::setNetWorkData(k, "{}");
        for (auto& k : sharedKeys) Utility::setNetWorkData(k, "{}");
    };
    auto expectUserKeys = [&](bool present) {
        for (auto& k : userKeys) EXPECT_EQ(Utility::getNetWorkData(k).has_value(), present) << k;
        for (auto& k : sharedKeys) EXPECT_TRUE(Utility::getNetWorkData(k)) << k;
    };

    fill();
    UserMgr::LogOut();
    expectUserKeys(false);

    fill();
    // The name is set first so that changing to "a" counts as the same user and keeps the cache.
    UserMgr::sharedMgr().userName = "a";
    UserMgr::sharedMgr().changeUserName(std::string("a"));  // the same user
    expectUserKeys(true);
    // A different name removes the user keys and stores the new name.
    UserMgr::sharedMgr().changeUserName(std::string("b"));  // another user
    expectUserKeys(false);
    EXPECT_EQ(UserMgr::sharedMgr().userName, "b");
}
