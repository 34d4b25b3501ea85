/*
 * Tests ReplyValue's readers for loosely typed reply values. integer cuts numbers toward zero and
 * reads the leading digits of texts, clamped to the int32 range. text turns numbers into text.
 * object and array return an empty container of the asked kind when the value is of another kind.
 * Every keyed reader gives the empty reading when the key is missing or the value holding it is
 * not an object.
 */
#include <gtest/gtest.h>

#include "model/ReplyValue.h"

using nlohmann::json;

TEST(ReplyValue, IntegerReadsNumbersAndLeadingDigitsOfTexts) {
    struct Case {
        json value;
        int32_t expected;
    } cases[] = {
        {15, 15},
        {"15", 15},
        {-7, -7},
        {2.9, 2},
        {-2.9, -2},
        {"  42abc", 42},
        {"+8", 8},
        {"-12", -12},
        {"abc", 0},
        {"", 0},
        {"- 3", 0},
        {nullptr, 0},
        {true, 0},
        {json::array({1}), 0},
        {json::object(), 0},
        {"99999999999999", INT32_MAX},
        {"-99999999999999", INT32_MIN},
        {1e20, INT32_MAX},
        {json(uint64_t(1) << 40), INT32_MAX},
    };
    for (auto& c : cases) EXPECT_EQ(ReplyValue::integer(c.value), c.expected) << c.value.dump();

    json d = {{"n", "33"}};
    EXPECT_EQ(ReplyValue::integer(d, "n"), 33);
    EXPECT_EQ(ReplyValue::integer(d, "missing"), 0);
    EXPECT_EQ(ReplyValue::integer(json::array(), "n"), 0);
}

// A text is true when, after leading spaces, an optional sign and any zeros, the next character is
// a digit 1 to 9 or one of Y, y, T, t. So "0y" and "-1" are true, while "000", "no" and "x1" are
// false. Numbers are true when nonzero.
TEST(ReplyValue, FlagFollowsTheBooleanReadingOfTexts) {
    struct Case {
        json value;
        bool expected;
    } cases[] = {
        {true, true},   {false, false}, {1, true},      {0, false},    {2, true},     {0.5, true},
        {"1", true},    {"0", false},   {"007", true},  {"000", false}, {" +1", true}, {"-1", true},
        {"Y", true},    {"yes", true},  {"true", true}, {"T", true},   {"no", false}, {"false", false},
        {"", false},    {" ", false},   {"0y", true},   {"x1", false}, {nullptr, false}, {json::object(), false},
    };
    for (auto& c : cases) EXPECT_EQ(ReplyValue::flag(c.value), c.expected) << c.value.dump();
    EXPECT_FALSE(ReplyValue::flag(json::object(), "buy"));
}

TEST(ReplyValue, TextAndKindsOfContainers) {
    json d = {{"s", "文本"}, {"n", 12}, {"z", nullptr}, {"o", {{"a", 1}}}, {"a", json::array({1, 2})}};
    EXPECT_EQ(ReplyValue::text(d, "s"), "文本");
    // A number comes back as its text. Null, objects and missing keys give nullopt.
    EXPECT_EQ(ReplyValue::text(d, "n"), "12");
    EXPECT_EQ(ReplyValue::text(d, "z"), std::nullopt);
    EXPECT_EQ(ReplyValue::text(d, "o"), std::nullopt);
    EXPECT_EQ(ReplyValue::text(d, "missing"), std::nullopt);
    EXPECT_EQ(ReplyValue::text(json("top"), "s"), std::nullopt);  // no object

    // A value of an unexpected kind reads as missing.
    EXPECT_TRUE(ReplyValue::object(d, "a").empty());
    EXPECT_TRUE(ReplyValue::object(d, "a").is_object());
    EXPECT_EQ(ReplyValue::object(d, "o").size(), 1u);
    // An object asked for as an array yields an empty array, just as an array asked for as an
    // object yields an empty object.
    EXPECT_TRUE(ReplyValue::array(d, "o").is_array());
    EXPECT_TRUE(ReplyValue::array(d, "o").empty());
    EXPECT_EQ(ReplyValue::array(d, "a").size(), 2u);
}
