/*
 * Turns each plug-in call into one JSON line and appends it to the journal file, or keeps it in
 * memory while no file is known. Write formats the line first, then under the mutex either keeps
 * it or copies the path, and touches the file only after the lock is released. SetPath takes the
 * first non-empty path and hands the kept lines to AppendLines. The last state path is separate,
 * process-wide data under a mutex of its own.
 */
#include "SimJournal.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace printersim {

namespace {

std::atomic<int64_t> s_sequence{0};

std::mutex s_lastStateMutex;
std::string s_lastStatePath;  // guarded by s_lastStateMutex

std::string FormatLine(const JournalEntry& entry) {
    // The extra members go in first, so a fixed member such as "seq" or "status" replaces an extra
    // one of the same name.
    picojson::object line = entry.extra;
    // The number is taken before the journal's lock, so "seq", not the place in the file, tells in
    // which order lines were formatted.
    line["seq"] = picojson::value(static_cast<double>(++s_sequence));
    line["pid"] = picojson::value(static_cast<double>(::getpid()));
    line["port"] = picojson::value(static_cast<double>(entry.port));
    line["call"] = picojson::value(entry.call);
    line["code"] = entry.code;
    line["in"] = picojson::value(ToHex(entry.in));
    line["out"] = picojson::value(ToHex(entry.out));
    line["status"] = picojson::value(static_cast<double>(entry.status));
    return picojson::value(line).serialize() + "\n";
}

}  // namespace

void Journal::AppendLines(const std::string& path, const std::vector<std::string>& lines) {
    if (path.empty() || lines.empty()) {
        return;
    }
    // Journal lines are written also while a cancelled caller unwinds (from destructors), so
    // these calls must not be cancellation points.
    int cancelState = 0;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        ::pthread_setcancelstate(cancelState, nullptr);
        return;
    }
    for (const std::string& line : lines) {
        ssize_t written;
        do {
            // Only an interrupted write is repeated; after another error the loop goes on with the
            // next line.
            written = ::write(fd, line.data(), line.size());
        } while (written < 0 && errno == EINTR);
    }
    ::close(fd);
    ::pthread_setcancelstate(cancelState, nullptr);
}

void Journal::SetPath(const std::string& path) {
    std::vector<std::string> lines;
    std::string target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!path_.empty() || path.empty()) {
            return;
        }
        path_ = path;
        target = path_;
        // Emptied under the same lock that sets the path, so a line is either among these or
        // written by its own Write call.
        lines.swap(kept_);
    }
    AppendLines(target, lines);
}

bool Journal::HasPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !path_.empty();
}

void Journal::Write(const JournalEntry& entry) {
    const std::string line = FormatLine(entry);
    std::string target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (path_.empty()) {
            kept_.push_back(line);
            return;
        }
        target = path_;
    }
    AppendLines(target, {line});
}

void Journal::FlushTo(const std::string& path) {
    SetPath(path);
}

std::string LastStatePath() {
    std::lock_guard<std::mutex> lock(s_lastStateMutex);
    return s_lastStatePath;
}

void SetLastStatePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_lastStateMutex);
    s_lastStatePath = path;
}

}  // namespace printersim
