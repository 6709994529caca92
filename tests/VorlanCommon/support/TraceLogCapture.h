#pragma once

// Reads back what the process-wide trace log wrote during a test: points the log at
// "<base>.log" in the test's working folder and remembers where the file ended.

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Logger.h"

namespace vorlan_test {

struct TraceEntry {
    std::string function;
    std::string text;
};

class TraceLogCapture {
  public:
    explicit TraceLogCapture(const std::string& base = "trace") : file_(base + ".log") {
        nuvel::Logger::GetLogger()->SetLogFilePath(base);
        start_ = ReadAll().size();
    }

    // Entries written since construction (the source line is dropped).
    std::vector<TraceEntry> Entries() const {
        std::vector<TraceEntry> entries;
        const std::string all = ReadAll();
        std::size_t pos = start_;
        while (pos < all.size()) {
            std::size_t end = all.find('\n', pos);
            if (end == std::string::npos) {
                end = all.size();
            }
            const std::string line = all.substr(pos, end - pos);
            pos = end + 1;
            // pid \t time \t function:line \t text
            const std::size_t t1 = line.find('\t');
            const std::size_t t2 = line.find('\t', t1 + 1);
            const std::size_t t3 = line.find('\t', t2 + 1);
            if (t1 == std::string::npos || t2 == std::string::npos || t3 == std::string::npos) {
                continue;
            }
            const std::string where = line.substr(t2 + 1, t3 - t2 - 1);
            entries.push_back({where.substr(0, where.rfind(':')), line.substr(t3 + 1)});
        }
        return entries;
    }

    std::vector<std::string> Texts(const std::string& function) const {
        std::vector<std::string> texts;
        for (const auto& e : Entries()) {
            if (e.function == function) {
                texts.push_back(e.text);
            }
        }
        return texts;
    }

    int Count(const std::string& function, const std::string& text) const {
        int n = 0;
        for (const auto& e : Entries()) {
            n += (e.function == function && e.text == text) ? 1 : 0;
        }
        return n;
    }

    // Waits (bounded) until `text` under `function` has been logged at least `count` times.
    bool WaitFor(const std::string& function, const std::string& text, int count = 1,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Count(function, text) < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

  private:
    std::string ReadAll() const {
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string file_;
    std::size_t start_ = 0;
};

}  // namespace vorlan_test
