#pragma once
// The web view's pages: installWebPageFactory() makes the kit's UIWebView
// show replies as HtmlDocument or PdfDocument (a PDF when the address's path
// ends in ".pdf" or the bytes begin with "%PDF-", HTML otherwise). An HTML
// page's style sheets and pictures are taken from the sub-resources the view
// fetched; those it still lacks are reported as missing for the view to fetch.

#include <memory>

#include "platform/kit/UIWebView.h"

namespace web {

std::unique_ptr<WebPage> makeWebPage(const WebPageSource& source);
void installWebPageFactory();

}  // namespace web
