#pragma once
// What a screen says when a request or a hand-over to another program came to
// nothing: the request's own error text when it has one, else a short text of
// ours, so that a failure never looks like an empty list or like nothing.

#include <string>

#include "net/NetWork.h"

namespace FailureTexts {

inline constexpr const char* kRequestFailed = "加载失败了，请稍后再试~";
inline constexpr const char* kNoProgram = "没有可以打开它的程序~";

// The text of a failed request: its error, else kRequestFailed.
inline std::string of(const NetWork& request) {
    return request.error && !request.error->empty() ? *request.error : std::string(kRequestFailed);
}

}  // namespace FailureTexts
