/*
 * Scans the text once, tracking strings and escapes so that quoted brackets are skipped, and
 * counts the arrays and objects that are open.
 */
#include "platform/kit/JsonNesting.h"

namespace JsonNesting {

bool within(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            // Also true for a stray closing bracket at depth 0, since "]" makes depth -1.
            if (--depth <= 0) return true;  // the end of the first value
        }
    }
    return true;
}

}  // namespace JsonNesting
