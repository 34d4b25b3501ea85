#pragma once
// The short messages a web view shows in place of a page that cannot be shown.

#include <string>

namespace web {

inline constexpr const char* kMessageTooDeep = "页面的元素嵌套过深，无法显示。";
inline constexpr const char* kMessageTablesTooDeep = "页面的表格嵌套过深，无法显示。";
inline constexpr const char* kMessageStylesTooLarge = "页面的样式表过大，无法显示。";
inline constexpr const char* kMessageStylesTooComplex = "页面的样式过于复杂，无法显示。";
inline constexpr const char* kMessagePageTooLarge = "页面过大，无法显示。";
inline constexpr const char* kMessageNotHtml = "页面的内容无法显示。";
inline constexpr const char* kMessagePdfUnreadable = "PDF 文件无法打开。";
inline constexpr const char* kMessageTimedOut = "页面加载超时，已停止。";
inline constexpr const char* kMessageStopped = "页面处理出错，已停止。";
inline constexpr const char* kMessageNoProcess = "无法显示网页。";
inline constexpr const char* kMessageUnreachable = "无法连接到服务器，请检查网络后重试。";

// A reply that is not 2xx: "页面无法打开（HTTP 404）。"
inline std::string httpErrorMessage(int status) {
    return "页面无法打开（HTTP " + std::to_string(status) + "）。";
}

}  // namespace web
