#pragma once
// What one web page may cost. The program fills it from its settings; every
// value has a default that real pages stay far below.

#include <cstdint>

namespace web {

struct PageLimits {
    // The page's own reply (HTML or PDF).
    uint64_t maxPageBytes = 8ull * 1024 * 1024;
    // Elements nested inside one another on the parsed tree, every element counted.
    int maxNesting = 256;
    // Tables nested inside tables (their layout cost grows with each level).
    int maxTableNesting = 8;
    // Sub-resources (style sheets and pictures): how many, how many bytes in
    // all, and how many are fetched at the same time.
    int maxResources = 200;
    uint64_t maxResourceBytes = 48ull * 1024 * 1024;
    int concurrentFetches = 4;
    // Style sheets of a page together, and the compound selectors one
    // selector may chain ("a b > c" is three).
    uint64_t maxStyleBytes = 2ull * 1024 * 1024;
    int maxSelectorParts = 12;
    // Everything of the page, from the request to its last resource.
    double deadlineSeconds = 20;
    // The page process: processor seconds and memory (bytes).
    int cpuSeconds = 30;
    uint64_t maxMemoryBytes = 1024ull * 1024 * 1024;
};

}  // namespace web
