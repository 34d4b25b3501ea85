#pragma once
// A gtest fixture with the devserver running in-process on a free loopback
// port, its state in a temporary SQLite file, and the application's settings
// pointing every server address at it. Derives from DocumentsTest (fresh
// Documents folder and main loop per test).
//
//   class LoginTest : public testsupport::DevServerFixture {};
//   TEST_F(LoginTest, Accepts) { ... server().received() ... }

#include <memory>
#include <string>

#include "core/Settings.h"
#include "devserver/DevServer.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

class DevServerFixture : public DocumentsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Options for the server, before SetUp starts it (override to change).
    virtual devserver::Options serverOptions() const;

    devserver::DevServer& server() { return *m_server; }
    std::string baseUrl() const { return m_server->baseUrl(); }

private:
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<Settings> m_previous;
};

}  // namespace testsupport
