#pragma once
// The home screen: the first screen of the root navigation stack. It shows one
// of four tabs (ScreenNumbers.h: 100 listening list, 101 value-added books,
// 103 practice-test subjects, 104 e-book store). On the phone the side panels
// (module menu on the left, personal panel on the right) leave a screen
// number on the side-panel container's view; on the tablet the tab buttons
// carry the same numbers as tags and a bar button opens the search screen.
//
// Files: this one's .cpp (shell, tabs, screen numbers, role question, device
// registration, log-in question, the reply dispatcher),
// QYMainViewControllerLists.cpp (the list tabs: pages, rows, item taps and
// the purchase road), QYMainViewControllerStore.cpp (the store tab and its
// banners) and QYMainViewControllerOpen.cpp (the screens it opens).
//
// Screens this one opens are made in the make... functions below, one per
// target screen. Each returns the screen ready to be shown, or nullptr while
// that screen does not exist in the application yet: the caller then shows
// nothing.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/AppreciationInfo.h"
#include "model/BookStoreInfo.h"
#include "model/TingInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"
#include "ui/account/LoginViewDelegate.h"
#include "ui/shell/ListPaging.h"
#include "ui/shell/LoadingCell.h"
#include "ui/shell/ScreenNumbers.h"
#include "ui/shell/ScrollViewWithImages.h"

class NetWorkAddDeviceId;
class NetWorkBuyTing;
class NetWorkCheckLogin;
class NetWorkGetAppreciationBook;
class NetWorkGetBookStoreIndex;
class NetWorkGetTingIsBuy;
class NetWorkGetTingList;

class QYMainViewController : public UIViewController,
                             public NetWorkDelegate,
                             public LoginViewDelegate,
                             public ScrollViewWithImagesDelegate,
                             public SidePanelControllerDelegate,
                             public CarouselViewDataSource,
                             public CarouselViewDelegate,
                             public UITableViewDataSource,
                             public UITableViewDelegate,
                             public UIAlertViewDelegate {
public:
    // Alert tags.
    enum : int { kAlertLogin = 100, kAlertRole = 101, kAlertBuy = 102 };
    static constexpr int kPageSize = 10;
    static constexpr const char* kWaitText = "请稍候..";

    // The home screen of this device ("QYMainViewController" or "QYMainViewController_iPad").
    static std::shared_ptr<QYMainViewController> make();
    // initWithNibName:bundle:.
    explicit QYMainViewController(std::string nibName);
    ~QYMainViewController() override;
    static void registerNib();

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The current tab's title; shows the tab's views and hides the others.
    std::string GetShowLabel();

    // Bar buttons and nib actions.
    void btOnModule(UIButton* sender);
    void btOnProfile(UIButton* sender);
    void OnSearch(UIButton* sender);
    void OnTestGo(UIButton* sender);
    void OnTabSelected(UIButton* sender);

    void reqUpdateMyUUid();
    void ReinitDatas();

    // Lists (QYMainViewControllerLists.cpp).
    void ReqiTing();
    void ReqAppreciationBooks();
    void ReqTingIsBuy(const std::shared_ptr<TingInfo>& info);
    void ReqMyAppreciationBook();
    void btOnTingCellPad(UIButton* sender);
    void btOnZengzhiCellPad(UIButton* sender);

    // Store (QYMainViewControllerStore.cpp).
    void ReqBookStore();
    void initBookStore();
    void btOnBookCategory(UIButton* sender);
    void btOnBookDetail(UIButton* sender);

    // NetWorkDelegate: the reply dispatcher.
    void NetWorkFinished(NetWork* request) override;
    // LoginViewDelegate.
    bool loginEnd(bool success) override;
    // UIAlertViewDelegate: log-in question, student role, purchase.
    void alertViewclickedButtonAtIndex(UIAlertView* alert, int buttonIndex) override;
    // SidePanelControllerDelegate.
    void sidePanelWillOpen(SidePanelController*, SidePanelSide) override {}
    void sidePanelDidOpen(SidePanelController* container, SidePanelSide side) override;
    void sidePanelDidClose(SidePanelController* container) override;
    // ScrollViewWithImagesDelegate (the phone store banner).
    void ClickedAtImageIndexview(int index, ScrollViewWithImages* banner) override;
    // Carousel (the tablet store banner).
    int numberOfItemsInCarousel(CarouselView* carousel) override;
    std::shared_ptr<UIView> carouselviewForItemAtIndexreusingView(CarouselView* carousel, int index,
                                                                  std::shared_ptr<UIView> reusing) override;
    void carouseldidSelectItemAtIndex(CarouselView*, int) override {}
    double carouselvalueForOptionwithDefault(CarouselView* carousel, CarouselOption option, double value) override;
    // Table of the list tabs.
    int tableViewnumberOfRowsInSection(UITableView* tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                    NSIndexPath indexPath) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    // Paging.
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

    // Read-only state for the application's tests, tools and benchmarks.
    // The loaded items: TingInfo records on tab 100, AppreciationBookInfo
    // records on tab 101.
    using Item = std::variant<std::shared_ptr<TingInfo>, std::shared_ptr<AppreciationBookInfo>>;
    int tagType() const { return m_tagType; }
    const std::vector<Item>& items() const { return arrayData; }
    // Item `index` of the list when it is a listening item / a value-added book.
    std::shared_ptr<TingInfo> tingAt(int index) const;
    std::shared_ptr<AppreciationBookInfo> bookAt(int index) const;
    // The list footer and the tablet store carousel (made in code).
    LoadingCell* footer() const { return loadingCell.get(); }
    CarouselView* carousel() const { return bannerCarousel.get(); }
    // The store index that loaded last (taps and banners read these).
    const std::vector<std::shared_ptr<BookStoreCategory>>& storeCategories() const { return m_storeCategories; }
    const std::vector<std::shared_ptr<BookStoreInfo>>& storeBanner() const { return m_storeBanner; }

protected:
    // The screens this one opens (nullptr while a screen does not exist yet).
    // Phone side panels.
    virtual std::shared_ptr<UIViewController> makeModuleViewController();
    virtual std::shared_ptr<UIViewController> makeProfilePanel();
    // Screens pushed for the screen numbers 105 to 111.
    virtual std::shared_ptr<UIViewController> makeSettingViewController();
    virtual std::shared_ptr<UIViewController> makeMyTestListViewController();
    virtual std::shared_ptr<UIViewController> makeMyZengZhiViewController();
    virtual std::shared_ptr<UIViewController> makeMyBookStoreViewController();
    virtual std::shared_ptr<UIViewController> makeMyiTingViewController();
    virtual std::shared_ptr<UIViewController> makeRechargeViewController();
    virtual std::shared_ptr<UIViewController> makeProfileViewController();
    // The search screen in the mode of a tab.
    virtual std::shared_ptr<UIViewController> makeSearchViewController(int tagType);
    // Tablet: the login screen for the form sheet, with this screen as its delegate.
    virtual std::shared_ptr<UIViewController> makeLoginViewController();
    // The practice-test screen of a subject (1 to 9).
    virtual std::shared_ptr<UIViewController> makeTestDetailViewController(int ntype);
    // The listening exercise screen for an item.
    virtual std::shared_ptr<UIViewController> makeiTingViewController(const std::shared_ptr<TingInfo>& info);
    // The value-added entry screen for a book; on the tablet it is handed
    // `nav`, where it pushes its next screen after closing its sheet.
    virtual std::shared_ptr<UIViewController> makeZengZhiYanZhengViewController(
        const std::shared_ptr<AppreciationBookInfo>& info, UINavigationController* nav);
    // The e-book category list and the e-book detail.
    virtual std::shared_ptr<UIViewController> makeBookStoreListViewController(
        const std::shared_ptr<BookStoreCategory>& category);
    virtual std::shared_ptr<UIViewController> makeBookStoreDetailViewController(
        const std::shared_ptr<BookStoreInfo>& info);

private:
    struct Tab;
    static const Tab kTabs[4];
    // The row of the current tab in the table of tabs (nullptr for none).
    const Tab* currentTab() const;

    bool isPad() const;
    bool isSignedIn() const;
    // Pushes a made screen on this screen's navigation stack (nothing for nullptr).
    void pushScreen(std::shared_ptr<UIViewController> screen);
    // Presents a made screen as the root of a new navigation controller in a
    // form sheet of the given size, centred on this screen's view.
    void presentSheet(std::shared_ptr<UIViewController> screen, CGSize size, bool barHidden);
    // Acts on a screen number (tabs and pushes).
    void actOnScreenNumber(int number);
    void refreshTitle();
    void askLogin();
    void showWaitOverlay();
    void hideWaitOverlay(bool animated);
    void releaseOtherTabsRequests();

    // Lists.
    void requestNextPage();
    // A page of the list tab `tab` arrived; false when that tab is no longer shown.
    bool takePage(int tab);
    void onTingIsBuy();
    std::shared_ptr<UITableViewCell> tingCell(UITableView* table, int row);
    std::shared_ptr<UITableViewCell> zengZhiCell(UITableView* table, int row);
    // True while the purchase check or the purchase is under way.
    bool purchaseRunning() const;
    // Signed-out taps ask to log in first; true when signed in.
    bool signedInOrAsk();
    void openTing(const std::shared_ptr<TingInfo>& info);

    // Store.
    void openBookDetail(int bookId);
    void clearStoreLayout();

    // State.
    int m_tagType = ScreenNumber::kZengZhi;
    bool mEnd = false;
    bool _reloading = true;
    int nselect = -1;
    std::vector<Item> arrayData;
    ListPaging m_paging{kPageSize, mEnd, _reloading, [this] { requestNextPage(); }};

    // Outlets of the nibs (the tablet's tab buttons and the phone's banner,
    // no-network label and touch cover exist on one device only), and the
    // footer and carousel made in code.
    std::shared_ptr<UIView> searchView;
    std::shared_ptr<UITextField> textSearch;
    std::shared_ptr<UITableView> tableview;
    std::shared_ptr<UIScrollView> testView;
    std::shared_ptr<UIScrollView> bookStoreView;
    std::shared_ptr<ScrollViewWithImages> bookad1;
    std::shared_ptr<UIView> disableTouchView;
    std::shared_ptr<UILabel> labelshownonetwork;
    std::shared_ptr<UIButton> btipad1, btipad3, btipad4, btipad5, btipad6;
    std::shared_ptr<LoadingCell> loadingCell;
    std::shared_ptr<CarouselView> bannerCarousel;

    // Requests (owned; a new one replaces and so cancels the previous one).
    std::unique_ptr<NetWorkGetAppreciationBook> m_networkGetAppreciationBook;
    std::unique_ptr<NetWorkGetTingList> m_netWorkGetTingList;
    std::unique_ptr<NetWorkGetTingIsBuy> m_netWorkGetTingIsBuy;
    std::unique_ptr<NetWorkBuyTing> m_netWorkBuyTing;
    std::unique_ptr<NetWorkGetBookStoreIndex> m_netWorkGetBookStoreIndex;
    std::unique_ptr<NetWorkAddDeviceId> m_netWorkaddDeviceId;
    std::unique_ptr<NetWorkCheckLogin> m_netWorkCheckLogin;

    std::weak_ptr<UIViewController> m_sidePanel;
    // The store index that loaded last and the views the layout added.
    std::vector<std::shared_ptr<BookStoreCategory>> m_storeCategories;
    std::vector<std::shared_ptr<BookStoreInfo>> m_storeBanner;
    std::vector<std::weak_ptr<UIView>> m_storeViews;
};
