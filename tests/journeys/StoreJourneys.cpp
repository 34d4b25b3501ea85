// Journeys of the e-book store and of what other programs hand over: a ZIP
// and a PDF book bought, downloaded and opened; a pushed web page and a
// payment's return as the program receives them from its command line.

#include <filesystem>
#include <fstream>

#include "app/Startup.h"
#include "core/Utility.h"
#include "platform/clients/PushClient.h"
#include "platform/archive/FolderListing.h"
#include "platform/http/HttpClient.h"
#include "platform/media/UIDocumentInteractionController.h"
#include "tests/journeys/JourneyFixture.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYWebViewController.h"

namespace fs = std::filesystem;

namespace journeys {

// The student buys two books of the store's first category, a ZIP (book 3)
// and a PDF (book 2): each is downloaded, unpacked or filed, and its first
// file handed to the reading program.
void Journey::ebooks() {
    logInAndChooseModule("student", "student123", ScreenNumber::kBookStore);
    QYMainViewController* h = home();
    UIView* store = outlet(h, "bookStoreView");
    // A cover's button: the book's id as tag, as large as the cover (the
    // categories' smaller "更多" buttons carry their index as tag).
    auto cover = [&](int id) -> UIButton* {
        UIButton* largest = nullptr;
        for (UIButton* b : views<UIButton>(store))
            if (b->tag() == id && (!largest || b->frame().size.height > largest->frame().size.height)) largest = b;
        return largest;
    };
    waitFor([&] { return cover(3) && cover(2) && HttpClient::transfersInFlight() == 0; }, "the store index");

    struct Book {
        int id;
        std::string file, folder, handed;
    };
    const Book books[] = {{3, "book03.zip", "book03", "book03.pdf"}, {2, "book02.pdf", "book02", "book02.pdf"}};
    const fs::path shelf = fs::path(Utility::documentPath()) / "bookstorePath";
    for (const Book& book : books) {
        SCOPED_TRACE(book.file);
        waitFor([&] { return cover(book.id) && HttpClient::transfersInFlight() == 0; }, "the store index");
        reveal(dynamic_cast<UIScrollView*>(store), [&] { return cover(book.id); },
               "the cover of book " + std::to_string(book.id));
        tap(cover(book.id), "the cover of book " + std::to_string(book.id));
        waitFor([] { return frontAs<QYBookStoreDetailViewController>() != nullptr; }, "the book's detail");
        auto* detail = frontAs<QYBookStoreDetailViewController>();
        waitFor([&] { return !detail->labelName->text().empty() && HttpClient::transfersInFlight() == 0; },
                "the detail");
        const size_t handedBefore = UIDocumentInteractionController::requests().size();
        tap(detail->btDownOrReder.get(), "the main button");
        answer("购买");
        // Downloaded: a PDF is handed over at once; an archive is unpacked,
        // and the main button (now "read") hands its first file over.
        waitFor(
            [&] {
                return fs::is_directory(shelf / book.folder) && !detail->downloading() && !detail->hud() &&
                       HttpClient::transfersInFlight() == 0 && folderListingsInFlight() == 0;
            },
            "the book downloaded", 60);
        if (UIDocumentInteractionController::requests().size() == handedBefore) {
            EXPECT_EQ(book.file.substr(book.file.size() - 4), ".zip");
            tap(detail->btDownOrReder.get(), "the read button");
        }
        waitFor([&] { return UIDocumentInteractionController::requests().size() > handedBefore; },
                "the book handed over");
        const auto& handed = UIDocumentInteractionController::requests().back();
        EXPECT_TRUE(handed.handedOver);
        EXPECT_EQ(handed.file.filename(), book.handed);
        EXPECT_TRUE(fs::is_regular_file(handed.file)) << handed.file;
        EXPECT_TRUE(fs::is_regular_file(shelf / book.file));
        EXPECT_TRUE(fs::is_directory(shelf / book.folder));
        EXPECT_EQ(server().queryText("SELECT count(*) FROM ebook_purchases WHERE username='student' AND bookid=" +
                                     std::to_string(book.id)),
                  "1");
        back();
        waitFor([] { return frontAs<QYMainViewController>() != nullptr; }, "the store again");
    }
    EXPECT_EQ(received("buyIbook").size(), 2u);
    EXPECT_EQ(server().queryText("SELECT points FROM users WHERE username='student'"), "10");
}

// What the command line hands over after the start: a remote notification
// of a web page (--push-payload FILE) and the payment program's return
// (--open-url URL).
void Journey::handedOverPageAndPayment() {
    waitForHome();
    testsupport::TempDir dir;
    const fs::path payloadFile = dir.path() / "notice.json";
    std::ofstream(payloadFile) << nlohmann::json{{"aps", {{"alert", "期末复习通知"}}},
                                                 {"push_type", "1"},
                                                 {"push_content", baseUrl() + "/notice/1.html"}}
                                      .dump();
    std::vector<std::string> errors;
    AppDelegate* delegate = dynamic_cast<AppDelegate*>(UIApplication::sharedApplication().delegate().get());
    require(delegate != nullptr, "no application delegate");
    Startup::handOver(*delegate, {Startup::readPayload(payloadFile)}, {}, &errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_FALSE(PushClient::record().notifications.empty());
    EXPECT_EQ(PushClient::record().notifications.back()["push_type"], "1");
    waitFor([] { return frontAs<QYWebViewController>() != nullptr; }, "the pushed page");
    auto* page = frontAs<QYWebViewController>();
    waitFor([this] { return !received("GET").empty() && HttpClient::transfersInFlight() == 0; }, "the page loaded");
    bool asked = false;
    for (const auto& r : received("GET")) asked = asked || r.path == "/notice/1.html";
    EXPECT_TRUE(asked);
    EXPECT_NE(label("期末复习通知", page->navigationItem()->titleView().get()), nullptr);
    back();
    waitFor([] { return frontAs<QYMainViewController>() != nullptr; }, "the home screen again");

    Startup::handOver(*delegate, {}, {"mochuan://safepay/?resultStatus=9000&memo=ok", "not a url"}, &errors);
    EXPECT_EQ(errors, std::vector<std::string>{"not a URL: not a url"});
    waitFor([] { return Modals::topAlert() != nullptr; }, "the payment's alert");
    EXPECT_EQ(Modals::topAlert()->message(), std::optional<std::string>("充值成功！"));
    answer("确定");
    waitFor([] { return Modals::alerts().empty() && frontAs<QYMainViewController>() != nullptr; },
            "the home screen after the payment");
}

TEST_F(Journey, EBooksOnThePhone) {
    journey("ebooks", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::ebooks);
}
TEST_F(Journey, EBooksOnTheTablet) {
    journey("ebooks", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::ebooks);
}
TEST_F(Journey, EBooksInTheWindow) {
    journey("ebooks", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::ebooks);
}

TEST_F(Journey, HandedOverPageAndPaymentOnThePhone) {
    journey("handover", UIUserInterfaceIdiomPhone, Mode::Headless, &Journey::handedOverPageAndPayment);
}
TEST_F(Journey, HandedOverPageAndPaymentOnTheTablet) {
    journey("handover", UIUserInterfaceIdiomPad, Mode::Headless, &Journey::handedOverPageAndPayment);
}
TEST_F(Journey, HandedOverPageAndPaymentInTheWindow) {
    journey("handover", UIUserInterfaceIdiomPhone, Mode::Window, &Journey::handedOverPageAndPayment);
}

}  // namespace journeys
