// The page process ("mochuan-page"): one page's parsing, layout and drawing,
// started by the web view with its socket and its limits
// (platform/web/PageSession.h).

#include "platform/web/PageSession.h"

int main(int argc, char** argv) {
    return web::pageProcessMain(argc, argv);
}
