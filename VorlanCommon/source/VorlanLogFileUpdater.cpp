/*
 * Points the logger at a date-named file and prunes old logs, first during construction and then
 * daily on a background thread. The constructor waits for the first renewal, so the log path is
 * set, or the failure reported, before the object can be used. The thread holds mutex_ except
 * while it waits, so the destructor sets stop_ between renewals, wakes the thread and joins it.
 */
#include "VorlanLogFileUpdater.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "FolderMode.h"
#include "Logger.h"
#include "Utility.h"
#include "VorlanPaths.h"

namespace Vorlan {

namespace {

constexpr std::chrono::seconds kRenewalPeriod(86400);

// Creates the printer's folder when missing (adding the open bits). An existing symbolic
// link there is refused: "log" is world-writable, so anyone could have planted it.
void PreparePrinterFolder(const boost::filesystem::path& folder) {
    boost::system::error_code ec;
    // This overload reports errors through ec instead of throwing, so a folder that does not exist
    // yet falls through to its creation.
    const boost::filesystem::file_status st = boost::filesystem::symlink_status(folder, ec);
    if (st.type() == boost::filesystem::symlink_file) {
        throw boost::filesystem::filesystem_error(
            "log folder is a symbolic link", folder,
            boost::system::errc::make_error_code(
                boost::system::errc::too_many_symbolic_link_levels));
    }
    CreateOpenFolder(folder);
}

}  // namespace

VorlanLogFileUpdater::VorlanLogFileUpdater(nuvel::String printerName)
    : printerName_(std::move(printerName)) {
    // Held while the thread starts, so RenewLoop blocks until the wait below releases the mutex.
    // The predicate also covers spurious wake-ups.
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::thread([this] { RenewLoop(); });
    wake_.wait(lock, [this] { return firstRenewed_; });
}

VorlanLogFileUpdater::~VorlanLogFileUpdater() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string VorlanLogFileUpdater::FolderComponent(const std::string& systemName) {
    // "." and ".." contain no byte that the loop below escapes, yet as a component they would mean
    // the log folder or its parent, so they are replaced whole.
    if (systemName == ".") {
        return "%2e";
    }
    if (systemName == "..") {
        return "%2e%2e";
    }
    std::string component;
    for (const char c : systemName) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // "a/b" becomes "a%2fb", which keeps the name a single component. Bytes from 0x80 up pass
        // unchanged, so UTF-8 names stay readable.
        if (byte < 0x20 || byte == 0x7F || c == '/') {
            // Room for the percent sign, two hex digits and the terminating NUL; the unsigned byte
            // never needs a third digit.
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02x", byte);
            component += escaped;
        } else {
            component += c;
        }
    }
    return component;
}

void VorlanLogFileUpdater::RenewLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        Renew();
        firstRenewed_ = true;
        wake_.notify_all();
        // Wall-clock period from the end of this renewal, not from midnight.
        const auto next = std::chrono::system_clock::now() + kRenewalPeriod;
        // The mutex is released during this wait, which is when the destructor can set stop_; the
        // predicate then ends the wait early.
        wake_.wait_until(lock, next, [this] { return stop_; });
    }
}

void VorlanLogFileUpdater::Renew() {
    try {
        boost::filesystem::path folder = GetWorkingPath() / "log";
        CreateOpenFolder(folder);
        const std::string component = FolderComponent(printerName_.ToSystemString());
        // An empty printer name logs straight into "log".
        if (!component.empty()) {
            folder /= component;
            PreparePrinterFolder(folder);
        }
        nuvel::Logger::GetLogger()->SetLogFilePath(folder /
                                                   nuvel::Time::Current().ToDateString('-'));
        Clean(folder);
    } catch (abi::__forced_unwind&) {
        // Thread cancellation under glibc unwinds with this exception, and swallowing it in the
        // catch-all below would abort the process. Other failures end here, so the loop lives on
        // and tries again next period.
        throw;
    } catch (const std::exception& e) {
        std::cerr << (std::string(e.what()) + "\n") << std::flush;
    } catch (...) {
    }
}

void VorlanLogFileUpdater::Clean(const boost::filesystem::path& folder) {
    // The set orders the paths by name, so deletion starts with the lowest; with date-based names
    // those are the oldest.
    std::set<boost::filesystem::path> logs;
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) {
        const boost::filesystem::path& entry = it->path();
        boost::system::error_code ec;
        if (boost::filesystem::symlink_status(entry, ec).type() ==
                boost::filesystem::regular_file &&
            entry.extension() == ".log") {
            logs.insert(entry);
        }
    }
    // The comparison keeps the unsigned subtraction from wrapping when there are fewer logs than
    // FILES_KEPT. With FILES_KEPT + 2 logs the two lowest names go.
    std::size_t excess = logs.size() > FILES_KEPT ? logs.size() - FILES_KEPT : 0;
    for (auto it = logs.begin(); excess > 0; ++it, --excess) {
        boost::system::error_code ec;
        // The error code keeps one undeletable file from stopping the removal of the rest.
        boost::filesystem::remove(*it, ec);
    }
}

}  // namespace Vorlan
