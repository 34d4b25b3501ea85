#pragma once
// A web page shown through a page process (PageProcess): the kit's WebPage
// the web view holds.
//
// It GETs the page (within PageLimits::maxPageBytes), starts a page process
// and hands the reply over, fetches the sub-resources the process asks for
// (at most PageLimits::concurrentFetches at a time, within the page's count
// and byte budget; past the budget each is answered as missing) and keeps
// the laid-out size, the links and the tiles the process drew. One deadline
// covers the whole page: a page not laid out by then is stopped, one still
// fetching keeps what it has. A process that stays silent that long while
// asked for something is stopped too. Whatever stops a page leaves a short
// message in its place; the main thread only ever queues and keeps what the
// I/O thread read and checked. An HTTP error reply that carries a page is
// shown as that page; one without leaves its message.

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/http/HttpClient.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/UIWebView.h"
#include "platform/web/host/PageProcess.h"

typedef struct _cairo_surface cairo_surface_t;

namespace web {

class RemotePage : public WebPage {
public:
    // Tiles are the page's width and this many points high.
    static constexpr double kTileHeight = 256;

    RemotePage(std::filesystem::path program, PageLimits limits, const std::string& address, double width,
               WebPageClient& client);
    ~RemotePage() override;

    void layout(double width) override;
    CGSize contentSize() const override;
    const std::vector<WebLinkArea>& links() const override;
    bool isLoading() const override;
    std::string message() const override { return m_message; }
    void draw(void* cairoContext, const CGRect& visible) const override;

    // The page process (0 when there is none).
    pid_t processId() const { return m_process ? m_process->pid() : 0; }
    // Documents the process made of the page so far (one per page).
    int documentsMade() const { return m_documentsMade; }
    // Whether the last draw() painted every tile it showed from the current
    // layout, or the page's message.
    bool lastDrawWasWhole() const override { return !m_message.empty() || m_lastDrawWhole; }
    // Whether tiles asked of the process are still to come.
    bool tilesPending() const { return !m_tilesAsked.empty(); }
    // The most sub-resources that were being fetched at the same time.
    int mostConcurrentFetches() const { return m_mostConcurrent; }

private:
    struct Tile {
        int index;
        double scale;
        uint64_t generation;
        std::shared_ptr<cairo_surface_t> surface;
    };

    void pageArrived(HttpTransfer& t);
    void onReport(PageReport& report);
    void laidOut(std::shared_ptr<LaidPage> laid);
    void tileArrived(ArrivedTile& tile);
    // Something came from the process: it is waited on only while a layout
    // or a tile is still to come.
    void heardFromProcess();
    void onEnded(PageEnd end);
    void wanted(std::vector<std::string>& addresses);
    void fetchMore();
    void resourceDone(HttpTransfer& t, bool ok);
    // Answers with the reply's bytes, or as missing without a reply.
    void answer(const std::string& address, std::shared_ptr<const HttpTransfer> reply);
    void onDeadline();
    void watch();
    void stop(const std::string& message);
    void changed();
    void requestTiles(int first, int last, double scale) const;
    void dropTiles();

    std::filesystem::path m_program;
    PageLimits m_limits;
    std::string m_address;
    double m_width;
    WebPageClient& m_client;

    std::shared_ptr<HttpTransfer> m_pageTransfer;
    std::unique_ptr<PageProcess> m_process;
    std::shared_ptr<Timer> m_deadline;
    std::shared_ptr<Timer> m_watch;
    bool m_pastDeadline = false;
    std::string m_message;

    // Sub-resources.
    std::deque<std::string> m_queue;
    std::set<std::string> m_asked;
    std::map<std::string, std::shared_ptr<HttpTransfer>> m_fetching;
    std::map<const HttpTransfer*, int64_t> m_received;
    uint64_t m_bytesDone = 0;
    bool m_budgetSpent = false;  // a fetch went over the byte budget
    int m_mostConcurrent = 0;

    // What the process laid out.
    bool m_laid = false;
    bool m_layoutAsked = false;
    uint64_t m_generation = 0;
    CGSize m_size = CGSizeZero;
    // The last layout's links, as the I/O thread read them.
    std::shared_ptr<LaidPage> m_lastLaid;
    int m_documentsMade = 0;
    // Resources answered, and how many of them the last layout had seen.
    uint64_t m_resourcesSent = 0;
    uint64_t m_resourcesLaid = 0;

    // Tiles drawn (and asked for), and when the process was last heard from
    // while something was asked of it.
    mutable std::vector<Tile> m_tiles;
    mutable std::map<uint32_t, std::pair<int, double>> m_tilesAsked;  // id: index, scale
    mutable uint32_t m_nextTile = 1;
    mutable double m_waitingSince = -1;
    mutable bool m_lastDrawWhole = false;
};

// Makes the kit's web views show their pages through `program`, the page
// process's executable, within `limits`.
void installPageProcess(const std::filesystem::path& program, const PageLimits& limits);

}  // namespace web
