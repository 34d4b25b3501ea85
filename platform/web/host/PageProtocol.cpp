/*
 * Fills frame headers in place, reads length-prefixed texts, and writes and reads the page limits
 * field by field in one fixed order that both ends must share.
 */
#include "platform/web/host/PageProtocol.h"

#include <cstring>

namespace web {

void PageWriter::writeHeader(std::string& frame) const {
    const auto type = static_cast<uint32_t>(m_type);
    // The writer's frame starts with the header's 12 bytes, so this never wraps: a frame of only a
    // header has length 0.
    const uint64_t length = frame.size() - kFrameHeaderBytes;
    std::memcpy(frame.data(), &type, 4);
    std::memcpy(frame.data() + 4, &length, 8);
}

std::string PageWriter::frame() const& {
    std::string out = m_frame;
    writeHeader(out);
    return out;
}

std::string PageWriter::frame() && {
    writeHeader(m_frame);
    return std::move(m_frame);
}

std::string PageReader::text() {
    return std::string(bytes());
}

std::string_view PageReader::bytes() {
    const uint64_t n = u64();
    // The length is compared with what is left instead of being added to m_pos, so a huge
    // announced length cannot wrap past the check; a failed length read (n zero, m_ok false) fails
    // here too.
    if (!m_ok || n > m_p.size() - m_pos) {
        m_ok = false;
        return {};
    }
    const std::string_view s(m_p.data() + m_pos, n);
    m_pos += n;
    return s;
}

void writeLimits(PageWriter& w, const PageLimits& l) {
    // The order and widths here must match readLimits field for field; the int limits are narrowed
    // to 32 bits.
    w.u64(l.maxPageBytes).u32(uint32_t(l.maxNesting)).u32(uint32_t(l.maxTableNesting));
    w.u32(uint32_t(l.maxResources)).u64(l.maxResourceBytes).u32(uint32_t(l.concurrentFetches));
    w.u64(l.maxStyleBytes).u32(uint32_t(l.maxSelectorParts)).f64(l.deadlineSeconds);
    w.u32(uint32_t(l.cpuSeconds)).u64(l.maxMemoryBytes);
}

PageLimits readLimits(PageReader& r) {
    PageLimits l;
    l.maxPageBytes = r.u64();
    l.maxNesting = int(r.u32());
    l.maxTableNesting = int(r.u32());
    l.maxResources = int(r.u32());
    l.maxResourceBytes = r.u64();
    l.concurrentFetches = int(r.u32());
    l.maxStyleBytes = r.u64();
    l.maxSelectorParts = int(r.u32());
    l.deadlineSeconds = r.f64();
    l.cpuSeconds = int(r.u32());
    l.maxMemoryBytes = r.u64();
    return l;
}

}  // namespace web
