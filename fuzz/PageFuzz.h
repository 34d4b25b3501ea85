#pragma once
// Drives the page process's own code (web::PageSession) over one page, as
// the web view would: the page handed over, every sub-resource it asks for
// answered (from `resource`, or missing), laid out again, and a tile drawn.

#include <string>
#include <vector>

#include "platform/web/PageSession.h"

namespace fuzzsupport {

inline void runPage(const std::string& address, const std::string& body, const std::string& resource) {
    std::vector<std::string> wanted;
    web::PageSession session([&](const std::string& frame) {
        std::string buffer = frame;
        web::takeFrames(buffer, [&](web::PageMessage type, const std::string& payload) {
            if (type != web::PageMessage::Want) return;
            web::PageReader r(payload);
            const uint32_t n = r.u32();
            for (uint32_t i = 0; i < n && r.ok(); ++i) wanted.push_back(r.text());
        });
    });
    web::PageLimits limits;
    web::PageWriter load(web::PageMessage::Load);
    load.text(address).text(body).f64(320).u32(0);
    web::writeLimits(load, limits);
    session.handle(web::PageMessage::Load, std::string(load.frame(), web::kFrameHeaderBytes));
    // Each answered once; answers may ask for more (imports), a few rounds.
    for (size_t i = 0; i < wanted.size() && i < 32; ++i) {
        web::PageWriter w(web::PageMessage::Resource);
        const bool give = i % 2 == 0;
        w.text(wanted[i]).u32(give ? 1 : 0).text(give ? resource : std::string());
        session.handle(web::PageMessage::Resource, std::string(w.frame(), web::kFrameHeaderBytes));
    }
    session.handle(web::PageMessage::NoMoreResources, "");
    session.idle();
    web::PageWriter tile(web::PageMessage::Tile);
    tile.u32(1).f64(0).f64(256).f64(1);
    session.handle(web::PageMessage::Tile, std::string(tile.frame(), web::kFrameHeaderBytes));
    session.idle();
}

}  // namespace fuzzsupport
