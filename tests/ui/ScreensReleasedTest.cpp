// Every screen a user opens and closes again is released with what it
// holds: no cycle of shared pointers, no screen kept by a request, a timer,
// a notification or a delegate. Each is opened on a navigation controller,
// left until its requests have been answered, then popped; once the loop
// has turned, nothing holds it and the heap's free pages were given back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/AppreciationInfo.h"
#include "model/BookStoreInfo.h"
#include "model/TingInfo.h"
#include "platform/kit/Memory.h"
#include "tests/support/ScreenHarness.h"
#include "ui/account/QYAboutViewController.h"
#include "ui/account/QYGongNengViewController.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/account/QYRechargeViewController.h"
#include "ui/account/QYRegViewController.h"
#include "ui/account/QYSettingViewController.h"
#include "ui/account/QYSuggestViewController.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "ui/books/QYBookStoreListViewController.h"
#include "ui/books/QYMyBookStoreViewController.h"
#include "ui/books/QYSearchBookViewController.h"
#include "ui/listening/QYMyiTingViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/practice/QYMyTestListViewController.h"
#include "ui/practice/QYTestDetailViewController.h"
#include "ui/practice/QYiTingTestResultViewController.h"
#include "ui/shell/QYModuleViewController.h"
#include "ui/shell/QYWebViewController.h"
#include "ui/shell/ScreenNumbers.h"

namespace {

class ScreensReleased : public testsupport::ScreenTest {
protected:
    struct Screen {
        std::string name;
        std::function<std::shared_ptr<UIViewController>()> make;
    };
    std::vector<Screen> screens() const {
        auto category = std::make_shared<BookStoreCategory>();
        category->code = "1";
        category->name = "教辅";
        auto book = std::make_shared<BookStoreInfo>();
        book->ID = 1;
        book->bookname = "墨川书城样书";
        auto ting = std::make_shared<TingInfo>();
        ting->ID = 3;
        ting->title = "听力练习";
        const std::string notice = baseUrl() + "/notice/1.html";
        return {
            {"about", [] { return QYAboutViewController::make(); }},
            {"features", [] { return QYGongNengViewController::make(); }},
            {"login", [] { return QYLoginViewController::make(nullptr); }},
            {"profile", [] { return QYProfileViewController::make(); }},
            {"recharge", [] { return QYRechargeViewController::make(); }},
            {"registration", [] { return QYRegViewController::make(); }},
            {"settings", [] { return QYSettingViewController::make(); }},
            {"feedback", [] { return QYSuggestViewController::make(); }},
            {"modules", [] { return QYModuleViewController::make(); }},
            {"web page", [notice] { return QYWebViewController::make(std::string("公告"), notice); }},
            {"my listening", [] { return QYMyiTingViewController::make(); }},
            {"notebook", [] { return QYMyTestListViewController::make(); }},
            {"bookshelf", [] { return QYMyBookStoreViewController::make(); }},
            {"search value-added", [] { return QYSearchBookViewController::make(ScreenNumber::kZengZhi); }},
            {"search e-books", [] { return QYSearchBookViewController::make(ScreenNumber::kBookStore); }},
            {"e-book category", [category] { return QYBookStoreListViewController::make(category); }},
            {"e-book", [book] { return QYBookStoreDetailViewController::make(book); }},
            {"practice test", [] { return QYTestDetailViewController::make(1); }},
            {"listening exercise", [ting] { return QYiTingViewController::make(ting); }},
            {"listening results", [] { return QYiTingTestResultViewController::make(5, 3); }},
        };
    }
};

TEST_F(ScreensReleased, EveryScreenOpenedAndClosedIsReleased) {
    signIn("demo");
    for (auto idiom : {UIUserInterfaceIdiomPhone, UIUserInterfaceIdiomPad}) {
        useDevice(idiom, 7);
        for (const Screen& s : screens()) {
            SCOPED_TRACE(s.name + (idiom == UIUserInterfaceIdiomPad ? " (tablet)" : " (phone)"));
            auto screen = s.make();
            std::weak_ptr<UIViewController> weak = screen;
            auto nav = pushScreen(std::move(screen));
            waitForTransfers();
            while (answerAlert(0) || answerSheet(0)) {
            }
            waitForTransfers();
            while (nav->presentedViewController()) nav->dismissViewControllerAnimatedcompletion(false);
            nav->popToRootViewControllerAnimated(false);
            const std::size_t releases = Memory::releasesSoFar();
            advance(Toast::kDuration);
            EXPECT_TRUE(weak.expired());
            EXPECT_GT(Memory::releasesSoFar(), releases);
        }
    }
}

}  // namespace
