// The resource contents against the in-process devserver: pages of 15, the
// rows of each device, the listening check and purchase, videos in the movie
// player, ZIP, RAR and other contents downloaded, unpacked or placed and
// entered once per book in the download record, opening a present content,
// and downloads that fail (corrupt archives, 404, refused names, leaving).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/RunTimeState.h"
#include "core/Utility.h"
#include "platform/http/HttpClient.h"
#include "platform/kit/PropertyList.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ZipWriter.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/valueadded/QYResourceDownLoadViewController.h"
#include "ui/valueadded/ResourceDownLoadCell.h"
#include "ui/valueadded/ResourceDownLoadCell_iPad.h"

namespace fs = std::filesystem;

namespace {

using Screen = QYResourceDownLoadViewController;

// Fixture for the contents screen. open() builds a category and pushes the screen. The lookup
// helpers find a content by the tag on its button, which is the content's index in contents(). The
// record helpers read LocationSavedFile.plist in Documents directly.
class ResourceDownLoadTest : public testsupport::OwnContentScreenTest {
protected:
    // The screen is released before the base tear-down runs, so this fixture holds no reference to
    // it once the harness is gone.
    void TearDown() override {
        screen.reset();
        OwnContentScreenTest::TearDown();
    }

    // Content `nrid` is downloaded from /files/<name>, which holds `bytes`
    // (no file is written for a nullptr).
    void serveContent(const std::string& nrid, const std::string& name, const std::string* bytes) {
        // With a nullptr no file is served under the name, so the download request for it gets a
        // 404 from the devserver.
        if (bytes) serveFile(name, *bytes);
        // nrid goes into the SQL unquoted, so it must be a numeric id such as 10104.
        server().exec("UPDATE va_contents SET file='" + name + "' WHERE id=" + nrid);
    }

    // The contents of category `fwxid` of book `tsid`, pushed above a first screen.
    std::shared_ptr<Screen> open(const std::string& tsid, const std::string& fwxid, const std::string& title,
                                 UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone, const std::string& sf = "北京",
                                 const std::string& xk = "语文") {
        // The device is set before make(), because make() picks the nib by idiom, as the first
        // test checks.
        useDevice(idiom, 7);
        auto category = std::make_shared<AppreciationServiceInfo>();
        category->TSID = tsid;
        category->FWXID = fwxid;
        category->FWXMC = title;
        // The title serves as both the category's FWXMC and the screen title; "听力训练" makes the
        // screen a listening one (bITing).
        screen = Screen::make(category, sf, xk, title);
        pushScreen(screen);
        // Waits for the first page request, so callers find contents() already filled.
        waitForTransfers();
        return screen;
    }

    UITableView* table() const { return screen->tableview.get(); }
    // Rows are in section 0 only. On the tablet a row holds two contents, so a row number is not a
    // content index there.
    UITableViewCell* cellAt(int row) const {
        return table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0));
    }
    // The visible button of the content at `index`.
    UIButton* buttonOf(int index) const {
        // On the phone each row has one button, and its tag is the content's index.
        for (auto* cell : viewsOfClass<ResourceDownLoadCell>(table()))
            if (cell->btDo->tag() == index) return cell->btDo.get();
        // A hidden button is skipped, so the empty right slot of an odd last row never answers for
        // an index.
        for (auto* cell : viewsOfClass<ResourceDownLoadCell_iPad>(table()))
            for (auto* b : {cell->btDo1.get(), cell->btDo2.get()})
                if (b->tag() == index && !b->isHidden()) return b;
        // Also nullptr when the content's row is not on screen; tapContent then fails with the
        // index in its message.
        return nullptr;
    }
    // The tests read the button image as the content's state: "btn_download" means not present,
    // "btn_open" means present or playable. An empty string means no button or no image.
    std::string imageOf(int index) const {
        UIButton* b = buttonOf(index);
        auto image = b ? b->imageForState(UIControlStateNormal) : nullptr;
        return image ? image->name() : "";
    }
    // ASSERT_TRUE in a void helper returns only from the helper; the streamed index says which
    // content had no button or took no tap.
    void tapContent(int index) { ASSERT_TRUE(tap(buttonOf(index))) << "content " << index; }
    fs::path store() const { return Utility::zengzhiPath(); }
    // at() throws for an index past the loaded contents. The folder result is dereferenced, so the
    // content must have a folder.
    fs::path folderOf(int index) const { return *ResourceContent::folder(screen->contents().at(size_t(index)).get()); }
    fs::path recordFile() const { return fs::path(Utility::documentPath()) / "LocationSavedFile.plist"; }
    // A missing or unreadable record reads as null JSON instead of failing the call.
    nlohmann::json record() const { return PropertyList::readFile(recordFile()).value_or(nlohmann::json()); }
    // Counts every GET the devserver received since the last clearReceived(), which means every
    // file fetch.
    size_t fileRequests() { return received("GET").size(); }
    // The tests read this as the number of record writes. Two new downloads give 2, and
    // downloading an already entered content again leaves it at 2.
    size_t writeOks() const { return size_t(std::count(log().lines().begin(), log().lines().end(), "write ok")); }

    // The screen from the latest open(). Opening again replaces it, and an earlier screen lives on
    // only through the navigation stack or a local copy.
    std::shared_ptr<Screen> screen;
};

TEST_F(ResourceDownLoadTest, MakeChoosesTheNibOfTheDeviceAndKeepsItsFields) {
    auto category = std::make_shared<AppreciationServiceInfo>();
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        auto made = Screen::make(category, "北京", "语文", "课件下载");
        // The nib follows the idiom that was current at make().
        EXPECT_EQ(made->nibName(), idiom == UIUserInterfaceIdiomPad ? "QYResourceDownLoadViewController_iPad"
                                                                    : "QYResourceDownLoadViewController");
        EXPECT_EQ(made->info(), category);
        EXPECT_EQ(made->sfName(), "北京");
        EXPECT_EQ(made->xkName(), "语文");
        EXPECT_EQ(made->title(), "课件下载");
        EXPECT_FALSE(made->bITing());
        // The listening flag depends on the title alone here: an empty province and subject still
        // give a listening screen.
        EXPECT_TRUE(Screen::make(category, "", "", "听力训练")->bITing());
    }
}

TEST_F(ResourceDownLoadTest, TheBarPerDeviceAndSystemAndTheBackButtonPops) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        int system;
        const char* background;
        // The tablet's shadow has no named image, so only its 1 x 1 size is compared.
        const char* shadow;  // nullptr: a 1 x 1 colour picture
    };
    const Case cases[] = {
        {UIUserInterfaceIdiomPhone, 7, "bar_navigation_w_128", "line_shadow"},
        {UIUserInterfaceIdiomPhone, 6, "bar_navigation_w_88", "line_shadow"},
        {UIUserInterfaceIdiomPad, 7, "nav64_iPad", nullptr},
        {UIUserInterfaceIdiomPad, 6, "nav44_iPad", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        open("1", "104", "视频讲解", c.idiom);
        // The system is switched after the push and viewWillAppear is called by hand, so the bar
        // is styled again for the system under test.
        useDevice(c.idiom, c.system);
        screen->viewWillAppear(false);
        UINavigationBar* bar = screen->navigationController()->navigationBar();
        ASSERT_NE(bar->backgroundImageForBarMetrics(UIBarMetricsDefault), nullptr);
        EXPECT_EQ(bar->backgroundImageForBarMetrics(UIBarMetricsDefault)->name(), c.background);
        ASSERT_NE(bar->shadowImage(), nullptr);
        if (c.shadow)
            EXPECT_EQ(bar->shadowImage()->name(), c.shadow);
        else
            EXPECT_EQ(bar->shadowImage()->size(), CGSizeMake(1, 1));
        auto* title = dynamic_cast<UILabel*>(screen->navigationItem()->titleView().get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "视频讲解");
        auto back = screen->navigationItem()->leftBarButtonItem();
        ASSERT_NE(back, nullptr);
        // The back item is a custom view; tapping it must pop this screen.
        ASSERT_TRUE(tap(back->customView().get()));
        settle();
        EXPECT_NE(topScreen(), screen.get());
    }
}

TEST_F(ResourceDownLoadTest, PagesOfFifteenTheNextAskedAtTheBottom) {
    open("1", "102", "同步练习");
    auto pages = received("GetTuShuZengZhiNeiRongByWhere");
    ASSERT_EQ(pages.size(), 1u);
    // Pages count from 1, and each request asks for 15 contents.
    EXPECT_EQ(pages[0].params.value("PageIndex", ""), "1");
    EXPECT_EQ(pages[0].params.value("PageSize", ""), "15");
    EXPECT_EQ(pages[0].params.value("TSID", ""), "1");
    EXPECT_EQ(pages[0].params.value("FWXID", ""), "102");
    EXPECT_EQ(pages[0].params.value("XK", ""), "语文");
    EXPECT_EQ(pages[0].params.value("SYSF", ""), "北京");
    // The first page is full: 15 contents and 15 rows, one per content on the phone.
    EXPECT_EQ(screen->contents().size(), 15u);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 15);
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    EXPECT_NE(labelWithText("同步练习"), nullptr);  // the bar's title
    // Each row on screen shows its content's title.
    ASSERT_FALSE(viewsOfClass<ResourceDownLoadCell>(table()).empty());
    for (auto* cell : viewsOfClass<ResourceDownLoadCell>(table())) {
        // The button's tag links the row to its content's index.
        const int index = cell->btDo->tag();
        ASSERT_GE(index, 0);
        const std::string title = screen->contents()[size_t(index)]->STMC.value_or("");
        ASSERT_FALSE(title.empty());
        EXPECT_EQ(labelWithText(title), cell->labelName.get()) << index;
    }
    // A row is as tall as its title needs within 239 points, plus 20.
    const CGFloat titleHeight = sizeWithFontconstrainedToSizelineBreakMode(
                                    screen->contents()[0]->STMC, UIFont::systemFontOfSize(17), CGSizeMake(239, 0))
                                    .height;
    // For example, a title measured 41 points high gives a row 61 high.
    EXPECT_EQ(cellAt(0)->frame().size.height, titleHeight + 20);

    // Settling short of the bottom asks nothing; at the bottom page 2 comes.
    pullPastBottom(table(), 40);
    EXPECT_TRUE(screen->footer()->activityIndicatorView()->isAnimating());
    endDecelerating(table());
    waitForTransfers();
    pages = received("GetTuShuZengZhiNeiRongByWhere");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].params.value("PageIndex", ""), "2");
    // 16 means page 2 held a single content. A page shorter than 15 marks the end of the list.
    EXPECT_EQ(screen->contents().size(), 16u);
    EXPECT_FALSE(screen->footer()->activityIndicatorView()->isAnimating());

    // The short page ended the list.
    pullPastBottom(table(), 40);
    endDecelerating(table());
    waitForTransfers();
    // Still two requests: once the list has ended, reaching the bottom again does not ask.
    EXPECT_EQ(received("GetTuShuZengZhiNeiRongByWhere").size(), 2u);
    EXPECT_FALSE(screen->footer()->activityIndicatorView()->isAnimating());
}

TEST_F(ResourceDownLoadTest, TabletRowsHoldTwoContentsAndAnOddLastRowHidesItsRightButton) {
    signIn("demo");
    open("2", "201", "听力训练", UIUserInterfaceIdiomPad, "全国", "英语");
    ASSERT_EQ(screen->contents().size(), 5u);
    // Five contents fill three rows of two, with the last row half filled.
    ASSERT_EQ(table()->numberOfRowsInSection(0), 3);
    auto* full = dynamic_cast<ResourceDownLoadCell_iPad*>(cellAt(0));
    auto* odd = dynamic_cast<ResourceDownLoadCell_iPad*>(cellAt(2));
    ASSERT_NE(full, nullptr);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(full->btDo1->tag(), 0);
    EXPECT_EQ(full->btDo2->tag(), 1);
    EXPECT_EQ(full->labelName1->text(), screen->contents()[0]->STMC.value_or("?"));
    EXPECT_EQ(full->labelName2->text(), screen->contents()[1]->STMC.value_or("?"));
    EXPECT_EQ(odd->labelName1->text(), screen->contents()[4]->STMC.value_or("?"));
    EXPECT_EQ(full->line3->frame().size.width, 1024);
    // Tags stay content indices on the tablet, so the left slot of row 2 is content 4.
    EXPECT_EQ(odd->btDo1->tag(), 4);
    EXPECT_FALSE(odd->btDo1->isHidden());
    EXPECT_TRUE(odd->btDo2->isHidden());
    EXPECT_EQ(odd->labelName2->text(), "");
    EXPECT_EQ(odd->info2, nullptr);
    // The bottom line spans only the filled half on an odd row.
    EXPECT_EQ(odd->line3->frame().size.width, 512);
    // The left button sits at x = 512 - 61 = 451 and is centred vertically: 26 high in a row of
    // height h starts at (h - 26) / 2.
    EXPECT_EQ(odd->btDo1->frame(), CGRectMake(1024 / 2 - 61, (odd->frame().size.height - 26) / 2, 46, 26));
    // A tablet row is as tall as the taller of its titles needs within 239
    // points, plus 50 (the phone adds 20); the odd row measures its one title.
    const auto titleHeight = [&](size_t i) {
        return sizeWithFontconstrainedToSizelineBreakMode(screen->contents()[i]->STMC, UIFont::systemFontOfSize(17),
                                                          CGSizeMake(239, 0))
            .height;
    };
    // For example, titles 20 and 41 high give a row 91 high.
    EXPECT_EQ(full->frame().size.height, std::max(titleHeight(0), titleHeight(1)) + 50);
    EXPECT_EQ(odd->frame().size.height, titleHeight(4) + 50);
    // Each half: its title left of its button; a line between the halves and
    // one along the bottom.
    const CGFloat h = full->frame().size.height;
    // Each label starts 15 into its half and is 512 - 81 = 431 wide, so the right one starts at
    // 512 + 15 = 527.
    EXPECT_EQ(full->labelName1->frame(), CGRectMake(15, 0, 512 - 81, h));
    EXPECT_EQ(full->labelName2->frame(), CGRectMake(527, 0, 512 - 81, h));
    // The right button ends 15 short of the edge: x = 1024 - 61 = 963.
    EXPECT_EQ(full->btDo2->frame(), CGRectMake(1024 - 61, (h - 26) / 2, 46, 26));
    EXPECT_EQ(full->line2->frame(), CGRectMake(511, 0, 1, h));
    EXPECT_EQ(full->line3->frame(), CGRectMake(0, h - 1, 1024, 1));
    // Reloading does not add the action twice.
    table()->reloadData();
    settle();
    full = dynamic_cast<ResourceDownLoadCell_iPad*>(cellAt(0));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->btDo2->tag(), 1);
    EXPECT_EQ(full->btDo1->numberOfActionsForControlEvents(UIControlEventTouchUpInside), 1);
    // A listening category shows "btn_open" on every button, and the right
    // slot's button opens its own content.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(imageOf(i), "btn_open") << i;
    ASSERT_TRUE(tap(full->btDo2.get()));
    waitForTransfers();
    ASSERT_EQ(received("checkIlistenStatus").size(), 1u);
    // The right slot of row 0 is content 1, whose listening id is 2, as XH - 101000 gives.
    EXPECT_EQ(received("checkIlistenStatus")[0].params.value("idstr", ""), "2");
}

TEST_F(ResourceDownLoadTest, ListeningContentsAreCheckedBoughtAndOpened) {
    signIn("demo");  // owns listening 1 and 2, 100 points
    open("2", "201", "听力训练", UIUserInterfaceIdiomPhone, "全国", "英语");
    ASSERT_EQ(screen->contents().size(), 5u);

    // Owned: the exercise opens at once, with the id the content names (XH - 101000).
    tapContent(0);
    waitForTransfers();
    ASSERT_EQ(received("checkIlistenStatus").size(), 1u);
    // Content 0 maps to listening id 1, which "demo" owns, so no purchase question is asked.
    EXPECT_EQ(received("checkIlistenStatus")[0].params.value("idstr", ""), "1");
    EXPECT_TRUE(alerts().empty());
    auto* ting = dynamic_cast<QYiTingViewController*>(topScreen());
    ASSERT_NE(ting, nullptr);
    EXPECT_EQ(ting->info()->ID, 1);
    navigation()->popViewControllerAnimated(false);
    settle();
    waitForTransfers();

    // Not owned: the question, nothing on "取消", the purchase on "购买".
    tapContent(3);
    waitForTransfers();
    // Content 3 maps to listening id 4, which "demo" does not own.
    EXPECT_EQ(received("checkIlistenStatus").back().params.value("idstr", ""), "4");
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->message(), "购买需要扣除2点，是否继续？");
    EXPECT_EQ(topAlert()->tag(), 102);
    // Button 0 is "取消", which leaves without a purchase request. Button 1 below is "购买".
    answerAlert(0);
    waitForTransfers();
    EXPECT_TRUE(received("buyIlisten").empty());
    EXPECT_EQ(topScreen(), screen.get());

    tapContent(3);
    waitForTransfers();
    answerAlert(1);
    waitForTransfers();
    ASSERT_EQ(received("buyIlisten").size(), 1u);
    EXPECT_EQ(received("buyIlisten")[0].params.value("listenid", ""), "4");
    ting = dynamic_cast<QYiTingViewController*>(topScreen());
    ASSERT_NE(ting, nullptr);
    EXPECT_EQ(ting->info()->ID, 4);
    // The purchase is stored on the devserver before the exercise opens.
    EXPECT_EQ(server().queryText("SELECT count(*) FROM listening_purchases WHERE username='demo' AND listenid=4"),
              "1");
    // Nothing is ever downloaded into the value-added folder from here.
    EXPECT_FALSE(fs::exists(recordFile()));
    // Listening contents are never fetched as files, so no request touches the value-added files.
    for (const auto& r : received("GET")) EXPECT_EQ(r.path.find("/files/zengzhi/"), std::string::npos) << r.path;
}

TEST_F(ResourceDownLoadTest, AFailedPurchaseSaysWhyAndOpensNothing) {
    signIn("poor");  // no points
    open("2", "201", "听力训练", UIUserInterfaceIdiomPhone, "全国", "英语");
    tapContent(3);
    waitForTransfers();
    ASSERT_NE(topAlert(), nullptr);
    answerAlert(1);
    waitForTransfers();
    EXPECT_EQ(received("buyIlisten").size(), 1u);
    // The toast text comes from the failed purchase, so only its presence is checked.
    ASSERT_EQ(toastHistory().size(), 1u);
    EXPECT_FALSE(toastHistory()[0].empty());
    EXPECT_EQ(topScreen(), screen.get());
    // The waiting overlay is gone again after the failure.
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
}

TEST_F(ResourceDownLoadTest, AVideoPlaysInAPlayerOfItsOwnAndIsNeverStored) {
    open("1", "104", "视频讲解");
    ASSERT_EQ(screen->contents().size(), 1u);
    EXPECT_EQ(imageOf(0), "btn_open");
    tapContent(0);
    settle();
    auto* player = screen->playerView();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(presented().size(), 1u);
    // The player is presented modally and is the screen's only presentation.
    EXPECT_EQ(presented()[0], player);
    ASSERT_NE(player->moviePlayer()->contentURL(), nullptr);
    // The video streams from the content's address (LJDZ) instead of being downloaded.
    EXPECT_EQ(player->moviePlayer()->contentURL()->absoluteString(), screen->contents()[0]->LJDZ.value());
    EXPECT_EQ(player->moviePlayer()->playbackState(), MPMoviePlaybackStatePlaying);
    EXPECT_TRUE(player->moviePlayer()->allowsAirPlay());

    // "完成" ends the video: the player goes, and the next video gets a new one.
    ASSERT_TRUE(tap(player->doneButton()));
    settle();
    EXPECT_EQ(screen->playerView(), nullptr);
    EXPECT_TRUE(presented().empty());
    tapContent(0);
    settle();
    ASSERT_NE(screen->playerView(), nullptr);
    EXPECT_EQ(presented().size(), 1u);
    screen->playerView()->moviePlayer()->endPlayback(MPMovieFinishReasonPlaybackEnded);
    settle();
    EXPECT_EQ(screen->playerView(), nullptr);
    EXPECT_TRUE(presented().empty());

    // No file request is made, and neither the record nor the store receives anything.
    EXPECT_TRUE(received("GET").empty());
    EXPECT_FALSE(fs::exists(recordFile()));
    EXPECT_TRUE(!fs::exists(store()) || fs::is_empty(store()));
}

TEST_F(ResourceDownLoadTest, ArchivesAreUnpackedAndEnteredOncePerBook) {
    open("1", "101", "课件下载");
    ASSERT_EQ(screen->contents().size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(imageOf(i), "btn_download") << i;

    // The ZIP: progress from 0 to 100, unpacking, the toast, the row's button.
    ProgressOverlay::clearHistory();
    tapContent(0);
    waitForTransfers();
    const auto labels = overlayLabels();
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels.front(), "下载中 0/100");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "下载中 100/100"), labels.end());
    // Unpacking comes after the last progress label, and the overlay is gone when it finishes.
    EXPECT_EQ(labels.back(), "正在解压...");
    EXPECT_EQ(screen->hud(), nullptr);
    EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
    EXPECT_EQ(toastHistory(), std::vector<std::string>{"下载完成，您现在可以点击打开按钮进行阅读(建议使用WPS获得最优体验)~"});
    EXPECT_TRUE(log().contains("download-path:" + screen->contents()[0]->LJDZ.value()));
    const fs::path zipFolder = folderOf(0);
    EXPECT_TRUE(fs::is_regular_file(zipFolder / "七年级上 第一单元" / "讲义.pdf"));
    // The archive is kept beside its folder, named as the folder plus ".zip".
    EXPECT_TRUE(fs::is_regular_file(zipFolder.string() + ".zip"));
    EXPECT_EQ(imageOf(0), "btn_open");

    // The RAR of the same book joins the same entry of the record.
    tapContent(2);
    waitForTransfers();
    EXPECT_FALSE(fs::is_empty(folderOf(2)));
    EXPECT_EQ(imageOf(2), "btn_open");
    // Two downloads of book 1 give two record writes but one book entry.
    EXPECT_EQ(writeOks(), 2u);

    const nlohmann::json saved = record();
    ASSERT_TRUE(saved.contains("Books"));
    ASSERT_EQ(saved["Books"].size(), 1u);
    EXPECT_EQ(saved["Books"][0]["TuShuId"], "1");
    const auto& contents = saved["Books"][0]["Contents"];
    ASSERT_EQ(contents.size(), 2u);
    // Contents are entered in download order: content 0 (10101), then content 2 (10103).
    EXPECT_EQ(contents[0]["NRID"], "10101");
    EXPECT_EQ(contents[1]["NRID"], "10103");
    for (const auto& c : contents) {
        std::vector<std::string> keys;
        for (auto it = c.begin(); it != c.end(); ++it) keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        // Exactly four keys are stored. The download address (LJDZ) is not among them, so a
        // content read back is known by its folder only.
        EXPECT_EQ(keys, (std::vector<std::string>{"FWXMC", "NRID", "STMC", "downLoadPath"}));
        EXPECT_EQ(c["FWXMC"], "课件下载");
    }
    EXPECT_EQ(contents[0]["STMC"], "第一单元 课文朗读与讲义");
    EXPECT_EQ(contents[0]["downLoadPath"], zipFolder.string());

    // Downloaded again (its folder gone): unpacked afresh, not entered twice.
    fs::remove_all(zipFolder);
    // With the folder gone, the reloaded row shows "btn_download" again, so presence is judged by
    // the folder.
    table()->reloadData();
    settle();
    EXPECT_EQ(imageOf(0), "btn_download");
    tapContent(0);
    waitForTransfers();
    EXPECT_TRUE(fs::is_regular_file(zipFolder / "七年级上 第一单元" / "讲义.pdf"));
    // The repeated download unpacks again, but the NRID already in the record is not added twice
    // and nothing is written.
    EXPECT_EQ(record()["Books"][0]["Contents"].size(), 2u);
    EXPECT_EQ(writeOks(), 2u);

    // Another book gets its own entry, named after the category's book.
    open("3", "301", "课件下载", UIUserInterfaceIdiomPhone, "江苏", "数学");
    tapContent(0);
    waitForTransfers();
    ASSERT_EQ(record()["Books"].size(), 2u);
    EXPECT_EQ(record()["Books"][1]["TuShuId"], "3");
    // The in-memory record agrees with the file: two books.
    EXPECT_EQ(RunTimeState::sharedRun().arrayLocationSaved.size(), 2u);
}

TEST_F(ResourceDownLoadTest, TwoScreensDownloadingOneContentShareOneDownloadAndOneEntry) {
    auto first = open("1", "101", "课件下载");
    // The first screen's button is taken now, because buttonOf() only searches the current
    // screen's table.
    UIButton* firstButton = buttonOf(0);
    ASSERT_NE(firstButton, nullptr);
    open("1", "101", "课件下载");
    server().clearReceived();
    tapContent(0);               // the screen in the window
    // OnDown is called directly, since the first screen is no longer in the window to be tapped.
    first->OnDown(firstButton);  // the other one, at the same moment
    waitForTransfers();
    // Both screens share a single file request, yet each one shows its own completion toast.
    EXPECT_EQ(fileRequests(), 1u);
    EXPECT_EQ(toastHistory(), (std::vector<std::string>{"下载完成，您现在可以点击打开按钮进行阅读(建议使用WPS获得最优体验)~", "下载完成，您现在可以点击打开按钮进行阅读(建议使用WPS获得最优体验)~"}));
    EXPECT_EQ(first->hud(), nullptr);
    EXPECT_EQ(screen->hud(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(folderOf(0) / "七年级上 第一单元" / "讲义.pdf"));
    // No entry whose name starts with a dot is left in the store.
    for (const auto& e : fs::directory_iterator(store()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
    ASSERT_EQ(record()["Books"].size(), 1u);
    ASSERT_EQ(record()["Books"][0]["Contents"].size(), 1u);
    EXPECT_EQ(record()["Books"][0]["Contents"][0]["NRID"], "10101");
    // One write and one content entry for the shared download.
    EXPECT_EQ(writeOks(), 1u);
}

TEST_F(ResourceDownLoadTest, AContentThatIsNoArchiveIsPlacedInItsFolderAndOpens) {
    open("1", "101", "课件下载");
    tapContent(3);  // a PDF
    waitForTransfers();
    const fs::path folder = folderOf(3);
    const std::string file = fs::path(screen->contents()[3]->LJDZ.value()).filename().string();
    // A file that is no archive ends up both at the store's top level and inside its content
    // folder.
    EXPECT_TRUE(fs::is_regular_file(store() / file));
    EXPECT_TRUE(fs::is_regular_file(folder / file));
    EXPECT_EQ(toastHistory(), std::vector<std::string>{"下载完成，您现在可以点击打开按钮进行阅读(建议使用WPS获得最优体验)~"});
    EXPECT_EQ(imageOf(3), "btn_open");
    EXPECT_EQ(record()["Books"][0]["Contents"][0]["NRID"], "10104");
    // Finishing a download hands nothing over; only a tap on a present content does.
    EXPECT_TRUE(handedOver.empty());

    // Present now: the tap hands its one file over without a request.
    server().clearReceived();
    tapContent(3);
    waitForTransfers();
    EXPECT_TRUE(received("GET").empty());
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0].filename(), file);
    ASSERT_FALSE(UIDocumentInteractionController::requests().empty());
    // On the phone the hand-over starts from the whole view's frame.
    EXPECT_EQ(UIDocumentInteractionController::requests().back().rect, screen->view()->frame());

    // The tablet offers it from a small rectangle at the foot of the middle of the view.
    open("1", "101", "课件下载", UIUserInterfaceIdiomPad);
    const size_t before = UIDocumentInteractionController::requests().size();
    tapContent(3);
    waitForTransfers();
    ASSERT_EQ(UIDocumentInteractionController::requests().size(), before + 1);
    const CGRect f = screen->view()->frame();
    EXPECT_EQ(UIDocumentInteractionController::requests().back().rect,
              CGRectMake(f.size.width / 2, f.size.height - 10, 50, 50));
}

TEST_F(ResourceDownLoadTest, OpeningListsRegularFilesInOrder) {
    open("1", "101", "课件下载", UIUserInterfaceIdiomPad);
    // Content 2's folder is filled by hand, so the test needs no download.
    const fs::path folder = folderOf(2);  // basic-knowledge
    fs::create_directories(folder / "b");
    std::ofstream(folder / "b" / "two.pdf") << "2";
    std::ofstream(folder / "a.pdf") << "1";
    // The link is left out of the chooser below; only regular files are listed.
    fs::create_symlink(folder / "a.pdf", folder / "c-link.pdf");
    table()->reloadData();
    settle();
    EXPECT_EQ(imageOf(2), "btn_open");

    tapContent(2);
    ASSERT_NE(topSheet(), nullptr);
    EXPECT_EQ(topSheet()->title(), std::optional<std::string>("选择一个文件阅读"));
    // Entries are sorted, given relative to the folder, and followed by "Cancel".
    EXPECT_EQ(topSheet()->buttonTitles(), (std::vector<std::string>{"a.pdf", "b/two.pdf", "Cancel"}));
    EXPECT_EQ(topSheet()->cancelButtonIndex(), 2);
    // Cancel is the last index, so it hands nothing over.
    answerSheet(2);  // Cancel
    EXPECT_TRUE(handedOver.empty());
    tapContent(2);
    answerSheet(1);
    ASSERT_EQ(handedOver.size(), 1u);
    // The file handed over is the canonical path of the chosen entry.
    EXPECT_EQ(handedOver[0], fs::canonical(folder / "b" / "two.pdf"));
    const CGRect frame = screen->view()->frame();
    EXPECT_EQ(UIDocumentInteractionController::requests().back().rect,
              CGRectMake(frame.size.width / 2, frame.size.height - 10, 50, 50));

    // One entry opens at once only when it is a regular file.
    struct Case {
        std::string entry;
        bool folder, link;
    };
    for (const Case& c : {Case{"only.pdf", false, false}, Case{"sub", true, false}, Case{"link.pdf", false, true}}) {
        SCOPED_TRACE(c.entry);
        handedOver.clear();
        Modals::reset();
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.folder)
            fs::create_directories(folder / c.entry);
        else if (c.link)
            fs::create_symlink(folder.parent_path() / "outside.pdf", folder / c.entry);
        else
            std::ofstream(folder / c.entry) << "x";
        // The link's target is written in every case, so a link case never fails only for lack of
        // a target.
        std::ofstream(folder.parent_path() / "outside.pdf") << "o";
        tapContent(2);
        EXPECT_EQ(topSheet(), nullptr);
        // Only a single regular file is handed over at once. A lone folder or link gives neither a
        // chooser nor a hand-over.
        EXPECT_EQ(handedOver.size(), c.folder || c.link ? 0u : 1u);
    }
    // An empty folder opens nothing.
    fs::remove_all(folder);
    fs::create_directories(folder);
    handedOver.clear();
    tapContent(2);
    EXPECT_EQ(topSheet(), nullptr);
    EXPECT_TRUE(handedOver.empty());
    // A present but empty folder still counts as downloaded: it is opened, not fetched again.
    EXPECT_TRUE(received("GET").empty());
}

TEST_F(ResourceDownLoadTest, FailedDownloadsLeaveNothingPresentAndNoRecord) {
    // A RAR from the test fixtures, cut short, so unpacking it fails.
    std::string truncated = testsupport::readFile(fs::path(MOCHUAN_TEST_FIXTURES) / "archives" / "truncated.rar");
    ASSERT_FALSE(truncated.empty());
    std::string notZip = "not a zip archive";
    struct Case {
        std::string name;
        const std::string* bytes;
        bool requested;
        std::vector<std::string> toasts;
    };
    const Case cases[] = {
        {"zengzhi/broken.rar", &truncated, true, {"解压过程出现了错误，请重新下载~"}},  // a corrupt RAR
        {"zengzhi/notzip.zip", &notZip, true, {}},                         // a ZIP that does not open: silent
        {"zengzhi/missing.pdf", nullptr, true, {"下载失败，请重试~"}},  // 404
        {"zengzhi/.hidden", &notZip, false, {"下载失败，请重试~"}},     // names refused before any request
        {"zengzhi/noextension", &notZip, false, {"下载失败，请重试~"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Content 10104 is pointed at this case's file before the screen loads its contents.
        serveContent("10104", c.name, c.bytes);
        server().clearReceived();
        // Clears the toasts and alerts left by the previous case.
        Modals::reset();
        open("1", "101", "课件下载");
        ASSERT_EQ(screen->contents().size(), 4u);
        tapContent(3);
        waitForTransfers();
        EXPECT_EQ(!received("GET").empty(), c.requested);
        EXPECT_EQ(toastHistory(), c.toasts);
        EXPECT_EQ(screen->hud(), nullptr);
        EXPECT_EQ(overlayOn(screen->view().get()), nullptr);
        // The row still offers a download, and nothing is entered in the record or handed over.
        EXPECT_EQ(imageOf(3), "btn_download");
        EXPECT_FALSE(fs::exists(recordFile()));
        EXPECT_EQ(writeOks(), 0u);
        EXPECT_TRUE(handedOver.empty());
        // No content folder, and no partial download.
        if (fs::exists(store()))
            for (const auto& e : fs::directory_iterator(store())) {
                EXPECT_FALSE(e.is_directory()) << e.path();
                // Only a left-over .rar or .zip archive may remain at the top of the store.
                EXPECT_TRUE(e.path().extension() == ".rar" || e.path().extension() == ".zip") << e.path();
            }
    }
}

TEST_F(ResourceDownLoadTest, LeavingDuringADownloadCancelsItWithoutAReport) {
    // 16 MiB of random bytes keep the download running long enough to leave while it is still in
    // progress.
    const std::string noise = testsupport::randomBytes(16 << 20, 5);
    serveContent("10104", "zengzhi/big.pdf", &noise);
    open("1", "101", "课件下载");
    tapContent(3);
    // Waits until the overlay reports progress, which shows the transfer has begun.
    ASSERT_TRUE(runUntil([&] { return screen->hud() && screen->hud()->labelText().starts_with("下载中"); }));
    // The overlay covers the rows: no second download starts.
    EXPECT_FALSE(tap(buttonOf(0)));
    std::weak_ptr<Screen> weak = screen;
    // The fixture's reference is dropped first, so popping the screen releases its last owner.
    screen.reset();
    navigation()->popViewControllerAnimated(false);
    // Running the loop once lets the pop finish, after which the screen must be destroyed.
    advance(0);
    ASSERT_TRUE(weak.expired());
    waitForTransfers();
    // The cancelled transfer leaves nothing in flight, no file or folder, no record and no toast.
    EXPECT_EQ(HttpClient::transfersInFlight(), 0);
    EXPECT_FALSE(fs::exists(store() / "big"));
    EXPECT_FALSE(fs::exists(store() / "big.pdf"));
    EXPECT_FALSE(fs::exists(recordFile()));
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(ResourceDownLoadTest, ProgressInWholePercentsWithinZeroToAHundred) {
    struct Case {
        int64_t received, total;
        int percent;
    };
    // Percents are truncated to whole numbers (1 of 3 gives 33) and capped at 100 (150 of 100
    // gives 100). A total of 0 or below gives 0 instead of a division.
    for (const Case& c : {Case{0, 100, 0}, Case{50, 100, 50}, Case{1, 3, 33}, Case{100, 100, 100},
                          Case{150, 100, 100}, Case{10, 0, 0}, Case{10, -1, 0}}) {
        EXPECT_EQ(Screen::downloadPercent(c.received, c.total), c.percent) << c.received << "/" << c.total;
    }
}

TEST_F(ResourceDownLoadTest, CellsShowEmptyTextsForAbsentValues) {
    auto content = std::make_shared<AppreciationContentInfo>();  // no title, no address
    ResourceDownLoadCell phone;
    phone.setData(content);
    EXPECT_EQ(phone.labelName->text(), "");
    // A content with no address still shows the download image.
    EXPECT_EQ(phone.btDo->imageForState(UIControlStateNormal)->name(), "btn_download");
    phone.setFrame(CGRectMake(0, 0, 320, 60));
    phone.layoutSubviews();
    // The phone label's width, 320 - 81 = 239, is the width that titles are measured in for row
    // heights.
    EXPECT_EQ(phone.labelName->frame(), CGRectMake(15, 0, 320 - 81, 60));
    // The button is centred vertically: (60 - 26) / 2 = 17.
    EXPECT_EQ(phone.btDo->frame(), CGRectMake(320 - 61, 17, 46, 26));

    ResourceDownLoadCell_iPad pad;
    pad.setData(content, nullptr);
    EXPECT_EQ(pad.labelName1->text(), "");
    EXPECT_FALSE(pad.btDo1->isHidden());
    // A nullptr right content hides the right button.
    EXPECT_TRUE(pad.btDo2->isHidden());
    // A reused row filled again shows its right slot.
    pad.setData(content, content);
    // Filling the cell again with two contents shows the right button once more.
    EXPECT_FALSE(pad.btDo2->isHidden());
}

}  // namespace
