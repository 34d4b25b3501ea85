// The screens the home screen opens: pushes, the tablet's form sheets and one
// make function per target screen.

#include "ui/shell/QYMainViewController.h"

#include "ui/account/FormSheet.h"
#include "ui/account/QYLoginViewController.h"
#include "ui/account/QYProfileViewController.h"
#include "ui/account/QYRechargeViewController.h"
#include "ui/account/QYSettingViewController.h"
#include "ui/books/QYBookStoreDetailViewController.h"
#include "ui/books/QYBookStoreListViewController.h"
#include "ui/books/QYMyBookStoreViewController.h"
#include "ui/books/QYSearchBookViewController.h"
#include "ui/listening/QYMyiTingViewController.h"
#include "ui/listening/QYiTingViewController.h"
#include "ui/shell/QYModuleViewController.h"
#include "ui/practice/QYMyTestListViewController.h"
#include "ui/practice/QYTestDetailViewController.h"
#include "ui/valueadded/QYMyZengZhiViewController.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"

void QYMainViewController::pushScreen(std::shared_ptr<UIViewController> screen) {
    if (!screen) return;
    if (auto* nav = navigationController()) nav->pushViewControlleranimated(std::move(screen), true);
}

void QYMainViewController::presentSheet(std::shared_ptr<UIViewController> screen, CGSize size, bool barHidden) {
    FormSheet::presentSheet(this, std::move(screen), size, barHidden);
}

// ---- Screens opened from here ----
// Each function makes its screen with that screen's own make(...) once the
// screen exists in the application; until then it returns nullptr and the
// road stops here. The comment names the class, the nib and the properties
// the screen is given.

// QYModuleViewController, nib "QYModuleViewController" (phone left panel).
std::shared_ptr<UIViewController> QYMainViewController::makeModuleViewController() {
    return QYModuleViewController::make();
}
// QYProfileViewController, nib "QYProfileViewController" (phone right panel).
std::shared_ptr<UIViewController> QYMainViewController::makeProfilePanel() {
    return QYProfileViewController::make();
}
// QYSettingViewController, nib "QYSettingViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeSettingViewController() {
    return QYSettingViewController::make();
}
// QYMyTestListViewController, nib "QYMyTestListViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeMyTestListViewController() {
    return QYMyTestListViewController::make();
}
// QYMyZengZhiViewController, nib "QYMyZengZhiViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeMyZengZhiViewController() {
    return QYMyZengZhiViewController::make();
}
// QYMyBookStoreViewController, nib "QYMyBookStoreViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeMyBookStoreViewController() {
    return QYMyBookStoreViewController::make();
}
// QYMyiTingViewController, nib "QYMyiTingViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeMyiTingViewController() {
    return QYMyiTingViewController::make();
}
// QYRechargeViewController, nib "QYRechargeViewController".
std::shared_ptr<UIViewController> QYMainViewController::makeRechargeViewController() {
    return QYRechargeViewController::make();
}
// QYProfileViewController, nib "QYProfileViewController_iPad" (tablet personal screen).
std::shared_ptr<UIViewController> QYMainViewController::makeProfileViewController() {
    return QYProfileViewController::make();
}
// QYSearchBookViewController, nib "QYSearchBookViewController_iPad" (tablet) or
// "QYSearchBookViewController" (phone), with setM_tagType(tagType).
std::shared_ptr<UIViewController> QYMainViewController::makeSearchViewController(int tagType) {
    return QYSearchBookViewController::make(tagType);
}
// QYLoginViewController, nib "QYLoginViewController_iPad", with this screen as
// its LoginViewDelegate.
std::shared_ptr<UIViewController> QYMainViewController::makeLoginViewController() {
    return QYLoginViewController::make(this);
}
// QYTestDetailViewController, nib "QYTestDetailViewController_iPad" (tablet)
// or "QYTestDetailViewController" (phone), with setNtype(ntype).
std::shared_ptr<UIViewController> QYMainViewController::makeTestDetailViewController(int ntype) {
    return QYTestDetailViewController::make(ntype);
}
// QYiTingViewController, nib "QYiTingViewController" (both devices), with setInfo(info).
std::shared_ptr<UIViewController> QYMainViewController::makeiTingViewController(const std::shared_ptr<TingInfo>& info) {
    return QYiTingViewController::make(info);
}
// QYZengZhiYanZhengViewController, nib "QYZengZhiYanZhengViewController_iPad"
// (tablet) or "QYZengZhiYanZhengViewController" (phone), with setInfo(info)
// and, on the tablet, setNav(nav).
std::shared_ptr<UIViewController> QYMainViewController::makeZengZhiYanZhengViewController(
    const std::shared_ptr<AppreciationBookInfo>& info, UINavigationController* nav) {
    return QYZengZhiYanZhengViewController::make(info, nav);
}
// QYBookStoreListViewController, nib "QYBookStoreListViewController" (both
// devices), with setBookStoreCategory(category).
std::shared_ptr<UIViewController> QYMainViewController::makeBookStoreListViewController(
    const std::shared_ptr<BookStoreCategory>& category) {
    return QYBookStoreListViewController::make(category);
}
// QYBookStoreDetailViewController, nib "QYBookStoreDetailViewController_iPad"
// (tablet) or "QYBookStoreDetailViewController" (phone), with setInfo(info).
std::shared_ptr<UIViewController> QYMainViewController::makeBookStoreDetailViewController(
    const std::shared_ptr<BookStoreInfo>& info) {
    return QYBookStoreDetailViewController::make(info);
}
