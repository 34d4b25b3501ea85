#pragma once
// "我的书架": the signed-in user's bought e-books as covers with their names
// in a scroll view, asked for at once (1000 books from page 0); the request
// replays its last good reply after a transport failure, so the shelf also
// shows offline. Four books per row on the tablet (embedded in the personal
// screen, pushing on its navigation controller given by setNav), three per
// row on the phone. A tapped cover opens that book's detail, found by its id.

#include <memory>
#include <string>

#include "model/BookStoreInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"

class NetWorkMyBookList;

class QYMyBookStoreViewController : public UIViewController, public NetWorkDelegate {
public:
    static constexpr int kCount = 1000;
    static constexpr const char* kTitle = "我的书架";
    static constexpr const char* kWaitText = "请稍候..";

    // The screen of this device ("QYMyBookStoreViewController" or
    // "QYMyBookStoreViewController_iPad"), given `nav` on the tablet.
    static std::shared_ptr<QYMyBookStoreViewController> make(UINavigationController* nav = nullptr);
    explicit QYMyBookStoreViewController(std::string nibName);
    ~QYMyBookStoreViewController() override;
    static void registerNib();

    // Outlet.
    std::shared_ptr<UIScrollView> scrollview;

    void setNav(UINavigationController* nav) { m_nav = nav; }
    UINavigationController* nav() const { return m_nav; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btOnExit();
    void NetWorkFinished(NetWork* request) override;
    // Builds the shelf from the reply.
    void initviews();
    // A cover's button (tag = the book's ID).
    void btOnBookDetail(UIButton* sender);

protected:
    // The detail screen of the book (QYBookStoreDetailViewController, nib
    // "QYBookStoreDetailViewController_iPad" on the tablet, else
    // "QYBookStoreDetailViewController", with setInfo(info)).
    virtual std::shared_ptr<UIViewController> makeBookStoreDetailViewController(
        const std::shared_ptr<BookStoreInfo>& info);

private:
    UINavigationController* m_nav = nullptr;
    std::unique_ptr<NetWorkMyBookList> m_netWorkMyBookList;
};
