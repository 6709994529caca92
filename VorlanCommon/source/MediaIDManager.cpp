/*
 * Keeps a list of numbers per key in the file library and guards it with a lock file in the
 * temporary folder, so that processes take turns. Init makes the folder, checks the key, takes the
 * lock and reads the list into ids_. The writer adds an editable copy, writable_, which Save
 * compares with ids_ to decide whether to store anything. The lock stays held until the reader
 * part is destroyed, so the writer's read, edits and final save form one exclusive step.
 */
#include "MediaIDManager.h"

#include <cxxabi.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <thread>

#include "CancellationDisabled.h"
#include "FileLibraryManager.h"
#include "FileLibraryNames.h"
#include "Logger.h"
#include "NoFollowFile.h"
#include "Utility.h"
#include "VorlanPaths.h"

namespace fs = boost::filesystem;
using nuvel::string_util::JoinString;

const char* const MEDIA_ID_FOLDER = "MediaIDManager";

namespace {

using nuvel::TraceLog;

fs::path LockFolder() {
    return Vorlan::GetTemporaryPath() / MEDIA_ID_FOLDER;
}

void MakeLockFolderOnce() {
    // The static runs the lambda once per process, even with several threads calling. A logged
    // failure still completes the initialisation, so it is not retried.
    static const bool made = []() {
        fs::path folder = LockFolder();
        try {
            nofollow::CreateFolders(folder);
            return true;
        } catch (const std::exception& e) {
            TraceLog("operator()", __LINE__,
                     JoinString("Error directory: ", folder, " ", e.what()));
        } catch (abi::__forced_unwind&) {
            // Thread cancellation unwinds with this exception; the catch-all below would swallow
            // it, which makes glibc abort the process.
            throw;
        } catch (...) {
            TraceLog("operator()", __LINE__, JoinString("Error directory: ", folder));
        }
        return false;
    }();
    (void)made;
}

std::string KeyText(const nuvel::String& key) {
    try {
        return key.ToUTF8String();
    } catch (const std::exception&) {
        return "?";
    }
}

// Creates the lock file holding the key, or opens the existing one; links are not
// followed (the folder is world-writable).
int OpenLockFile(const fs::path& lockPath, const std::string& keyText) {
    // O_NOFOLLOW covers just the last path component, so the folder itself needs its own link
    // test.
    struct stat info;
    if (lstat(LockFolder().c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        throw fs::filesystem_error(
            "open", LockFolder(),
            boost::system::error_code(ELOOP, boost::system::system_category()));
    }
    try {
        // O_EXCL lets one process create the file and write the key; the others get EEXIST and
        // fall through to a plain open that leaves the content alone.
        int fd = nofollow::Open(lockPath, O_RDWR | O_CREAT | O_EXCL, 0666);
        try {
            nofollow::WriteAll(fd, keyText.data(), keyText.size(), lockPath);
        } catch (...) {
            ::close(fd);
            throw;
        }
        return fd;
    } catch (const fs::filesystem_error& e) {
        if (e.code().value() != EEXIST) {
            throw;
        }
    }
    return nofollow::Open(lockPath, O_RDWR);
}

// F_SETLK returns at once instead of waiting. The lock belongs to the process, so it does not
// exclude a second reader in the same process, and a failure for another reason than a held lock
// also gives false.
bool TryLock(int fd) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file
    return fcntl(fd, F_SETLK, &lock) == 0;
}

// A part of the list like std::stoull in base 10; a damaged part reads 0.
uint32_t ParsePart(const std::string& part) {
    const char* begin = part.c_str();
    char* end = nullptr;
    errno = 0;
    // Trailing text is ignored, so "12x" reads 12; a value beyond 32 bits keeps its low bits, so
    // "4294967297" reads 1.
    unsigned long long value = std::strtoull(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return 0;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

MediaIDStorageReader::MediaIDStorageReader(const nuvel::String& key) : key_(key) {}

MediaIDStorageReader::~MediaIDStorageReader() {
    nuvel::CancellationDisabled noCancel;  // close is a cancellation point
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

// "5,7," splits into "5", "7" and an empty tail that is dropped, giving {5, 7}, while "5,,7" gives
// {5, 0, 7}. Empty text keeps its single empty part and gives {0}, so the result has at least one
// element.
std::vector<uint32_t> MediaIDStorageReader::ParseList(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        std::string::size_type comma = text.find(',', start);
        if (comma == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) {
        parts.pop_back();  // after the final ","
    }
    std::vector<uint32_t> ids;
    ids.reserve(parts.size());
    for (const std::string& part : parts) {
        ids.push_back(ParsePart(part));
    }
    return ids;
}

bool MediaIDStorageReader::TakeLock() {
    fs::path lockPath = LockFolder() / (filelibrary::SystemText(key_) + "_Lock");
    int fd = -1;
    try {
        fd = OpenLockFile(lockPath, KeyText(key_));
        // The clock counts whole seconds, so the retries last between four and five seconds.
        std::time_t deadline = std::time(nullptr) + 5;
        bool taken = TryLock(fd);
        while (!taken && std::time(nullptr) < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            taken = TryLock(fd);
        }
        if (!taken) {
            TraceLog("Init", __LINE__, JoinString("Error file lock: ", lockPath));
            ::close(fd);
            return false;
        }
    } catch (const std::exception& e) {
        TraceLog("Init", __LINE__, JoinString("Error file: ", lockPath, " ", e.what()));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("Init", __LINE__, JoinString("Error file: ", lockPath));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    TraceLog("Init", __LINE__, JoinString("Read: ", lockPath));
    // The descriptor has to stay open, since closing it would release the lock.
    lockFd_ = fd;
    locked_ = true;
    return true;
}

bool MediaIDStorageReader::ReadList() {
    noStoredList_ = false;
    std::string text;
    if (FileLibraryManager::GetFile(MEDIA_ID_FOLDER, key_, "", text)) {
        for (uint32_t id : ParseList(text)) {
            ids_.push_back(id);
        }
        return true;
    }
    // "No list" only when the slot is missing, or listable and without a data file; a list
    // that exists but cannot be read must never be replaced by zeros.
    fs::path slot;
    if (!FileLibraryManager::CreateDirPath(MEDIA_ID_FOLDER, key_, slot, false)) {
        return false;
    }
    boost::system::error_code error;
    fs::file_status status = fs::symlink_status(slot, error);
    if (status.type() == fs::file_not_found) {
        noStoredList_ = true;
        return false;
    }
    if (!fs::is_directory(status)) {
        return false;
    }
    fs::directory_iterator it(slot, error), end;
    if (error) {
        return false;
    }
    for (; it != end; it.increment(error)) {
        if (error) {
            return false;
        }
        if (fs::is_regular_file(it->symlink_status()) && it->path().extension() != ".timestamp") {
            return false;  // a data file that could not be read
        }
    }
    // A failed increment can also end the loop, so a leftover error must not pass for an empty
    // folder.
    noStoredList_ = !error;
    return false;
}

bool MediaIDStorageReader::Init() {
    MakeLockFolderOnce();
    if (!ids_.empty()) {
        return true;
    }
    // The key names a lock file and a slot: one safe component only.
    if (!nofollow::IsSafeComponent(filelibrary::SystemText(key_))) {
        TraceLog("Init", __LINE__, JoinString("error: invalid name: ", MEDIA_ID_FOLDER, "/", key_));
        return false;
    }
    // A second open and close of the lock file would drop this process's lock.
    if (!locked_ && !TakeLock()) {
        return false;
    }
    return ReadList();
}

const std::vector<uint32_t>& MediaIDStorageReader::Get() {
    Init();
    return ids_;
}

MediaIDStorageWriter::MediaIDStorageWriter(const nuvel::String& key, int count)
    : MediaIDStorageReader(key), count_(count) {}

// Save runs before the base destructor closes the lock file, so the write still happens under the
// lock.
MediaIDStorageWriter::~MediaIDStorageWriter() {
    // A cancellation point inside Save would unwind out of a destructor and end the process.
    nuvel::CancellationDisabled noCancel;
    try {
        Save();
    } catch (...) {
        // A destructor must not throw; Save's failures are logged by the file library.
    }
}

bool MediaIDStorageWriter::Init() {
    if (MediaIDStorageReader::Init()) {
        writable_ = ids_;
    } else {
        // Zeros may be written only under the lock and when ReadList found that no list exists;
        // otherwise both vectors are left as they were.
        if (!locked_ || !noStoredList_) {
            return false;
        }
        std::string text = "0";
        for (int i = 0; i < count_; ++i) {
            text += ",0";
        }
        if (FileLibraryManager::SetFile(MEDIA_ID_FOLDER, key_,
                                        std::vector<char>(text.begin(), text.end()))
                .empty()) {
            return false;
        }
    }
    // With count_ 3 the text is "0,0,0,0" and both vectors get four elements, indexes 0 to 3. A
    // longer stored list is cut and a shorter one is filled with zeros; a negative count_ gives
    // size 0.
    size_t size = static_cast<size_t>(std::max(count_ + 1, 0));
    ids_.resize(size);
    writable_.resize(size);
    return true;
}

bool MediaIDStorageWriter::Save() const {
    // Init resizes both vectors alike, so a changed length alone does not cause a write. If Init
    // never succeeded, both are empty and nothing is stored.
    if (writable_ == ids_) {
        return true;
    }
    std::string text;
    for (uint32_t id : writable_) {
        text += std::to_string(id) + ",";
    }
    std::istringstream stream(text);
    if (FileLibraryManager::SetFile(MEDIA_ID_FOLDER, key_, &stream).empty()) {
        return false;
    }
    TraceLog("Save", __LINE__, JoinString("Write: ", key_, " Media: ", text));
    return true;
}

std::vector<uint32_t>& MediaIDStorageWriter::GetWritable() {
    Init();
    return writable_;
}
