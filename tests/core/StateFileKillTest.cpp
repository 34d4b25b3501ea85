// The state files survive a process killed while writing them: a child
// writes every state file of Documents over and over, alternating two
// versions, and is killed with SIGKILL at random moments; each time every
// file holds one of the two versions complete.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "core/RunTimeState.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "platform/kit/PropertyList.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* const kFiles[] = {"userinfo.plist", "runtime.plist", "LocationSavedFile.plist", "network.plist"};

// Writes every state file through the application's own writers, in
// version 0 or 1 (the second with longer texts and more records).
void writeVersion(int v) {
    UserMgr& user = UserMgr::sharedMgr();
    user.userName = v ? std::string(300, 'n') + "新用户" : "old";
    user.bAlert = v == 0;
    user.writePlist();

    RunTimeState& run = RunTimeState::sharedRun();
    run.nRole = v ? 2 : 1;
    run.writeRuntimePlist();
    run.arrayLocationSaved.clear();
    for (int b = 0; b < (v ? 40 : 1); ++b) {
        auto book = std::make_shared<AppreciationContentLocationSaveInfo>();
        book->bookid = std::to_string(b);
        auto content = std::make_shared<AppreciationContentInfo>();
        content->NRID = std::to_string(b * 7);
        content->FWXMC = v ? "听力" : "视频";
        book->infocontent.push_back(content);
        run.arrayLocationSaved.push_back(book);
    }
    run.setLocationSaved();

    Utility::setNetWorkData("NetWorkMyTestList10", v ? std::string(2000, 'r') : "{}");
}

std::map<std::string, std::string> snapshot(const fs::path& docs) {
    std::map<std::string, std::string> out;
    for (const char* f : kFiles) out[f] = testsupport::readFile(docs / f);
    return out;
}

class StateFileKillTest : public testsupport::DocumentsTest {};

TEST_F(StateFileKillTest, EveryFileIsTheOldOrTheNewVersionAfterAKill) {
    const fs::path docs = Utility::documentPath();
    writeVersion(1);
    const auto second = snapshot(docs);
    writeVersion(0);
    const auto first = snapshot(docs);
    for (const char* f : kFiles) {
        ASSERT_NE(first.at(f), second.at(f)) << f;
        ASSERT_TRUE(PropertyList::parse(first.at(f))) << f;
    }

    std::mt19937 random(20240615);
    std::uniform_int_distribution<int> pause(0, 6000);  // microseconds
    for (int round = 0; round < 100; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Both versions in turn until killed (or its parent is gone); it
            // says once it wrote a whole round.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            for (int i = round; i < round + 100000; ++i) {
                writeVersion(i % 2);
                if (i == round) {
                    (void)!::write(ready[1], "x", 1);
                    ::close(ready[1]);
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char c;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(pause(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto now = snapshot(docs);
        for (const char* f : kFiles) {
            SCOPED_TRACE(std::string(f) + " after kill " + std::to_string(round));
            const bool isFirst = now.at(f) == first.at(f);
            EXPECT_TRUE(isFirst || now.at(f) == second.at(f)) << now.at(f).substr(0, 200);
        }
    }
    // The readers take the files as they are, and the next write removes the
    // temporaries the killed writes left.
    UserMgr::discardShared();
    RunTimeState::discardShared();
    EXPECT_TRUE(UserMgr::sharedMgr().userName);
    EXPECT_NE(RunTimeState::sharedRun().nRole, -1);
    writeVersion(0);
    for (const auto& e : fs::directory_iterator(docs))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
