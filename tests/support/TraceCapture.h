#pragma once

#include <boost/filesystem.hpp>
#include <fstream>
#include <sstream>
#include <string>

#include "Logger.h"

// Points the trace log at "<cwd>/trace.log" and hands out what was logged since it was made.
class TraceCapture {
  public:
    TraceCapture() {
        base_ = boost::filesystem::current_path() / "trace";
        nuvel::Logger::GetLogger()->SetLogFilePath(base_);
        start_ = Read().size();
    }

    std::string Logged() const { return Read().substr(start_); }

    // Number of times `text` occurs in what was logged.
    size_t Count(const std::string& text) const {
        std::string logged = Logged();
        size_t count = 0;
        for (size_t at = logged.find(text); at != std::string::npos;
             at = logged.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

  private:
    std::string Read() const {
        std::ifstream in((base_.string() + ".log").c_str(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    boost::filesystem::path base_;
    size_t start_ = 0;
};
