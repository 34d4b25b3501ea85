// PDF files through the page process's own code: opened, laid out and a
// tile drawn, or refused, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/PageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::runPage("http://school.example.com/trial/1.pdf",
                         std::string(reinterpret_cast<const char*>(data), size), std::string());
    return 0;
}
