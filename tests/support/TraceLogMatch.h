#pragma once

// Matching of trace-log lines in tests, without std::regex:
//   pid TAB "YYYY-MM-DD hh:mm:ss" TAB function ":" line TAB text LF
// Any line number is accepted.

#include <cctype>
#include <string>

namespace nuvel_test {

namespace detail {

inline bool ConsumeDigits(const std::string& s, size_t& pos, size_t count) {
    const size_t start = pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])) &&
           (count == 0 || pos - start < count)) {
        ++pos;
    }
    return count == 0 ? pos > start : pos - start == count;
}

inline bool ConsumeText(const std::string& s, size_t& pos, const std::string& text) {
    if (s.compare(pos, text.size(), text) != 0) {
        return false;
    }
    pos += text.size();
    return true;
}

// "YYYY-MM-DD hh:mm:ss"
inline bool ConsumeTime(const std::string& s, size_t& pos) {
    return ConsumeDigits(s, pos, 4) && ConsumeText(s, pos, "-") && ConsumeDigits(s, pos, 2) &&
           ConsumeText(s, pos, "-") && ConsumeDigits(s, pos, 2) && ConsumeText(s, pos, " ") &&
           ConsumeDigits(s, pos, 2) && ConsumeText(s, pos, ":") && ConsumeDigits(s, pos, 2) &&
           ConsumeText(s, pos, ":") && ConsumeDigits(s, pos, 2);
}

}  // namespace detail

// Consumes one whole line at `pos` and advances past its line feed. An empty
// `pid` accepts any process id.
inline bool ConsumeTraceLine(const std::string& s, size_t& pos, const std::string& pid,
                             const std::string& function, const std::string& text) {
    using namespace detail;
    size_t p = pos;
    const bool pidOk = pid.empty() ? ConsumeDigits(s, p, 0) : ConsumeText(s, p, pid);
    if (pidOk && ConsumeText(s, p, "\t") && ConsumeTime(s, p) &&
        ConsumeText(s, p, "\t" + function + ":") && ConsumeDigits(s, p, 0) &&
        ConsumeText(s, p, "\t" + text + "\n")) {
        pos = p;
        return true;
    }
    return false;
}

// True when `s` is exactly the one line.
inline bool IsTraceLine(const std::string& s, const std::string& pid, const std::string& function,
                        const std::string& text) {
    size_t pos = 0;
    return ConsumeTraceLine(s, pos, pid, function, text) && pos == s.size();
}

// Number of places "TAB function:<line> TAB text LF" in a log; with
// `anyText`, of "TAB function:<line> TAB" whatever follows.
inline int CountTraceLines(const std::string& log, const std::string& function,
                           const std::string& text, bool anyText = false) {
    using namespace detail;
    int count = 0;
    const std::string head = "\t" + function + ":";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        size_t p = at + head.size();
        if (ConsumeDigits(log, p, 0) && ConsumeText(log, p, "\t") &&
            (anyText || ConsumeText(log, p, text + "\n"))) {
            ++count;
        }
    }
    return count;
}

}  // namespace nuvel_test
