#include "platform/web/PageSession.h"

#include <cairo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/render/Text.h"
#include "platform/web/HtmlDocument.h"
#include "platform/web/PageOutline.h"
#include "platform/web/PageSandbox.h"
#include "platform/web/PdfDocument.h"
#include "platform/web/host/PageMessages.h"

#if defined(__SANITIZE_ADDRESS__)
#define MOCHUAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOCHUAN_ASAN 1
#endif
#endif

namespace web {
namespace {

// Style sheets one page may have, @import included.
constexpr size_t kMaxStyleSheets = 64;

bool isPdf(const std::string& address, const std::string& body) {
    if (body.rfind("%PDF-", 0) == 0) return true;
    std::string path = address.substr(0, address.find_first_of("?#"));
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".pdf";
}

}  // namespace

PageSession::PageSession(std::function<void(const std::string&)> send) : m_send(std::move(send)) {}

PageSession::~PageSession() = default;

void PageSession::handle(PageMessage type, const std::string& payload) {
    if (m_refused) return;
    PageReader r(payload);
    switch (type) {
        case PageMessage::Load: load(r); break;
        case PageMessage::Resource: resource(r); break;
        case PageMessage::NoMoreResources: noMoreResources(); break;
        case PageMessage::Layout: {
            const double width = r.f64();
            if (!r.ok() || !(width >= 1 && width <= 100000)) return;
            m_width = width;
            if (m_html) m_html->layout(m_width);
            if (m_pdf) m_pdf->layout(m_width);
            m_dirty = false;
            ++m_generation;
            if (m_html || m_pdf) sendLaid();
            break;
        }
        case PageMessage::Tile: tile(r); break;
        default: break;
    }
}

void PageSession::load(PageReader& r) {
    m_address = r.text();
    m_body = r.text();
    const double width = r.f64();
    const bool pango = r.u32() != 0;
    m_limits = readLimits(r);
    if (!r.ok()) return refuse(kMessageStopped);
    m_width = std::clamp(width, 1.0, 100000.0);
    render::usePangoTextMeasurement(pango);
    if (m_body.size() > m_limits.maxPageBytes || m_body.size() > kMaxDocumentBytes)
        return refuse(kMessagePageTooLarge);
    if (isPdf(m_address, m_body)) {
        m_pdf = std::make_unique<PdfDocument>(m_body, m_width);
        m_body.clear();
        if (m_pdf->empty()) return refuse(kMessagePdfUnreadable);
        ++m_generation;
        sendLaid();
        return;
    }
    if (m_body.empty() || m_body.find('\0') != std::string::npos) return refuse(kMessageNotHtml);
    const PageOutline outline = outlinePage(m_body, m_address);
    if (auto why = refusePage(outline, m_limits)) return refuse(*why);
    m_base = outline.base;
    m_inlineStyle = outline.inlineStyle;
    m_readingSheets = true;
    want(outline.styleSheets);
    if (m_sheetsPending.empty()) makeDocument();
}

void PageSession::want(const std::vector<std::string>& addresses) {
    // Each address once in the page's life, long ones and those past the
    // page's count not at all (they stay missing), in frames the web view
    // takes (host/PageProtocol.h).
    std::vector<std::string> asked;
    for (const std::string& a : addresses) {
        if (a.size() > kMaxAddressBytes || m_asked.size() >= size_t(std::max(0, m_limits.maxResources)) ||
            !m_asked.insert(a).second)
            continue;
        if (m_readingSheets) {
            if (m_sheetOrder.size() >= kMaxStyleSheets) continue;
            m_sheetOrder.push_back(a);
            m_sheetsPending.insert(a);
        } else {
            m_picturesPending.insert(a);
        }
        asked.push_back(a);
    }
    for (size_t first = 0; first < asked.size(); first += kMaxAddressesPerWant) {
        const size_t n = std::min<size_t>(kMaxAddressesPerWant, asked.size() - first);
        PageWriter w(PageMessage::Want);
        w.u32(uint32_t(n));
        for (size_t i = first; i < first + n; ++i) w.text(asked[i]);
        m_send(w.frame());
    }
}

void PageSession::resource(PageReader& r) {
    const std::string address = r.text();
    const bool ok = r.u32() != 0;
    std::string bytes = r.text();
    if (!r.ok()) return;
    ++m_resourcesReceived;
    m_unreported = true;
    if (m_readingSheets) {
        if (m_sheetsPending.count(address)) sheetAnswered(address, ok ? std::optional(std::move(bytes)) : std::nullopt);
        return;
    }
    if (!m_picturesPending.erase(address) || !ok || !m_html) return;
    if (m_html->addResource(address, bytes)) m_dirty = true;
}

void PageSession::sheetAnswered(const std::string& address, std::optional<std::string> bytes) {
    m_sheetsPending.erase(address);
    if (bytes && bytes->find('\0') == std::string::npos) {
        const std::vector<std::string> imports = importedStyleSheets(*bytes, address);
        m_sheets[address] = std::move(*bytes);
        want(imports);
    }
    if (m_sheetsPending.empty()) makeDocument();
}

void PageSession::noMoreResources() {
    if (m_readingSheets) {
        m_sheetsPending.clear();
        makeDocument();
    }
    m_picturesPending.clear();
}

void PageSession::makeDocument() {
    m_readingSheets = false;
    std::vector<std::string> sheets{m_inlineStyle};
    for (const auto& [address, text] : m_sheets) sheets.push_back(text);
    if (auto why = refuseStyles(sheets, m_limits)) return refuse(*why);
    std::vector<std::string> missing;
    auto fetch = [this, &missing](const std::string& address) -> std::optional<std::string> {
        auto it = m_sheets.find(address);
        if (it != m_sheets.end()) return it->second;
        if (std::find(m_sheetOrder.begin(), m_sheetOrder.end(), address) != m_sheetOrder.end())
            return std::nullopt;  // a style sheet that could not be had
        missing.push_back(address);
        return std::nullopt;
    };
    m_html = std::make_unique<HtmlDocument>(m_body, m_address, fetch, m_width, true);
    ++m_documentsMade;
    m_body.clear();
    m_body.shrink_to_fit();
    m_sheets.clear();
    if (m_html->empty()) return refuse(kMessageNotHtml);
    ++m_generation;
    // The pictures the layout found missing are asked for before the layout
    // is reported, so the view never takes the page for loaded between the two.
    want(missing);
    sendLaid();
}

void PageSession::idle() {
    drawTiles();
    if (!m_unreported || (!m_html && !m_pdf)) return;
    // Pictures that came are laid out; the web view learns that every
    // answer so far is in (the same layout when none of them could be used).
    if (m_dirty && m_html) {
        m_html->layout(m_width);
        ++m_generation;
    }
    m_dirty = false;
    sendLaid();
}

void PageSession::sendLaid() {
    m_unreported = false;
    auto extent = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxContentExtent) : 0.0; };
    auto place = [](double v) {
        return std::isfinite(v) ? std::clamp(v, -kMaxContentExtent, kMaxContentExtent) : 0.0;
    };
    PageWriter w(PageMessage::Laid);
    CGSize size = m_html ? m_html->contentSize() : m_pdf->contentSize();
    w.u64(m_generation).f64(extent(size.width)).f64(extent(size.height)).u32(uint32_t(m_documentsMade));
    w.u64(m_resourcesReceived);
    // The links the web view takes: the first ones of the page, as many as
    // one Laid may carry.
    std::vector<const LinkArea*> sent;
    if (m_html) {
        size_t bytes = 64;
        for (const LinkArea& l : m_html->links()) {
            if (l.href.size() > kMaxAddressBytes) continue;
            bytes += 4 * 8 + 8 + l.href.size() + 4 + 8;
            if (sent.size() == kMaxLinks || bytes > kMaxLaidBytes) break;
            sent.push_back(&l);
        }
    }
    w.u32(uint32_t(sent.size()));
    for (const LinkArea* l : sent) {
        const double top = l->targetTop ? extent(*l->targetTop) : -1;
        w.f64(place(l->frame.origin.x))
            .f64(place(l->frame.origin.y))
            .f64(extent(l->frame.size.width))
            .f64(extent(l->frame.size.height))
            .text(l->href)
            .u32(l->inPage ? 1 : 0)
            .f64(top);
    }
    m_send(w.frame());
}

void PageSession::tile(PageReader& r) {
    TileAsk ask{};
    ask.id = r.u32();
    ask.top = r.f64();
    ask.height = r.f64();
    ask.scale = r.f64();
    if (!r.ok()) return;
    m_tileAsks.push_back(ask);
}

// Tiles asked one under another at one scale are drawn in one pass over the
// document, up to a screen's worth, and sent one by one: the first screen of
// a page costs one walk of the page, not one a tile.
void PageSession::drawTiles() {
    // Every tile asked for is answered, an impossible one without pixels.
    auto none = [&](const TileAsk& a) {
        PageWriter w(PageMessage::TileDone);
        w.u32(a.id).u64(m_generation).u32(0).u32(0).u32(0).text("");
        m_send(w.frame());
    };
    constexpr double kMostInOnePass = 1024;  // points
    // A strip of `height` points from `first` can be drawn at its scale.
    auto drawable = [&](const TileAsk& first, double height) {
        return (m_html || m_pdf) && first.scale >= 0.25 && first.scale <= 8 && height >= 1 && height <= 4096 &&
               first.top >= 0 && first.top < 1e9 &&
               std::ceil(m_width * first.scale) * std::ceil(height * first.scale) <= double(kMaxTilePixels);
    };
    std::vector<TileAsk> asks = std::move(m_tileAsks);
    m_tileAsks.clear();
    size_t i = 0;
    while (i < asks.size()) {
        const TileAsk& first = asks[i];
        if (!drawable(first, first.height)) {
            none(first);
            ++i;
            continue;
        }
        // The run: tiles that start where the one before ends, at the same
        // scale, on whole pixel rows.
        size_t end = i + 1;
        double height = first.height;
        while (end < asks.size()) {
            const TileAsk& next = asks[end];
            const double rows = (next.top - first.top) * first.scale;
            if (next.scale != first.scale || next.top != first.top + height || rows != std::floor(rows) ||
                !(next.height >= 1) || height + next.height > kMostInOnePass || !drawable(first, height + next.height))
                break;
            height += next.height;
            ++end;
        }
        const double scale = first.scale;
        const int pw = int(std::ceil(m_width * scale));
        const int ph = int(std::ceil(height * scale));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            for (; i < end; ++i) none(asks[i]);
            continue;
        }
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, 0, -first.top);
        const CGRect visible{{0, first.top}, {m_width, height}};
        if (m_html)
            m_html->draw(cr, visible);
        else
            m_pdf->draw(cr, visible);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const char* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface));
        for (; i < end; ++i) {
            const TileAsk& a = asks[i];
            const int row = int((a.top - first.top) * scale);
            const int rows = std::min(ph - row, int(std::ceil(a.height * scale)));
            if (rows <= 0) {
                none(a);
                continue;
            }
            const size_t bytes = size_t(stride) * size_t(rows);
            PageWriter w(PageMessage::TileDone);
            w.reserve(bytes + 64);
            w.u32(a.id).u64(m_generation).u32(uint32_t(pw)).u32(uint32_t(rows)).u32(uint32_t(stride));
            w.text(std::string_view(data + size_t(row) * size_t(stride), bytes));
            m_send(std::move(w).frame());
        }
        cairo_surface_destroy(surface);
    }
}

void PageSession::refuse(const std::string& message) {
    m_refused = true;
    m_html.reset();
    m_pdf.reset();
    PageWriter w(PageMessage::Refused);
    w.text(message);
    m_send(w.frame());
}

namespace {

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

struct Serve {
    int fd;
    int status = 0;
};

void* serve(void* arg) {
    auto* s = static_cast<Serve*>(arg);
    bool broken = false;
    PageSession session([&](const std::string& frame) {
        if (!broken && !writeAll(s->fd, frame)) broken = true;
    });
    std::string buffer;
    char chunk[65536];
    while (!broken) {
        // Frames already here are handled before the document is laid out again.
        pollfd p{s->fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) session.idle();
        const ssize_t n = ::read(s->fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, size_t(n));
        if (!takeFrames(buffer, [&](PageMessage type, const std::string& payload) { session.handle(type, payload); })) {
            s->status = 1;
            break;
        }
    }
    return nullptr;
}

}  // namespace

int runPageProcess(int fd) {
    // litehtml lays out and draws by recursion, the parser frees its tree by
    // recursion: the page is served on a thread with a deep stack.
    Serve s{fd};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256u * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attr, &serve, &s) != 0) {
        serve(&s);
    } else {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
    return s.status;
}

int pageProcessMain(int argc, char** argv) {
    // From the web view: --parent PID --cpu SECONDS --memory BYTES.
    unsigned long long memory = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const unsigned long long v = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--parent") == 0 && v > 0) {
            endWithParent(pid_t(v));
        } else if (std::strcmp(argv[i], "--cpu") == 0 && v > 0) {
            const rlimit cpu{rlim_t(v), rlim_t(v + 1)};
            ::setrlimit(RLIMIT_CPU, &cpu);
        } else if (std::strcmp(argv[i], "--memory") == 0 && v > 0) {
#if !defined(MOCHUAN_ASAN)
            // (The address sanitizer reserves far more address space than
            // this; the web view watches the process's memory either way.)
            const rlimit as{rlim_t(v), rlim_t(v)};
            if (::setrlimit(RLIMIT_AS, &as) == 0) memory = v;
#endif
        }
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (memory) endQuietlyOutOfMemory(memory);
    // Nothing of a page is read unconfined.
    if (!confinePageProcess(kPageProcessFd)) ::_exit(1);
    // Ended without the exit handlers: nothing is left to write anywhere.
    ::_exit(runPageProcess(kPageProcessFd));
}

}  // namespace web
