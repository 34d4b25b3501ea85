// "我的增值" against the in-process devserver: the user's books asked for once
// and shown per device (one per row on the phone, two on the tablet with an
// empty right slot that does nothing), the stored reply replayed offline, and
// a book's downloaded contents grouped by category from the download record,
// with deletion (the record entry, and the files no saved content still
// uses), and the hand-over of one file or a chosen one
// (only from folders inside the value-added download folder).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/RunTimeState.h"
#include "core/Utility.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "tests/support/HandOverCases.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/valueadded/QYMyZengZhiDetailViewController.h"
#include "ui/valueadded/QYMyZengZhiViewController.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/ZengZhiDetailHeaderView.h"
#include "ui/valueadded/iMyZengZhiListCell.h"
#include "ui/valueadded/iMyZengZhiListCell_iPad.h"

namespace fs = std::filesystem;

namespace {

class OpeningHome : public QYMainViewController {
public:
    using QYMainViewController::QYMainViewController;
    using QYMainViewController::makeMyZengZhiViewController;
};

class OpeningProfile : public QYProfileViewController {
public:
    using QYProfileViewController::QYProfileViewController;
    using QYProfileViewController::makeMyZengZhiViewController;
};

class MyZengZhiTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        signIn("student");
    }
    void TearDown() override {
        list.reset();
        detail.reset();
        ScreenTest::TearDown();
    }

    // The student takes up `n` books: the 12 of the sample catalogue, then
    // books made for the test.
    void own(int n) {
        for (int i = 1; i <= n; ++i) {
            const std::string id = std::to_string(i);
            if (i > 12)
                server().exec("INSERT INTO va_books(id,TSMC,BBNF,SYNF,TSFM,SYSF,KSLX,XK) VALUES('" + id + "','书" + id +
                              "','2014','2014','zengzhi/cover1.png','','1','语文')");
            server().exec("INSERT INTO va_user_books(username,book,XK,SF) VALUES('student','" + id + "','语文','北京')");
        }
    }

    std::shared_ptr<QYMyZengZhiViewController> openList(UIUserInterfaceIdiom idiom) {
        useDevice(idiom, 7);
        list = QYMyZengZhiViewController::make();
        if (idiom == UIUserInterfaceIdiomPad) {
            // Embedded on the tablet as the personal screen embeds it: its view in
            // the panel's, outside any navigation stack, pushing on the panel's
            // navigation controller that it was given.
            auto panel = showScreen<UIViewController>("");
            list->view()->setFrame(CGRectMake(0, 200, 1024, 504));
            panel->view()->addSubview(list->view());
            list->setNav(navigation());
            settle();
        } else {
            show(std::make_shared<UINavigationController>(list));
        }
        return list;
    }
    int rows() const { return list->m_tableview->numberOfRowsInSection(0); }

    // A book as the list hands it on.
    static std::shared_ptr<AppreciationCodeInfo> book(const std::string& id) {
        auto b = std::make_shared<AppreciationCodeInfo>();
        b->TSID = id;
        b->TSMC = "书" + id;
        b->SF = "北京";
        b->XK = "语文";
        return b;
    }
    static std::shared_ptr<AppreciationContentInfo> content(const std::string& FWXMC, const std::string& STMC,
                                                            const std::string& path = "") {
        auto c = std::make_shared<AppreciationContentInfo>();
        c->NRID = STMC;
        c->FWXMC = FWXMC;
        c->STMC = STMC;
        c->downLoadPath = path;
        return c;
    }
    // Writes the download record through RunTimeState and drops the shared
    // state, so that the screen reads it back from "LocationSavedFile.plist".
    static void record(std::vector<std::pair<std::string, std::vector<std::shared_ptr<AppreciationContentInfo>>>> books) {
        auto& run = RunTimeState::sharedRun();
        run.arrayLocationSaved.clear();
        for (auto& [id, contents] : books) {
            auto saved = std::make_shared<AppreciationContentLocationSaveInfo>();
            saved->bookid = id;
            saved->infocontent = std::move(contents);
            run.arrayLocationSaved.push_back(saved);
        }
        run.setLocationSaved();
        RunTimeState::discardShared();
    }
    // The detail of a book, pushed above a first screen.
    std::shared_ptr<QYMyZengZhiDetailViewController> openDetail(const std::string& id,
                                                                 UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone) {
        useDevice(idiom, 7);
        detail = QYMyZengZhiDetailViewController::make(book(id));
        pushScreen(detail);
        return detail;
    }
    // Each section as its header text followed by its rows' texts.
    std::vector<std::vector<std::string>> sections() {
        std::vector<std::vector<std::string>> out;
        UITableView* table = detail->tableview.get();
        for (int s = 0; s < table->numberOfSections(); ++s) {
            std::vector<std::string> section;
            auto head = detail->tableViewviewForHeaderInSection(table, s);
            auto labels = viewsOfClass<UILabel>(head.get());
            section.push_back(labels.empty() ? "" : labels[0]->text());
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
                auto cell = detail->tableViewcellForRowAtIndexPath(table, {s, r});
                section.push_back(cell->textLabel()->text());
            }
            out.push_back(section);
        }
        return out;
    }
    // Taps the row; answers the files handed over since the tap.
    std::vector<fs::path> tapRow(int section, int row) {
        const size_t before = UIDocumentInteractionController::requests().size();
        detail->tableview->userSelectRow({section, row});
        settle();
        std::vector<fs::path> out;
        const auto& all = UIDocumentInteractionController::requests();
        for (size_t i = before; i < all.size(); ++i) out.push_back(all[i].file);
        return out;
    }
    static fs::path zengzhi() { return fs::canonical(Utility::zengzhiPath()); }

    std::shared_ptr<QYMyZengZhiViewController> list;
    std::shared_ptr<QYMyZengZhiDetailViewController> detail;
};

TEST_F(MyZengZhiTest, FourteenBooksOnThePhoneInOneRequest) {
    own(14);
    openList(UIUserInterfaceIdiomPhone);
    EXPECT_EQ(overlayOn(list->view().get())->labelText(), "请稍候..");
    waitForTransfers();
    EXPECT_EQ(overlayOn(list->view().get()), nullptr);
    ASSERT_EQ(received("GetUserZengZhiTuShuByWhere").size(), 1u);
    ASSERT_EQ(rows(), 14);
    EXPECT_TRUE(list->labelshowsth->isHidden());
    EXPECT_EQ(list->m_tableview->rectForRowAtIndexPath({0, 1}).origin.y, 112);

    auto* first = dynamic_cast<iMyZengZhiListCell*>(list->m_tableview->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->labelname()->text(), "初中语文同步练习 七年级上册");
    EXPECT_EQ(first->imageFengmian()->frame(), CGRectMake(10, 11, 65, 90));
    EXPECT_EQ(first->labelname()->frame(), CGRectMake(85, 11, 230, 45));
    EXPECT_EQ(first->lineview()->frame(), CGRectMake(0, 111, 320, 1));

    // Scrolling to the end asks for nothing more; the last row is the last book.
    pullPastBottom(list->m_tableview.get());
    endDecelerating(list->m_tableview.get());
    waitForTransfers();
    EXPECT_EQ(received("GetUserZengZhiTuShuByWhere").size(), 1u);
    auto* last = dynamic_cast<iMyZengZhiListCell*>(list->m_tableview->cellForRowAtIndexPath({0, 13}));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->labelname()->text(), "书14");

    // A row opens that book's downloaded contents on the phone's stack.
    ASSERT_TRUE(tap(last));
    auto* pushed = dynamic_cast<QYMyZengZhiDetailViewController*>(topScreen());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->nibName(), "QYMyZengZhiDetailViewController");
    EXPECT_EQ(pushed->info()->TSID, "14");
}

TEST_F(MyZengZhiTest, TwoBooksPerRowOnTheTabletAndTheEmptySlotDoesNothing) {
    own(3);
    openList(UIUserInterfaceIdiomPad);
    waitForTransfers();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(list->m_tableview->rectForRowAtIndexPath({0, 1}).origin.y, 260);

    auto* second = dynamic_cast<iMyZengZhiListCell_iPad*>(list->m_tableview->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->inff1()->TSID, "3");
    EXPECT_EQ(second->inff2(), nullptr);
    EXPECT_EQ(second->labelname(1)->text(), "中考数学总复习");
    EXPECT_EQ(second->imageFengmian(1)->frame(), CGRectMake(45, 40, 130, 180));
    EXPECT_EQ(second->button(1)->frame(), CGRectMake(0, 0, 512, 260));
    EXPECT_EQ(second->button(2)->frame(), CGRectMake(512, 0, 512, 260));
    for (UIView* v : std::initializer_list<UIView*>{second->imageFengmian(2), second->labelname(2), second->button(2)})
        EXPECT_TRUE(v->isHidden());
    EXPECT_EQ(second->labelname(2)->text(), "");

    // The empty slot (a tap there reaches the row) and the row itself open nothing.
    const size_t stack = navigationStack().size();
    tap(second->button(2));
    second->btOnClick(second->button(2));
    list->m_tableview->userSelectRow({0, 1});
    settle();
    EXPECT_EQ(navigationStack().size(), stack);

    // A filled slot pushes its book's contents on the navigation controller given.
    auto* first = dynamic_cast<iMyZengZhiListCell_iPad*>(list->m_tableview->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->imageFengmian(2)->frame(), CGRectMake(557, 40, 130, 180));
    EXPECT_FALSE(first->button(2)->isHidden());
    ASSERT_TRUE(tap(first->button(2)));
    auto* pushed = dynamic_cast<QYMyZengZhiDetailViewController*>(topScreen());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->nibName(), "QYMyZengZhiDetailViewController_iPad");
    EXPECT_EQ(pushed->info()->TSID, "2");
}

TEST_F(MyZengZhiTest, NoBooksShowsTheNoticeAndTheStoredListIsReplayedOffline) {
    openList(UIUserInterfaceIdiomPhone);
    waitForTransfers();
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(list->labelshowsth->isHidden());

    own(2);
    openList(UIUserInterfaceIdiomPhone);
    waitForTransfers();
    ASSERT_EQ(rows(), 2);

    server().stop();
    openList(UIUserInterfaceIdiomPhone);
    waitForTransfers();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(list->books()[1]->TSID, "2");
    EXPECT_TRUE(list->labelshowsth->isHidden());
    EXPECT_EQ(overlayOn(list->view().get()), nullptr);
    EXPECT_TRUE(toastHistory().empty());
}

TEST_F(MyZengZhiTest, ContentsGroupedByCategoryDeletedAndShownAgain) {
    // Two downloads of one category at different times share one section.
    record({{"1", {content("同步练习", "第一课"), content("听力", "听力一")}},
            {"2", {content("同步练习", "别的书")}},
            {"1", {content("同步练习", "第二课")}}});
    openDetail("1");
    EXPECT_EQ(sections(), (std::vector<std::vector<std::string>>{{"同步练习：已下载2份", "第一课", "第二课"},
                                                                  {"听力：已下载1份", "听力一"}}));
    UITableView* table = detail->tableview.get();
    EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 57);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).size.height, 43);
    EXPECT_EQ(table->deleteConfirmationButtonTitle({0, 0}), "删除");
    EXPECT_EQ(detail->headerView()->frame().size, CGSizeMake(320, 115));
    EXPECT_EQ(detail->headerView()->info()->TSID, "1");
    EXPECT_EQ(detail->headerView()->SF(), "北京");
    EXPECT_EQ(detail->headerView()->XK(), "语文");

    // A row shortens its section; the last row of a group takes the section.
    ASSERT_TRUE(table->userCommitDelete({0, 0}));
    ASSERT_TRUE(table->userCommitDelete({1, 0}));
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    ASSERT_TRUE(table->userCommitDelete({0, 0}));
    EXPECT_EQ(table->numberOfSections(), 0);

    // Deleted rows stay deleted: the next appearance lists none of them.
    navigation()->pushViewControlleranimated(std::make_shared<UIViewController>(), false);
    navigation()->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(detail->tableview->numberOfSections(), 0);

    // "下载" opens the book's resource categories for its province and subject.
    ASSERT_TRUE(tapText("下载"));
    auto* resources = dynamic_cast<QYZengZhiResourceViewController*>(topScreen());
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->info()->TSID, "1");
    EXPECT_EQ(resources->getSFNAME(), "北京");
    EXPECT_EQ(resources->getXKNAME(), "语文");
    waitForTransfers();

    // A book without saved contents shows only its header, on the tablet
    // with the button that leads to the categories.
    openDetail("3", UIUserInterfaceIdiomPad);
    EXPECT_EQ(detail->tableview->numberOfSections(), 0);
    EXPECT_EQ(detail->tableview->tableHeaderView().get(), detail->headerView());
    EXPECT_EQ(detail->headerView()->frame().size, CGSizeMake(1024, 230));
    EXPECT_EQ(buttonTitled("下载"), nullptr);
    ASSERT_TRUE(tap(detail->headerView()->button()));
    resources = dynamic_cast<QYZengZhiResourceViewController*>(topScreen());
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->info()->TSID, "3");
    waitForTransfers();
}

TEST_F(MyZengZhiTest, ADeletionRemovesTheRecordEntryAndOnlyAFolderInsideTheValueAddedFolder) {
    const fs::path z = zengzhi();
    const fs::path docs = fs::canonical(Utility::documentPath());
    testsupport::writeFile(z / "lesson" / "a.pdf", "%PDF");
    testsupport::writeFile(z / "other" / "b.pdf", "%PDF");
    testsupport::writeFile(docs / "outside" / "c.pdf", "%PDF");
    fs::create_directory_symlink(docs / "outside", z / "link");
    record({{"1", {content("同步练习", "第一课", (z / "lesson").string()),
                   content("同步练习", "出去", (z / ".." / "outside").string()),
                   content("同步练习", "链接", (z / "link").string()),
                   content("同步练习", "整个文件夹", z.string())}},
            {"2", {content("同步练习", "别的书", (z / "other").string())}}});
    openDetail("1");
    // One deletion takes only its own entry out of the record.
    ASSERT_TRUE(detail->tableview->userCommitDelete({0, 0}));
    {
        const auto& saved = RunTimeState::sharedRun().arrayLocationSaved;
        ASSERT_EQ(saved.size(), 2u);
        std::vector<std::string> left;
        for (const auto& c : saved[0]->infocontent) left.push_back(c->STMC.value_or(""));
        EXPECT_EQ(left, (std::vector<std::string>{"出去", "链接", "整个文件夹"}));
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(detail->tableview->userCommitDelete({0, 0}));

    EXPECT_FALSE(fs::exists(z / "lesson"));
    // Nothing outside the value-added folder, nor the folder itself, goes.
    EXPECT_TRUE(fs::exists(docs / "outside" / "c.pdf"));
    EXPECT_TRUE(fs::exists(z / "other" / "b.pdf"));
    EXPECT_TRUE(fs::is_directory(z));

    // The record read back holds only the other book's content.
    RunTimeState::discardShared();
    const auto& saved = RunTimeState::sharedRun().arrayLocationSaved;
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->bookid, "2");
    ASSERT_EQ(saved[0]->infocontent.size(), 1u);
    EXPECT_EQ(saved[0]->infocontent[0]->STMC, "别的书");
    // And the next visit shows nothing of book 1.
    openDetail("1");
    EXPECT_EQ(detail->tableview->numberOfSections(), 0);
}

TEST_F(MyZengZhiTest, ADeletionRemovesTheFolderAndTheDownloadedFileOnlyWhenNoSavedContentUsesThem) {
    // "a.rar" and "a.zip" share the content folder a; b is another content's.
    const fs::path z = zengzhi();
    const std::vector<std::string> all = {"a", "a.rar", "a.zip", "b", "b.zip"};
    struct Saved {
        const char* book;
        const char* file;  // the address's last part
    };
    struct Case {
        const char* name;
        bool thisRun;                  // downloaded in this run: the addresses are known
        std::vector<Saved> saved;      // the first is deleted, then the second
        std::vector<std::string> kept;        // after the first deletion
        std::vector<std::string> keptAtLast;  // after the second
    };
    const Case cases[] = {
        // Read back from the record, a content is known by its folder only:
        // every downloaded file of its folder goes with it.
        {"one content, from the record", false, {{"1", "a.rar"}}, {"b", "b.zip"}, {}},
        {"one content, this run", true, {{"1", "a.rar"}}, {"a.zip", "b", "b.zip"}, {}},
        {"a folder shared with another book, from the record", false, {{"1", "a.rar"}, {"2", "a.zip"}},
         {"a", "a.rar", "a.zip", "b", "b.zip"}, {"b", "b.zip"}},
        {"a folder shared with another book, this run", true, {{"1", "a.rar"}, {"2", "a.zip"}},
         {"a", "a.zip", "b", "b.zip"}, {"b", "b.zip"}},
        {"a folder shared within the book, this run", true, {{"1", "a.rar"}, {"1", "a.zip"}},
         {"a", "a.zip", "b", "b.zip"}, {"b", "b.zip"}},
        {"one downloaded file saved for two books, from the record", false, {{"1", "a.rar"}, {"2", "a.rar"}},
         {"a", "a.rar", "a.zip", "b", "b.zip"}, {"b", "b.zip"}},
        {"one downloaded file saved for two books, this run", true, {{"1", "a.rar"}, {"2", "a.rar"}},
         {"a", "a.rar", "a.zip", "b", "b.zip"}, {"a.zip", "b", "b.zip"}},
    };
    auto present = [&] {
        std::vector<std::string> out;
        for (const auto& name : all)
            if (fs::exists(z / name)) out.push_back(name);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();  // the last case's folder may still be going, on a thread of its own
        for (const auto& entry : fs::directory_iterator(z)) fs::remove_all(entry.path());
        testsupport::writeFile(z / "a" / "x.pdf", "%PDF");
        testsupport::writeFile(z / "b" / "y.pdf", "%PDF");
        for (const char* file : {"a.rar", "a.zip", "b.zip"}) testsupport::writeFile(z / file, "archive");

        std::vector<std::pair<std::string, std::vector<std::shared_ptr<AppreciationContentInfo>>>> books;
        auto add = [&](const std::string& book, const std::string& file, const std::string& folder) {
            auto it = std::find_if(books.begin(), books.end(), [&](const auto& b) { return b.first == book; });
            if (it == books.end()) {
                books.emplace_back(book, std::vector<std::shared_ptr<AppreciationContentInfo>>{});
                it = books.end() - 1;
            }
            auto saved = content("同步练习", file, (z / folder).string());
            if (c.thisRun) saved->LJDZ = server().baseUrl() + "/files/" + file;
            it->second.push_back(saved);
        };
        for (const Saved& s : c.saved) add(s.book, s.file, std::string(s.file).substr(0, 1));
        add("3", "b.zip", "b");
        if (c.thisRun) {
            // Kept as the download screen leaves them: in memory, addresses and all.
            auto& run = RunTimeState::sharedRun();
            run.arrayLocationSaved.clear();
            for (auto& [id, contents] : books) {
                auto saved = std::make_shared<AppreciationContentLocationSaveInfo>();
                saved->bookid = id;
                saved->infocontent = contents;
                run.arrayLocationSaved.push_back(saved);
            }
            run.setLocationSaved();
        } else {
            record(books);
        }

        openDetail("1");
        ASSERT_TRUE(detail->tableview->userCommitDelete({0, 0}));
        EXPECT_EQ(present(), c.kept);
        if (c.saved.size() < 2) continue;
        openDetail(c.saved[1].book);
        ASSERT_TRUE(detail->tableview->userCommitDelete({0, 0}));
        EXPECT_EQ(present(), c.keptAtLast);
        EXPECT_TRUE(fs::exists(z / "b" / "y.pdf"));
    }
}

TEST_F(MyZengZhiTest, AFileNoProgramTakesIsSaidByAToastAndKept) {
    const fs::path z = zengzhi();
    testsupport::writeFile(z / "lesson" / "a.pdf", "%PDF");
    record({{"1", {content("同步练习", "第一课", (z / "lesson").string())}}});
    testsupport::TempDir emptyFolder;
    for (const auto& c : testsupport::handOverCases()) {
        SCOPED_TRACE(c.name);
        UIDocumentInteractionController::configure(
            {Utility::documentPath(), c.program.empty() ? std::vector<std::string>{} : std::vector{c.program}, nullptr});
        testsupport::ScopedPath path(c.emptyPath ? emptyFolder.path().c_str() : nullptr);
        openDetail("1");
        const size_t before = toastHistory().size();
        ASSERT_EQ(tapRow(0, 0).size(), 1u);
        // A failure of the program is reported when it ends.
        runUntil([&] { return toastHistory().size() > before; }, c.said ? 10 : 1);
        ASSERT_EQ(toastHistory().size(), before + (c.said ? 1 : 0));
        if (c.said) {
            EXPECT_EQ(toastHistory().back(), "没有可以打开它的程序~");
        }
        EXPECT_TRUE(fs::exists(z / "lesson" / "a.pdf"));
    }
}

TEST_F(MyZengZhiTest, OneFileOpensAtOnceSeveralThroughTheChooser) {
    const fs::path z = zengzhi();
    testsupport::writeFile(z / "one" / "a.pdf", "%PDF");
    testsupport::writeFile(z / "many" / "b.pdf", "%PDF");
    testsupport::writeFile(z / "many" / "a.pdf", "%PDF");
    testsupport::writeFile(z / "many" / "sub" / "c.txt", "c");
    record({{"1", {content("听力", "一个", (z / "one").string()), content("听力", "几个", (z / "many").string()),
                   content("听力", "没下载")}}});
    openDetail("1");

    EXPECT_EQ(tapRow(0, 0), std::vector<fs::path>{z / "one" / "a.pdf"});
    EXPECT_EQ(topSheet(), nullptr);
    EXPECT_EQ(UIDocumentInteractionController::requests().back().rect, detail->view()->frame());

    EXPECT_TRUE(tapRow(0, 1).empty());
    ASSERT_NE(topSheet(), nullptr);
    EXPECT_EQ(topSheet()->title(), "选择一个文件阅读");
    EXPECT_EQ(topSheet()->buttonTitles(), (std::vector<std::string>{"a.pdf", "b.pdf", "sub/c.txt", "Cancel"}));
    EXPECT_EQ(topSheet()->cancelButtonIndex(), 3);
    const size_t before = UIDocumentInteractionController::requests().size();
    ASSERT_TRUE(answerSheet(2));
    ASSERT_EQ(UIDocumentInteractionController::requests().size(), before + 1);
    EXPECT_EQ(UIDocumentInteractionController::requests().back().file, z / "many" / "sub" / "c.txt");
    ASSERT_TRUE(tapRow(0, 1).empty());
    ASSERT_TRUE(answerSheet(3));
    EXPECT_EQ(UIDocumentInteractionController::requests().size(), before + 1);

    // No downLoadPath: nothing.
    EXPECT_TRUE(tapRow(0, 2).empty());
    EXPECT_EQ(topSheet(), nullptr);

    // The tablet offers from near the bottom middle of its view.
    openDetail("1", UIUserInterfaceIdiomPad);
    ASSERT_EQ(tapRow(0, 0).size(), 1u);
    const CGRect f = detail->view()->frame();
    EXPECT_EQ(UIDocumentInteractionController::requests().back().rect,
              CGRectMake(f.size.width / 2, f.size.height - 10, 50, 50));
}

TEST_F(MyZengZhiTest, FoldersOutsideTheValueAddedFolderOpenNothing) {
    const fs::path z = zengzhi();
    const fs::path docs = fs::canonical(Utility::documentPath());
    testsupport::writeFile(fs::path(Utility::bookstorePath()) / "book" / "a.pdf", "%PDF");
    testsupport::writeFile(docs / "outside" / "a.pdf", "%PDF");
    fs::create_directories(z / "linked");
    fs::create_directory_symlink(docs / "outside", z / "link");
    fs::create_symlink(docs / "outside" / "a.pdf", z / "linked" / "a.pdf");
    fs::create_directories(z / "onlyfolder" / "d");
    testsupport::writeFile(z / "loose.pdf", "%PDF");
    const std::vector<std::string> cases{
        (fs::path(Utility::bookstorePath()) / "book").string(),  // another download folder
        (docs / "outside").string(),                              // elsewhere in Documents
        (z / ".." / "outside").string(),                          // climbing out
        (z / "link").string(),                                    // a link leading out
        z.string(),                                               // the whole download folder
        (z / "linked").string(),                                  // its one entry is a link
        (z / "onlyfolder").string(),                              // its one entry is a folder
        (z / "loose.pdf").string(),                               // no folder
        (z / "missing").string(),                                 // no longer there
    };
    std::vector<std::shared_ptr<AppreciationContentInfo>> contents;
    for (const auto& path : cases) contents.push_back(content("听力", path, path));
    record({{"1", contents}});
    openDetail("1");
    for (int i = 0; i < int(cases.size()); ++i) {
        SCOPED_TRACE(cases[size_t(i)]);
        EXPECT_TRUE(tapRow(0, i).empty());
        EXPECT_EQ(topSheet(), nullptr);
    }
}

TEST_F(MyZengZhiTest, AbsentValuesLeaveTheirPlaceEmpty) {
    EXPECT_EQ(QYMyZengZhiDetailViewController::groupTitle(std::nullopt, 2), "：已下载2份");
    EXPECT_EQ(QYMyZengZhiDetailViewController::groupTitle("视频", 1), "视频：已下载1份");
    iMyZengZhiListCell phone;
    phone.SetInfo(std::make_shared<AppreciationCodeInfo>());
    EXPECT_EQ(phone.labelname()->text(), "");
    useDevice(UIUserInterfaceIdiomPad, 7);
    iMyZengZhiListCell_iPad pad;
    pad.SetInfo(std::make_shared<AppreciationCodeInfo>(), nullptr);
    EXPECT_EQ(pad.labelname(1)->text(), "");
    EXPECT_FALSE(pad.button(1)->isHidden());
}

TEST_F(MyZengZhiTest, HomeScreen107AndThePersonalScreenMakeTheList) {
    useDevice(UIUserInterfaceIdiomPhone, 7);
    OpeningHome home("QYMainViewController");
    auto phone = std::dynamic_pointer_cast<QYMyZengZhiViewController>(home.makeMyZengZhiViewController());
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->nibName(), "QYMyZengZhiViewController");
    EXPECT_EQ(phone->nav(), nullptr);

    useDevice(UIUserInterfaceIdiomPad, 7);
    OpeningProfile profile("QYProfileViewController_iPad");
    UINavigationController nav;
    auto pad = std::dynamic_pointer_cast<QYMyZengZhiViewController>(profile.makeMyZengZhiViewController(&nav));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->nibName(), "QYMyZengZhiViewController_iPad");
    EXPECT_EQ(pad->nav(), &nav);
}

TEST_F(MyZengZhiTest, TheTabletPersonalScreenEmbedsTheListAsItsFirstSegment) {
    own(3);
    useDevice(UIUserInterfaceIdiomPad, 7);
    auto profile = showScreen<QYProfileViewController>("QYProfileViewController_iPad");
    waitForTransfers();
    auto* embedded = dynamic_cast<QYMyZengZhiViewController*>(profile->embedded(0));
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->nav(), navigation());
    ASSERT_EQ(embedded->books().size(), 3u);
    auto* row = dynamic_cast<iMyZengZhiListCell_iPad*>(embedded->m_tableview->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(tap(row->button(1)));
    auto* pushed = dynamic_cast<QYMyZengZhiDetailViewController*>(topScreen());
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->info()->TSID, "3");
    EXPECT_EQ(navigationStack().size(), 2u);
}

}  // namespace
