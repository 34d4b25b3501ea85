#include <gtest/gtest.h>

#include "core/Settings.h"
#include "core/Utility.h"
#include "platform/kit/Histories.h"
#include "platform/kit/RunLoop.h"
#include "tests/support/TestSupport.h"
#include "ui/ScreenRegistry.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    RunLoop::main();  // the main loop belongs to this thread
    registerScreens();
    // Tests look back at the alerts, toasts and overlays shown.
    Kit::setKeepsHistories(true);
    // Tests use the shipped settings unless MOCHUAN_SETTINGS names others.
    Settings::install(Settings::load(Settings::defaultFile()));
    testsupport::TempDir docs;
    Utility::setDocumentPath(docs.path() / "Documents");
    testsupport::resetClients(docs.path());
    return RUN_ALL_TESTS();
}
