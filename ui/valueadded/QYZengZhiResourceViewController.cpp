/*
 * Shows the resource categories of one value-added book for the chosen province and subject. The
 * header view shows the book, and viewDidLoad asks for the categories once. Rows are drawn
 * straight from the request's reply through services(), which gives an empty list until the
 * request has succeeded, so a pending or failed request shows no rows. On the phone, tapping a row
 * pushes QYResourceDownLoadViewController for that category. On the tablet each row holds two
 * categories, and the cell itself is given the navigation controller and the names it needs to
 * push.
 */
#include "ui/valueadded/QYZengZhiResourceViewController.h"

#include "core/Utility.h"
#include "net/NetWorkAppreciation.h"
#include "net/Send.h"
#include "ui/CellViews.h"
#include "ui/FailureTexts.h"
#include "ui/shell/NavChrome.h"
#include "ui/valueadded/QYResourceDownLoadViewController.h"
#include "ui/valueadded/ResourceCell.h"
#include "ui/valueadded/ZengZhiDetailHeaderView.h"

namespace {

constexpr const char* kPhoneNib = "QYZengZhiResourceViewController";
constexpr const char* kPadNib = "QYZengZhiResourceViewController_iPad";

bool isPad() { return UIDevice::currentDevice().isPad(); }

}  // namespace

void QYZengZhiResourceViewController::registerNib() {
    for (const char* nib : {kPhoneNib, kPadNib})
        Nib::registerController(nib, [nib] { return std::make_shared<QYZengZhiResourceViewController>(nib); });
}

std::shared_ptr<QYZengZhiResourceViewController> QYZengZhiResourceViewController::make(
    std::shared_ptr<AppreciationBookInfo> info, std::string sfName, std::string xkName) {
    // The device picks the nib, and registerNib ties both names to this class.
    auto screen = std::make_shared<QYZengZhiResourceViewController>(isPad() ? kPadNib : kPhoneNib);
    screen->setInfo(std::move(info));
    screen->setSFNAME(std::move(sfName));
    screen->setXKNAME(std::move(xkName));
    return screen;
}

QYZengZhiResourceViewController::QYZengZhiResourceViewController(std::string nibName)
    : UIViewController(std::move(nibName)),
      m_header(std::make_shared<ZengZhiDetailHeaderView>(isPad() ? CGRectMake(0, 0, 1024, 230)
                                                                 : CGRectMake(0, 0, 320, 115))) {}

QYZengZhiResourceViewController::~QYZengZhiResourceViewController() {
    if (tableview) {
        tableview->setDataSource(nullptr);
        tableview->setDelegate(nullptr);
    }
}

std::string QYZengZhiResourceViewController::downloadTitle(const std::optional<std::string>& FWXMC) {
    // "听力" gives "听力-资源下载", which the download screen's bITing treats as listening; a missing name
    // gives "-资源下载".
    return FWXMC.value_or("") + "-资源下载";
}

void QYZengZhiResourceViewController::declareNibConnections(NibConnections& c) { c.outlet("tableview", tableview); }

void QYZengZhiResourceViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    tableview->setTableHeaderView(m_header);
    // Reads the book, province and subject that make set before the view loaded.
    m_header->setData(m_info, SFNAME, XKNAME);
    ReqData();
}

void QYZengZhiResourceViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(std::string(kTitle), isPad() ? 1 : 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::PushedList);
    NavChrome::setBackButton(this, this, &QYZengZhiResourceViewController::btOnExit);
}

void QYZengZhiResourceViewController::btOnExit() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QYZengZhiResourceViewController::ReqData() {
    // The label is set only if an overlay was actually shown.
    if (auto overlay = ProgressOverlay::showOn(view().get(), true)) overlay->setLabelText(kWaitText);
    send(mTask, this, [&](NetWorkGetAppreciationServiceByBook& r) {
        r.info = m_info;
        r.XK = XKNAME;
        r.SF = SFNAME;
    });
}

void QYZengZhiResourceViewController::NetWorkFinished(NetWork* request) {
    // Only this screen's own request is handled.
    if (!request || request != mTask.get()) return;
    ProgressOverlay::hideOn(view().get(), true);
    // A failure leaves the list empty and says so: it is not a book without resources.
    if (request->rCode != 1) return Toast::show(FailureTexts::of(*request));
    // Only this reload fills the rows; services() now returns the reply's datas.
    tableview->reloadData();
}

const std::vector<std::shared_ptr<AppreciationServiceInfo>>& QYZengZhiResourceViewController::services() const {
    static const std::vector<std::shared_ptr<AppreciationServiceInfo>> none;
    // The reply counts only when rCode is 1. A static empty list gives a reference that stays
    // valid in every other case.
    return mTask && mTask->rCode == 1 ? mTask->datas : none;
}

std::shared_ptr<AppreciationServiceInfo> QYZengZhiResourceViewController::serviceAt(size_t index) const {
    const auto& list = services();
    // An index past the end gives nullptr. With 5 categories, tablet row 2 asks for indexes 4 and
    // 5, and its second slot stays empty.
    return index < list.size() ? list[index] : nullptr;
}

// ---- Rows ----

int QYZengZhiResourceViewController::tableViewnumberOfRowsInSection(UITableView*, int) {
    const int n = int(services().size());
    // Two categories per row, rounded up: 5 categories give 3 rows.
    return isPad() ? (n + 1) / 2 : n;
}

CGFloat QYZengZhiResourceViewController::tableViewheightForRowAtIndexPath(UITableView*, NSIndexPath) {
    return isPad() ? 145 : 86;
}

std::shared_ptr<UITableViewCell> QYZengZhiResourceViewController::tableViewcellForRowAtIndexPath(
    UITableView* tableView, NSIndexPath indexPath) {
    const size_t row = size_t(indexPath.row);
    if (!isPad()) {
        auto cell = cellFor<ResourceCell>(tableView, ResourceCell::kIdentifier);
        cell->setData(serviceAt(row));
        return cell;
    }
    auto cell = cellFor<ResourceCell_iPad>(tableView, ResourceCell_iPad::kIdentifier);
    // Reused cells push screens themselves, so the navigation controller and names are set every
    // time a cell is drawn.
    cell->setNav(navigationController());
    cell->setXKNAME(XKNAME);
    cell->setSFNAME(SFNAME);
    cell->setData(serviceAt(2 * row), serviceAt(2 * row + 1));
    return cell;
}

void QYZengZhiResourceViewController::tableViewdidSelectRowAtIndexPath(UITableView*, NSIndexPath indexPath) {
    // On the tablet the slot buttons of the row open their categories.
    if (isPad()) return;
    auto service = serviceAt(size_t(indexPath.row));
    auto* navigation = navigationController();
    // Nothing is pushed for a missing category or outside a navigation controller.
    if (!service || !navigation) return;
    navigation->pushViewControlleranimated(
        QYResourceDownLoadViewController::make(service, SFNAME, XKNAME, downloadTitle(service->FWXMC)), true);
}
