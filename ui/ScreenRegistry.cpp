/*
 * Runs every registration the ui's nibs rely on: ScrollViewWithImages registers itself as a class
 * that nibs name, then each screen controller registers its nibs. Each registerNib shown in this
 * document binds a phone nib and its _iPad counterpart to a factory that passes that nib name to
 * the controller's constructor. The nib that is loaded therefore decides which layout the
 * controller is built with.
 */
#include "ui/ScreenRegistry.h"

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
#include "ui/shell/QYMainViewController.h"
#include "ui/shell/QYModuleViewController.h"
#include "ui/shell/QYWebViewController.h"
#include "ui/shell/ScrollViewWithImages.h"
#include "ui/practice/QYMyTestDetailViewController.h"
#include "ui/practice/QYMyTestListViewController.h"
#include "ui/practice/QYTestDetailViewController.h"
#include "ui/practice/QYiTingTestResultViewController.h"
#include "ui/valueadded/QYAreaSubjectSelectViewController.h"
#include "ui/valueadded/QYMyZengZhiDetailViewController.h"
#include "ui/valueadded/QYMyZengZhiViewController.h"
#include "ui/valueadded/QYZengZhiResourceViewController.h"
#include "ui/valueadded/QYZengZhiYanZhengViewController.h"
#include "ui/valueadded/QYResourceDownLoadViewController.h"

// The view class comes first, then the screens; within each group a new entry goes in its sorted
// place.
void registerScreens() {
    // View classes that nibs name, sorted by class.
    ScrollViewWithImages::registerNibClass();
    // Screens, sorted by class.
    QYAboutViewController::registerNib();
    QYAreaSubjectSelectViewController::registerNib();
    QYBookStoreDetailViewController::registerNib();
    QYBookStoreListViewController::registerNib();
    QYGongNengViewController::registerNib();
    QYLoginViewController::registerNib();
    QYMainViewController::registerNib();
    QYModuleViewController::registerNib();
    QYMyBookStoreViewController::registerNib();
    QYMyTestDetailViewController::registerNib();
    QYMyTestListViewController::registerNib();
    QYMyZengZhiDetailViewController::registerNib();
    QYMyZengZhiViewController::registerNib();
    // The sort compares bytes, so upper-case letters come before lower-case ones: QYMyZengZhi
    // precedes QYMyiTing because 'Z' sorts before 'i', and QYZengZhiYanZheng precedes
    // QYiTingTestResult for the same reason.
    QYMyiTingViewController::registerNib();
    QYProfileViewController::registerNib();
    QYRechargeViewController::registerNib();
    QYRegViewController::registerNib();
    QYResourceDownLoadViewController::registerNib();
    QYSearchBookViewController::registerNib();
    QYSettingViewController::registerNib();
    QYSuggestViewController::registerNib();
    QYTestDetailViewController::registerNib();
    QYWebViewController::registerNib();
    QYZengZhiResourceViewController::registerNib();
    QYZengZhiYanZhengViewController::registerNib();
    QYiTingTestResultViewController::registerNib();
    QYiTingViewController::registerNib();
}
