#pragma once
// The recharge price list "充值": the signed-in user's name over a fixed table
// of nine prices. It takes no payment: its bar button only says, in a toast,
// to recharge on the website. One nib on both devices; pushed by the home
// screen.

#include <memory>
#include <string>

#include "platform/kit/UIKit.h"

class QYRechargeViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    struct Price {
        const char* text;    // the row's text
        const char* amount;  // written to the console when the row is tapped
    };
    static const Price kPrices[9];

    // The recharge screen (nib "QYRechargeViewController" on both devices).
    static std::shared_ptr<QYRechargeViewController> make();
    // initWithNibName:bundle:.
    explicit QYRechargeViewController(std::string nibName = "QYRechargeViewController");
    static void registerNib();

    // Outlets.
    std::shared_ptr<UILabel> labelUserName;
    std::shared_ptr<UITableView> tableView;

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void OnRecharge();
    void btOnExit();

    // The price table.
    int tableViewnumberOfRowsInSection(UITableView* table, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* table,
                                                                    NSIndexPath indexPath) override;
    void tableViewdidSelectRowAtIndexPath(UITableView* table, NSIndexPath indexPath) override;
};
