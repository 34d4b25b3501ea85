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

std::vector<NamedScreen> everyScreen(const std::string& noticeAddress) {
    auto category = std::make_shared<BookStoreCategory>();
    category->code = "1";
    category->name = "教辅";
    auto book = std::make_shared<BookStoreInfo>();
    book->ID = 1;
    book->bookname = "墨川书城样书";
    book->point = 10;
    auto ting = std::make_shared<TingInfo>();
    ting->ID = 3;
    ting->title = "听力练习";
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
        {"e-book category", [category] { return QYBookStoreListViewController::make(category); }},
        {"e-book", [book] { return QYBookStoreDetailViewController::make(book); }},
        {"practice test", [] { return QYTestDetailViewController::make(1); }},
        {"listening exercise", [ting] { return QYiTingViewController::make(ting); }},
        {"listening results", [] { return QYiTingTestResultViewController::make(5, 3); }},
    };
}

}  // namespace testsupport
