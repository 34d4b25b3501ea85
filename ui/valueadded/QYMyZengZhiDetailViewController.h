#pragma once
// One of the user's value-added books with the contents already downloaded
// for it, grouped by resource category ("%@：已下载%d份"), rebuilt from the
// download record (RunTimeState's arrayLocationSaved) each time the screen
// appears. A tapped content hands its file to another program: a folder of
// one file at once, a folder of several through the chooser "选择一个文件阅读"
// (regular files only, in sorted order). Only content folders lying inside
// the value-added download folder are opened; a path from the record that
// leads anywhere else opens nothing. Deleting a row takes the content out of
// the record for good, and its folder and downloaded file with it unless a
// content still saved, of any book, uses them (SavedFiles). The phone's
// "下载" and the tablet header's button open the book's resource categories.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AppreciationInfo.h"
#include "platform/kit/UIKit.h"
#include "platform/media/UIDocumentInteractionController.h"

class ZengZhiDetailHeaderView;

class QYMyZengZhiDetailViewController : public UIViewController,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate,
                                        public UIDocumentInteractionControllerDelegate,
                                        public UIActionSheetDelegate {
public:
    static constexpr const char* kTitle = "资源分类";
    static constexpr const char* kDeleteTitle = "删除";

    // The screen of this device ("QYMyZengZhiDetailViewController_iPad" or
    // "QYMyZengZhiDetailViewController") with the book.
    static std::shared_ptr<QYMyZengZhiDetailViewController> make(std::shared_ptr<AppreciationCodeInfo> info);
    explicit QYMyZengZhiDetailViewController(std::string nibName);
    ~QYMyZengZhiDetailViewController() override;
    static void registerNib();

    // Outlet.
    std::shared_ptr<UITableView> tableview;

    void setInfo(std::shared_ptr<AppreciationCodeInfo> info) { m_info = std::move(info); }
    const std::shared_ptr<AppreciationCodeInfo>& info() const { return m_info; }

    void declareNibConnections(NibConnections& c) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void btOnOK();
    void btOnExit();
    // Hands a file of the content folder to another program.
    void OpenPdf(const std::string& folder);

    int numberOfSectionsInTableView(UITableView* tableView) override;
    int tableViewnumberOfRowsInSection(UITableView* tableView, int section) override;
    std::shared_ptr<UITableViewCell> tableViewcellForRowAtIndexPath(UITableView* tableView,
                                                                    NSIndexPath indexPath) override;
    bool tableViewcanEditRowAtIndexPath(UITableView*, NSIndexPath) override { return true; }
    void tableViewcommitEditingStyleforRowAtIndexPath(UITableView* tableView, UITableViewCellEditingStyle style,
                                                      NSIndexPath indexPath) override;
    CGFloat tableViewheightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    CGFloat tableViewheightForHeaderInSection(UITableView* tableView, int section) override;
    CGFloat tableViewheightForFooterInSection(UITableView* tableView, int section) override;
    std::shared_ptr<UIView> tableViewviewForHeaderInSection(UITableView* tableView, int section) override;
    void tableViewdidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) override;
    UITableViewCellEditingStyle tableVieweditingStyleForRowAtIndexPath(UITableView*, NSIndexPath) override {
        return UITableViewCellEditingStyleDelete;
    }
    std::optional<std::string> tableViewtitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView*,
                                                                                        NSIndexPath) override {
        return std::string(kDeleteTitle);
    }

    void actionSheetclickedButtonAtIndex(UIActionSheet* sheet, int index) override;
    UIViewController* documentInteractionControllerViewControllerForPreview(UIDocumentInteractionController*) override {
        return this;
    }

    // "%@：已下载%d份" (an absent name counts as empty).
    static std::string groupTitle(const std::optional<std::string>& FWXMC, int count);
    // The real path of a content folder from the download record when it lies
    // strictly inside the value-added download folder; nothing otherwise.
    static std::optional<std::filesystem::path> contentFolder(const std::string& downLoadPath);

    const std::vector<std::vector<std::shared_ptr<AppreciationContentInfo>>>& groups() const { return arrayData; }
    const std::vector<std::filesystem::path>& filesToOpen() const { return arrayToOpen; }
    ZengZhiDetailHeaderView* headerView() const { return header.get(); }

private:
    friend struct FolderOpening;  // keeps arrayToOpen and documentInteractionController
    std::shared_ptr<AppreciationBookInfo> bookOfInfo() const;
    // Rebuilds the groups from the download record.
    void group();
    std::shared_ptr<AppreciationContentInfo> contentAt(NSIndexPath indexPath) const;
    // Removes a deleted content's entry from the download record, then the
    // files that no content still saved uses.
    void forget(const std::shared_ptr<AppreciationContentInfo>& content);

    std::shared_ptr<AppreciationCodeInfo> m_info;
    std::shared_ptr<ZengZhiDetailHeaderView> header;
    std::vector<std::vector<std::shared_ptr<AppreciationContentInfo>>> arrayData;
    std::vector<std::filesystem::path> arrayToOpen;
    std::shared_ptr<UIDocumentInteractionController> documentInteractionController;
};
