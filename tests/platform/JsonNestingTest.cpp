// Texts nested thousands of levels deep overflowed the stack of the readers
// of outside input that write a value out again or walk it recursively (the
// payment program's result, nibs); they are refused before parsing.

#include <gtest/gtest.h>

#include "platform/clients/PaymentResultParser.h"
#include "platform/kit/JsonNesting.h"
#include "platform/kit/Nib.h"
#include "tests/support/TestSupport.h"

namespace {

std::string nested(int depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonNesting, CountsBracketsOutsideStringsOfTheFirstValue) {
    const struct {
        std::string text;
        bool within;  // at most 3 levels
    } cases[] = {
        {"", true},
        {"\"text\"", true},
        {nested(3), true},
        {nested(4), false},
        {R"({"a":{"b":[1]}})", true},
        {R"({"a":{"b":[{}]}})", false},
        {R"({"a":"[[[[[[\"[[[["})", true},
        {R"(["\\",[["x"]]])", true},
        {R"(["\\",[[["x"]]]])", false},
        {"[[1],[[[1]]]]", false},        // deep after a shallow part
        {nested(3) + nested(10), true},  // what follows the first value
        {std::string(1000, '['), false},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonNesting::within(c.text, 3), c.within) << c.text.substr(0, 40);
    EXPECT_TRUE(JsonNesting::within(nested(JsonNesting::kMaxDepth)));
    EXPECT_FALSE(JsonNesting::within(nested(JsonNesting::kMaxDepth + 1)));
}

TEST(JsonNesting, DeepPaymentResultsAreNoResult) {
    const std::string deep = nested(100000);
    for (const std::string& text : {R"({"memo":)" + deep + R"(,"ResultStatus":"9000"})",
                                    R"({"ResultStatus":"9000","result":)" + deep + "}",
                                    R"({"memo":{"ResultStatus":"9000","memo":)" + deep + "}}"})
        EXPECT_FALSE(PaymentResultParser::parse(text));
    // The same shapes at an ordinary depth still read.
    auto r = PaymentResultParser::parse(R"({"memo":{"ResultStatus":"9000","memo":[["x"]]}})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isPaid());
}

TEST(JsonNesting, DeepNibsFailToLoad) {
    testsupport::TempDir dir;
    std::string views;
    for (int i = 0; i < 5000; ++i) views += R"({"subviews":[)";
    views += "{}";
    for (int i = 0; i < 5000; ++i) views += "]}";
    const std::string texts[] = {R"({"view":)" + views + "}", R"({"view":{"frame":)" + nested(100000) + "}}"};
    for (const std::string& text : texts) {
        testsupport::writeFile(dir.path() / "Deep.json", text);
        auto owner = std::make_shared<UIViewController>();
        try {
            Nib::loadFile(dir.path() / "Deep.json", owner.get());
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("nested deeper"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
