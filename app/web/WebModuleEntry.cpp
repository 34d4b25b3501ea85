// The entry of the web module (libmochuan-web.so): the program opens it when
// its first web page is made and asks it for the page maker. The kit and the
// renderer it uses are the program's own (the program exports them).

#include "platform/web/WebPages.h"

extern "C" __attribute__((visibility("default"))) auto mochuan_web_page_maker()
    -> std::unique_ptr<WebPage> (*)(const WebPageSource&) {
    return &web::makeWebPage;
}
