#include "Logger.h"

#include "CancellationDisabled.h"

#include "NVString.h"
#include "Utility.h"
#include "WriteAll.h"

#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/lock_guard.hpp>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iomanip>
#include <iostream>

namespace nuvel {

namespace {

// The logger's own failures go to standard error only, in the form of a
// file-system error text.
void ReportError(const char* operation, const std::string& name, int error) {
    const boost::filesystem::filesystem_error e(
        operation, boost::filesystem::path(name),
        boost::system::error_code(error, boost::system::system_category()));
    std::cerr << e.what() << std::endl;
}

bool IsAbsent(int error) {
    return error == ENOENT || error == ENOTDIR;
}

}  // namespace

Logger* Logger::GetLogger() {
    // Never destroyed: detached and cancelled threads and static destructors
    // may still log while the process exits.
    static Logger* const s_logger = new Logger();
    return s_logger;
}

Logger::~Logger() {
    if (narrow_.fd >= 0) {
        ::close(narrow_.fd);
    }
    if (wide_.fd >= 0) {
        ::close(wide_.fd);
    }
}

bool Logger::SwitchFileNoLock(LogFile& file, const std::string& name) {
    if (file.fd >= 0 && file.name == name) {
        struct stat byName;
        if (::lstat(name.c_str(), &byName) == 0) {
            struct stat byFd;
            if (::fstat(file.fd, &byFd) == 0 && byFd.st_dev == byName.st_dev &&
                byFd.st_ino == byName.st_ino) {
                return true;
            }
            // Deleted and re-created, or replaced: open what is there now.
        } else if (!IsAbsent(errno)) {
            ReportError("lstat", name, errno);
            return false;
        }
    }
    // O_NOFOLLOW: a symlink planted at the name must not redirect the log.
    const int fd = ::open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The current file stays: a name that cannot be opened never silences the log.
        ReportError("open", name, errno);
        return false;
    }
    if (file.fd >= 0) {
        ::close(file.fd);  // written with write(2): nothing left to flush
    }
    file.fd = fd;
    file.name = name;
    return true;
}

bool Logger::AddPermissionsNoLock(const LogFile& file) {
    if (file.fd < 0) {
        return true;
    }
    // On the descriptor, because chmod on the name would follow a symlink.
    struct stat st;
    if (::fstat(file.fd, &st) != 0) {
        ReportError("fstat", file.name, errno);
        return false;
    }
    if (::fchmod(file.fd, (st.st_mode & 07777) | S_IRWXU | S_IRWXG | S_IRWXO) != 0) {
        ReportError("fchmod", file.name, errno);
        return false;
    }
    return true;
}

void Logger::WriteNoLock(const LogFile& file, const std::string& bytes) {
    if (file.fd < 0) {
        return;
    }
    // Disk full and the like: the line is lost, silently.
    WriteAll(file.fd, bytes.data(), bytes.size());
}

void Logger::SetLogFilePath(const boost::filesystem::path& base) {
    if (base.empty()) {
        return;
    }
    const std::string narrowName = base.string() + ".log";
    const std::string wideName = base.string() + "w" + ".log";

    CancellationDisabled noCancel;
    boost::lock_guard<boost::mutex> lock(mutex_);
    // A failed step skips the rest; the mutex is released in every case.
    if (!SwitchFileNoLock(narrow_, narrowName)) {
        return;
    }
    if (!SwitchFileNoLock(wide_, wideName)) {
        return;
    }
    if (!AddPermissionsNoLock(narrow_)) {
        return;
    }
    AddPermissionsNoLock(wide_);
}

void Logger::LogTrace(const char* function, int line, const std::string& text) {
    CancellationDisabled noCancel;
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (narrow_.fd < 0) {
        return;
    }
    // Built in full and written in one call, so lines of other threads and
    // processes never interleave.
    std::string out = std::to_string(GetCurrentPID());
    out += '\t';
    out += Time::Current().ToString();
    out += '\t';
    out += function != nullptr ? function : "";
    out += ':';
    out += std::to_string(line);
    out += '\t';
    out += text;
    out += '\n';
    WriteNoLock(narrow_, out);
}

void Logger::LogTrace(const char* function, int line, const std::wstring& text) {
    CancellationDisabled noCancel;
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (wide_.fd < 0) {
        return;
    }
    std::wstring out = std::to_wstring(GetCurrentPID());
    out += L'\t';
    out += Time::Current().ToStringW();
    out += L'\t';
    out += ToWideString(std::string(function != nullptr ? function : ""), L"?");
    out += L':';
    out += std::to_wstring(line);
    out += L'\t';
    out += text;
    out += L'\n';
    // UTF-8 whatever the locale, and lenient: a bad code point is no reason to lose the line.
    WriteNoLock(wide_, ToByteString(out, "?"));
}

char hex_to_str(unsigned char c) {
    return (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : ' ';
}

std::ostream& operator<<(std::ostream& os, const std::vector<unsigned char>& bytes) {
    std::string column;
    os << std::hex << std::setfill('0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            if (!column.empty()) {
                os << " : " << column;
                column.clear();
            }
            os << '\n' << std::setw(4) << i << " : ";
        }
        os << ' ' << std::setw(2) << static_cast<unsigned>(bytes[i]);
        column += hex_to_str(bytes[i]);
    }
    if (!column.empty()) {
        os << " : " << column;
    }
    return os;
}

}  // namespace nuvel
