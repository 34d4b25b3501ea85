#pragma once
// Addresses. URLWithString accepts only well-formed addresses (a scheme,
// characters allowed in URLs, valid percent escapes); anything else, and an
// absent or empty text, gives nullptr.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class NSURL {
public:
    static std::shared_ptr<NSURL> URLWithString(const std::optional<std::string>& text);
    static std::shared_ptr<NSURL> fileURLWithPath(const std::filesystem::path& path);

    const std::string& absoluteString() const { return m_text; }
    const std::string& scheme() const { return m_scheme; }  // lower case
    const std::string& host() const { return m_host; }      // as written
    std::optional<int> port() const { return m_port; }
    const std::string& path() const { return m_path; }      // still escaped
    const std::optional<std::string>& query() const { return m_query; }
    bool isFileURL() const { return m_scheme == "file"; }
    // The local path of a file URL, percent escapes replaced.
    std::filesystem::path filePath() const;

    // Percent escapes replaced (UTF-8); absent when an escape is malformed.
    static std::optional<std::string> stringByReplacingPercentEscapes(const std::string& text);
    // Every byte escaped as %XX (upper-case hex) but ASCII letters, digits and
    // the characters in `kept`.
    static std::string percentEscape(const std::string& text, std::string_view kept);

private:
    std::string m_text, m_scheme, m_host, m_path;
    std::optional<int> m_port;
    std::optional<std::string> m_query;
};

struct NSURLRequest {
    std::shared_ptr<NSURL> URL;
    static NSURLRequest requestWithURL(std::shared_ptr<NSURL> url) { return NSURLRequest{std::move(url)}; }
};
