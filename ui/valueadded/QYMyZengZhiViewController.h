#pragma once
// "我的增值": the printed books whose value-added resources the signed-in
// user has taken up, all asked for in one request when the view loads (the
// request replays its last good reply after a transport failure, so the list
// also shows offline). One book per row on the phone, where a row opens the
// book's downloaded contents; two per row on the tablet, embedded in the
// personal screen, where only the slot buttons act and push on the
// navigation controller given by setNav. A failure shows no message; the
// empty notice shows while the list is empty.

#include <memory>
#include <vector>

#include "model/AppreciationInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"

class NetWorkGetMyAppreciationBook;

class QYMyZengZhiViewController : public UIViewController,
                                  public NetWorkDelegate,
                                  public UITableViewDataSource,
                                  public UITableViewDelegate {
public:
    static constexpr const char* kTitle = "我的增值";
    static constexpr const char* kWaitText = "请稍候..";

    // The screen of this device ("QYMyZengZhiViewController" or
    // "QYMyZengZhiViewController_iPad"), given `nav` (the tablet's personal
    // screen's navigation controller; nullptr on the phone).
    static std::shared_ptr<QYMyZengZhiViewController> make(UINavigationController* nav = nullptr);
    explicit QYMyZengZhiViewController(std::string nibName);
    ~QYMyZengZhiViewController() override;
    static void registerNib();

    // Outlets.
    std::shared_ptr<UITableView> m_tableview;
    std::shared_ptr<UILabel> labelshowsth;

    void setNav(UINavigationController* nav) { m_nav = nav; }
    UINavigationController* nav() const { return m_nav; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btOnExit();
    void NetWorkFinished(NetWork* request) override;

    int tableViewnumberOfRowsInSection(UITableView* tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                    NSIndexPath indexPath) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;

    const std::vector<std::shared_ptr<AppreciationCodeInfo>>& books() const { return arrayData; }

private:
    void req();
    std::shared_ptr<AppreciationCodeInfo> bookAt(int index) const;

    std::vector<std::shared_ptr<AppreciationCodeInfo>> arrayData;
    bool reloading = true;
    UINavigationController* m_nav = nullptr;
    std::unique_ptr<NetWorkGetMyAppreciationBook> m_network;
};
