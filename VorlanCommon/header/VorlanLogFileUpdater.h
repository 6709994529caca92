#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <boost/filesystem/path.hpp>

#include "NVString.h"

namespace Vorlan {

// Points the process-wide trace log at "<support>/log/<printer>/<yyyy-mm-dd>" at start-up
// and again 86400 s of wall-clock time after each renewal, and keeps the 40 newest ".log"
// files of that folder. Errors go to standard error only, never to the trace log; a missing
// support folder ends the process with status -1.
//
// Threads: one renewal thread, which holds mutex_ for a whole renewal; the constructor and
// the destructor wait for that mutex, so neither runs in the middle of a renewal.
class VorlanLogFileUpdater {
  public:
    // Returns after the first renewal has been done (successfully or not).
    explicit VorlanLogFileUpdater(nuvel::String&& printerName);
    VorlanLogFileUpdater(const VorlanLogFileUpdater&) = delete;
    VorlanLogFileUpdater& operator=(const VorlanLogFileUpdater&) = delete;
    // Stops and joins the renewal thread, after a renewal in progress.
    virtual ~VorlanLogFileUpdater();

    // Deletes the oldest regular ".log" files of `folder` (exact, case-sensitive extension,
    // byte-wise name order, one level) so that 40 remain. Symbolic links, other files and
    // folders are not counted. A failed deletion is ignored; a failed listing throws.
    virtual void Clean(const boost::filesystem::path& folder);

    // The printer name as exactly one folder component: bytes 0x00-0x1F, 0x7F and "/" become
    // "%" + two lower-case hex digits, "." and ".." become "%2e" and "%2e%2e"; every other
    // byte stays. An empty name gives "".
    static std::string FolderComponent(const std::string& systemName);

    static constexpr std::size_t FILES_KEPT = 40;

  private:
    void RenewLoop();
    void Renew();

    const nuvel::String printerName_;
    bool stop_ = false;          // guarded by mutex_
    bool firstRenewed_ = false;  // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace Vorlan
