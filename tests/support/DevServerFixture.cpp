/*
 * Starts an in-process devserver on a free loopback port for each test and points the shared
 * settings at it. SetUp builds the options, starts the server, saves the current settings and
 * installs new ones. TearDown undoes this in reverse order.
 */
#include "tests/support/DevServerFixture.h"

namespace testsupport {

devserver::Options DevServerFixture::serverOptions() const {
    devserver::Options o;
    o.settingsFile = Settings::defaultFile();
    return o;
}

void DevServerFixture::SetUp() {
    DocumentsTest::SetUp();
    m_dir = std::make_unique<TempDir>();
    devserver::Options options = serverOptions();
    options.host = "127.0.0.1";
    // Port 0 lets the system choose a free port. The code reads the chosen port back through
    // baseUrl() and port() after start().
    options.port = 0;
    // Only the ":memory:" value is redirected, to a file in this test's temporary folder. That
    // file goes away with m_dir in TearDown.
    if (options.database == ":memory:") options.database = (m_dir->path() / "devserver.sqlite").string();
    m_server = std::make_unique<devserver::DevServer>(options);
    m_server->start();

    // A copy is taken before install() so TearDown can put it back.
    m_previous = std::make_unique<Settings>(Settings::shared());
    // The new settings start from the default file, not from the shared ones, so a change an
    // earlier test left in the shared settings does not carry over.
    Settings s = Settings::load(Settings::defaultFile());
    const std::string base = m_server->baseUrl();
    s.accountServer = base;
    s.valueAddedServer = base;
    s.learningServer = base;
    s.imageBaseAddress = base + "/images/";
    s.probeHost = "127.0.0.1:" + std::to_string(m_server->port());
    s.defaultAvatarAddress = base + "/images/default_avatar.jpg";
    s.feedbackAddress = base + "/feedback";
    s.storePageAddress = base + "/store/app";
    s.reviewPageAddress = base + "/store/review";
    Settings::install(s);
}

void DevServerFixture::TearDown() {
    // The server stops before the old settings return. The temporary folder goes only after that.
    if (m_server) m_server->stop();
    m_server.reset();
    if (m_previous) Settings::install(*m_previous);
    m_previous.reset();
    m_dir.reset();
    DocumentsTest::TearDown();
}

}  // namespace testsupport
