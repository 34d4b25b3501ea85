/*
 * Tests the side-panel module menu. Each test builds a side-panel controller around a navigation
 * root, installs the menu as the left panel and shows it. The fixture's delegate records the tag
 * that the centre view carries whenever the panel closes. The tests open the panel, tap one menu
 * outlet, and then check four things: the panel closed, the right number reached the centre, the
 * tag went back to zero, and only the tapped entry is selected.
 */
#include <gtest/gtest.h>

#include "tests/support/ScreenHarness.h"
#include "ui/shell/QYModuleViewController.h"

namespace {

// Stands for the home screen: reads the number when the centre is back.
struct Centre : SidePanelControllerDelegate {
    std::vector<int> numbers;
    // Records the tag, then clears it to 0 so that a stale number cannot pass for the next tap's
    // number. The check of tag 0 after each tap depends on this reset.
    void sidePanelDidClose(SidePanelController* panels) override {
        numbers.push_back(panels->view()->tag());
        panels->view()->setTag(0);
    }
};

class ModuleMenu : public testsupport::ScreenTest {
protected:
    // Each call builds a new panel controller and replaces the fixture's earlier one. The delegate
    // is set after the panel is installed, and then the whole controller is shown.
    std::shared_ptr<QYModuleViewController> showMenu() {
        panels = std::make_shared<SidePanelController>(
            std::make_shared<UINavigationController>(std::make_shared<UIViewController>()));
        auto menu = QYModuleViewController::make();
        panels->setPanel(SidePanelSide::Left, menu);
        panels->setDelegate(&centre);
        show(panels);
        return menu;
    }
    void TearDown() override {
        // The panels keep the address of the member centre. The delegate is cleared before the
        // harness tears the screen down, so no late close reaches the fixture.
        if (panels) panels->setDelegate(nullptr);
        ScreenTest::TearDown();
    }
    std::vector<bool> selection(QYModuleViewController& m) {
        return {m.btzengzhi->isSelected(), m.btceshi->isSelected(), m.btyuedu->isSelected(), m.btiting->isSelected(),
                m.btsetting->isSelected()};
    }

    Centre centre;
    std::shared_ptr<SidePanelController> panels;
};

TEST_F(ModuleMenu, StartsOnTheValueAddedEntryBelowTheBars) {
    auto menu = showMenu();
    EXPECT_EQ(selection(*menu), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(menu->edgesForExtendedLayout(), UIRectEdgeNone);

    // The device is switched before the second showMenu, so that the new menu is built under phone
    // system 6. The default device gives UIRectEdgeNone.
    useDevice(UIUserInterfaceIdiomPhone, 6);
    auto old = showMenu();
    EXPECT_EQ(old->edgesForExtendedLayout(), UIRectEdgeAll);
}

TEST_F(ModuleMenu, EachEntryLeavesItsNumberClosesThePanelAndBecomesSelected) {
    auto menu = showMenu();
    struct Case {
        const char* outlet;
        int number;
        std::vector<bool> selected;  // zengzhi, ceshi, yuedu, iting, setting
    };
    // Number 102 belongs to no entry. The cases start with btiting so that the first tap moves the
    // selection off the default btzengzhi.
    const Case cases[] = {
        {"btiting", 100, {false, false, false, true, false}},
        {"btzengzhi", 101, {true, false, false, false, false}},
        {"btceshi", 103, {false, true, false, false, false}},
        {"btyuedu", 104, {false, false, true, false, false}},
        {"btsetting", 105, {false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outlet);
        // settle() lets the animated open finish, so isOpen reflects the final state before the
        // tap.
        panels->openSide(SidePanelSide::Left, 96, true);
        settle();
        ASSERT_TRUE(panels->isOpen());
        ASSERT_TRUE(tapOutlet(menu.get(), c.outlet));
        settle();
        EXPECT_FALSE(panels->isOpen());
        ASSERT_FALSE(centre.numbers.empty());
        EXPECT_EQ(centre.numbers.back(), c.number);
        EXPECT_EQ(panels->view()->tag(), 0);
        EXPECT_EQ(selection(*menu), c.selected);
    }
    // One close per entry, five in all: opening the panel adds no numbers.
    EXPECT_EQ(centre.numbers.size(), 5u);
}

}  // namespace
