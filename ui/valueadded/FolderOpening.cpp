/*
 * Turns a folder listing into an Open-In offer. openFolder either hands a lone file straight to
 * offer, or fills the screen's file list and shows a chooser sheet. offer builds the interaction
 * controller the screen keeps and presents its menu through HandOver. The file list written here
 * is what a later chose call indexes, so the sheet's file buttons must stay in the same order as
 * that list.
 */
#include "ui/valueadded/FolderOpening.h"

#include <string>

#include "ui/HandOver.h"

namespace fs = std::filesystem;

void FolderOpening::openFolder(const fs::path& folder, const std::vector<FolderEntry>& entries, UIViewController* host,
                               UIActionSheetDelegate* sheetDelegate, UIDocumentInteractionControllerDelegate* menu,
                               std::vector<fs::path>& files,
                               std::shared_ptr<UIDocumentInteractionController>& controller) {
    // A single entry goes straight to the menu; if that entry is not a regular file, nothing opens
    // and no sheet is shown.
    if (entries.size() == 1) {
        if (entries[0].type == FolderEntry::Type::File) offer(folder / entries[0].path, host, menu, controller);
        return;
    }
    std::vector<fs::path> offered;
    std::vector<std::string> titles;
    for (const FolderEntry& entry : entries) {
        if (entry.type != FolderEntry::Type::File) continue;
        offered.push_back(folder / entry.path);
        titles.push_back(entry.path);
    }
    if (offered.empty()) return;
    // The screen's list is replaced only when at least one file was found, so a listing without
    // files leaves the earlier list as it was.
    files = std::move(offered);
    auto sheet = std::make_shared<UIActionSheet>(std::string(kChooserTitle), sheetDelegate, std::nullopt,
                                                 std::nullopt, titles);
    // Cancel is added after the file titles, so its index lies past the last offered file and
    // chose ignores it.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
    sheet->showInView(host->view().get());
}

void FolderOpening::offer(const fs::path& file, UIViewController* host, UIDocumentInteractionControllerDelegate* menu,
                          std::shared_ptr<UIDocumentInteractionController>& controller) {
    auto url = NSURL::fileURLWithPath(file);
    // Without a URL for the path there is no menu, and the kept controller stays as it was.
    if (!url) return;
    controller = UIDocumentInteractionController::interactionControllerWithURL(url);
    controller->setDelegate(menu);
    const CGRect frame = host->view()->frame();
    // On a tablet view 1024 wide and 768 high, the menu anchors to a 50 by 50 square at (512,
    // 758); the phone anchors to the whole frame.
    const CGRect rect = UIDevice::currentDevice().isPad()
                            ? CGRectMake(frame.size.width / 2, frame.size.height - 10, 50, 50)
                            : frame;
    HandOver::offerFile(*controller, rect, host->view().get());
}
