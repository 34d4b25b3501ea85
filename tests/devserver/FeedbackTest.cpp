// The feedback endpoint: a JSON post kept in the database.

#include <httplib.h>

#include <gtest/gtest.h>

#include "tests/support/DevServerFixture.h"

namespace {

class Feedback : public testsupport::DevServerFixture {};

TEST_F(Feedback, KeepsAPostWithContentAndRefusesOneWithout) {
    httplib::Client c("127.0.0.1", server().port());
    auto ok = c.Post("/feedback", R"({"content":"听力播放很流畅","contact":{"email":"demo@example.com"}})",
                     "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    // The body is checked only for the text it holds, so the test does not depend on how the table
    // lays out the stored JSON.
    EXPECT_NE(server().queryText("SELECT body FROM feedback").find("听力播放很流畅"), std::string::npos);
    // received() keeps each request parsed, so nested objects such as contact stay reachable
    // through params.
    EXPECT_EQ(server().received().back().params.at("contact").at("email"), "demo@example.com");

    // Three refusals: empty content, a body that is not JSON at all, and valid JSON that is an
    // array rather than an object.
    for (const char* body : {R"({"content":""})", "not json", "[1,2]"}) {
        auto refused = c.Post("/feedback", body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << body;
    }
    // queryText returns the value as text; "1" shows that none of the three refused posts left a
    // row.
    EXPECT_EQ(server().queryText("SELECT count(*) FROM feedback"), "1");
}

}  // namespace
