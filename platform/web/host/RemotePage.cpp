/*
 * Drives one page through a page process. The constructor GETs the page and pageArrived starts the
 * process with a Load frame; onReport then routes the process's reports to wanted (sub-resource
 * requests), laidOut (size and links) and tileArrived (drawn tiles). A requested address goes into
 * m_queue, then into m_fetching with at most concurrentFetches at a time, and ends in answer,
 * which sends its bytes or a missing mark. The byte budget and the deadline turn whatever is left
 * into missing answers. draw paints the best kept tile for each visible place, asks for visible
 * and nearby tiles, and trims the kept tiles by size. stop ends everything: it keeps the first
 * message and drops the process, the fetches and the tiles.
 */
#include "platform/web/host/RemotePage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "platform/kit/TextMeasure.h"
#include "platform/kit/UIFont.h"
#include "platform/render/Draw.h"
#include "platform/web/host/PageMessages.h"

namespace web {
namespace {

// Pixels of tiles kept for one page.
constexpr double kMaxTileBytes = 96.0 * 1024 * 1024;

// A sub-resource counts only with no transport error and a 2xx status, so an error reply that has
// a body is still answered as missing, unlike the page itself in pageArrived.
bool succeeded(const HttpTransfer& t) {
    return t.errorDescription().empty() && t.statusCode() >= 200 && t.statusCode() < 300;
}

// Device pixels a point of `cr`, to a quarter.
double deviceScale(cairo_t* cr) {
    // This measures a unit x vector in device space, so a rotation leaves it unchanged. A 2x
    // transform gives 2, and 1.3 gives round(5.2)/4 = 1.25. Rounding to quarters lets tile scales
    // be compared with == across draws, and the clamp keeps the result within 0.25..8.
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    return std::clamp(std::round(std::hypot(dx, dy) * 4) / 4, 0.25, 8.0);
}

}  // namespace

RemotePage::RemotePage(std::filesystem::path program, PageLimits limits, const std::string& address, double width,
                       WebPageClient& client)
    : m_program(std::move(program)), m_limits(limits), m_address(address), m_width(std::max(1.0, width)),
      m_client(client) {
    // The deadline fires once for the whole page. The watch timer repeats every quarter second, so
    // it can catch a silent process after the deadline has passed.
    m_deadline = RunLoop::main().scheduleTimer(m_limits.deadlineSeconds, false, [this] { onDeadline(); });
    m_watch = RunLoop::main().scheduleTimer(0.25, true, [this] { watch(); });
    m_pageTransfer = HttpTransfer::get(address);
    m_pageTransfer->onProgress = [this](HttpTransfer&, int64_t received, int64_t total) {
        // Both the bytes received and the announced total are checked, so a large announced length
        // stops the page before its bytes arrive.
        if (uint64_t(std::max(received, total)) > m_limits.maxPageBytes) stop(kMessagePageTooLarge);
    };
    m_pageTransfer->onFinished = [this](HttpTransfer& t) { pageArrived(t); };
    m_pageTransfer->onFailed = [this](HttpTransfer&) { stop(kMessageUnreachable); };
    m_pageTransfer->start();
}

RemotePage::~RemotePage() {
    // The timers are invalidated first because their callbacks capture this. The page transfer and
    // the sub-resource transfers are dropped before the process.
    if (m_deadline) m_deadline->invalidate();
    if (m_watch) m_watch->invalidate();
    m_pageTransfer.reset();
    m_fetching.clear();
    m_process.reset();
    dropTiles();
}

void RemotePage::pageArrived(HttpTransfer& t) {
    // Moving the transfer out makes isLoading stop counting the page fetch. The transfer still
    // stays alive through its own callback and is handed on to the frame below.
    auto keep = std::move(m_pageTransfer);
    // An error reply is shown when it carries a page, as browsers do.
    const bool ok = t.statusCode() >= 200 && t.statusCode() < 300;
    // A non-2xx reply with an empty body ends the page with the HTTP error message. One with a
    // body goes on as the page.
    if (!ok && t.responseData().empty()) return stop(httpErrorMessage(t.statusCode()));
    // The size is checked again on arrival, which covers a transfer whose progress never went over
    // the limit.
    if (t.responseData().size() > m_limits.maxPageBytes) return stop(kMessagePageTooLarge);
    m_process = std::make_unique<PageProcess>(
        m_program, m_limits, [this](PageReport& report) { onReport(report); }, [this](PageEnd end) { onEnded(end); });
    // The page's bytes are copied into their frame on the I/O thread (a
    // finished transfer is only read there, and may be let go there).
    const uint32_t pango = dynamic_cast<const DeterministicTextMeasurer*>(&TextMeasure::measurer()) ? 0 : 1;
    // The frame holds the address, the body, the width, the flag and then the limits. The extra
    // 256 bytes reserved are for the fixed-size fields. Resetting reply drops this lambda's
    // reference once the bytes are written.
    m_process->send([reply = std::shared_ptr<const HttpTransfer>(keep), address = m_address, width = m_width, pango,
                     limits = m_limits]() mutable {
        PageWriter w(PageMessage::Load);
        w.reserve(address.size() + reply->responseData().size() + 256);
        w.text(address).text(reply->responseData()).f64(width).u32(pango);
        writeLimits(w, limits);
        reply.reset();
        return std::move(w).frame();
    });
    // From here on the process is being waited on, so watch() can stop it if it stays silent past
    // the deadline.
    m_waitingSince = RunLoop::main().now();
}

void RemotePage::onReport(PageReport& report) {
    // Any report, even one of a type that is ignored, counts as the process being heard from.
    heardFromProcess();
    switch (report.type) {
        case PageMessage::Want: wanted(report.addresses); break;
        case PageMessage::Laid: laidOut(std::move(report.laid)); break;
        case PageMessage::TileDone: tileArrived(report.tile); break;
        case PageMessage::Refused: stop(report.message); break;
        default: break;
    }
}

void RemotePage::laidOut(std::shared_ptr<LaidPage> laid) {
    // The generation names this layout. In draw, tiles of any other generation are used only until
    // tiles of this one arrive.
    m_generation = laid->generation;
    m_size = laid->size;
    m_documentsMade = laid->documentsMade;
    // isLoading compares this against m_resourcesSent to tell whether answers sent since then have
    // been laid out yet.
    m_resourcesLaid = laid->resourcesReceived;
    m_lastLaid = std::move(laid);
    m_laid = true;
    m_layoutAsked = false;
    // Waiting ends only when no tile requests are outstanding either.
    if (m_tilesAsked.empty()) m_waitingSince = -1;
    changed();
}

const std::vector<WebLinkArea>& RemotePage::links() const {
    static const std::vector<WebLinkArea> none;
    // Links are shown only while laid out and not stopped. Otherwise a static empty vector is
    // returned, so the reference stays valid.
    return m_lastLaid && m_laid && m_message.empty() ? m_lastLaid->links : none;
}

void RemotePage::heardFromProcess() {
    // For example, once laid out, with no relayout and no tiles asked, this gives -1 (not
    // waiting). Any outstanding request restarts the clock at now.
    m_waitingSince = m_tilesAsked.empty() && m_laid && !m_layoutAsked ? -1 : RunLoop::main().now();
}

void RemotePage::tileArrived(ArrivedTile& tile) {
    auto asked = m_tilesAsked.find(tile.id);
    // An unknown id is ignored, such as one whose request was cleared by layout() or stop().
    if (asked == m_tilesAsked.end()) return;
    const int index = asked->second.first;
    const double scale = asked->second.second;
    // The request is erased before the checks below, so a tile with no surface or from an old
    // layout still clears it.
    m_tilesAsked.erase(asked);
    if (m_tilesAsked.empty()) m_waitingSince = -1;
    if (!tile.surface || tile.generation != m_generation) return;
    // The newest tile of its place and scale replaces older ones.
    std::erase_if(m_tiles, [&](const Tile& t) { return t.index == index && t.scale == scale; });
    m_tiles.push_back({index, scale, tile.generation, std::move(tile.surface)});
    changed();
}

void RemotePage::onEnded(PageEnd end) {
    if (end == PageEnd::NotStarted) {
        // The flag is static, so the message is printed once per program run, however many pages
        // fail to start a process.
        static bool said = false;
        if (!said) std::cerr << "mochuan: web pages cannot be shown: " << m_program.string() << " cannot be started\n";
        said = true;
        return stop(kMessageNoProcess);
    }
    // A timeout maps to the timed-out message, running out of memory to the too-large message, and
    // any other end to the stopped message.
    stop(end == PageEnd::OutOfTime      ? kMessageTimedOut
         : end == PageEnd::OutOfMemory ? kMessagePageTooLarge
                                       : kMessageStopped);
}

void RemotePage::wanted(std::vector<std::string>& addresses) {
    // (Checked by the I/O thread: new http(s) addresses, within the page's count.)
    for (std::string& address : addresses) {
        // An address already asked for is skipped entirely, including one that was answered as
        // missing before.
        if (!m_asked.insert(address).second) continue;
        // Past the count or the byte budget, or after the deadline: missing.
        if (m_pastDeadline || int(m_asked.size()) > m_limits.maxResources || m_budgetSpent ||
            m_bytesDone >= m_limits.maxResourceBytes)
            answer(address, nullptr);
        else
            m_queue.push_back(address);
    }
    // This runs even when nothing was queued, because fetchMore also calls changed().
    fetchMore();
}

void RemotePage::fetchMore() {
    // The max(1, …) means a zero or negative setting still fetches one address at a time.
    while (!m_queue.empty() && int(m_fetching.size()) < std::max(1, m_limits.concurrentFetches)) {
        const std::string address = m_queue.front();
        m_queue.pop_front();
        auto t = HttpTransfer::get(address);
        t->onProgress = [this](HttpTransfer& tr, int64_t received, int64_t total) {
            // m_received holds the running byte count of each transfer in flight. For example,
            // with a budget of 1000, 600 bytes done, and 250 and 200 in flight, 1050 exceeds the
            // budget and the transfer reporting now is ended.
            m_received[&tr] = received;
            uint64_t inFlight = 0;
            for (const auto& [p, n] : m_received) inFlight += uint64_t(n);
            const uint64_t announced = total > 0 ? uint64_t(total) : 0;
            if (m_bytesDone + inFlight > m_limits.maxResourceBytes ||
                m_bytesDone + announced > m_limits.maxResourceBytes) {
                // The budget has run out: this one goes, and nothing more
                // is asked for (a fetch started now would go the same way).
                m_budgetSpent = true;
                // resourceDone answers this transfer as missing. Since m_budgetSpent is now set,
                // it also empties the queue.
                resourceDone(tr, false);
            }
        };
        t->onFinished = [this](HttpTransfer& tr) { resourceDone(tr, succeeded(tr)); };
        t->onFailed = [this](HttpTransfer& tr) { resourceDone(tr, false); };
        // The map is keyed by address; m_asked keeps those distinct.
        m_fetching[address] = t;
        m_mostConcurrent = std::max(m_mostConcurrent, int(m_fetching.size()));
        t->start();
    }
    changed();
}

void RemotePage::resourceDone(HttpTransfer& t, bool ok) {
    auto it = m_fetching.find(t.url());
    // A transfer is matched by its address and by identity, so a callback from a transfer that was
    // already removed does nothing. That covers one cleared at the deadline, or one ended over
    // budget that later finishes.
    if (it == m_fetching.end() || it->second.get() != &t) return;
    auto keep = std::move(it->second);  // the report's transfer outlives its callback
    m_fetching.erase(it);
    m_received.erase(&t);
    // A finished fetch that would push the total over the budget is answered as missing and adds
    // nothing to m_bytesDone.
    if (ok && m_bytesDone + t.responseData().size() > m_limits.maxResourceBytes) ok = false;
    if (ok) m_bytesDone += t.responseData().size();
    // A transfer ended from its progress callback is still running, so it is cancelled here in
    // either case.
    keep->cancel();
    answer(t.url(), ok ? keep : nullptr);
    // Once the budget is spent, whatever waits is missing.
    if (m_budgetSpent || m_bytesDone >= m_limits.maxResourceBytes) {
        // Everything still queued is answered as missing, in queue order.
        for (const std::string& a : m_queue) answer(a, nullptr);
        m_queue.clear();
    }
    fetchMore();
}

void RemotePage::answer(const std::string& address, std::shared_ptr<const HttpTransfer> reply) {
    // After stop() there is no process, so answers are dropped and not counted in m_resourcesSent.
    if (!m_process) return;
    // The bytes are copied into their frame on the I/O thread (the finished
    // transfer is only read there).
    m_process->send([address, reply = std::move(reply)]() mutable {
        PageWriter w(PageMessage::Resource);
        w.reserve(address.size() + (reply ? reply->responseData().size() : 0) + 32);
        w.text(address).u32(reply ? 1 : 0).text(reply ? std::string_view(reply->responseData()) : std::string_view());
        reply.reset();
        return std::move(w).frame();
    });
    // This is counted so that isLoading stays true until a layout has seen this answer.
    ++m_resourcesSent;
    if (m_waitingSince < 0) m_waitingSince = RunLoop::main().now();
}

void RemotePage::onDeadline() {
    // The timer is one-shot, so its handle is let go here.
    m_deadline.reset();
    m_pastDeadline = true;
    if (!m_laid) return stop(kMessageTimedOut);
    // Laid out: what has not come by now stays missing.
    m_fetching.clear();
    m_received.clear();
    m_queue.clear();
    if (m_process) m_process->send(PageWriter(PageMessage::NoMoreResources).frame());
    changed();
}

void RemotePage::watch() {
    // A process asked for something and silent for the page's deadline is stuck.
    if (m_process && m_waitingSince >= 0 && m_pastDeadline &&
        RunLoop::main().now() - m_waitingSince > m_limits.deadlineSeconds)
        stop(kMessageTimedOut);
}

void RemotePage::stop(const std::string& message) {
    // The first message wins. Later calls do nothing, so stop can be reached from several
    // callbacks.
    if (!m_message.empty()) return;
    m_message = message;
    // The timers are invalidated before they are let go, so their callbacks, which capture this,
    // cannot run afterwards.
    if (m_deadline) m_deadline->invalidate();
    m_deadline.reset();
    if (m_watch) m_watch->invalidate();
    m_watch.reset();
    m_pageTransfer.reset();
    m_fetching.clear();
    m_received.clear();
    m_queue.clear();
    m_process.reset();
    // The page is put back to not laid out, so contentSize, links and draw show only the message.
    m_laid = false;
    m_size = CGSizeZero;
    m_lastLaid.reset();
    m_tilesAsked.clear();
    m_waitingSince = -1;
    dropTiles();
    changed();
}

void RemotePage::changed() {
    m_client.webPageChanged();
}

void RemotePage::dropTiles() {
    m_tiles.clear();
}

void RemotePage::layout(double width) {
    width = std::max(1.0, width);
    // An unchanged width, after clamping to at least 1, asks for no relayout.
    if (width == m_width) return;
    m_width = width;
    // Tiles of the old width are dropped, and outstanding requests are forgotten so that their
    // arrivals are ignored.
    dropTiles();
    m_tilesAsked.clear();
    // Without a process or a first layout, the width is only stored.
    if (!m_process || !m_laid) return;
    // While this is set, requestTiles asks for nothing until the new layout arrives.
    m_layoutAsked = true;
    PageWriter w(PageMessage::Layout);
    w.f64(m_width);
    m_process->send(w.frame());
    if (m_waitingSince < 0) m_waitingSince = RunLoop::main().now();
}

CGSize RemotePage::contentSize() const {
    return m_message.empty() && m_laid ? m_size : CGSizeZero;
}

bool RemotePage::isLoading() const {
    if (!m_message.empty()) return false;
    // A stopped page is never loading. Otherwise the page is loading while any of these holds: the
    // page fetch is running, it is not yet laid out, a relayout is pending, fetches are running or
    // queued, or answers have been sent that no layout has seen yet.
    return m_pageTransfer || !m_laid || m_layoutAsked || !m_fetching.empty() || !m_queue.empty() ||
           m_resourcesLaid < m_resourcesSent;
}

void RemotePage::requestTiles(int first, int last, double scale) const {
    // The method is const but changes the mutable request state.
    if (!m_process || !m_laid || m_layoutAsked) return;
    for (int i = first; i <= last; ++i) {
        const bool have = std::any_of(m_tiles.begin(), m_tiles.end(), [&](const Tile& t) {
            return t.index == i && t.scale == scale && t.generation == m_generation;
        });
        const bool asked = std::any_of(m_tilesAsked.begin(), m_tilesAsked.end(),
                                       [&](const auto& a) { return a.second.first == i && a.second.second == scale; });
        // A place is skipped if it already has a current tile at this scale, or if a request for
        // it at this scale is outstanding.
        if (have || asked) continue;
        // Ids start at 1 and only grow, so an id is never reused while it may still be
        // outstanding.
        const uint32_t id = m_nextTile++;
        m_tilesAsked[id] = {i, scale};
        PageWriter w(PageMessage::Tile);
        const double top = i * kTileHeight;
        // The last tile is cut to the page. For example, with a page 600 high, tile 2 has top 512
        // and height min(256, 88) = 88. The height never goes below 1.
        w.u32(id).f64(top).f64(std::min(kTileHeight, std::max(1.0, m_size.height - top))).f64(scale);
        m_process->send(w.frame());
        if (m_waitingSince < 0) m_waitingSince = RunLoop::main().now();
    }
}

void RemotePage::draw(void* context, const CGRect& visible) const {
    auto* cr = static_cast<cairo_t*>(context);
    if (!cr) return;
    // The message is centred in a box inset 20 points on each side and 40 from the top, 60 high.
    if (!m_message.empty()) {
        render::TextStyle style;
        style.font = UIFont::systemFontOfSize(15);
        style.wrap = true;
        style.alignment = NSTextAlignmentCenter;
        const CGRect box{{visible.origin.x + 20, visible.origin.y + 40}, {std::max(1.0, visible.size.width - 40), 60}};
        render::drawText(cr, m_message, style, box, UIColor::grayColor(), false);
        return;
    }
    // This is cleared before the early return, so a page that is not laid out reports false.
    m_lastDrawWhole = false;
    if (!m_laid || m_size.height <= 0) return;
    const double scale = deviceScale(cr);
    bool whole = true;
    // For example, a page 600 high gives ceil(2.34) - 1 = 2 as the last tile index.
    const int last = int(std::ceil(m_size.height / kTileHeight)) - 1;
    const int first = std::max(0, int(std::floor(visible.origin.y / kTileHeight)));
    // Without the -0.001, a visible bottom exactly at 512 would also take in tile 2.
    const int end = std::min(last, int(std::floor((CGRectGetMaxY(visible) - 0.001) / kTileHeight)));
    for (int i = first; i <= end; ++i) {
        // The newest tile of this place at this scale, else one of another
        // scale or an older layout until the new one comes.
        const Tile* best = nullptr;
        for (const Tile& t : m_tiles) {
            if (t.index != i) continue;
            // A tile of the current layout weighs 2 and a matching scale weighs 1. So a current
            // tile at another scale (2) beats an old tile at this scale (1).
            auto rank = [&](const Tile& c) { return (c.generation == m_generation ? 2 : 0) + (c.scale == scale ? 1 : 0); };
            if (!best || rank(t) > rank(*best)) best = &t;
        }
        // The draw is whole only if every shown place had a current tile at this scale.
        if (!best || best->generation != m_generation || best->scale != scale) whole = false;
        if (!best) continue;
        cairo_save(cr);
        const double top = i * kTileHeight;
        // Each tile is clipped to its place in points and then scaled down by its own scale. A
        // tile at scale 2 has 512 pixel rows painted into 256 points.
        cairo_rectangle(cr, 0, top, m_width, std::min(kTileHeight, m_size.height - top));
        cairo_clip(cr);
        cairo_translate(cr, 0, top);
        cairo_scale(cr, 1 / best->scale, 1 / best->scale);
        cairo_set_source_surface(cr, best->surface.get(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    m_lastDrawWhole = whole;
    // The visible tiles first, then a screen above and below, so that
    // scrolling finds them drawn.
    const int ahead = int(std::ceil(visible.size.height / kTileHeight));
    requestTiles(first, end, scale);
    // The second call overlaps the first one. Places already asked for are skipped, so only the
    // neighbours are added.
    requestTiles(std::max(0, first - ahead), std::min(last, end + ahead), scale);
    // Tiles far from what is shown go first once too many are kept.
    double bytes = 0;
    auto bytesOf = [](const Tile& t) {
        return double(cairo_image_surface_get_stride(t.surface.get())) * cairo_image_surface_get_height(t.surface.get());
    };
    for (const Tile& t : m_tiles) bytes += bytesOf(t);
    // At least one tile is always kept. Distance is counted from the first visible tile, and the
    // 100000 added for an old layout makes every old tile go before any current one.
    while (bytes > kMaxTileBytes && m_tiles.size() > 1) {
        auto farthest = std::max_element(m_tiles.begin(), m_tiles.end(), [&](const Tile& a, const Tile& b) {
            return std::abs(a.index - first) + (a.generation != m_generation) * 100000 <
                   std::abs(b.index - first) + (b.generation != m_generation) * 100000;
        });
        bytes -= bytesOf(*farthest);
        m_tiles.erase(farthest);
    }
}

void installPageProcess(const std::filesystem::path& program, const PageLimits& limits) {
    // The factory captures the program and the limits by value, so each page gets its own copy.
    UIWebView::setPageFactory([program, limits](const std::string& address, double width, WebPageClient& client) {
        return std::make_unique<RemotePage>(program, limits, address, width, client);
    });
}

}  // namespace web
