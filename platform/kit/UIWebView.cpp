#include "platform/kit/UIWebView.h"

void UIWebView::loadRequest(const NSURLRequest& request) {
    m_requested.push_back(request.URL ? request.URL->absoluteString() : "");
    if (request.URL && (request.URL->scheme() == "http" || request.URL->scheme() == "https") &&
        !request.URL->host().empty())
        m_loaded = request.URL->absoluteString();
}
