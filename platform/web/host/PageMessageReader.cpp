/*
 * Checks every frame from a page process against what the program itself sent. sent() records the
 * page and the successful style sheet answers in m_references, and counts every Resource frame.
 * read() appends bytes to a buffer and lets takeFrames split them, using maxPayloadFromPage as the
 * bound for each kind. take() then hands each payload to want, laid, tile or refused, which each
 * fill one PageReport. broken() keeps the first reason, and that reason stops all further reading.
 * A frame must therefore be passed to sent() before any reply that relies on it is read.
 */
#include "platform/web/host/PageMessageReader.h"

#include <cmath>
#include <cstring>

#include "platform/web/host/PageMessages.h"

namespace web {
namespace {

// The messages a page process may have the view show.
bool knownMessage(const std::string& m) {
    // Only these nine messages are accepted. kMessageNoProcess, kMessageUnreachable and
    // httpErrorMessage texts are not in the list.
    for (const char* known : {kMessageTooDeep, kMessageTablesTooDeep, kMessageStylesTooLarge,
                              kMessageStylesTooComplex, kMessagePageTooLarge, kMessageNotHtml,
                              kMessagePdfUnreadable, kMessageTimedOut, kMessageStopped})
        if (m == known) return true;
    return false;
}

// Only `s` is lowered, so `prefix` must be written in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// An http or https address with a host (as the page process resolves them:
// WebAddress.h), not longer than any may be, without control characters.
bool webAddress(const std::string& a) {
    if (a.empty() || a.size() > kMaxAddressBytes) return false;
    size_t host = 0;
    if (startsWithNoCase(a, "http://"))
        host = 7;
    else if (startsWithNoCase(a, "https://"))
        host = 8;
    else
        return false;
    if (host >= a.size() || a[host] == '/' || a[host] == '?' || a[host] == '#') return false;
    for (char c : a)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// NaN and infinities fail.
bool within(double v, double low, double high) {
    return std::isfinite(v) && v >= low && v <= high;
}

// The size of the fields tile() reads before the pixel bytes themselves.
constexpr uint64_t kTileHeaderBytes = 4 + 8 + 4 + 4 + 4 + 8;

}  // namespace

uint64_t maxPayloadFromPage(uint32_t type) {
    switch (static_cast<PageMessage>(type)) {
        // A count, then at most kMaxAddressesPerWant addresses, each with 8 bytes of framing.
        // Returning 0 for any other kind means it may not come from a page.
        case PageMessage::Want: return 4 + uint64_t(kMaxAddressesPerWant) * (8 + kMaxAddressBytes);
        case PageMessage::Laid: return kMaxLaidBytes;
        case PageMessage::TileDone: return kTileHeaderBytes + kMaxTilePixels * 4;
        case PageMessage::Refused: return 8 + 1024;
        default: return 0;
    }
}

void PageMessageReader::sent(const std::string& frame) {
    if (frame.size() < kFrameHeaderBytes) return;
    uint32_t type = 0;
    std::memcpy(&type, frame.data(), 4);
    // (Our own frame: read in place, past its header.)
    PageReader r(std::string_view(frame).substr(kFrameHeaderBytes));
    switch (static_cast<PageMessage>(type)) {
        case PageMessage::Load: {
            const std::string address = r.text();
            const std::string_view body = r.bytes();
            if (r.ok()) m_references.addPage(body, address);
            break;
        }
        case PageMessage::Resource: {
            // Counted even when the answer failed or is malformed, so resourcesReceived in a Laid
            // is checked against every answer sent. Only successful answers' bytes become
            // references.
            ++m_resourcesSent;
            const std::string address = r.text();
            const bool ok = r.u32() != 0;
            const std::string_view bytes = r.bytes();
            if (r.ok() && ok) m_references.addSheet(bytes, address);
            break;
        }
        default: break;
    }
}

bool PageMessageReader::broken(std::string why) {
    // Only the first reason is kept. Returning false lets callers write `return broken(...)`.
    if (m_why.empty()) m_why = std::move(why);
    return false;
}

bool PageMessageReader::read(std::string_view bytes, std::vector<PageReport>& out) {
    if (!m_why.empty()) return false;
    m_buffer.append(bytes);
    const bool framed = takeFrames(
        m_buffer,
        [&](PageMessage type, const std::string& payload) {
            // Frames completed in the same chunk after a break are skipped.
            if (m_why.empty()) take(type, payload, out);
        },
        maxPayloadFromPage);
    if (!framed) broken("a frame larger than its kind may be, or of no known kind");
    if (!m_why.empty()) {
        // Nothing more will be read, so the buffer's memory is given back.
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        return false;
    }
    return true;
}

bool PageMessageReader::take(PageMessage type, const std::string& payload, std::vector<PageReport>& out) {
    if (!m_why.empty()) return false;
    PageReader r(payload);
    PageReport report;
    report.type = type;
    bool ok = false;
    switch (type) {
        case PageMessage::Want: ok = want(r, report); break;
        case PageMessage::Laid: ok = laid(r, report); break;
        case PageMessage::TileDone: ok = tile(r, report); break;
        case PageMessage::Refused: ok = refused(r, report); break;
        // Frames the program sends, such as Load or Resource, count as unknown here.
        default: return broken("a frame of no known kind");
    }
    if (!ok) return false;
    // Trailing bytes break the rule even if every field was valid.
    if (!r.atEnd()) return broken("a payload longer than its fields");
    out.push_back(std::move(report));
    return true;
}

bool PageMessageReader::want(PageReader& r, PageReport& report) {
    const uint32_t count = r.u32();
    if (!r.ok() || count == 0 || count > kMaxAddressesPerWant) return broken("a Want of no or too many addresses");
    report.addresses.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string address = r.text();
        if (!r.ok()) return broken("a Want shorter than its count");
        if (!webAddress(address)) return broken("a Want of something not an http(s) address");
        if (!m_references.contains(address)) return broken("a Want of an address the page does not refer to");
        // m_asked spans the page's whole life, so the same address in a later Want also breaks.
        if (!m_asked.insert(address).second) return broken("an address asked for twice");
        // max(0, ...) turns a negative limit into 0, so any Want then breaks.
        if (m_asked.size() > size_t(std::max(0, m_limits.maxResources)))
            return broken("more sub-resources than the page may have");
        report.addresses.push_back(std::move(address));
    }
    return true;
}

bool PageMessageReader::laid(PageReader& r, PageReport& report) {
    auto page = std::make_shared<LaidPage>();
    page->generation = r.u64();
    const double w = r.f64();
    const double h = r.f64();
    const uint32_t documents = r.u32();
    page->resourcesReceived = r.u64();
    const uint32_t count = r.u32();
    if (!r.ok()) return broken("a Laid shorter than its fields");
    // A repeat of the same generation is allowed, but a lower one is not. The first Laid may carry
    // any generation.
    if (m_laid && page->generation < m_generation) return broken("a layout older than the last");
    if (!within(w, 0, kMaxContentExtent) || !within(h, 0, kMaxContentExtent))
        return broken("a content size not finite or past the page's extent");
    if (documents > 1) return broken("more than one document of a page");
    // Answers received may equal answers sent but never exceed them.
    if (page->resourcesReceived > m_resourcesSent) return broken("more answers received than were sent");
    if (count > kMaxLinks) return broken("more links than a layout may have");
    page->size = {w, h};
    page->documentsMade = int(documents);
    page->links.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        WebLinkArea a;
        a.frame.origin.x = r.f64();
        a.frame.origin.y = r.f64();
        a.frame.size.width = r.f64();
        a.frame.size.height = r.f64();
        a.href = r.text();
        const uint32_t inPage = r.u32();
        const double top = r.f64();
        if (!r.ok()) return broken("a Laid shorter than its links");
        if (!within(a.frame.origin.x, -kMaxContentExtent, kMaxContentExtent) ||
            !within(a.frame.origin.y, -kMaxContentExtent, kMaxContentExtent) ||
            !within(a.frame.size.width, 0, kMaxContentExtent) || !within(a.frame.size.height, 0, kMaxContentExtent))
            return broken("a link's place not finite or past the page's extent");
        // inPage must be 0 or 1. top is either -1, meaning no target, or a point within the
        // extent.
        if (inPage > 1 || !(top == -1 || within(top, 0, kMaxContentExtent)))
            return broken("a link's target not finite or past the page's extent");
        if (!webAddress(a.href)) return broken("a link to something not an http(s) address");
        a.inPage = inPage == 1;
        // targetTop is set only for in-page links that have a real top.
        if (a.inPage && top >= 0) a.targetTop = top;
        page->links.push_back(std::move(a));
    }
    // The generation advances only after every link has passed.
    m_generation = page->generation;
    m_laid = true;
    report.laid = std::move(page);
    return true;
}

bool PageMessageReader::tile(PageReader& r, PageReport& report) {
    ArrivedTile& tile = report.tile;
    tile.id = r.u32();
    tile.generation = r.u64();
    const uint32_t pw = r.u32();
    const uint32_t ph = r.u32();
    const uint32_t stride = r.u32();
    const std::string_view pixels = r.bytes();
    if (!r.ok()) return broken("a TileDone shorter than its fields");
    // A tile may belong to the last reported layout or an earlier one, never to a later one.
    if (!m_laid || tile.generation > m_generation) return broken("a tile of a layout never reported");
    // No pixels: a tile that could not be drawn.
    if (pw == 0 && ph == 0 && stride == 0 && pixels.empty()) return true;
    // The 32768 cap keeps the int casts exact. The stride must be cairo's own for the width, so
    // the rows copy straight in. For example, pw = 256 gives stride 1024, and ph = 256 then needs
    // 262144 bytes.
    if (pw == 0 || ph == 0 || uint64_t(pw) * ph > kMaxTilePixels || pw > 32768 || ph > 32768 ||
        int(stride) != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, int(pw)) ||
        pixels.size() != size_t(stride) * ph)
        return broken("a tile whose pixels do not match its size");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(pw), int(ph));
    // A failed allocation or a different stride here is not a broken rule. The tile is reported
    // with no surface.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_stride(surface) != int(stride)) {
        cairo_surface_destroy(surface);
        return true;  // (no memory for it here: the tile stays missing)
    }
    // The surface is flushed before its data is written directly and marked dirty afterwards, as
    // cairo requires for direct pixel access.
    cairo_surface_flush(surface);
    std::memcpy(cairo_image_surface_get_data(surface), pixels.data(), pixels.size());
    cairo_surface_mark_dirty(surface);
    // The deleter destroys the surface when the last holder lets it go.
    tile.surface = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
    return true;
}

bool PageMessageReader::refused(PageReader& r, PageReport& report) {
    report.message = r.text();
    if (!r.ok() || !knownMessage(report.message)) return broken("a Refused naming no message of the web view");
    return true;
}

}  // namespace web
