#pragma once

// Test helpers: reading back the trace log, and bounded waits.

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "Logger.h"

namespace testsupport {

// Points the trace log at "<cwd>/<base>.log" and reads back what was written after
// construction. Each test executable runs in a fresh folder.
class TraceLines {
  public:
    explicit TraceLines(const std::string& base = "trace")
        : base_((boost::filesystem::current_path() / base).string()) {
        nuvel::Logger::GetLogger()->SetLogFilePath(base_);
        start_ = Size();
    }

    struct Line {
        std::string function;
        std::string text;
    };

    // The raw text logged since construction, line ends included.
    std::string Logged() const {
        std::ifstream in(base_ + ".log", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Lines since construction, split into function name and text (the source line dropped).
    std::vector<Line> Lines() const {
        std::ifstream in(base_ + ".log", std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        return ParseLines(in);
    }

    // Trace lines read from `in` (any log file of the logger's format); malformed lines skipped.
    static std::vector<Line> ParseLines(std::istream& in) {
        std::vector<Line> lines;
        std::string raw;
        while (std::getline(in, raw)) {
            // pid TAB time TAB function:line TAB text
            const size_t t1 = raw.find('\t');
            const size_t t2 = t1 == std::string::npos ? t1 : raw.find('\t', t1 + 1);
            const size_t t3 = t2 == std::string::npos ? t2 : raw.find('\t', t2 + 1);
            if (t3 == std::string::npos) {
                continue;
            }
            const std::string where = raw.substr(t2 + 1, t3 - t2 - 1);
            lines.push_back(Line{where.substr(0, where.rfind(':')), raw.substr(t3 + 1)});
        }
        return lines;
    }

    // The texts logged under `function`, in order.
    std::vector<std::string> Texts(const std::string& function) const {
        std::vector<std::string> texts;
        for (const Line& line : Lines()) {
            if (line.function == function) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }

    size_t Count(const std::string& function, const std::string& text) const {
        size_t n = 0;
        for (const Line& line : Lines()) {
            if (line.function == function && line.text == text) {
                ++n;
            }
        }
        return n;
    }

    // Occurrences of `text` anywhere in the raw log (it may span the fields and line ends).
    size_t CountRaw(const std::string& text) const {
        const std::string logged = Logged();
        size_t n = 0;
        for (size_t at = logged.find(text); at != std::string::npos;
             at = logged.find(text, at + 1)) {
            ++n;
        }
        return n;
    }

    // Waits (bounded) until `text` under `function` has been logged at least `count` times.
    bool WaitFor(const std::string& function, const std::string& text, size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

  private:
    size_t Size() const {
        boost::system::error_code ec;
        const auto size = boost::filesystem::file_size(base_ + ".log", ec);
        return ec ? 0 : static_cast<size_t>(size);
    }

    std::string base_;
    size_t start_ = 0;
};

// Polls `condition` every 5 ms until it holds or `timeout` passes.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool TraceLines::WaitFor(const std::string& function, const std::string& text, size_t count,
                                std::chrono::milliseconds limit) const {
    return WaitUntil([&] { return Count(function, text) >= count; }, limit);
}

}  // namespace testsupport
