// The listening exercise screen against the in-process devserver, serving a
// copy of the sample content to which the tests add packages of their own:
// the detail request (and its offline replay), the package check, the
// download with its progress labels, ZIP and RAR unpacking and its failures,
// the player bar on the manual clock, the question pages, the hand-in, the
// subtitles, leaving during a download and two screens sharing one.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>

#include "core/Utility.h"
#include "platform/http/HttpClient.h"
#include "tests/support/RarWriter.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/ZipWriter.h"
#include "ui/listening/QYMyiTingViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/practice/QYiTingTestResultViewController.h"

namespace fs = std::filesystem;

namespace {

// Drives the listening exercise screen end to end against the test server, with each test
// reshaping the served packages and the listening table first. The ListeningScreen fixture keeps
// one navigation controller: open() pushes a screen for an exercise ID and waits for its detail
// request, download and unpacking to finish, and back() pops to the root. Helpers read back what
// the screen left behind: the sorted listening folder, the server's GET log, the progress-overlay
// labels and the toasts. Audio is made in memory as WAV bytes, and time runs only when a test
// advances the manual clock, so the player bar's positions can be checked exactly.
constexpr const char* kUnpackFailed = "解压过程出现了错误，请重新下载~";

// A mono 16-bit PCM WAV of `seconds` at 8000 Hz.
std::string wavBytes(double seconds) {
    // The frame count is the rounded product of seconds and 8000, so 2 seconds gives 16000 frames
    // and 32000 data bytes, and the RIFF size field becomes 36 + 32000.
    const uint32_t frames = static_cast<uint32_t>(std::lround(seconds * 8000));
    std::string data;
    // Writes the low `bytes` bytes of `v`, least significant first, which is the little-endian
    // order every WAV header field uses.
    auto put = [&data](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    data += "RIFF";
    put(36 + frames * 2, 4);
    data += "WAVEfmt ";
    put(16, 4);
    // The format tag (1, PCM) comes first, then the channel count (1), sample rate, byte rate
    // (rate × 2 bytes per frame), block align (2) and bits per sample (16). The sample-rate field
    // lands at byte offset 24, which the unreadable-audio test overwrites.
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    put(8000 * 2, 4);
    put(2, 2);
    put(16, 2);
    data += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(i * 0.3))), 2);
    return data;
}

class ListeningScreen : public testsupport::OwnContentScreenTest {
protected:
    // Copies a prepared archive from the fixtures folder to /files/<name>, replacing any earlier
    // copy, so that a test can serve archives it could not easily build itself.
    void serveFixture(const std::string& name, const std::string& fixture) {
        fs::create_directories((content() / "files" / name).parent_path());
        fs::copy_file(fs::path(MOCHUAN_TEST_FIXTURES) / "archives" / fixture, content() / "files" / name,
                      fs::copy_options::overwrite_existing);
    }
    // A ZIP of the entries, served as `name`.
    void serveZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        const fs::path file = content() / "files" / name;
        fs::create_directories(file.parent_path());
        // Each entry's path is passed through unchanged, so tests can put in names such as
        // "../outside.wav" or "__MACOSX/..." to see how the screen treats them.
        testsupport::ZipWriter zip(file);
        for (const auto& [entry, bytes] : entries) zip.add(entry, bytes);
        zip.close();
    }
    // Exercise `id` names the package `name` below /files/.
    void setPackage(int id, const std::string& name) {
        // Points the exercise's row at a new package path. Every later detail request for that ID
        // returns it, including the reopenings inside a loop.
        server().exec("UPDATE listening SET package='" + name + "' WHERE id=" + std::to_string(id));
    }

    static std::shared_ptr<TingInfo> exercise(int id) {
        // Only the ID is filled in. Everything else the screen shows comes from its own detail
        // request.
        auto info = std::make_shared<TingInfo>();
        info->ID = id;
        return info;
    }

    // A root screen with the exercise's screen pushed on it, its transfers done.
    std::shared_ptr<QYiTingViewController> open(int id) {
        auto screen = QYiTingViewController::make(exercise(id));
        // The first call makes the screen the root of a new navigation controller. Later calls
        // push onto the same one without animation, so back() can pop to that first screen.
        if (m_nav) {
            m_nav->pushViewControlleranimated(screen, false);
            settle();
        } else {
            m_nav = pushScreen(screen);
        }
        // Waiting for transfers and then settling lets the download finish and its completion work
        // on the main loop run, so callers see the final state.
        waitForTransfers();
        settle();
        return screen;
    }
    void back() {
        m_nav->popToRootViewControllerAnimated(false);
        settle();
    }

    static fs::path ting() { return Utility::tingPath(); }
    // Every entry left in the listening folder, relative to it, sorted (a
    // folder being removed in the background may lose entries meanwhile).
    static std::vector<std::string> tingEntries() {
        std::vector<std::string> out;
        std::error_code ec;
        // Passing an error_code means that a missing listening folder, or entries that vanish
        // mid-walk, end the loop quietly with what was gathered so far instead of throwing.
        for (fs::recursive_directory_iterator it(ting(), ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().lexically_relative(ting()).generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }
    size_t fileRequests(const std::string& path) {
        size_t n = 0;
        for (const auto& r : received("GET"))
            if (r.path == path) ++n;
        return n;
    }
    std::vector<std::string> overlayLabels() const {
        std::vector<std::string> out;
        for (const auto& r : overlayHistory())
            if (r.event != ProgressOverlay::Event::Hidden && !r.label.empty() && (out.empty() || out.back() != r.label))
                out.push_back(r.label);
        return out;
    }
    std::string lastToast() const {
        auto h = toastHistory();
        return h.empty() ? "" : h.back();
    }
    static std::pair<std::string, std::string> times(SpokePlayAudioView* bar) {
        // The first text is the elapsed time and the second the time left: 1 s into a 2 s file
        // reads "00:01"/"00:01", and at rest it reads "00:00"/"00:02".
        return {bar->labelTimeBegin()->text(), bar->labelTimeEnd()->text()};
    }
    using Times = std::pair<std::string, std::string>;

    // Chooses option `index` of the card on page `page` (in view).
    void choose(QYiTingViewController* s, int page, int index) {
        QuestionView* card = s->viewControllers().at(page).get();
        ASSERT_NE(card, nullptr);
        SingleView* option = card->optionViews().at(index).get();
        // The option is scrolled into the card's visible area first so that the tap lands on it;
        // the tap is asserted to succeed.
        card->scrollRectToVisibleanimated(option->frame(), false);
        settle();
        ASSERT_TRUE(tap(option->btclick()));
    }
    void next() {
        ASSERT_TRUE(tapText("下一题"));
        advance(1);  // the page scrolls
        settle();
    }

    testsupport::TempDir m_content;
    // Shared by open() and back(). Resetting it makes the next open() build a fresh root.
    std::shared_ptr<UINavigationController> m_nav;
};

// ---- Detail, download, unpacking, playing ----

TEST_F(ListeningScreen, DownloadsUnpacksAndPlaysAZipPackage) {
    // Exercise 1 comes from the sample content with the package ting/listen01.zip, holding a
    // 2-second listen01.wav and three questions.
    auto s = open(1);
    const auto detail = received("getIlistenQuestion");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0].params.at("listenid").get<std::string>(), "1");
    EXPECT_EQ(fileRequests("/files/ting/listen01.zip"), 1u);

    // The wait, the download's whole percents up to 100, the unpacking.
    const auto labels = overlayLabels();
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels.front(), "请稍候..");
    EXPECT_EQ(labels[1], "下载中 0/100");
    EXPECT_EQ(labels[labels.size() - 2], "下载中 100/100");
    EXPECT_EQ(labels.back(), "正在解压...");
    int last = -1;
    // Every label between the first and the last must parse as a download percent, and the
    // percents must never go down.
    for (size_t i = 1; i + 1 < labels.size(); ++i) {
        int percent = -1;
        ASSERT_EQ(std::sscanf(labels[i].c_str(), "下载中 %d/100", &percent), 1) << labels[i];
        EXPECT_GE(percent, last);
        last = percent;
    }
    EXPECT_EQ(overlayOn(s->view().get()), nullptr);
    EXPECT_TRUE(toastHistory().empty());
    // The archive stays next to the folder it was unpacked into; the folder is named after the
    // archive's stem.
    EXPECT_EQ(tingEntries(), (std::vector<std::string>{"listen01", "listen01.zip", "listen01/listen01.wav"}));

    // The bar plays the unpacked audio on the manual clock.
    SpokePlayAudioView* bar = s->mPlay();
    ASSERT_NE(bar, nullptr);
    // The bar is 98 points tall and spans the full width at the bottom of the view.
    EXPECT_EQ(bar->frame(), CGRectMake(0, s->view()->bounds().size.height - 98, s->view()->bounds().size.width, 98));
    EXPECT_EQ(bar->contentURL()->filePath(), (ting() / "listen01" / "listen01.wav").string());
    EXPECT_EQ(times(bar), (Times{"00:00", "00:02"}));
    EXPECT_FLOAT_EQ(bar->mSlider()->maximumValue(), 2.0f);
    ASSERT_TRUE(tap(bar->btPlay()));
    // One second on a 2 s file puts the slider at 1.0, with 1 s elapsed and 1 s left.
    advance(1);
    EXPECT_FLOAT_EQ(bar->mSlider()->value(), 1.0f);
    EXPECT_EQ(times(bar), (Times{"00:01", "00:01"}));
    // Moving to 2.5 s passes the end at 2 s, so playback stops and the labels return to the start.
    advance(1.5);  // the end: back at the start
    EXPECT_FALSE(bar->player()->isPlaying());
    EXPECT_EQ(times(bar), (Times{"00:00", "00:02"}));

    // Ready: the right button, three pages of which two are built.
    EXPECT_NE(buttonTitled("下一题"), nullptr);
    EXPECT_EQ(s->totalNumberOfPages(), 3);
    ASSERT_EQ(s->viewControllers().size(), 3u);
    EXPECT_NE(s->viewControllers()[0], nullptr);
    EXPECT_NE(s->viewControllers()[1], nullptr);
    // Only the current page and the one after it are built; page 2 is still null.
    EXPECT_EQ(s->viewControllers()[2], nullptr);
    EXPECT_EQ(s->scrollView()->contentSize(), CGSizeMake(s->view()->bounds().size.width * 3,
                                                         s->view()->bounds().size.height - 98));

    // Leaving stops the bar.
    ASSERT_TRUE(tap(bar->btPlay()));
    EXPECT_TRUE(bar->player()->isPlaying());
    ASSERT_TRUE(tapText("返回"));
    settle();
    EXPECT_FALSE(bar->timerRunning());
}

TEST_F(ListeningScreen, ARarPackageIsUnpackedAndPlayed) {
    // A package as a RAR archive holding the audio below a folder and a text.
    serveFile("ting/r3.rar", testsupport::makeStoredRar({{"audio/r3.wav", wavBytes(3)}, {"readme.txt", "listen"}}));
    // Exercise 3 is pointed at the RAR, so its folder is "r3" from the archive's stem.
    setPackage(3, "ting/r3.rar");
    auto s = open(3);
    EXPECT_TRUE(toastHistory().empty());
    EXPECT_EQ(overlayLabels().back(), "正在解压...");
    EXPECT_EQ(tingEntries(),
              (std::vector<std::string>{"r3", "r3.rar", "r3/audio", "r3/audio/r3.wav", "r3/readme.txt"}));
    SpokePlayAudioView* bar = s->mPlay();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->contentURL()->filePath(), (ting() / "r3" / "audio" / "r3.wav").string());
    EXPECT_EQ(times(bar), (Times{"00:00", "00:03"}));
    ASSERT_TRUE(tap(bar->btPlay()));
    advance(2);
    // With 3 s of audio, 2 s in reads 00:02 elapsed and 00:01 left. The next 1.5 s passes the end.
    EXPECT_EQ(times(bar), (Times{"00:02", "00:01"}));
    advance(1.5);
    EXPECT_FALSE(bar->player()->isPlaying());
}

TEST_F(ListeningScreen, AnExistingFolderSkipsTheDownloadAlsoOffline) {
    open(1);
    back();
    // Clearing the received log lets the counts below cover only the second opening.
    server().clearReceived();

    auto again = open(1);
    // The detail is still fetched each time, but the existing listen01 folder means the archive is
    // not fetched again.
    EXPECT_EQ(received("getIlistenQuestion").size(), 1u);
    EXPECT_EQ(fileRequests("/files/ting/listen01.zip"), 0u);
    ASSERT_NE(again->mPlay(), nullptr);
    back();

    // Without the server the detail is replayed from its cache.
    server().stop();
    // The overlay history is cleared so that the offline opening's labels can be compared on their
    // own: only the wait label, with no download or unpack step.
    ProgressOverlay::clearHistory();
    auto offline = open(1);
    ASSERT_NE(offline->mPlay(), nullptr);
    EXPECT_EQ(offline->totalNumberOfPages(), 3);
    EXPECT_EQ(overlayLabels(), (std::vector<std::string>{"请稍候.."}));
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(ListeningScreen, TheDetailFailingLeavesTheScreenEmpty) {
    server().stop();
    auto s = open(1);
    EXPECT_EQ(lastToast(), "网络连接失败");
    EXPECT_EQ(s->mPlay(), nullptr);
    EXPECT_EQ(buttonTitled("下一题"), nullptr);
    // A failed detail request creates nothing in the listening folder.
    EXPECT_TRUE(tingEntries().empty());
}

TEST(ListeningDownloadPercent, WholePercentsHeldWithinRange) {
    // Each case is (received bytes, total bytes, expected percent). A total of -1 or 0 gives 0,
    // the result truncates (2/3 → 66, 99999/100000 → 99), and it is held between 0 and 100
    // (150/100 → 100, -5/100 → 0).
    const std::vector<std::tuple<int64_t, int64_t, int>> cases{
        {0, -1, 0},   {500, -1, 0},   {500, 0, 0},     {0, 100, 0},     {1, 3, 33},        {2, 3, 66},
        {50, 100, 50}, {99999, 100000, 99}, {100, 100, 100}, {150, 100, 100}, {-5, 100, 0}};
    for (const auto& [received, total, percent] : cases)
        EXPECT_EQ(QYiTingViewController::downloadPercent(received, total), percent) << received << "/" << total;
}

TEST_F(ListeningScreen, TheAudioFileIsTheFirstVisibleRegularFilePreferringAudio) {
    const std::string wav = wavBytes(3);
    // The "__MACOSX" entry, the dot-named files (also in a subfolder) and the non-audio text are
    // all passed over, so z/voice.wav is the one picked.
    serveZip("ting/mixed.zip", {{"__MACOSX/a.wav", wav},
                                {".hidden.wav", wav},
                                {"sub/.b.wav", wav},
                                {"notes.txt", "readme"},
                                {"z/voice.wav", wav}});
    setPackage(2, "ting/mixed.zip");
    auto s = open(2);
    ASSERT_NE(s->mPlay(), nullptr);
    EXPECT_EQ(s->mPlay()->contentURL()->filePath(), (ting() / "mixed" / "z" / "voice.wav").string());
    EXPECT_EQ(times(s->mPlay()), (Times{"00:00", "00:03"}));

    // A package of one file plays it.
    serveZip("ting/one.zip", {{"track.WAV", wav}});
    setPackage(3, "ting/one.zip");
    auto one = open(3);
    ASSERT_NE(one->mPlay(), nullptr);
    EXPECT_EQ(one->mPlay()->contentURL()->filePath(), (ting() / "one" / "track.WAV").string());
}

// ---- Packages that cannot be used ----

TEST_F(ListeningScreen, UnusablePackagesLeaveNothingBehind) {
    // The same 4096 random bytes, from seed 7, serve as both a bad RAR and a bad ZIP.
    const std::string noise = testsupport::randomBytes(4096, 7);
    serveFixture("ting/truncated.rar", "truncated.rar");  // extraction fails
    serveFile("ting/notrar.rar", noise);                  // a RAR that cannot be opened
    serveZip("ting/escape.zip", {{"../outside.wav", wavBytes(1)}});
    // This archive unpacks, but it holds only a dot-named file and a "__MACOSX" entry, so no
    // visible file remains.
    serveZip("ting/hidden.zip", {{".lesson.wav", wavBytes(1)}, {"__MACOSX/._a.wav", wavBytes(1)}});
    serveFile("ting/notzip.zip", noise);  // a ZIP that cannot be opened: no message
    struct Case {
        const char* package;
        const char* toast;
        bool unpackError;  // the unpacker itself reported an error
    };
    // escape.zip and the unreadable archives log an unpacker error. hidden.zip fails without one,
    // because it unpacks but yields nothing usable, and notzip.zip fails without any toast.
    const std::vector<Case> cases{{"truncated.rar", kUnpackFailed, true}, {"notrar.rar", kUnpackFailed, true},
                                  {"escape.zip", kUnpackFailed, true},    {"hidden.zip", kUnpackFailed, false},
                                  {"notzip.zip", nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        setPackage(4, std::string("ting/") + c.package);
        ProgressOverlay::clearHistory();
        // Calling newToasts here throws away earlier toasts, so the comparison below sees only
        // this opening's.
        newToasts();
        // The log size is noted so that only lines written during this opening are searched for
        // the unpacker's error.
        const size_t logBefore = log().lines().size();
        auto s = open(4);
        EXPECT_EQ(overlayLabels().back(), "正在解压...");
        EXPECT_EQ(overlayOn(s->view().get()), nullptr);
        EXPECT_EQ(newToasts(), c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
        EXPECT_EQ(s->mPlay(), nullptr);
        EXPECT_EQ(buttonTitled("下一题"), nullptr);
        settle();  // its folder, if any, goes on a thread of its own
        EXPECT_TRUE(tingEntries().empty());
        // The entry "../outside.wav" must not land in the listening folder's parent.
        EXPECT_FALSE(fs::exists(ting().parent_path() / "outside.wav"));
        const auto& lines = log().lines();
        const bool unpackError = std::any_of(lines.begin() + static_cast<long>(logBefore), lines.end(),
                                             [](const std::string& l) { return l.starts_with("unpack failed"); });
        EXPECT_EQ(unpackError, c.unpackError);
        back();
        // The next opening downloads again.
        const std::string path = std::string("/files/ting/") + c.package;
        const size_t before = fileRequests(path);
        open(4);
        // Nothing usable was kept, so reopening fetches the archive once more.
        EXPECT_EQ(fileRequests(path), before + 1);
        back();
    }
}

TEST_F(ListeningScreen, AudioThePlayerCannotReadKeepsThePackageAndTheQuestions) {
    serveFixture("ting/basic.rar", "basic.rar");  // unpacks, but holds no audio
    serveZip("ting/text.zip", {{"lesson.txt", "no audio here"}});
    serveZip("ting/badwav.zip", {{"lesson.wav", "not really a wave"}});
    // A wave whose header says 1 Hz: refused, as no recording has that rate.
    std::string slow = wavBytes(1);
    // Offset 24 is the sample-rate field (after "RIFF", the size, "WAVE", "fmt ", the chunk size,
    // the format and the channel count). It is set to 1 as four little-endian bytes.
    slow.replace(24, 4, std::string("\x01\x00\x00\x00", 4));
    serveZip("ting/slow.zip", {{"slow.wav", slow}});
    for (const char* package : {"basic.rar", "text.zip", "badwav.zip", "slow.zip"}) {
        SCOPED_TRACE(package);
        setPackage(4, std::string("ting/") + package);
        const std::string path = std::string("/files/ting/") + package;
        const size_t downloads = fileRequests(path);
        // Each package is opened twice. The download count stays at one above the starting count
        // both times, which shows that the unpacked folder kept from the first opening is reused.
        for (int opening = 0; opening < 2; ++opening) {
            const size_t toasts = toastHistory().size();
            auto s = open(4);
            // One download, kept for the next opening.
            EXPECT_EQ(fileRequests(path), downloads + 1);
            EXPECT_EQ(toastHistory().size(), toasts + 1);
            EXPECT_EQ(lastToast(), "音频无法播放，题目仍可作答~");
            const std::string folder = fs::path(package).stem().string();
            EXPECT_TRUE(fs::is_directory(ting() / folder));
            EXPECT_TRUE(fs::exists(ting() / package));

            // The bar is there and inert.
            SpokePlayAudioView* bar = s->mPlay();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->player(), nullptr);
            // With no player the labels stay at zero, and tapping play creates none and leaves the
            // play image in place.
            EXPECT_EQ(times(bar), (Times{"00:00", "00:00"}));
            ASSERT_TRUE(tap(bar->btPlay()));
            EXPECT_EQ(bar->player(), nullptr);
            auto image = bar->btPlay()->backgroundImageForState(UIControlStateNormal);
            EXPECT_EQ(image ? image->name() : "", "btn_play");

            // The questions are answered and handed in as ever.
            ASSERT_EQ(s->totalNumberOfPages(), 2);
            const auto& questions = s->info()->testInfos;
            // Choosing each question's own `result` index answers it correctly, so the results
            // show 2 right out of 2.
            ASSERT_NO_FATAL_FAILURE(choose(s.get(), 0, questions[0]->result));
            ASSERT_NO_FATAL_FAILURE(next());
            EXPECT_EQ(s->ncurrentpage(), 1);
            ASSERT_NO_FATAL_FAILURE(choose(s.get(), 1, questions[1]->result));
            ASSERT_TRUE(tap(s->endTestButton()));
            settle();
            auto* results = dynamic_cast<QYiTingTestResultViewController*>(topScreen());
            ASSERT_NE(results, nullptr);
            EXPECT_EQ(results->nright(), 2);
            back();
        }
    }
}

TEST_F(ListeningScreen, AFailedDownloadLeavesNoFile) {
    setPackage(5, "ting/missing.zip");
    auto s = open(5);
    EXPECT_EQ(fileRequests("/files/ting/missing.zip"), 1u);
    // The failure toast is shown, the overlay is taken down and no file or folder is left.
    EXPECT_EQ(lastToast(), "下载失败，请重试~");
    EXPECT_EQ(overlayOn(s->view().get()), nullptr);
    EXPECT_EQ(s->mPlay(), nullptr);
    EXPECT_TRUE(tingEntries().empty());
}

TEST_F(ListeningScreen, ARefusedPackageNameWritesNothing) {
    // These are a name without a suffix, a dot-named file, an empty file name and "..". Each is
    // refused before any GET is sent.
    for (const char* package : {"ting/noname", "ting/.hidden.zip", "ting/", "ting/.."}) {
        SCOPED_TRACE(package);
        setPackage(6, package);
        server().clearReceived();
        newToasts();
        auto s = open(6);
        EXPECT_EQ(newToasts(), std::vector<std::string>{"下载失败，请重试~"});
        EXPECT_TRUE(received("GET").empty());
        settle();  // its folder, if any, goes on a thread of its own
        EXPECT_TRUE(tingEntries().empty());
        back();
    }
}

TEST_F(ListeningScreen, AnExistingFolderIsKeptUnlessItHoldsNoFile) {
    // A folder without any visible file is replaced by a new download.
    fs::create_directories(ting() / "listen01" / "empty");
    testsupport::writeFile(ting() / "listen01" / ".DS_Store", "hidden");
    testsupport::writeFile(ting() / "listen01.zip", "an old download");
    auto s = open(1);
    EXPECT_EQ(fileRequests("/files/ting/listen01.zip"), 1u);
    ASSERT_NE(s->mPlay(), nullptr);
    EXPECT_NE(s->mPlay()->player(), nullptr);
    EXPECT_EQ(tingEntries(), (std::vector<std::string>{"listen01", "listen01.zip", "listen01/listen01.wav"}));
    back();

    // One holding a file is the package, even without audio: never
    // downloaded again, its bar inert.
    fs::remove_all(ting() / "listen01");
    testsupport::writeFile(ting() / "listen01" / "old.txt", "left from before");
    auto kept = open(1);
    EXPECT_EQ(fileRequests("/files/ting/listen01.zip"), 1u);
    ASSERT_NE(kept->mPlay(), nullptr);
    EXPECT_EQ(kept->mPlay()->player(), nullptr);
    EXPECT_EQ(lastToast(), "音频无法播放，题目仍可作答~");
    EXPECT_EQ(tingEntries(), (std::vector<std::string>{"listen01", "listen01.zip", "listen01/old.txt"}));
}

TEST_F(ListeningScreen, AnotherSuffixStaysAsDownloaded) {
    // The payload is a plain WAV served under a ".RAR" name.
    serveFile("ting/u12.RAR", wavBytes(1));
    serveZip("ting/u13.mp3.zip", {{"u13.wav", wavBytes(1)}});  // its suffix is ".mp3.zip"
    setPackage(7, "ting/u12.RAR");
    setPackage(9, "ting/u13.mp3.zip");
    for (int id : {7, 9}) EXPECT_EQ(open(id)->mPlay(), nullptr);
    EXPECT_TRUE(toastHistory().empty());
    // Both packages get an empty folder beside the downloaded file; neither is unpacked, and no
    // toast is shown. This stands apart from the audio check above, where ".WAV" in upper case was
    // accepted.
    EXPECT_EQ(tingEntries(), (std::vector<std::string>{"u12", "u12.RAR", "u13", "u13.mp3.zip"}));
}

TEST_F(ListeningScreen, LeavingDuringADownloadGetsNoReport) {
    // Large enough to be still on its way when the screen goes.
    const std::string noise = testsupport::randomBytes(16 << 20, 3);
    serveZip("ting/big.zip", {{"big.wav", wavBytes(1)}, {"noise.bin", noise}});
    setPackage(8, "ting/big.zip");
    auto screen = QYiTingViewController::make(exercise(8));
    // A weak pointer is kept so the test can check that popping releases the screen while the
    // transfer is still running.
    std::weak_ptr<QYiTingViewController> weak = screen;
    m_nav = pushScreen(std::move(screen));
    ASSERT_TRUE(runUntil([&] {
        auto* o = overlayOn(weak.lock()->view().get());
        return o && o->labelText().starts_with("下载中");
    }));
    back();
    advance(0);  // the popped screen is released
    EXPECT_TRUE(weak.expired());
    waitForTransfers();
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    EXPECT_TRUE(toastHistory().empty());
    EXPECT_FALSE(fs::exists(ting() / "big"));
    // No partly written ".part" file is left after the cancelled download.
    for (const auto& entry : tingEntries()) EXPECT_EQ(entry.find(".part"), std::string::npos) << entry;
}

TEST_F(ListeningScreen, TwoScreensOfOneExerciseShareOneDownload) {
    // Large enough to be still on its way when the second screen asks.
    serveZip("ting/big.zip", {{"big.wav", wavBytes(1)}, {"noise.bin", testsupport::randomBytes(16 << 20, 5)}});
    setPackage(8, "ting/big.zip");
    auto first = QYiTingViewController::make(exercise(8));
    m_nav = pushScreen(first);
    // The wait lasts until the first screen shows a download percent, so the second screen opens
    // while that transfer is in flight.
    ASSERT_TRUE(runUntil([&] {
        auto* o = overlayOn(first->view().get());
        return o && o->labelText().starts_with("下载中");
    }));
    auto second = open(8);
    // A single request served both screens, and both bars play the same unpacked file.
    EXPECT_EQ(fileRequests("/files/ting/big.zip"), 1u);
    for (const auto& s : {first, second}) {
        ASSERT_NE(s->mPlay(), nullptr);
        EXPECT_EQ(s->mPlay()->contentURL()->filePath(), (ting() / "big" / "big.wav").string());
    }
    EXPECT_TRUE(toastHistory().empty());
    EXPECT_EQ(tingEntries(), (std::vector<std::string>{"big", "big.zip", "big/big.wav", "big/noise.bin"}));
}

TEST_F(ListeningScreen, LaidOutOnBothDevices) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        // Each device is set up anew and m_nav is reset, so each pass builds its own root screen.
        useDevice(idiom, 7);
        m_nav.reset();
        auto s = open(1);
        auto* title = dynamic_cast<UILabel*>(s->navigationItem()->titleView().get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "在线答题");
        // The title label must match the shared navigation label built with 1 for pad and 2 for
        // phone.
        EXPECT_EQ(title->text(), Utility::getNavigateLabelFor(std::string("在线答题"),
                                                              idiom == UIUserInterfaceIdiomPad ? 1 : 2)->text());
        ASSERT_NE(s->navigationItem()->rightBarButtonItem(), nullptr);

        // From bottom to top: the bar, the pages, the hand-in button, the subtitles.
        const CGRect b = s->view()->bounds();
        EXPECT_EQ(b.size.width, idiom == UIUserInterfaceIdiomPad ? 1024 : 320);
        const CGRect pages = CGRectMake(0, 0, b.size.width, b.size.height - 98);
        EXPECT_EQ(s->scrollView()->frame(), pages);
        EXPECT_EQ(s->viewzimu()->frame(), pages);
        const CGSize image = Utility::GetPic("btn_jiaojuan")->size();
        // The hand-in button is half its image's size, anchored at the right edge just above the
        // bar. With a 100×80 image on a 320-wide phone it would be at x = 270, y = pages height −
        // 40, size 50×40.
        EXPECT_EQ(s->endTestButton()->frame(),
                  CGRectMake(b.size.width - image.width / 2, pages.size.height - image.height / 2, image.width / 2,
                             image.height / 2));
        // The subview order gives the stacking: the bar at the bottom and the subtitles on top, so
        // the subtitles cover the pages and the button.
        const auto& order = s->view()->subviews();
        auto at = [&](UIView* v) {
            return std::find_if(order.begin(), order.end(), [v](const auto& x) { return x.get() == v; }) - order.begin();
        };
        EXPECT_LT(at(s->mPlay()), at(s->scrollView()));
        EXPECT_LT(at(s->scrollView()), at(s->endTestButton()));
        EXPECT_LT(at(s->endTestButton()), at(s->viewzimu()));
        // Page 1 is laid out one view width to the right, at the scroll view's second page.
        EXPECT_EQ(s->viewControllers()[1]->frame(), CGRectMake(b.size.width, 0, b.size.width, pages.size.height));
        back();
    }
}

// ---- Questions ----

TEST_F(ListeningScreen, PagesAreBuiltLazilyAndTheHandInNeedsEveryAnswer) {
    auto s = open(1);
    ASSERT_EQ(s->totalNumberOfPages(), 3);
    const auto& questions = s->info()->testInfos;

    // Moving on without an answer shows a toast and stays on page 0.
    ASSERT_NO_FATAL_FAILURE(next());
    EXPECT_EQ(lastToast(), "这道题还没答呢，休想跳过~");
    EXPECT_EQ(s->ncurrentpage(), 0);

    ASSERT_NO_FATAL_FAILURE(choose(s.get(), 0, questions[0]->result));
    ASSERT_TRUE(tap(s->endTestButton()));
    EXPECT_EQ(lastToast(), "您还有没答完的题目，不能交卷~");  // page 1 is built, unanswered

    ASSERT_NO_FATAL_FAILURE(next());
    EXPECT_EQ(s->ncurrentpage(), 1);
    // The scroll offset moves one page width, and page 2 is built at twice that width.
    EXPECT_EQ(s->scrollView()->contentOffset().x, s->scrollView()->frame().size.width);
    EXPECT_NE(s->viewControllers()[2], nullptr);
    EXPECT_EQ(s->viewControllers()[2]->frame().origin.x, 2 * s->scrollView()->frame().size.width);
    EXPECT_EQ(s->viewControllers()[1]->info(), questions[1]);

    // Adding 1 modulo 3 picks another of the three options, so this answer is wrong and the
    // results show 2 right out of 3.
    ASSERT_NO_FATAL_FAILURE(choose(s.get(), 1, (questions[1]->result + 1) % 3));  // wrong
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_NO_FATAL_FAILURE(choose(s.get(), 2, questions[2]->result));
    ASSERT_NO_FATAL_FAILURE(next());
    // Moving past the last page only shows a toast, and the page stays at 2.
    EXPECT_EQ(lastToast(), "没有下一道了，请交卷~");
    EXPECT_EQ(s->ncurrentpage(), 2);

    ASSERT_TRUE(tap(s->endTestButton()));
    settle();
    auto* results = dynamic_cast<QYiTingTestResultViewController*>(topScreen());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->ntotal(), 3);
    EXPECT_EQ(results->nright(), 2);
    EXPECT_FALSE(s->mPlay()->timerRunning());  // the bar stops under the results
}

TEST_F(ListeningScreen, OneOrNoQuestion) {
    // Exercise 2 keeps only its first question, and exercise 3 gets an empty question list.
    server().exec("UPDATE listening SET questions=json_array(json_extract(questions,'$[0]')) WHERE id=2");
    server().exec("UPDATE listening SET questions='[]' WHERE id=3");
    auto one = open(2);
    ASSERT_EQ(one->totalNumberOfPages(), 1);
    ASSERT_NO_FATAL_FAILURE(choose(one.get(), 0, one->info()->testInfos[0]->result));
    ASSERT_NO_FATAL_FAILURE(next());
    EXPECT_EQ(lastToast(), "没有下一道了，请交卷~");
    ASSERT_TRUE(tap(one->endTestButton()));
    settle();
    auto* results = dynamic_cast<QYiTingTestResultViewController*>(topScreen());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->ntotal(), 1);
    EXPECT_EQ(results->nright(), 1);
    back();

    // With no questions the bar is still built, and the hand-in goes through at once with 0 out of
    // 0.
    auto none = open(3);
    ASSERT_NE(none->mPlay(), nullptr);
    EXPECT_EQ(none->totalNumberOfPages(), 0);
    ASSERT_NO_FATAL_FAILURE(next());
    EXPECT_EQ(lastToast(), "没有下一道了，请交卷~");
    ASSERT_TRUE(tap(none->endTestButton()));
    settle();
    results = dynamic_cast<QYiTingTestResultViewController*>(topScreen());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->ntotal(), 0);
    EXPECT_EQ(results->nright(), 0);
}

TEST_F(ListeningScreen, SubtitlesSlideOverTheQuestionsWhileTheAudioPlays) {
    auto s = open(1);
    UIView* overlay = s->viewzimu();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isHidden());
    const CGRect area = s->scrollView()->frame();
    EXPECT_EQ(overlay->frame(), area);
    ASSERT_TRUE(tap(s->mPlay()->btPlay()));

    // The text button is tapped after play has started, to show that opening the subtitles does
    // not stop the audio.
    ASSERT_TRUE(tap(s->mPlay()->buttonText().get()));
    EXPECT_FALSE(overlay->isHidden());
    advance(0.1);
    // After 0.1 s on the clock the overlay has slid into the pages area, starting at the origin.
    EXPECT_EQ(overlay->frame(), CGRectMake(0, 0, area.size.width, area.size.height));
    auto shown = viewsOfClass<UITextView>(overlay);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text(), *s->info()->subtitle);
    EXPECT_NE(shown[0]->text().find("flight CA981"), std::string::npos);
    // The questions are covered by black at 0.85, so that they show through
    // faintly; the bar is not covered.
    EXPECT_EQ(overlay->alpha(), 0.85);
    EXPECT_EQ(overlay->backgroundColor(), UIColor::blackColor());
    // While the overlay is shown, taps on the question options underneath fail.
    EXPECT_FALSE(tap(s->viewControllers()[0]->optionViews()[0]->btclick()));
    EXPECT_TRUE(s->mPlay()->player()->isPlaying());

    ASSERT_TRUE(tap(s->mPlay()->buttonText().get()));
    advance(0.1);
    EXPECT_TRUE(overlay->isHidden());
    // Hidden again, the overlay sits one view width to the right, ready to slide back in.
    EXPECT_EQ(overlay->frame().origin.x, s->view()->frame().size.width);
    EXPECT_TRUE(s->mPlay()->player()->isPlaying());
}

// ---- Openers ----

class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeiTingViewController;
};
// Like OpeningHome, this only re-declares the protected makeiTingViewController as public, so the
// test can call each opener directly.
class OpeningMyiTing : public QYMyiTingViewController {
public:
    using QYMyiTingViewController::QYMyiTingViewController;
    using QYMyiTingViewController::makeiTingViewController;
};

TEST_F(ListeningScreen, TheOpenersMakeThisScreenOnBothDevices) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        auto info = exercise(9);
        OpeningHome home("QYMainViewController");
        OpeningMyiTing mine("QYMyiTingViewController");
        // Both openers must return this screen type, loaded from its own nib and holding the very
        // same info object that was passed in.
        for (auto made : {home.makeiTingViewController(info), mine.makeiTingViewController(info)}) {
            auto screen = std::dynamic_pointer_cast<QYiTingViewController>(made);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->nibName(), "QYiTingViewController");
            EXPECT_EQ(screen->info(), info);
        }
    }
}

}  // namespace
