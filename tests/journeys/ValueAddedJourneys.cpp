// Journeys of the value-added books and of the search screen: a book from the
// home list's entry screen (province and subject) to a downloaded content,
// and back to it through "我的增值"; the search in each of its modes.

#include <filesystem>

#include "core/Utility.h"
#include "platform/http/HttpClient.h"
#include "tests/journeys/JourneyFixture.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/books/QYSearchBookViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/valueadded/QYAreaSubjectSelectViewController.h"
#include "ui/valueadded/QYMyZengZhiDetailViewController.h"
#include "ui/valueadded/QYMyZengZhiViewController.h"
#include "ui/valueadded/QYResourceDownLoadViewController.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"
#include "ui/valueadded/ResourceDownLoadCell.h"
#include "ui/valueadded/ResourceDownLoadCell_iPad.h"

namespace fs = std::filesystem;

namespace journeys {

// The demo user opens the first value-added book of the home list, chooses
// the picker's first province and subject, opens the resource category
// "课件下载", downloads its first content (a ZIP, unpacked), and finds it
// again under the book in "我的增值".
void Journey::valueAddedBook() {
    logInFromHome("demo", "demo123");
    if (pad()) back();
    else d().pressEscape();
    QYMainViewController* h = home();
    waitFor([&] { return frontAs<QYMainViewController>() && h->tagType() == ScreenNumber::kZengZhi && !h->items().empty(); },
            "the value-added list");
    require(h->bookAt(0) && h->bookAt(0)->TSID == std::optional<std::string>("1"), "book 1 first in the list");
    // Its row on the phone, the left half of the first row on the tablet.
    CGPoint first = rowCentre(outletAs<UITableView>(h, "tableview"), 0);
    if (pad()) first.x /= 2;
    d().tapAt(first);

    waitFor([] { return frontAs<QYZengZhiYanZhengViewController>() != nullptr; }, "the value-added entry");
    auto* entry = frontAs<QYZengZhiYanZhengViewController>();
    tap(button("省份和学科", entry->view().get()), "the province and subject button");
    waitFor([] { return frontAs<QYAreaSubjectSelectViewController>() != nullptr; }, "the picker");
    auto* picker = frontAs<QYAreaSubjectSelectViewController>();
    waitFor([&] { return picker->picker->numberOfRowsInComponent(1) > 0 && HttpClient::transfersInFlight() == 0; },
            "the subjects");
    tap(picker->navigationItem()->rightBarButtonItem()->customView().get(), "the picker's 确定");
    waitFor([&] { return frontAs<QYZengZhiYanZhengViewController>() == entry && entry->mxk() && entry->msf(); },
            "the choice on the entry screen");
    EXPECT_EQ(entry->labelAreaXueke->text(), *entry->msf()->MC + "," + *entry->mxk()->MC);
    tap(entry->navigationItem()->rightBarButtonItem()->customView().get(), "the entry's 确定");

    waitFor([] { return frontAs<QYZengZhiResourceViewController>() != nullptr; }, "the resource categories");
    auto* categories = frontAs<QYZengZhiResourceViewController>();
    waitFor([&] { return !categories->services().empty() && HttpClient::transfersInFlight() == 0; }, "the categories");
    require(categories->services().front()->FWXMC == std::optional<std::string>("课件下载"), "课件下载 first");
    // The rows follow the book's header.
    UITableView* table = categories->tableview.get();
    int row = 0;
    while (row < table->numberOfRowsInSection(0) &&
           !table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowinSection(row, 0)))
        ++row;
    CGPoint category = rowCentre(table, row);
    if (pad()) category.x /= 2;
    d().tapAt(category);

    waitFor([] { return frontAs<QYResourceDownLoadViewController>() != nullptr; }, "the contents");
    auto* contents = frontAs<QYResourceDownLoadViewController>();
    waitFor([&] { return !contents->contents().empty() && HttpClient::transfersInFlight() == 0; }, "the contents' list");
    const auto content = contents->contents().front();
    const auto folder = content->contentFolderName();
    require(folder.has_value(), "a content folder for the first content");
    UIButton* download = nullptr;
    for (auto* cell : views<ResourceDownLoadCell>(contents->tableview.get()))
        if (cell->btDo->tag() == 0) download = cell->btDo.get();
    for (auto* cell : views<ResourceDownLoadCell_iPad>(contents->tableview.get()))
        if (cell->btDo1->tag() == 0) download = cell->btDo1.get();
    tap(download, "the first content's button");
    const fs::path unpacked = fs::path(Utility::zengzhiPath()) / *folder;
    waitFor([&] { return fs::is_directory(unpacked) && log().contains("write ok") && HttpClient::transfersInFlight() == 0; },
            "the content downloaded, unpacked and recorded", 60);

    // Back home, then "我的增值": the book, and in it the content.
    while (!frontAs<QYMainViewController>()) {
        UIViewController* before = front();
        back();
        waitFor([&] { return front() != before; }, "the screen before");
    }
    QYProfileViewController* profile = openPersonal();
    QYMyZengZhiViewController* mine = nullptr;
    if (pad()) {
        tap(profile->segment1.get(), "我的增值");
        waitFor([&] { return (mine = dynamic_cast<QYMyZengZhiViewController*>(profile->embedded(0))) != nullptr; },
                "我的增值");
    } else {
        tap(profile->btZengzhi.get(), "我的增值");
        waitFor([&] { return (mine = frontAs<QYMyZengZhiViewController>()) != nullptr; }, "我的增值");
    }
    waitFor([&] { return !mine->books().empty() && HttpClient::transfersInFlight() == 0; }, "the user's books");
    int bookRow = -1;
    for (size_t i = 0; i < mine->books().size(); ++i)
        if (mine->books()[i]->TSID == std::optional<std::string>("1")) bookRow = int(i);
    require(bookRow >= 0, "book 1 among the user's value-added books");
    // Its row on the phone, its half of a row of two on the tablet.
    CGPoint book = rowCentre(mine->m_tableview.get(), pad() ? bookRow / 2 : bookRow);
    if (pad()) book.x = bookRow % 2 == 0 ? book.x / 2 : book.x * 3 / 2;
    d().tapAt(book);
    waitFor([] { return frontAs<QYMyZengZhiDetailViewController>() != nullptr; }, "the book's downloaded contents");
    auto* detail = frontAs<QYMyZengZhiDetailViewController>();
    waitFor([&] { return label(*content->STMC, detail->view().get()) != nullptr; }, "the downloaded content's row");
}

// The home screen's search in each of its modes: listening exercises,
// value-added books and e-books, each found by a keyword typed in the
// search screen's field.
void Journey::search() {
    waitForHome();
    const struct {
        int mode;
        const char* keyword;
    } modes[] = {{ScreenNumber::kTing, "英语"}, {ScreenNumber::kZengZhi, "初中"}, {ScreenNumber::kBookStore, "中考"}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.keyword);
        QYMainViewController* h = home();
        if (h->tagType() != m.mode) chooseModule(m.mode);
        waitFor([&] { return h->tagType() == m.mode && HttpClient::transfersInFlight() == 0; }, "the tab");
        UIView* searchView = outlet(h, "searchView");
        UIButton* go = nullptr;
        for (UIButton* b : views<UIButton>(searchView)) go = b;
        tap(go, "the search button");
        waitFor([] { return frontAs<QYSearchBookViewController>() != nullptr; }, "the search screen");
        auto* search = frontAs<QYSearchBookViewController>();
        fill(search->textSearch.get(), m.keyword);
        d().pressReturn();
        waitFor([&] { return !search->items().empty() && HttpClient::transfersInFlight() == 0; }, "the results");
        const size_t found = search->items().size();
        EXPECT_GT(found, 0u);
        back();
        waitFor([] { return frontAs<QYMainViewController>() != nullptr; }, "the home screen");
    }
    EXPECT_EQ(received("getIlistenSearch").size(), 1u);
}

TEST_F(Journey, ValueAddedBookOnThePhone) {
    journey("valueadded", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::valueAddedBook);
}
TEST_F(Journey, ValueAddedBookOnTheTablet) {
    journey("valueadded", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::valueAddedBook);
}
TEST_F(Journey, ValueAddedBookInTheWindow) {
    journey("valueadded", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::valueAddedBook);
}

TEST_F(Journey, SearchInEachModeOnThePhone) {
    journey("search", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::search);
}
TEST_F(Journey, SearchInEachModeOnTheTablet) {
    journey("search", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::search);
}
TEST_F(Journey, SearchInEachModeInTheWindow) {
    journey("search", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::search);
}

}  // namespace journeys
