#pragma once
// The messages between the web view's process and a page process, over a
// stream socket. A frame is its type (4 bytes), its payload's length
// (8 bytes) and the payload; numbers are in the machine's own order (both
// ends are the same build on the same machine). Payloads are written and
// read field by field with PageWriter and PageReader; a reader past the end
// of its payload fails (ok() false) and yields zeros and empty texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/host/PageLimits.h"

namespace web {

enum class PageMessage : uint32_t {
    // To the page process.
    Load = 1,      // address, body, width, pango text, limits
    Resource,      // address, ok, bytes
    NoMoreResources,
    Layout,        // width
    Tile,          // tile id, top, height, scale (document points)
    // From the page process.
    Want = 100,    // addresses of sub-resources
    Laid,          // generation, content width and height, documents made, resources
                   // received, links (x, y, w, h, href)...
    TileDone,      // tile id, generation, pixel width, height, stride, ARGB32 pixels
    Refused,       // the message shown instead of the page
};

// The page process's end of the socket.
inline constexpr int kPageProcessFd = 3;
// The exit status of a page process whose memory ran out.
inline constexpr int kPageOutOfMemoryStatus = 86;

// A frame's header: type and payload length.
inline constexpr size_t kFrameHeaderBytes = 12;
// No frame is larger (the largest resource and a large tile fit).
inline constexpr uint64_t kMaxFrameBytes = 80ull * 1024 * 1024;

// What a page process may send; the program ends a page whose process sends
// more (host/PageMessageReader.h). The page process keeps within them.
// An address asked for or linked to, in bytes.
inline constexpr size_t kMaxAddressBytes = 4096;
// Addresses in one Want (a page asks for more in several).
inline constexpr uint32_t kMaxAddressesPerWant = 64;
// Links in one Laid, and the bytes of a Laid.
inline constexpr uint32_t kMaxLinks = 50000;
inline constexpr uint64_t kMaxLaidBytes = 16ull * 1024 * 1024;
// A laid-out page's width and height, a link's place (points).
inline constexpr double kMaxContentExtent = 1e8;
// The pixels of one tile.
inline constexpr uint64_t kMaxTilePixels = 16ull * 1024 * 1024;

class PageWriter {
public:
    // The frame is written in place: its header first, filled by frame().
    explicit PageWriter(PageMessage type) : m_type(type), m_frame(kFrameHeaderBytes, '\0') {}
    // Room for `bytes` more, so that a large payload is copied only once.
    PageWriter& reserve(size_t bytes) {
        m_frame.reserve(m_frame.size() + bytes);
        return *this;
    }
    PageWriter& u32(uint32_t v) { return raw(&v, sizeof v); }
    PageWriter& u64(uint64_t v) { return raw(&v, sizeof v); }
    PageWriter& f64(double v) { return raw(&v, sizeof v); }
    PageWriter& text(std::string_view s) {
        u64(s.size());
        m_frame += s;
        return *this;
    }
    // The whole frame, header included; taken without a copy from a writer
    // no longer needed (std::move(w).frame()).
    std::string frame() const&;
    std::string frame() &&;

private:
    PageWriter& raw(const void* p, size_t n) {
        m_frame.append(static_cast<const char*>(p), n);
        return *this;
    }
    PageMessage m_type;
    void writeHeader(std::string& frame) const;
    std::string m_frame;
};

class PageReader {
public:
    explicit PageReader(std::string_view payload) : m_p(payload) {}
    uint32_t u32() { return raw<uint32_t>(); }
    uint64_t u64() { return raw<uint64_t>(); }
    double f64() { return raw<double>(); }
    std::string text();
    // A text's bytes where they are in the payload (a tile's pixels).
    std::string_view bytes();
    bool ok() const { return m_ok; }
    // Every byte of the payload was read.
    bool atEnd() const { return m_ok && m_pos == m_p.size(); }

private:
    template <class T>
    T raw() {
        T v{};
        // Once failed, nothing more is read: every later value is zero.
        if (!m_ok || m_pos + sizeof v > m_p.size()) {
            m_ok = false;
            return v;
        }
        m_p.copy(reinterpret_cast<char*>(&v), sizeof v, m_pos);
        m_pos += sizeof v;
        return v;
    }
    std::string_view m_p;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Splits whole frames off the front of `buffer`: calls `each(type, payload)`
// for every complete one. False when a header announces a frame larger
// than `maxPayload(type)` (kMaxFrameBytes by default) as soon as its header
// is there: the stream cannot be trusted any longer.
inline uint64_t anyFrame(uint32_t) {
    return kMaxFrameBytes;
}
template <class F, class Max = uint64_t (*)(uint32_t)>
bool takeFrames(std::string& buffer, F&& each, Max maxPayload = anyFrame) {
    size_t pos = 0;
    while (buffer.size() - pos >= kFrameHeaderBytes) {
        uint32_t type = 0;
        uint64_t length = 0;
        buffer.copy(reinterpret_cast<char*>(&type), 4, pos);
        buffer.copy(reinterpret_cast<char*>(&length), 8, pos + 4);
        if (length > kMaxFrameBytes || length > maxPayload(type)) return false;
        if (buffer.size() - pos - kFrameHeaderBytes < length) break;
        each(static_cast<PageMessage>(type), std::string(buffer, pos + kFrameHeaderBytes, length));
        pos += kFrameHeaderBytes + length;
    }
    buffer.erase(0, pos);
    return true;
}

void writeLimits(PageWriter& w, const PageLimits& limits);
PageLimits readLimits(PageReader& r);

}  // namespace web
