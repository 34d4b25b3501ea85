#pragma once
// Opening a downloaded content's folder, as the resource contents and the
// value-added book detail both do: a folder whose one entry is a regular
// file hands it to the Open-In menu at once; a folder of several entries
// offers its regular files (in listing order, titled by their paths inside
// the folder) in the sheet "选择一个文件阅读" with "Cancel"; anything else
// opens nothing. The menu comes from the screen's frame on the phone and
// from a small rectangle at the foot of the screen on the tablet.
//
// The screen keeps the offered files and the last interaction controller
// (its `arrayToOpen` and `documentInteractionController`) and is the
// sheet's and the controller's delegate.

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/archive/FolderListing.h"
#include "platform/kit/UIKit.h"
#include "platform/media/UIDocumentInteractionController.h"

struct FolderOpening {
    static constexpr const char* kChooserTitle = "选择一个文件阅读";

    // The folder is looked through off the main loop (a content may hold
    // many files); the screen offers its file, or its chooser, once the
    // listing has come, unless it has gone by then.
    template <class Screen>
    static void open(Screen* screen, const std::filesystem::path& folder) {
        if (!screen) return;
        listFolderInBackground(folder, screen->lifeToken(), [screen, folder](std::vector<FolderEntry> entries) {
            openFolder(folder, entries, screen, screen, screen, screen->arrayToOpen,
                       screen->documentInteractionController);
        });
    }
    // The sheet's answer: the file at `index`; Cancel or any index outside
    // the offered files opens nothing.
    template <class Screen>
    static void chose(Screen* screen, int index) {
        if (!screen || index < 0 || index >= int(screen->arrayToOpen.size())) return;
        offer(screen->arrayToOpen[size_t(index)], screen, screen, screen->documentInteractionController);
    }

private:
    static void openFolder(const std::filesystem::path& folder, const std::vector<FolderEntry>& entries,
                           UIViewController* host, UIActionSheetDelegate* sheet,
                           UIDocumentInteractionControllerDelegate* menu, std::vector<std::filesystem::path>& files,
                           std::shared_ptr<UIDocumentInteractionController>& controller);
    static void offer(const std::filesystem::path& file, UIViewController* host,
                      UIDocumentInteractionControllerDelegate* menu,
                      std::shared_ptr<UIDocumentInteractionController>& controller);
};
