#pragma once
// The whole application in a desktop window under a private Xvfb server,
// against the in-process devserver, on real time, with a junior-school role
// stored. Tests launch it (Startup::launch) and then open().

#include <gtest/gtest.h>

#include <memory>

#include "core/RunTimeState.h"
#include "platform/clients/Reachability.h"
#include "platform/kit/RunLoop.h"
#include "platform/render/Window.h"
#include "tests/support/ScreenHarness.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/Xvfb.h"

class AppWindowTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        xvfb = std::make_unique<testsupport::Xvfb>();
        if (!xvfb->useForWindows()) GTEST_SKIP() << "no X server could be started (Xvfb missing) and no DISPLAY";
        Reachability::setScriptedReachable(true);
        RunTimeState::sharedRun().nRole = 1;
        RunTimeState::sharedRun().writeRuntimePlist();
        RunLoop::main().setClock(nullptr);
    }
    void TearDown() override {
        window.reset();
        UIApplication::sharedApplication().reset();
        ScreenTest::TearDown();
        xvfb.reset();
    }

    // The key window in a desktop window.
    testsupport::WindowDriver open() {
        window = testsupport::WindowDriver::openOnKeyWindow();
        return testsupport::WindowDriver(*window);
    }

    std::unique_ptr<testsupport::Xvfb> xvfb;
    std::unique_ptr<render::Window> window;
};
