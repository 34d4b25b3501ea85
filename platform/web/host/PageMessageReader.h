#pragma once
// What a page process sends, read as the program reads it: on the page
// process's I/O thread, every frame checked against the page's rules before
// anything of it is used, and made into a report the main thread only
// keeps (addresses, a laid-out size with its links, a tile's picture, a
// known message). The page process is trusted in nothing:
//
// - each kind of frame has its largest size, refused from its header on;
//   an unknown kind is refused;
// - a Want names 1 to kMaxAddressesPerWant http(s) addresses of at most
//   kMaxAddressBytes that the page refers to (PageReferences: in the page
//   or a style sheet the program sent it), each once in the page's life
//   and no more than the page's sub-resources (PageLimits::maxResources)
//   in all;
// - a Laid's numbers are finite and within the page's extent
//   (kMaxContentExtent), its generations never go back, it claims no more
//   answers than were sent, it has at most kMaxLinks links to http(s)
//   addresses;
// - a tile's pixels match its size, of a layout that was reported;
// - a Refused names one of the web view's own messages;
// - every payload is read to its last byte, no more, no less.
//
// The first frame breaking a rule stops the reading: read() returns false,
// why() says which rule, and the page ends.

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/kit/UIWebView.h"
#include "platform/web/host/PageProtocol.h"
#include "platform/web/host/PageReferences.h"

namespace web {

// A TileDone as the main thread gets it.
struct ArrivedTile {
    uint32_t id = 0;
    uint64_t generation = 0;
    // Its pixels (RGB24); none when the process had none to send.
    std::shared_ptr<cairo_surface_t> surface;
};

// A Laid as the main thread gets it.
struct LaidPage {
    uint64_t generation = 0;
    CGSize size = CGSizeZero;
    int documentsMade = 0;
    uint64_t resourcesReceived = 0;
    std::vector<WebLinkArea> links;
};

struct PageReport {
    PageMessage type = PageMessage::Want;  // Want, Laid, TileDone or Refused
    std::vector<std::string> addresses;    // Want
    std::shared_ptr<LaidPage> laid;        // Laid
    ArrivedTile tile;                      // TileDone
    std::string message;                   // Refused
};

class PageMessageReader {
public:
    explicit PageMessageReader(const PageLimits& limits) : m_limits(limits) {}

    // A frame the program sent the page process, once it is all out and
    // before anything it could bring back is read (the page and the
    // answers: what they refer to, how many).
    void sent(const std::string& frame);
    // Bytes from the page process: appends a report for every frame they
    // complete. False once a rule was broken; nothing more is read then.
    bool read(std::string_view bytes, std::vector<PageReport>& out);
    // The rule the page process broke, empty while it broke none.
    const std::string& why() const { return m_why; }

private:
    bool take(PageMessage type, const std::string& payload, std::vector<PageReport>& out);
    bool want(PageReader& r, PageReport& report);
    bool laid(PageReader& r, PageReport& report);
    bool tile(PageReader& r, PageReport& report);
    bool refused(PageReader& r, PageReport& report);
    bool broken(std::string why);

    PageLimits m_limits;
    std::string m_buffer;
    std::string m_why;
    std::unordered_set<std::string> m_asked;
    PageReferences m_references;
    uint64_t m_resourcesSent = 0;
    uint64_t m_generation = 0;
    bool m_laid = false;
};

// The largest payload of a frame of `type` from a page process (0: none may come).
uint64_t maxPayloadFromPage(uint32_t type);

}  // namespace web
