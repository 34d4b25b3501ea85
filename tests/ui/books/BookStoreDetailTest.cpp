// The e-book detail against the in-process devserver: labels and the main
// button's image per state, the log-in question, free, bought and bought-here
// books, the download's progress, a ZIP unpacked, a PDF copied and handed
// over at once, an existing folder opened without requests, a missing file,
// a refused name, leaving during a download and a ZIP packed on a Mac.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>

#include "core/Settings.h"
#include "core/Utility.h"
#include "platform/archive/SharedDownload.h"
#include "platform/archive/StagedFolder.h"
#include "platform/kit/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ZipWriter.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "ui/books/QYBookStoreListViewController.h"
#include "ui/books/QYMyBookStoreViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYWebViewController.h"

namespace fs = std::filesystem;

namespace {

// Each opener subclass re-exports the protected factory with a using-declaration, so the test can
// call it directly.
class OpeningList : public QYBookStoreListViewController {
public:
    using QYBookStoreListViewController::QYBookStoreListViewController;
    using QYBookStoreListViewController::makeBookStoreDetailViewController;
};
class OpeningShelf : public QYMyBookStoreViewController {
public:
    using QYMyBookStoreViewController::QYMyBookStoreViewController;
    using QYMyBookStoreViewController::makeBookStoreDetailViewController;
};
class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeBookStoreDetailViewController;
};

// Each test drives one detail screen, held in screen, against the devserver.
class BookStoreDetailTest : public testsupport::OwnContentScreenTest {
protected:
    // Book 1 is downloaded from /files/<name>, which holds `bytes`.
    void serveBook1(const std::string& name, const std::string& bytes) {
        serveFile(name, bytes);
        // Points book 1's file column at the served name, so its download fetches these bytes.
        server().exec("UPDATE ebooks SET file='" + name + "' WHERE id=1");
    }

    void TearDown() override {
        // The screen is released before the base teardown, so it is gone before the harness is
        // torn down.
        screen.reset();
        OwnContentScreenTest::TearDown();
    }

    // The detail of book `id` as the list gave it (id and name only).
    std::shared_ptr<QYBookStoreDetailViewController> open(int id, UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone) {
        useDevice(idiom, 7);
        // Only the id and name are set; the rest is filled in by the detail request that open
        // waits for.
        auto book = std::make_shared<BookStoreInfo>();
        book->ID = id;
        book->bookname = "书" + std::to_string(id);
        // Replaces any earlier screen, so a loop of open calls releases the previous one.
        screen = QYBookStoreDetailViewController::make(book);
        // Pushed above a first screen, as every opener does.
        pushScreen(screen);
        // Waits for the detail request, so labels and image reflect the server's answer when open
        // returns.
        waitForTransfers();
        return screen;
    }
    std::string mainImage() const {
        auto image = screen->btDownOrReder->imageForState(UIControlStateNormal);
        // An empty name means the button has no image in its normal state.
        return image ? image->name() : "";
    }
    fs::path store() const { return Utility::bookstorePath(); }
    size_t fileRequests(const std::string& path) {
        size_t n = 0;
        // Counts GET requests for one exact path, such as a book file.
        for (const auto& r : received("GET"))
            if (r.path == path) ++n;
        return n;
    }
    // An ASSERT inside a void helper returns only from the helper, so the test keeps running after
    // a failed tap.
    void tapMain() { ASSERT_TRUE(tap(screen->btDownOrReder.get())); }

    std::shared_ptr<QYBookStoreDetailViewController> screen;
};

TEST_F(BookStoreDetailTest, LabelsAndTheMainButtonsImagePerState) {
    // Signed out: the labels, and the nib's image.
    open(5);
    EXPECT_EQ(received("getIbookShow").size(), 1u);
    EXPECT_EQ(screen->labelName->text(), "书5");
    EXPECT_FALSE(screen->labelauth->text().empty());
    // The download count is read back from the info the screen received, not hard-coded.
    EXPECT_EQ(screen->labeldowncount->text(), "下载：" + std::to_string(screen->info()->down) + "人");
    EXPECT_EQ(screen->labelpoint->text(), "消费点：15点");
    EXPECT_EQ(screen->textContent->text(), screen->info()->intro.value());
    EXPECT_EQ(mainImage(), "btn_book_download");
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    // On system 7 the book lies below the status bar and the bar, not under them.
    EXPECT_EQ(screen->view()->convertRecttoView(screen->view()->bounds(), nullptr).origin.y, 64);

    signIn("student");
    struct Case {
        int id;
        bool folder;
        std::string image;
    };
    // Book 5 is not owned and book 14 is free. Book 5 with an existing book05 folder shows the
    // read image. The folder case runs last so the earlier cases don't see the folder.
    for (const Case& c : {Case{5, false, "btn_book_download"}, Case{14, false, "btn_book_ddddd"},
                          Case{5, true, "btn_read"}}) {
        SCOPED_TRACE(c.id);
        // Folder names use the id padded to two digits, as in book05 and book01.
        if (c.folder) fs::create_directories(store() / "book05");
        open(c.id);
        EXPECT_EQ(mainImage(), c.image);
    }
}

TEST_F(BookStoreDetailTest, SignedOutTheTapAsksToLogInFirst) {
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        SCOPED_TRACE(idiom == UIUserInterfaceIdiomPad ? "pad" : "phone");
        open(1, idiom);
        tapMain();
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->message(), "要先登录哦~");
        // Answer 0 declines, so nothing is presented; answer 1 presents the login screen inside a
        // navigation controller.
        answerAlert(0);
        EXPECT_TRUE(presented().empty());
        tapMain();
        answerAlert(1);
        settle();
        ASSERT_EQ(presented().size(), 1u);
        auto* nav = dynamic_cast<UINavigationController*>(presented()[0]);
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->viewControllers().front()->nibName(),
                  idiom == UIUserInterfaceIdiomPad ? "QYLoginViewController_iPad" : "QYLoginViewController");
        // Only the tablet presents the login as a form sheet.
        EXPECT_EQ(nav->modalPresentationStyle() == UIModalPresentationFormSheet, idiom == UIUserInterfaceIdiomPad);
        // No status check is made while signed out.
        EXPECT_TRUE(received("checkIbookStatus").empty());
        // Dismissing it lets the next idiom start with nothing presented.
        presented()[0]->dismissViewControllerAnimatedcompletion(false);
        settle();
    }
}

TEST_F(BookStoreDetailTest, ABoughtPdfIsDownloadedCopiedAndHandedOverAtOnce) {
    signIn("demo");  // owns book 1
    open(1);
    // Clears the overlay history, so the labels below come only from this download.
    ProgressOverlay::clearHistory();
    tapMain();
    tapMain();  // ignored while the check runs
    waitForTransfers();
    EXPECT_EQ(received("checkIbookStatus").size(), 1u);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(fileRequests("/files/ibook/book01.pdf"), 1u);
    const auto labels = overlayLabels();
    ASSERT_FALSE(labels.empty());
    // The progress labels run from 0/100 to 100/100.
    EXPECT_EQ(labels.front(), "下载中 0/100");
    EXPECT_EQ(labels.back(), "下载中 100/100");
    EXPECT_EQ(screen->hud(), nullptr);
    // The PDF is kept at the store's top level and also copied into its own folder.
    EXPECT_TRUE(fs::is_regular_file(store() / "book01.pdf"));
    EXPECT_TRUE(fs::is_regular_file(store() / "book01" / "book01.pdf"));
    EXPECT_EQ(mainImage(), "btn_read");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].filename(), "book01.pdf");

    // The folder is there now: the next tap opens it without asking anything.
    server().clearReceived();
    tapMain();
    waitForTransfers();
    EXPECT_TRUE(received("checkIbookStatus").empty());
    EXPECT_EQ(handedOver.size(), 2u);
}

TEST_F(BookStoreDetailTest, APurchaseAfterTheQuestionAndAZipUnpackedWithoutOpening) {
    signIn("student");  // 30 points, nothing bought
    open(3);            // a ZIP of 8 points
    tapMain();
    waitForTransfers();
    ASSERT_NE(topAlert(), nullptr);
    // The question states the price in points before any purchase is made.
    EXPECT_EQ(topAlert()->message(), "购买需要扣除8点，是否继续？");
    // Declining buys nothing and creates no folder.
    answerAlert(0);
    waitForTransfers();
    EXPECT_TRUE(received("buyIbook").empty());
    EXPECT_FALSE(fs::exists(store() / "book03"));

    tapMain();
    waitForTransfers();
    // Cleared just before accepting, so the labels come from the download and unpacking that
    // follow.
    ProgressOverlay::clearHistory();
    answerAlert(1);
    tapMain();  // ignored while the purchase runs
    waitForTransfers();
    EXPECT_EQ(received("buyIbook").size(), 1u);
    // One status check per tap that reached the question: the declined one and this one.
    EXPECT_EQ(received("checkIbookStatus").size(), 2u);
    EXPECT_EQ(fileRequests("/files/ibook/book03.zip"), 1u);
    const auto labels = overlayLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "正在解压..."), labels.end());
    EXPECT_EQ(screen->hud(), nullptr);
    EXPECT_EQ(mainImage(), "btn_read");
    EXPECT_TRUE(fs::is_regular_file(store() / "book03" / "book03.pdf"));
    // A ZIP is unpacked into its folder but not handed over; only the PDF path hands over at once.
    EXPECT_TRUE(handedOver.empty());
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(BookStoreDetailTest, APurchaseUnderWayOutlivesTheScreen) {
    signIn("student");
    open(3);
    tapMain();
    waitForTransfers();
    ASSERT_NE(topAlert(), nullptr);
    // Accepting starts the purchase, and the screen is then popped while it runs.
    answerAlert(1);
    std::weak_ptr<QYBookStoreDetailViewController> weak = screen;
    screen.reset();
    navigation()->popViewControllerAnimated(false);
    advance(0);
    ASSERT_TRUE(weak.expired());
    waitForTransfers();
    EXPECT_EQ(received("buyIbook").size(), 1u);
    // The purchase is recorded on the server even though the screen is gone, but nothing is
    // downloaded.
    EXPECT_EQ(server().queryText("SELECT count(*) FROM ebook_purchases WHERE username='student' AND bookid=3"), "1");
    EXPECT_FALSE(fs::exists(store() / "book03"));
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(BookStoreDetailTest, AFreeBookIsFetchedWithoutTheQuestion) {
    // The user has no points to spend, yet the free book 14 downloads without a question or a
    // purchase.
    signIn("poor");
    open(14);
    tapMain();
    waitForTransfers();
    EXPECT_EQ(received("checkIbookStatus").size(), 1u);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(received("buyIbook").empty());
    EXPECT_EQ(handedOver.size(), 1u);
}

TEST_F(BookStoreDetailTest, AnExistingFolderHandsOverItsFirstRegularFile) {
    signIn("student");
    // Builds book05 with a nested a/x.pdf, a top-level z.pdf and an empty a/b.
    fs::create_directories(store() / "book05" / "a" / "b");
    std::ofstream(store() / "book05" / "a" / "x.pdf") << "x";
    std::ofstream(store() / "book05" / "z.pdf") << "z";
    open(5);
    server().clearReceived();
    tapMain();
    waitForTransfers();
    EXPECT_TRUE(received("checkIbookStatus").empty());
    EXPECT_TRUE(received("GET").empty());
    ASSERT_EQ(handedOver.size(), 1u);
    // The handed-over path is compared against the canonical folder; a/x.pdf is chosen over z.pdf,
    // and the empty a/b is passed over.
    EXPECT_EQ(fs::relative(handedOver[0], fs::canonical(store() / "book05")).generic_string(), "a/x.pdf");

    // A folder holding no file hands over nothing.
    fs::remove_all(store() / "book05");
    // The folder still exists, so no request is made, but with no regular file inside there is
    // nothing to hand over.
    fs::create_directories(store() / "book05" / "empty");
    tapMain();
    EXPECT_EQ(handedOver.size(), 1u);
}

TEST_F(BookStoreDetailTest, TheOpenInMenuRisesFromTheMainButtonOnTheTabletAndTheViewOnThePhone) {
    signIn("student");
    fs::create_directories(store() / "book05");
    std::ofstream(store() / "book05" / "z.pdf") << "z";
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        const bool pad = idiom == UIUserInterfaceIdiomPad;
        SCOPED_TRACE(pad ? "tablet" : "phone");
        open(5, idiom);
        const size_t before = UIDocumentInteractionController::requests().size();
        tapMain();
        ASSERT_EQ(UIDocumentInteractionController::requests().size(), before + 1);
        // The menu is anchored to the main button on the tablet and to the whole view on the
        // phone.
        const CGRect expected = pad ? screen->btDownOrReder->frame() : screen->view()->frame();
        EXPECT_EQ(UIDocumentInteractionController::requests().back().rect, expected);
        // The two rectangles differ, so the other device's one would show.
        EXPECT_NE(screen->btDownOrReder->frame(), screen->view()->frame());
    }
}

TEST_F(BookStoreDetailTest, AZipPackedOnAMacHandsOverTheBookNotItsResourceFork) {
    const fs::path zip = content() / "mac.zip";
    {
        testsupport::ZipWriter writer(zip);
        // Adds the resource-fork folder and its entries, plus a Finder file, alongside the real
        // book.
        writer.add("__MACOSX/", "");
        writer.add("__MACOSX/._book.pdf", "resource fork");
        writer.add(".DS_Store", "finder");
        writer.add("book.pdf", "%PDF-1.4 the book");
        writer.close();
    }
    // The folder takes its name from the file's stem, mac.
    serveBook1("ibook/mac.zip", testsupport::readFile(zip));
    signIn("demo");
    open(1);
    tapMain();
    waitForTransfers();
    // The first tap only unpacks the ZIP; the second tap opens the folder and hands over book.pdf
    // rather than a fork file.
    EXPECT_TRUE(handedOver.empty());
    tapMain();
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(fs::relative(handedOver[0], fs::canonical(store() / "mac")).generic_string(), "book.pdf");
}

TEST_F(BookStoreDetailTest, AMissingFileAndARefusedNameLeaveNoBook) {
    struct Case {
        const char* file;
        bool requested;
        std::string toastPrefix;
    };
    const Case cases[] = {
        {"ibook/missing.pdf", true, ""},                 // 404: the failure's own description
        {"ibook/.hidden", false, "下载失败，请重试~"},  // a name the store refuses
    };
    signIn("demo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        server().exec(std::string("UPDATE ebooks SET file='") + c.file + "' WHERE id=1");
        server().clearReceived();
        // Clears earlier toasts and alerts, so each case sees exactly one toast.
        Modals::reset();
        open(1);
        tapMain();
        waitForTransfers();
        // The 404 file is actually requested, but the refused name never reaches the network.
        EXPECT_EQ(received("GET").size() > 0, c.requested);
        ASSERT_EQ(toastHistory().size(), 1u);
        EXPECT_FALSE(toastHistory()[0].empty());
        if (!c.toastPrefix.empty()) {
            EXPECT_EQ(toastHistory()[0], c.toastPrefix);
        }
        // Neither case leaves a missing folder behind, the overlay is gone, and the button still
        // offers the download.
        EXPECT_FALSE(fs::exists(store() / "missing"));
        EXPECT_EQ(screen->hud(), nullptr);
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
        EXPECT_TRUE(handedOver.empty());
        EXPECT_EQ(mainImage(), "btn_book_download");
    }
}

TEST_F(BookStoreDetailTest, LeavingDuringTheDownloadCancelsIt) {
    // Large enough to be still on its way when the screen goes.
    const std::string noise = testsupport::randomBytes(16 << 20, 3);
    serveBook1("ibook/big.pdf", noise);
    signIn("demo");
    open(1);
    tapMain();
    // Waits until the overlay shows a download label, which proves the transfer is under way.
    ASSERT_TRUE(runUntil([&] { return screen->hud() && screen->hud()->labelText().starts_with("下载中"); }));
    std::weak_ptr<QYBookStoreDetailViewController> weak = screen;
    screen.reset();
    navigation()->popViewControllerAnimated(false);
    advance(0);  // the popped screen is released
    ASSERT_TRUE(weak.expired());
    waitForTransfers();
    // No transfer is still in flight, and neither the file nor its folder was left behind.
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    EXPECT_FALSE(fs::exists(store() / "big"));
    EXPECT_FALSE(fs::exists(store() / "big.pdf"));
    EXPECT_TRUE(handedOver.empty());
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(BookStoreDetailTest, ArchivesThatFailLeaveNoFolder) {
    std::string truncated;
    {
        // The truncated RAR is a fixture read in binary.
        std::ifstream in(fs::path(MOCHUAN_TEST_FIXTURES) / "archives" / "truncated.rar", std::ios::binary);
        truncated.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        std::string name, bytes, folder;
        std::vector<std::string> toasts;
    };
    const Case cases[] = {
        // A corrupt RAR is a failed extraction: its toast, and no folder for the next tap to open.
        {"ibook/broken.rar", truncated, "broken", {"解压过程出现了错误，请重新下载~"}},
        // A ZIP that does not open stays silent, and leaves no empty folder either.
        {"ibook/notzip.zip", "not a zip archive", "notzip", {}},
    };
    signIn("demo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveBook1(c.name, c.bytes);
        Modals::reset();
        open(1);
        tapMain();
        waitForTransfers();
        // The corrupt RAR gives exactly one extraction toast, and the non-ZIP gives none; neither
        // leaves a folder.
        EXPECT_EQ(toastHistory(), c.toasts);
        EXPECT_FALSE(fs::exists(store() / c.folder));
        EXPECT_EQ(screen->hud(), nullptr);
        EXPECT_EQ(mainImage(), "btn_book_download");
        EXPECT_TRUE(handedOver.empty());
    }
}

TEST_F(BookStoreDetailTest, TheTrialOpensInTheWebPageScreen) {
    open(2);
    // Book 2 must carry a trial address for this test to mean anything.
    const std::string trial = screen->info()->trial.value_or("");
    ASSERT_FALSE(trial.empty());
    ASSERT_TRUE(tapText("试读"));
    settle();
    auto* web = dynamic_cast<QYWebViewController*>(topScreen());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->url(), trial);
    // The web screen's title is the book's name.
    EXPECT_EQ(web->strtilte(), screen->info()->bookname);

    // Without a trial address nothing opens.
    navigation()->popViewControllerAnimated(false);
    settle();
    // With an empty trial address, tapping the trial link pushes nothing.
    screen->info()->trial = "";
    tapText("试读");
    settle();
    EXPECT_EQ(topScreen(), screen.get());
}

TEST_F(BookStoreDetailTest, ProgressInWholePercentsWithinZeroToAHundred) {
    struct Case {
        int64_t received, total;
        int percent;
    };
    // Results truncate, so 1 of 3 gives 33. Anything past the total gives 100, and a total of zero
    // or less gives 0.
    for (const Case& c : {Case{0, 100, 0}, Case{50, 100, 50}, Case{1, 3, 33}, Case{100, 100, 100},
                          Case{150, 100, 100}, Case{10, 0, 0}, Case{10, -1, 0}}) {
        EXPECT_EQ(QYBookStoreDetailViewController::downloadPercent(c.received, c.total), c.percent)
            << c.received << "/" << c.total;
    }
}

TEST_F(BookStoreDetailTest, TheOpenersMakeTheDetailOfTheirDevice) {
    auto book = std::make_shared<BookStoreInfo>();
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        const std::string nib = idiom == UIUserInterfaceIdiomPad ? "QYBookStoreDetailViewController_iPad"
                                                                 : "QYBookStoreDetailViewController";
        OpeningList list("QYBookStoreListViewController");
        OpeningShelf shelf("QYMyBookStoreViewController");
        OpeningHome home(idiom == UIUserInterfaceIdiomPad ? "QYMainViewController_iPad" : "QYMainViewController");
        // All three openers must create the nib for the current idiom and pass the same info
        // object along.
        for (auto made : {list.makeBookStoreDetailViewController(book), shelf.makeBookStoreDetailViewController(book),
                          home.makeBookStoreDetailViewController(book)}) {
            auto detail = std::dynamic_pointer_cast<QYBookStoreDetailViewController>(made);
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->nibName(), nib);
            EXPECT_EQ(detail->info(), book);
        }
    }
}

}  // namespace

namespace {

// Holds every placement on its thread until released (or destroyed).
class HeldPlacements {
public:
    // Installs a placement hook that counts each call and then blocks that thread until release
    // sets the flag.
    HeldPlacements() {
        SharedDownload::setPlacementHook([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_held;
            m_cv.wait(lock, [this] { return m_released; });
        });
    }
    ~HeldPlacements() {
        // Releases any waiting thread before the hook is removed, so no placement stays blocked
        // after the test.
        release();
        SharedDownload::setPlacementHook({});
    }
    int held() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        // Wakes every waiting placement, not just one.
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_held = 0;
    bool m_released = false;
};

std::string heldZip(const fs::path& file) {
    testsupport::ZipWriter writer(file);
    writer.add("held.pdf", "%PDF-1.4 held");
    // 2 << 20 is 2 MiB of filler, so the archive has two entries and about 2 MiB unpacked.
    writer.add("pages.bin", std::string(2 << 20, 'p'));
    writer.close();
    return testsupport::readFile(file);
}

}  // namespace

// The archive is unpacked off the main thread: "正在解压..." stays over the
// screen until the content is in its folder, and the loop answers meanwhile.
TEST_F(BookStoreDetailTest, TheUnpackingOverlayStaysUntilTheBookIsPlacedWhileTheLoopAnswers) {
    serveBook1("ibook/held.zip", heldZip(content() / "held.zip"));
    signIn("demo");
    HeldPlacements held;
    open(1);
    tapMain();
    // Waits for the one placement to block, which means unpacking has reached the point where
    // content is placed.
    ASSERT_TRUE(runUntil([&] { return held.held() == 1; }, 20));
    ASSERT_NE(screen->hud(), nullptr);
    EXPECT_EQ(screen->hud()->labelText(), "正在解压...");
    // While the placement is held, the book's folder does not exist yet.
    EXPECT_FALSE(fs::exists(store() / "held"));
    bool answered = false;
    // A zero-delay timer firing proves the main loop still runs while the unpacking thread is
    // blocked.
    auto timer = RunLoop::main().scheduleTimer(0, false, [&] { answered = true; });
    EXPECT_TRUE(runUntil([&] { return answered; }, 5));
    ASSERT_NE(screen->hud(), nullptr);
    EXPECT_EQ(screen->hud()->labelText(), "正在解压...");
    // The button keeps its download image until the book is placed.
    EXPECT_EQ(mainImage(), "btn_book_download");

    held.release();
    waitForTransfers();
    EXPECT_EQ(screen->hud(), nullptr);
    // After release the content is in its folder, the overlay is gone, and the button shows the
    // read image.
    EXPECT_EQ(testsupport::readFile(store() / "held" / "held.pdf"), "%PDF-1.4 held");
    EXPECT_EQ(mainImage(), "btn_read");
    EXPECT_TRUE(toastHistory().empty());
}

// Leaving the screen while its book is unpacked stops the unpacking: nothing
// reaches the destroyed screen, and neither the content nor a staging
// folder is left.
TEST_F(BookStoreDetailTest, LeavingDuringTheUnpackingStopsIt) {
    serveBook1("ibook/held.zip", heldZip(content() / "held.zip"));
    signIn("demo");
    HeldPlacements held;
    open(1);
    tapMain();
    ASSERT_TRUE(runUntil([&] { return held.held() == 1; }, 20));
    std::weak_ptr<QYBookStoreDetailViewController> weak = screen;
    screen.reset();
    navigation()->popViewControllerAnimated(false);
    advance(0);
    ASSERT_TRUE(weak.expired());
    // The placement is released only after the screen is destroyed, so its result has no screen to
    // reach.
    held.release();
    waitForTransfers();
    EXPECT_FALSE(fs::exists(store() / "held"));
    // No folder whose name marks it as staging remains in the store.
    for (const auto& e : fs::directory_iterator(store()))
        EXPECT_FALSE(StagedFolder::isStagingName(e.path().filename().string())) << e.path();
    EXPECT_TRUE(toastHistory().empty());
}

// The unpacking is bounded by the settings' maxUnpackedBytes and
// maxArchiveEntries; within them the same book unpacks.
TEST_F(BookStoreDetailTest, TheSettingsLimitsBoundTheUnpacking) {
    serveBook1("ibook/held.zip", heldZip(content() / "held.zip"));
    signIn("demo");
    // Saves the settings, so the last line can put them back after the cases change them.
    const Settings previous = Settings::shared();
    struct Case {
        const char* what;
        uint64_t bytes, entries;
        bool unpacks;
    };
    // 1 << 20 bytes is below the archive's 2 MiB or so of content. A single entry is below its
    // two. 3 << 20 bytes with two entries allows both.
    const Case cases[] = {
        {"past the bytes", 1 << 20, 100000, false},
        {"past the entries", 2ull << 30, 1, false},
        {"within both", 3 << 20, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings limited = previous;
        limited.maxUnpackedBytes = c.bytes;
        limited.maxArchiveEntries = c.entries;
        Settings::install(limited);
        Modals::reset();
        open(1);
        tapMain();
        waitForTransfers();
        EXPECT_EQ(fs::exists(store() / "held" / "held.pdf"), c.unpacks);
        EXPECT_EQ(toastHistory(), c.unpacks ? std::vector<std::string>{}
                                            : std::vector<std::string>{"解压过程出现了错误，请重新下载~"});
        EXPECT_EQ(screen->hud(), nullptr);
    }
    // Restores the saved settings, so later tests keep the usual limits.
    Settings::install(previous);
}
