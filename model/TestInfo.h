#pragma once
// Practice questions: one text with inline images, and one multiple-choice
// question made of such texts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A text with its inline images; the three image lists are equally long.
class TestItemInfo {
public:
    std::optional<std::string> text;
    std::vector<std::string> images;  // addresses
    std::vector<int32_t> imageWidths;   // display size in points: wider than
    std::vector<int32_t> imageHeights;  // 320 is scaled down to 290 wide

    void parse(const nlohmann::json& d);
};

class TestInfo {
public:
    nlohmann::json qID;  // "id" as received; sent back in that kind
    std::shared_ptr<TestItemInfo> title;
    std::vector<std::shared_ptr<TestItemInfo>> answers;
    int32_t result = 0;  // 0-based position of the right option
    int32_t type = 0;    // subject code
    std::optional<std::string> explain;

    void parse(const nlohmann::json& d);
};
