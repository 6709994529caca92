// The writing side of the file library: stamps and the staged replacement of a slot.
#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include "FileLibraryManager.h"
#include "FileLibraryNames.h"
#include "LockedMapImpl.h"
#include "Logger.h"
#include "NoFollowFile.h"
#include "Utility.h"
#include "VorlanPaths.h"

namespace fs = boost::filesystem;
using nuvel::string_util::JoinString;

namespace {

using nuvel::TraceLog;

// The path text without trailing separators: Boost 1.74 tells "/x/y/" from "/x/y".
std::string WithoutTrailingSeparators(const fs::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

// Tells whether a store with this stamp may replace the slot's content. No stamp given, or none
// found in the slot, means yes. The slot must exist: the iterator throws otherwise, and RenameFile
// catches that.
bool FileLibraryManager::IsNewer(const path& slot, const nuvel::String* stamp) {
    if (stamp == nullptr) {
        return true;
    }
    std::string stored;
    bool found = false;
    for (fs::directory_iterator it(slot), end; it != end; ++it) {
        if (fs::is_regular_file(it->symlink_status()) && it->path().extension() == ".timestamp") {
            stored = it->path().stem().string();
            found = true;
            break;
        }
    }
    if (!found) {
        return true;
    }
    // Stamp texts are compared character by character, and an equal one passes: with "0120"
    // stored, "0119" is turned down while "0120" and "0121" are accepted.
    return filelibrary::StampText(*stamp) >= stored;
}

void FileLibraryManager::CreateTimestamp(const path& slot, const nuvel::String* stamp) {
    // The stamp lives in the file's name, where IsNewer reads it. The old file goes first because
    // two stamps side by side would leave IsNewer with whichever the directory lists first.
    path existing = GetFilePath(slot, ".timestamp");
    if (!existing.empty()) {
        fs::remove(existing);
    }
    std::string text = stamp ? filelibrary::StampText(*stamp) : filelibrary::CurrentStamp();
    path file = slot / text;
    file.replace_extension(".timestamp");
    // A link planted at the stamp's name is not followed (O_NOFOLLOW fails on it).
    int fd = nofollow::Open(file, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The descriptor is closed in the handler on failure only; the closing on success stands
    // outside the try block, so the two can never both run.
    try {
        nofollow::WriteAll(fd, text.data(), text.size(), file);
        nofollow::AddPermissions(fd, file, 0666);
    } catch (...) {
        ::close(fd);
        throw;
    }
    nofollow::Close(fd, file);
}

// Moves a file or folder into the slot and returns the slot, or an empty path when the source is
// missing or refused or a step fails. The old content waits in a backup until the new content is
// in place, and the guard below puts it back on earlier exits.
FileLibraryManager::path FileLibraryManager::RenameFile(const path& destination, const path& source,
                                                        const nuvel::String* stamp, bool force) {
    path result;
    boost::system::error_code error;
    if (!fs::exists(fs::symlink_status(source, error))) {
        return result;
    }
    path backup;
    // Runs when this function returns: put the previous content back, then drop an empty
    // slot folder. Restoring first works because a folder may be renamed onto an empty one.
    nuvel::scoped_finally cleanUp([&]() {
        boost::system::error_code restoreError;
        // `backup` is named before the old content is moved, so the path alone proves nothing; if
        // that move failed, no such entry exists and the slot is still intact.
        if (!backup.empty() && fs::exists(fs::symlink_status(backup, restoreError))) {
            fs::rename(backup, destination, restoreError);
            if (restoreError) {
                TraceLog("operator()", __LINE__,
                         JoinString("error: ", restoreError.value(), ", ", restoreError.message(),
                                    " file: ", backup));
            }
        }
        boost::system::error_code emptyError;
        if (fs::is_directory(fs::symlink_status(destination, emptyError)) &&
            fs::is_empty(destination, emptyError) && !emptyError) {
            fs::remove(destination, emptyError);
        }
    });
    try {
        fs::file_status target = fs::symlink_status(destination);
        // A first store comes this way too: SetFile has just created the slot, so an empty folder
        // without a stamp is moved to the backup and later deleted.
        if (fs::is_directory(target) || (fs::exists(target) && !fs::is_empty(destination))) {
            // The source already lies in the slot, for example "/x/y/a.json" for the slot "/x/y/".
            // Moving the slot away would take the source with it, so only the stamp is renewed,
            // without comparing it to the old one.
            if (WithoutTrailingSeparators(destination) ==
                WithoutTrailingSeparators(source.parent_path())) {
                CreateTimestamp(destination, stamp);
                result = destination;
                return result;
            }
            if (!force && !IsNewer(destination, stamp)) {
                return result;
            }
            backup = Vorlan::GetTemporaryPath() / filelibrary::UniqueName();
            fs::rename(destination, backup);
        }
        fs::file_status kind = fs::symlink_status(source);
        if (fs::is_directory(kind)) {
            nofollow::AddPermissions(source, 0777);
            fs::rename(source, destination);
        } else if (fs::is_regular_file(kind)) {
            // A source file goes into the slot under its own name; the backup step took the slot
            // folder away, so it is made again.
            nofollow::CreateFolders(destination);
            nofollow::AddPermissions(source, 0777);
            fs::rename(source, destination / source.filename());
        } else {
            return result;
        }
        if (!backup.empty()) {
            boost::system::error_code removeError;
            if (fs::exists(fs::symlink_status(backup, removeError))) {
                fs::remove_all(backup, removeError);
                if (removeError) {
                    TraceLog("RenameFile", __LINE__,
                             JoinString("error: ", removeError.value(), ", ", removeError.message(),
                                        " file: ", backup));
                }
            }
            backup.clear();  // the new content is in place: nothing to restore
        }
        // The stamp comes last, when the slot holds its new content; a failure here gives an empty
        // result but leaves that content in place.
        CreateTimestamp(destination, stamp);
        result = destination;
    } catch (const fs::filesystem_error& e) {
        TraceLog("RenameFile", __LINE__,
                 JoinString("error: ", e.code().value(), ", ", e.code().message(),
                            " dest: ", destination, " src: ", source));
        result.clear();
    } catch (const std::exception& e) {
        TraceLog("RenameFile", __LINE__,
                 JoinString("error: ", e.what(), ". dest: ", destination, " src: ", source));
        result.clear();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("RenameFile", __LINE__,
                 JoinString("error: unknown. dest: ", destination, " src: ", source));
        result.clear();
    }
    return result;
}

FileLibraryManager::path FileLibraryManager::SetFile(const nuvel::String& category,
                                                     const nuvel::String& name, const path& source,
                                                     bool copy, const nuvel::String* stamp,
                                                     bool force) {
    path slot;
    if (!CreateDirPath(category, name, slot, true)) {
        return path();
    }
    path copyFolder;
    path moved = source;
    if (copy) {
        try {
            // The copy gets a folder of its own so that it keeps the source's file name, which
            // becomes its name in the slot. The caller's file stays where it is; without `copy` an
            // accepted source is moved away.
            copyFolder = Vorlan::GetTemporaryPath() / filelibrary::UniqueName();
            nofollow::CreateFolders(copyFolder);
            moved = copyFolder / source.filename();
            fs::copy_file(source, moved, fs::copy_option::fail_if_exists);
            nofollow::AddPermissions(moved, 0777);
        } catch (const std::exception& e) {
            TraceLog("SetFile", __LINE__, JoinString("error : ", e.what(), ", file : ", source));
            return path();
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            TraceLog("SetFile", __LINE__, JoinString("error file : ", source));
            return path();
        }
    }
    path result = RenameFile(slot, moved, stamp, force);
    if (!copyFolder.empty()) {
        // After a store the copy has moved out and the folder is empty; after a refusal the copy
        // is still in it. The folder goes in both cases.
        boost::system::error_code ignored;
        if (fs::exists(copyFolder, ignored)) {
            fs::remove_all(copyFolder, ignored);
        }
    }
    return result;
}

namespace {

// Stores what `fill` writes into a fresh staging file as the slot's data file.
template <typename Fill>
fs::path StoreStaged(const nuvel::String& category, const nuvel::String& name,
                     const nuvel::String* stamp, const char* separator, Fill fill) {
    // Stays empty until the file has been created, so the guard cannot remove an entry of the same
    // name that O_EXCL refused to open.
    fs::path staging;
    nuvel::scoped_finally removeStaging([&]() {
        boost::system::error_code error;
        if (!staging.empty() && fs::exists(fs::symlink_status(staging, error))) {
            fs::remove(staging, error);
            if (error) {
                TraceLog("operator()", __LINE__,
                         JoinString("error: ", error.value(), ", ", error.message(),
                                    " file: ", staging));
            }
        }
    });
    try {
        fs::path candidate = Vorlan::GetTemporaryPath() / filelibrary::UniqueName();
        int fd = nofollow::Open(candidate, O_WRONLY | O_CREAT | O_EXCL, 0666);
        staging = candidate;  // created by us: removed on every way out
        try {
            fill(fd, staging);
        } catch (...) {
            ::close(fd);
            throw;
        }
        nofollow::Close(fd, staging);
    } catch (const std::exception& e) {
        TraceLog("SetFile", __LINE__,
                 JoinString("error: ", e.what(), ". file: ", category, separator, name));
        return fs::path();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("SetFile", __LINE__, JoinString("error: unknown. file: ", category, "/", name));
        return fs::path();
    }
    // The staging file itself is moved, and an older stamp is refused because `force` is false.
    // The guard runs after this call: it finds nothing after a store and removes the file after a
    // refusal.
    return FileLibraryManager::SetFile(category, name, staging, false, stamp, false);
}

}  // namespace

FileLibraryManager::path FileLibraryManager::SetFile(const nuvel::String& category,
                                                     const nuvel::String& name,
                                                     const std::vector<char>& bytes,
                                                     const nuvel::String* stamp) {
    return StoreStaged(category, name, stamp, " / ", [&](int fd, const path& staging) {
        nofollow::WriteAll(fd, bytes.data(), bytes.size(), staging);
    });
}

FileLibraryManager::path FileLibraryManager::SetFile(const nuvel::String& category,
                                                     const nuvel::String& name,
                                                     std::istream* stream,
                                                     const nuvel::String* stamp) {
    if (stream == nullptr) {
        return path();
    }
    return StoreStaged(category, name, stamp, "/", [&](int fd, const path& staging) {
        char buffer[8192];
        // A short last read sets eof and fail but still delivers bytes: 10000 bytes come as 8192
        // and then 1808, both written before the loop ends.
        while (*stream) {
            stream->read(buffer, sizeof(buffer));
            nofollow::WriteAll(fd, buffer, static_cast<size_t>(stream->gcount()), staging);
        }
        // Reaching the end of input is normal; only a broken stream counts as an error, and
        // throwing leaves the slot as it was.
        if (stream->bad()) {
            throw std::ios_base::failure("read");
        }
    });
}
