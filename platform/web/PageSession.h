#pragma once
// One page inside the page process: the page's side of the messages of
// host/PageProtocol.h. It outlines the page (refusing it past its limits),
// asks for its style sheets, parses and lays it out once they are all
// answered, asks for its pictures, lays the same document out again as they
// arrive (never parsing it again) and draws the tiles it is asked for.
// A PDF is opened at once and each page drawn once per width and scale.
//
// The fuzz targets and the benchmark's floor drive it directly, without a
// process.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/web/host/PageProtocol.h"

namespace web {

class HtmlDocument;
class PdfDocument;

class PageSession {
public:
    // `send` writes one frame to the web view's process.
    explicit PageSession(std::function<void(const std::string& frame)> send);
    ~PageSession();

    void handle(PageMessage type, const std::string& payload);
    // No message is waiting: draws the tiles asked for (neighbours in one
    // pass), then lays the document out again if pictures came since the
    // last layout.
    void idle();
    // The page was refused: nothing more will be done.
    bool refused() const { return m_refused; }

    // How many times a page was parsed into a document (one per page).
    int documentsMade() const { return m_documentsMade; }
    const HtmlDocument* html() const { return m_html.get(); }
    const PdfDocument* pdf() const { return m_pdf.get(); }

private:
    void load(PageReader& r);
    void resource(PageReader& r);
    void noMoreResources();
    void want(const std::vector<std::string>& addresses);
    void sheetAnswered(const std::string& address, std::optional<std::string> bytes);
    void makeDocument();
    void sendLaid();
    void tile(PageReader& r);
    void drawTiles();
    void refuse(const std::string& message);

    std::function<void(const std::string&)> m_send;
    PageLimits m_limits;
    std::string m_address;
    std::string m_body;
    std::string m_base;
    double m_width = 320;
    bool m_refused = false;
    bool m_dirty = false;       // pictures came since the last layout
    bool m_unreported = false;  // answers came since the last Laid
    uint64_t m_resourcesReceived = 0;
    uint64_t m_generation = 0;
    int m_documentsMade = 0;
    // Tiles asked for and not drawn yet, in the order asked.
    struct TileAsk {
        uint32_t id;
        double top, height, scale;
    };
    std::vector<TileAsk> m_tileAsks;

    // Style sheets: asked for, and those that came (by address).
    std::vector<std::string> m_sheetOrder;
    std::set<std::string> m_sheetsPending;
    std::map<std::string, std::string> m_sheets;
    std::string m_inlineStyle;
    bool m_readingSheets = false;
    // Pictures the document asked for that have not come yet.
    std::set<std::string> m_picturesPending;
    // Every address asked for (style sheets and pictures).
    std::set<std::string> m_asked;

    std::unique_ptr<HtmlDocument> m_html;
    std::unique_ptr<PdfDocument> m_pdf;
};

// The page process: reads frames from `fd` and answers on it until the web
// view's process closes it. Returns the process's exit status.
int runPageProcess(int fd);

// The page process's main(): the web view hands it its socket as
// kPageProcessFd and "--parent PID --cpu SECONDS --memory BYTES". It ends
// with its parent, confines itself (PageSandbox.h) and never returns.
int pageProcessMain(int argc, char** argv);

}  // namespace web
