#pragma once

// The nesting guard run before every JSON parse: picojson recurses once per level and counts
// only arrays against its depth limit, so a deeply nested object would overflow the stack.

namespace nuvel {

// Whether the value that starts at `first` nests arrays and objects deeper than `limit`.
// Counts brackets outside strings up to the end of that first value only.
template <typename Iterator>
bool NestsDeeperThan(Iterator first, Iterator last, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (auto it = first; it != last; ++it) {
        const char c = *it;
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            if (--depth <= 0) {
                return false;
            }
        } else if (depth == 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            // A scalar value: nothing nests.
            return false;
        }
    }
    return false;
}

}  // namespace nuvel
