#pragma once
// Listening exercises and the user's past listening results.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/TestInfo.h"

class TingInfo {
public:
    int32_t ID = 0;
    std::optional<std::string> title;
    std::optional<std::string> audio;     // address of the package
    std::optional<std::string> subtitle;
    int32_t point = 0;                    // price in account points
    int32_t down = 0;                     // popularity
    std::vector<std::shared_ptr<TestInfo>> testInfos;  // filled by the detail

    // The list form: sets every field but testInfos (a missing key clears it).
    void parse(const nlohmann::json& d);
    // The detail ("data" of the listening detail): subtitle, audio, questions.
    void parseDetail(const nlohmann::json& d);
};

class TingResultInfo {
public:
    std::optional<std::string> title;
    std::optional<std::string> listenid;
    int32_t count = 0;
    int32_t rightnum = 0;

    void parse(const nlohmann::json& d);
};
