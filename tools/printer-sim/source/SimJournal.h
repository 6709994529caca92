#pragma once

// The call journal of the simulated printer: one JSON line per plug-in call, appended with
// O_APPEND in a single write, so lines of several processes never mix:
//   {"seq", "pid", "port", "call", "code", "in", "out", "status", ...}
// seq counts the calls of this process; port is the object's number in this process (0 for the
// instance); code is the operation or control code (null when the call has none); in and out
// are hex. An object learns its journal only when it first meets a state file, so lines are
// kept until then.

#include <picojson.h>

#include <mutex>
#include <string>
#include <vector>

#include "SimValues.h"

namespace printersim {

struct JournalEntry {
    int port = 0;
    std::string call;
    picojson::value code;  // null: none
    Bytes in;
    Bytes out;
    int64_t status = 0;
    picojson::object extra;  // further members (init record, fault, error)
};

// Shared by an instance and the interfaces it handed out. Thread-safe.
class Journal {
  public:
    // Sets the file (once; later calls are ignored) and writes the lines kept so far.
    void SetPath(const std::string& path);
    bool HasPath() const;
    void Write(const JournalEntry& entry);
    // When no file was ever set: `path` becomes the file, and the kept lines and every later
    // one (such as the "free" that follows) go there.
    void FlushTo(const std::string& path);

  private:
    static void AppendLines(const std::string& path, const std::vector<std::string>& lines);

    mutable std::mutex mutex_;       // guards the members below
    std::string path_;               // guarded by mutex_
    std::vector<std::string> kept_;  // guarded by mutex_
};

// The state file the plug-in served last in this process ("" before the first): instances
// take their queryInterface faults from it, since they meet no state of their own before.
std::string LastStatePath();
void SetLastStatePath(const std::string& path);

}  // namespace printersim
