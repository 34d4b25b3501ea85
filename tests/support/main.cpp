#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Settings.h"
#include "core/Utility.h"
#include "platform/kit/Histories.h"
#include "platform/kit/RunLoop.h"
#include "tests/support/TestSupport.h"
#include "ui/ScreenRegistry.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests reach their own servers on 127.0.0.1 only, never through a proxy
    // the environment names.
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(proxy);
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
