/*
 * A fixed recharge price list that takes no payment. viewWillAppear titles the bar, adds a back
 * button and a right button, and fills in the user's name. The table reads its row count and row
 * texts straight from kPrices, and a tapped row only logs that row's amount. registerNib gives the
 * nib loader a factory for the single nib, and make builds the same controller directly.
 */
#include "ui/account/QYRechargeViewController.h"

#include "core/Log.h"
#include "core/UserMgr.h"
#include "core/Utility.h"
#include "ui/shell/NavChrome.h"

// Row n of the table is entry n here: `text` is what the row shows and `amount` is what a tap
// logs, so adding or removing an entry changes the table with no other edit.
const QYRechargeViewController::Price QYRechargeViewController::kPrices[9] = {
    {"10元（含50点）", "10元"},
    {"20元（含100点）", "20元"},
    {"30元（含150点）", "30元"},
    {"50元（含250点）", "50元"},
    {"100元（含500点+赠送100点）", "100元"},
    {"200元（含1000点+赠送300点）", "200元"},
    {"500元（含2500点+赠送800点）", "500元"},
    {"1000元（含5000点+赠送1800点）", "1000元"},
    {"2000元（含10000点+赠送3800点）", "2000元"},
};

void QYRechargeViewController::registerNib() {
    Nib::registerController("QYRechargeViewController",
                            [] { return std::make_shared<QYRechargeViewController>("QYRechargeViewController"); });
}

std::shared_ptr<QYRechargeViewController> QYRechargeViewController::make() {
    return std::make_shared<QYRechargeViewController>("QYRechargeViewController");
}

QYRechargeViewController::QYRechargeViewController(std::string nibName) : UIViewController(std::move(nibName)) {}

void QYRechargeViewController::declareNibConnections(NibConnections& c) {
    c.outlet("labelUserName", labelUserName);
    c.outlet("tableView", tableView);
}

void QYRechargeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The user's name and the price list start below the bar.
    if (UIDevice::currentDevice().systemVersionValue() >= 7.0) setEdgesForExtendedLayout(UIRectEdgeNone);
}

void QYRechargeViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyleDefault);
    const std::string title = "充值";
    navigationItem()->setTitleView(Utility::getNavigateLabelFor(title, 2));
    NavChrome::dressBar(navigationController(), NavChrome::Bar::Pushed);
    NavChrome::setBackButton(this, this, &QYRechargeViewController::btOnExit);
    // The right button carries the same "充值" title, but OnRecharge only shows a toast; nothing is
    // charged.
    navigationItem()->setRightBarButtonItem(
        NavChrome::barItem(NavChrome::twoCharacterButton(title, 15), this, &QYRechargeViewController::OnRecharge));
    // Five blanks before the name; no name shows the blanks alone.
    labelUserName->setText("     " + UserMgr::sharedMgr().userName.value_or(""));
}

void QYRechargeViewController::OnRecharge() {
    Toast::show(std::string("此版本暂不支持移动端充值，请通过墨川网站进行该操作"));
}

void QYRechargeViewController::btOnExit() {
    // Without a navigation controller the back button does nothing.
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

int QYRechargeViewController::tableViewnumberOfRowsInSection(UITableView*, int) {
    // The row count comes from the array's size, so it cannot drift from kPrices; the section
    // argument is ignored because there is a single list.
    return int(std::size(kPrices));
}

std::shared_ptr<UITableViewCell> QYRechargeViewController::tableViewcellForRowAtIndexPath(UITableView* table,
                                                                                          NSIndexPath indexPath) {
    static const std::string kIdentifier = "HotLessonCellIdentifierss";
    // A new cell is made only when no cell with this identifier is free to reuse.
    auto cell = table->dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kIdentifier);
    cell->setBackgroundColor(UIColor::whiteColor());
    const int row = indexPath.row;
    // A row outside 0-8 gets an empty text instead of reading past the array.
    cell->textLabel()->setText(row >= 0 && row < int(std::size(kPrices)) ? std::string(kPrices[row].text)
                                                                         : std::string());
    return cell;
}

void QYRechargeViewController::tableViewdidSelectRowAtIndexPath(UITableView* table, NSIndexPath indexPath) {
    // No visible effect: the amount goes to the console only.
    table->deselectRowAtIndexPathanimated(indexPath, false);
    const int row = indexPath.row;
    // The same bounds check applies here: an out-of-range row logs nothing.
    if (row >= 0 && row < int(std::size(kPrices))) Log::line(kPrices[row].amount);
}
