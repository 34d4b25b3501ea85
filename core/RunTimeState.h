#pragma once
// State that outlives a screen: the student role ("runtime.plist") and the
// record of downloaded value-added contents per book
// ("LocationSavedFile.plist"), both in Documents.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/AppreciationInfo.h"

class RunTimeState {
public:
    // Made on first use: role -1, then both files are read.
    static RunTimeState& sharedRun();
    // Drops the shared instance so the next sharedRun() reads the files again
    // (for tests, which change the Documents folder).
    static void discardShared();

    void readRuntimePlist();
    void writeRuntimePlist();
    // Rebuilds arrayLocationSaved from the file / writes it back whole.
    void getLocationSaved();
    void setLocationSaved();

    int32_t nRole = -1;  // -1 not chosen, 1 junior, 2 senior
    std::vector<std::shared_ptr<AppreciationContentLocationSaveInfo>> arrayLocationSaved;
};
