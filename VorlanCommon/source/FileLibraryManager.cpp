/*
 * Maps a category and a name to a slot folder and finds, opens, reads and removes the files kept
 * there. CreateDirPath resolves the slot through SafeSlotPath, GetFilePath picks an entry in it,
 * and OpenFile opens that entry; ReadFile and GetFile chain these steps. The catch blocks log a
 * failure instead of passing it on, so callers go by false, an empty path or a stream that is not
 * open. Only abi::__forced_unwind, glibc's thread cancellation, is rethrown, because swallowing it
 * aborts the process.
 */
#include "FileLibraryManager.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <iterator>
#include <set>

#include "FileLibraryNames.h"
#include "Logger.h"
#include "NoFollowFile.h"
#include "Utility.h"
#include "VorlanPaths.h"

namespace fs = boost::filesystem;
using filelibrary::SafeSlotPath;
using filelibrary::SystemText;
using nuvel::string_util::JoinString;

const fs::perms FileLibraryManager::READ_WRITE_PERMS = fs::owner_read | fs::owner_write |
                                                       fs::group_read | fs::group_write |
                                                       fs::others_read | fs::others_write;

namespace {

using nuvel::TraceLog;

// Lets OpenFile choose between text and binary mode. The extension keeps its dot and its case, so
// "a.json" counts as text and "a.JSON" as binary.
bool IsTextType(const fs::path& file) {
    static const std::set<std::string> text_types = {".xml", ".cpb", ".json",
                                                     ".txt", ".ini", ".plist"};
    return text_types.count(file.extension().string()) != 0;
}

}  // namespace

void FileLibraryManager::Init() {
    try {
        fs::path root = Vorlan::GetLibraryPath();
        // GetLibraryPath returns its path even when it could not create the folder, and it tries
        // only once per process, so this check gives the creation a second chance.
        if (!fs::exists(root)) {
            nofollow::CreateFolders(root);
        }
    } catch (const fs::filesystem_error& e) {
        TraceLog("Init", __LINE__,
                 JoinString("error: ", e.code().value(), ", ", e.code().message()));
    } catch (const std::exception& e) {
        TraceLog("Init", __LINE__, JoinString("error: ", e.what()));
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("Init", __LINE__, "error: unknown");
    }
}

// Clears what interrupted or failed stores left in the temporary folder. A store still running
// would lose its staging file or its backup, so stores have to be finished first.
void FileLibraryManager::Exit() {
    // The lock files of the media identifiers stay: other processes may hold them.
    boost::system::error_code ignored;
    fs::path staging = Vorlan::GetTemporaryPath();
    if (!fs::exists(staging, ignored) || fs::is_empty(staging, ignored)) {
        return;
    }
    for (fs::directory_iterator it(staging, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        if (it->path().filename() != "MediaIDManager") {
            // A separate code for each removal: an entry that cannot be removed must not set the
            // code the loop tests, or the rest would be skipped.
            boost::system::error_code removeError;
            fs::remove_all(it->path(), removeError);
        }
    }
}

// With `create` false, success says only that category and name give a valid slot path; the folder
// itself may be missing. `out` is written on success alone, so the caller's value survives a
// failure.
bool FileLibraryManager::CreateDirPath(const nuvel::String& category, const nuvel::String& name,
                                       path& out, bool create) {
    path slot = SafeSlotPath("CreateDirPath", category, name);
    if (slot.empty()) {
        return false;
    }
    try {
        if (create && !fs::exists(slot)) {
            nofollow::CreateFolders(slot);
        }
    } catch (const fs::filesystem_error& e) {
        TraceLog("CreateDirPath", __LINE__,
                 JoinString("error: ", e.code().value(), ", ", e.what()));
        return false;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("CreateDirPath", __LINE__, JoinString("error: write: ", slot));
        return false;
    }
    out = slot;
    return true;
}

bool FileLibraryManager::GetDirectoryPath(const nuvel::String& category, const nuvel::String& name,
                                          path& out, bool create) {
    return CreateDirPath(category, name, out, create);
}

// Returns the first match in directory order, which is unspecified, so the answer is predictable
// only when one entry matches. A missing folder makes the iterator throw, which ends in a log line
// and an empty path.
FileLibraryManager::path FileLibraryManager::GetFilePath(const path& folder,
                                                         const nuvel::String& extension) {
    std::string wanted = SystemText(extension);
    try {
        for (fs::directory_iterator it(folder), end; it != end; ++it) {
            const path& entry = it->path();
            // A given extension includes its dot and is compared exactly; the entry's type is not
            // looked at here, and OpenFile turns down what is not a regular file. Without an
            // extension, the first regular file that is not a stamp is taken: with "5.timestamp"
            // and "a.cpb" in the slot, the answer is "a.cpb".
            if (!wanted.empty()) {
                if (entry.extension().string() == wanted) {
                    return entry;
                }
            } else if (fs::is_regular_file(it->symlink_status()) &&
                       entry.extension() != ".timestamp") {
                return entry;
            }
        }
    } catch (const fs::filesystem_error& e) {
        TraceLog(
            "GetFilePath", __LINE__,
            JoinString("error: ", e.code().value(), ", ", e.code().message(), " file: ", folder));
    } catch (const std::exception& e) {
        TraceLog("GetFilePath", __LINE__, JoinString("error: ", e.what(), ". file: ", folder));
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("GetFilePath", __LINE__, JoinString("error: unknown. file: ", folder));
    }
    return path();
}

bool FileLibraryManager::GetFilePath(const nuvel::String& category, const nuvel::String& name,
                                     const nuvel::String& extension, path& out) {
    path slot;
    if (!CreateDirPath(category, name, slot, false)) {
        return false;
    }
    path found = GetFilePath(slot, extension);
    if (found.empty()) {
        return false;
    }
    out = found;
    return true;
}

std::ifstream FileLibraryManager::OpenFile(const path& file, uintmax_t* size) {
    std::ifstream stream;
    try {
        // symlink_status: a link is never opened.
        if (fs::is_regular_file(fs::symlink_status(file))) {
            std::ios::openmode mode =
                IsTextType(file) ? std::ios::in : std::ios::in | std::ios::binary;
            stream.open(file.string(), mode);
            if (size != nullptr) {
                *size = fs::file_size(file);
            }
        }
    } catch (const fs::filesystem_error& e) {
        TraceLog(
            "OpenFile", __LINE__,
            JoinString("error: ", e.code().value(), ", ", e.code().message(), " file: ", file));
    } catch (const std::exception& e) {
        TraceLog("OpenFile", __LINE__, JoinString("error: ", e.what(), ". file: ", file));
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("OpenFile", __LINE__, JoinString("error: unknown. file: ", file));
    }
    return stream;
}

std::ifstream FileLibraryManager::OpenFile(const path& folder, const nuvel::String& extension,
                                           uintmax_t* size, nuvel::String* fileName) {
    path file = GetFilePath(folder, extension);
    if (file.empty()) {
        return std::ifstream();
    }
    // The name is handed out before the open, so it can be set although the returned stream is not
    // open.
    if (fileName != nullptr) {
        *fileName = nuvel::String(file.filename().string());
    }
    return OpenFile(file, size);
}

std::ifstream FileLibraryManager::ReadFile(const nuvel::String& category, const nuvel::String& name,
                                           const nuvel::String& extension, uintmax_t* size,
                                           nuvel::String* fileName) {
    path slot;
    if (!CreateDirPath(category, name, slot, false)) {
        return std::ifstream();
    }
    return OpenFile(slot, extension, size, fileName);
}

std::ifstream FileLibraryManager::ReadFileWithName(const nuvel::String& category,
                                                   const nuvel::String& name,
                                                   const nuvel::String& fileName, uintmax_t* size) {
    path slot;
    std::string file = SystemText(fileName);
    // The name is joined to the slot as it stands, so it has to pass as a single path component
    // first; otherwise it could lead out of the slot.
    if (!nofollow::IsSafeComponent(file)) {
        TraceLog("ReadFileWithName", __LINE__,
                 JoinString("error: invalid name: ", category, "/", name, "/", fileName));
        return std::ifstream();
    }
    if (!CreateDirPath(category, name, slot, false)) {
        return std::ifstream();
    }
    return OpenFile(slot / file, size);
}

std::ifstream FileLibraryManager::ReadFileWithFilePath(const nuvel::String& folder,
                                                       const nuvel::String& extension,
                                                       uintmax_t* size, nuvel::String* fileName) {
    return OpenFile(path(SystemText(folder)), extension, size, fileName);
}

bool FileLibraryManager::GetFile(const nuvel::String& category, const nuvel::String& name,
                                 const nuvel::String& extension, std::string& text,
                                 nuvel::String* fileName) {
    uintmax_t size = 0;
    std::ifstream stream = ReadFile(category, name, extension, &size, fileName);
    // The state right after opening decides; good() after reading to the end never holds.
    if (!stream.is_open() || !stream.good()) {
        return false;
    }
    std::string content;
    // The size is only a reserve hint, 101 bytes for a 100-byte file; the read goes on to the end
    // of the file whatever the size said.
    content.reserve(static_cast<size_t>(size) + 1);
    content.assign(std::istreambuf_iterator<char>(stream.rdbuf()),
                   std::istreambuf_iterator<char>());
    if (stream.bad()) {
        return false;
    }
    // `text` is replaced only here, so it keeps its old content on every failure.
    text = std::move(content);
    return true;
}

void FileLibraryManager::RemoveFile(const nuvel::String& category, const nuvel::String& name) {
    path slot = SafeSlotPath("RemoveFile", category, name);
    if (slot.empty()) {
        return;
    }
    try {
        // The status is taken without following links, so a link in the slot's place, even one
        // whose target is gone, is found and removed itself while its target stays. A slot that
        // does not exist is no error.
        if (fs::exists(fs::symlink_status(slot))) {
            fs::remove_all(slot);
        }
    } catch (const fs::filesystem_error& e) {
        TraceLog(
            "RemoveFile", __LINE__,
            JoinString("error: ", e.code().value(), ", ", e.code().message(), " file: ", slot));
    } catch (const std::exception& e) {
        TraceLog("RemoveFile", __LINE__, JoinString("error: ", e.what(), ". file: ", slot));
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("RemoveFile", __LINE__, JoinString("error: unknown. file: ", slot));
    }
}
