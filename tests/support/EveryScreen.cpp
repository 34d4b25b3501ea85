/*
 * Builds the list of named screens, one factory per entry; a test calls make() to open that
 * screen. Three local factories make the model objects that some screens are opened with. The
 * entries that need one call it inside their make, so every call of make builds a new object. The
 * notice address is captured by value, so the returned list stays usable after the caller's string
 * is gone.
 */
#include "tests/support/EveryScreen.h"

#include "model/BookStoreInfo.h"
#include "model/TingInfo.h"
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

namespace testsupport {

// Each opening gets data of its own, as each row a user taps hands over its
// own: a screen fills in what its requests return, and the next opening of
// the same screen must not start from that.
std::vector<NamedScreen> everyScreen(const std::string& noticeAddress) {
    // This factory and the two below capture nothing. An entry that captures one holds a cheap
    // copy and runs it only when that entry's make is called.
    auto category = [] {
        auto c = std::make_shared<BookStoreCategory>();
        c->code = "1";
        c->name = "教辅";
        return c;
    };
    auto book = [] {
        auto b = std::make_shared<BookStoreInfo>();
        // The ID and point values are fixed so tests know what the screen was handed.
        b->ID = 1;
        b->bookname = "墨川书城样书";
        b->point = 10;
        return b;
    };
    auto ting = [] {
        auto t = std::make_shared<TingInfo>();
        t->ID = 3;
        t->title = "听力练习";
        return t;
    };
    // There are twenty entries in a fixed order. The two search entries open the same class,
    // chosen only by the ScreenNumber they pass.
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
        {"web page", [noticeAddress] { return QYWebViewController::make(std::string("公告"), noticeAddress); }},
        {"my listening", [] { return QYMyiTingViewController::make(); }},
        {"notebook", [] { return QYMyTestListViewController::make(); }},
        {"bookshelf", [] { return QYMyBookStoreViewController::make(); }},
        {"search value-added", [] { return QYSearchBookViewController::make(ScreenNumber::kZengZhi); }},
        {"search e-books", [] { return QYSearchBookViewController::make(ScreenNumber::kBookStore); }},
        {"e-book category", [category] { return QYBookStoreListViewController::make(category()); }},
        {"e-book", [book] { return QYBookStoreDetailViewController::make(book()); }},
        {"practice test", [] { return QYTestDetailViewController::make(1); }},
        {"listening exercise", [ting] { return QYiTingViewController::make(ting()); }},
        {"listening results", [] { return QYiTingTestResultViewController::make(5, 3); }},
    };
}

}  // namespace testsupport
