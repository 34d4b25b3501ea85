/*
 * Provides shared test helpers: a uniquely named temporary folder that is removed on destruction,
 * whole-file reading and writing, a polling wait, deterministic noise, and a clock that leaves out
 * the time the thread waited for a processor. DocumentsTest ties these together for each test.
 * SetUp makes a TempDir, points Utility's documents path and the outside clients into it, discards
 * the user and run-time singletons, and resets the main run loop. TearDown undoes the same before
 * the folder goes.
 */
#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "core/RunTimeState.h"
#include "core/Settings.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "platform/clients/FeedbackClient.h"
#include "platform/clients/ImageCache.h"
#include "platform/clients/PushClient.h"
#include "platform/clients/QQLoginClient.h"
#include "platform/clients/Reachability.h"
#include "platform/clients/SocialShareClient.h"
#include "platform/media/MPMoviePlayerViewController.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "platform/kit/RunLoop.h"

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    // The name joins the process id, a counter shared by all TempDirs in the process, and a random
    // number, so parallel test processes and repeated fixtures each get their own folder.
    static std::atomic<int> counter{0};
    std::random_device rd;
    m_path = fs::temp_directory_path() /
             ("mochuan-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
              std::to_string(rd() % 100000));
    // This overload throws when the folder cannot be made, so a test fails at once instead of
    // writing nowhere.
    fs::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(m_path, ec);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& file, const std::string& bytes) {
    // Missing parent folders are made first, and truncation replaces any earlier content.
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool eventually(const std::function<bool()>& condition, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        // The condition is asked once more after the deadline, so a condition that became true
        // during the last sleep still counts.
        if (std::chrono::steady_clock::now() >= until) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

namespace {

// Seconds since any fixed moment, less the calling thread's waits to run.
double heldNow() {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    unsigned long long ran = 0, waited = 0;
    // The second number in this file is the thread's time spent waiting to run, in nanoseconds. If
    // the file is missing or unreadable, the bare time is used.
    FILE* f = std::fopen("/proc/thread-self/schedstat", "re");
    if (!f) return now;
    const bool read = std::fscanf(f, "%llu %llu", &ran, &waited) == 2;
    std::fclose(f);
    // For example, a reading of now 100.0 with 2.5e9 ns waited gives 97.5. The difference between
    // two readings then leaves out the waiting done in between.
    return read ? now - static_cast<double>(waited) * 1e-9 : now;
}

}  // namespace

HeldClock::HeldClock() : m_start(heldNow()) {}

// Both readings come from the calling thread's own statistics, so seconds() is only meaningful on
// the thread that made the clock.
double HeldClock::seconds() const { return heldNow() - m_start; }

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    // Each char keeps the low 8 bits of one 32-bit draw, so the same seed and size always give the
    // same bytes.
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

void resetClients(const fs::path& documentsParent) {
    Reachability::reset();
    QQLoginClient::reset();
    PushClient::reset();
    PushClient::configure({documentsParent, {}});
    FeedbackClient::sharedInstance().reset();
    // It posts to the feedback address of the settings in force.
    FeedbackClient::sharedInstance().setAddress([] { return Settings::shared().feedbackAddress; });
    ImageCache::clearMemory();
    ImageCache::setCacheFolder(documentsParent / "ImageCache");
    SocialShareClient::reset();
    MPMoviePlayerController::reset();
    // Files offered to other programs are only recorded (requests()), and taken.
    UIDocumentInteractionController::reset();
    UIDocumentInteractionController::configure({documentsParent / "Documents", {}, [](const fs::path&) { return true; }});
}

void DocumentsTest::SetUp() {
    m_docs = std::make_unique<TempDir>();
    // Documents is a subfolder of the TempDir, while resetClients gets the TempDir itself as the
    // parent.
    Utility::setDocumentPath(m_docs->path() / "Documents");
    resetClients(m_docs->path());
    UserMgr::discardShared();
    RunTimeState::discardShared();
    RunLoop::main().reset();
    RunLoop::main().setClock(nullptr);
}

void DocumentsTest::TearDown() {
    FeedbackClient::sharedInstance().reset();
    UserMgr::discardShared();
    RunTimeState::discardShared();
    RunLoop::main().reset();
    RunLoop::main().setClock(nullptr);
    // The folder is removed last, after everything that was pointed at it has been reset.
    m_docs.reset();
}

}  // namespace testsupport
