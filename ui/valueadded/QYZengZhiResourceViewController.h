#pragma once
// The resource categories of one book for one province and subject: the book
// under a ZengZhiDetailHeaderView, then one category per row (ResourceCell)
// on the phone, two per row (ResourceCell_iPad) on the tablet. Asked for once
// when the view loads; a failed or refused reply leaves the list empty
// without a message. A category opens its contents: on the phone by its row,
// titled "%@-资源下载", on the tablet by its half of the row, titled with its
// name alone. The screen owns its request; destroying it cancels the transfer.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AppreciationInfo.h"
#include "net/NetWork.h"
#include "platform/kit/UIKit.h"

class NetWorkGetAppreciationServiceByBook;
class ZengZhiDetailHeaderView;

class QYZengZhiResourceViewController : public UIViewController,
                                        public NetWorkDelegate,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate {
public:
    static constexpr const char* kTitle = "资源分类";
    static constexpr const char* kWaitText = "请稍候..";

    // The screen of this device ("QYZengZhiResourceViewController_iPad" on
    // the tablet, else "QYZengZhiResourceViewController") with the book, the
    // province name (sent as SF) and the subject name (sent as XK).
    static std::shared_ptr<QYZengZhiResourceViewController> make(std::shared_ptr<AppreciationBookInfo> info,
                                                                 std::string sfName, std::string xkName);
    // initWithNibName:bundle: (makes the header).
    explicit QYZengZhiResourceViewController(std::string nibName);
    ~QYZengZhiResourceViewController() override;
    static void registerNib();

    // Outlet.
    std::shared_ptr<UITableView> tableview;

    void setInfo(std::shared_ptr<AppreciationBookInfo> info) { m_info = std::move(info); }
    void setSFNAME(std::string name) { SFNAME = std::move(name); }
    void setXKNAME(std::string name) { XKNAME = std::move(name); }
    const std::shared_ptr<AppreciationBookInfo>& info() const { return m_info; }
    const std::string& getSFNAME() const { return SFNAME; }
    const std::string& getXKNAME() const { return XKNAME; }
    ZengZhiDetailHeaderView* header() const { return m_header.get(); }
    // The categories received (empty before the reply and after a failure).
    const std::vector<std::shared_ptr<AppreciationServiceInfo>>& services() const;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btOnExit();
    void ReqData();
    void NetWorkFinished(NetWork* request) override;

    int tableViewnumberOfRowsInSection(UITableView* tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                    NSIndexPath indexPath) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    void tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;

    // "%@-资源下载" with the category's name (the phone's contents title).
    static std::string downloadTitle(const std::optional<std::string>& FWXMC);

private:
    std::shared_ptr<AppreciationServiceInfo> serviceAt(size_t index) const;

    std::shared_ptr<AppreciationBookInfo> m_info;
    std::string XKNAME;
    std::string SFNAME;
    std::shared_ptr<ZengZhiDetailHeaderView> m_header;
    std::unique_ptr<NetWorkGetAppreciationServiceByBook> mTask;
};
