#include "platform/web/host/PageProtocol.h"

namespace web {

std::string PageWriter::frame() const {
    std::string out;
    out.reserve(kFrameHeaderBytes + m_payload.size());
    const auto type = static_cast<uint32_t>(m_type);
    const uint64_t length = m_payload.size();
    out.append(reinterpret_cast<const char*>(&type), 4);
    out.append(reinterpret_cast<const char*>(&length), 8);
    out += m_payload;
    return out;
}

std::string PageReader::text() {
    const uint64_t n = u64();
    if (!m_ok || n > m_p.size() - m_pos) {
        m_ok = false;
        return {};
    }
    std::string s = m_p.substr(m_pos, n);
    m_pos += n;
    return s;
}

void writeLimits(PageWriter& w, const PageLimits& l) {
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
