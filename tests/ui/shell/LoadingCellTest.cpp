/*
 * Checks how the loading footer builds and lays out its views: a background, a spinner and a
 * label, in that order, with the spinner hidden until it animates. The first test also checks that
 * a new frame width centres the spinner and label again. The second puts the footer under a table
 * and checks that it keeps its 22-point height and is centred across the table's width.
 */
#include <gtest/gtest.h>

#include "platform/kit/UIKit.h"
#include "tests/ui/shell/GeometryPrint.h"
#include "ui/shell/LoadingCell.h"

TEST(LoadingCell, SpinnerCentredLabelOnTopAndLaidOutAgainOnNewWidth) {
    auto footer = std::make_shared<LoadingCell>(CGRectMake(0, 0, 320, 22));
    // Background, spinner, label, in that order.
    ASSERT_EQ(footer->subviews().size(), 3u);
    EXPECT_EQ(footer->subviews()[0].get(), footer->bgView());
    EXPECT_TRUE(footer->bgView()->frame() == CGRectZero);
    EXPECT_EQ(footer->subviews()[1], footer->activityIndicatorView());
    EXPECT_EQ(footer->subviews()[2], footer->labelShowSthing());

    auto* spinner = footer->activityIndicatorView().get();
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleGray);
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
    // A 20-point square centred in a 320 x 22 frame: x = (320 - 20) / 2 = 150 and y = (22 - 20) /
    // 2 = 1.
    EXPECT_EQ(spinner->frame(), CGRectMake(150, 1, 20, 20));

    auto* label = footer->labelShowSthing().get();
    EXPECT_EQ(label->font(), UIFont::systemFontOfSize(12));
    EXPECT_TRUE(label->textColor() == UIColor::fromRGB255(117, 117, 117));
    EXPECT_EQ(label->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(label->text(), "");

    footer->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(spinner->center().x, 160);
    EXPECT_DOUBLE_EQ(spinner->center().y, 11);
    // The label spans the full width and is 25 points high, so it is taller than the 22-point
    // footer it sits in.
    EXPECT_EQ(label->frame(), CGRectMake(0, 0, 320, 25));

    // The table takes another width: the footer lays out again.
    footer->setFrame(CGRectMake(0, 0, 1024, 22));
    // setFrame only marks the footer for layout; until pending layouts run, the spinner would
    // still be centred at 160.
    UIView::layoutAllPending();
    EXPECT_DOUBLE_EQ(spinner->center().x, 512);
    EXPECT_DOUBLE_EQ(spinner->center().y, 11);
    EXPECT_EQ(label->frame(), CGRectMake(0, 0, 1024, 25));

    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    // Hiding follows animation, so a stopped spinner leaves no mark in the footer.
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
}

TEST(LoadingCell, AsTableFooterTakesTheTablesWidth) {
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 1024, 600));
    auto footer = std::make_shared<LoadingCell>(CGRectMake(0, 0, table->bounds().size.width, 22));
    table->setTableFooterView(footer);
    table->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(footer->frame().size.height, 22);
    // After the table lays out, the spinner sits at half the table's width: 1024 / 2 = 512.
    EXPECT_DOUBLE_EQ(footer->activityIndicatorView()->center().x, 512);
}
