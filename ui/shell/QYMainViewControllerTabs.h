#pragma once
// The home screen's tabs as a table of values (QYMainViewController::kTabs,
// in QYMainViewController.cpp): what each shows, its title, its rows and the
// request that fills it. Included by the home screen's own files only.

#include "ui/CatalogueRows.h"
#include "ui/shell/QYMainViewController.h"

struct QYMainViewController::Tab {
    int number;
    const char* title;
    // The views the tab shows (the others are hidden).
    bool table, search, test, store;
    // List tabs: items per row and row heights; the other tabs show rows of 44 points.
    CatalogueRows rows;
    std::shared_ptr<UITableViewCell> (QYMainViewController::*cell)(UITableView*, int row);
    // The request of a page (list tabs) or of the index (store); none for the tests tab.
    void (QYMainViewController::*request)();
};
