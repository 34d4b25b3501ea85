#pragma once
// Writes small ZIP archives for tests and benchmarks (minizip's zip.h), with
// control over the raw entry name bytes, the UTF-8 flag and the Unix mode.

#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

struct ZipEntryOptions {
    bool utf8Flag = false;  // general purpose bit 11
    uint32_t unixMode = 0;  // 0: made by DOS; else made by Unix with this st_mode
    bool store = false;     // no compression
    int level = -1;         // deflate level, -1 for zlib's default
    const char* password = nullptr;
};

class ZipWriter {
public:
    using Options = ZipEntryOptions;

    explicit ZipWriter(const std::filesystem::path& file);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // `name` is stored byte for byte.
    void add(const std::string& name, const std::string& data, const Options& options);
    void add(const std::string& name, const std::string& data) { add(name, data, Options{}); }
    // Starts an entry to which append() adds data piece by piece.
    void begin(const std::string& name, const Options& options);
    void begin(const std::string& name) { begin(name, Options{}); }
    void append(const std::string& data);
    void end();
    void close();

private:
    void* m_zip = nullptr;
    bool m_open = false;
};

}  // namespace testsupport
