#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include "NVString.h"

// Small data files under the support folder's "library", one data file per slot
// (library/category/name) plus a stamp file "<stamp>.timestamp". Content is written in
// "temp" first and moved in whole, so a reader never sees a half-written file.
//
// Category and name may hold "/" for deeper folders, but every component must be
// non-empty, not "." or "..", without NUL, and no component may be a symlink; anything
// else is refused (false, empty path, stream not open). Symlinks inside slots and in
// the staging folder are never followed.
//
// No state and no locks: callers sharing a slot serialise their access (the media
// identifiers hold a file lock). Failures are logged and reported by the result; only
// IsNewer and CreateTimestamp throw.
class FileLibraryManager {
  public:
    typedef boost::filesystem::path path;

    static const boost::filesystem::perms READ_WRITE_PERMS;  // 0666, added to stamp files

    virtual ~FileLibraryManager() = default;

    // Creates the library folder when missing.
    static void Init();
    // Empties the staging folder, except the media-identifier lock folder.
    static void Exit();

    // Sets `out` to library/category/name (with `create`, making the slot first); false
    // and `out` untouched when the name is refused or the folder cannot be made.
    static bool CreateDirPath(const nuvel::String& category, const nuvel::String& name, path& out,
                              bool create);
    static bool GetDirectoryPath(const nuvel::String& category, const nuvel::String& name,
                                 path& out, bool create);

    // First entry of `folder` with this extension; an empty extension matches regular files
    // that are not stamps. Empty when nothing matches or the folder cannot be listed.
    static path GetFilePath(const path& folder, const nuvel::String& extension);
    static bool GetFilePath(const nuvel::String& category, const nuvel::String& name,
                            const nuvel::String& extension, path& out);

    // A stream that is not open when `file` is not a regular file (symlinks are not opened).
    static std::ifstream OpenFile(const path& file, uintmax_t* size = nullptr);
    static std::ifstream OpenFile(const path& folder, const nuvel::String& extension,
                                  uintmax_t* size, nuvel::String* fileName);
    static std::ifstream ReadFile(const nuvel::String& category, const nuvel::String& name,
                                  const nuvel::String& extension, uintmax_t* size = nullptr,
                                  nuvel::String* fileName = nullptr);
    static std::ifstream ReadFileWithName(const nuvel::String& category, const nuvel::String& name,
                                          const nuvel::String& fileName, uintmax_t* size = nullptr);
    static std::ifstream ReadFileWithFilePath(const nuvel::String& folder,
                                              const nuvel::String& extension,
                                              uintmax_t* size = nullptr,
                                              nuvel::String* fileName = nullptr);
    // The whole data file into `text`; false and `text` unchanged when it cannot be read.
    static bool GetFile(const nuvel::String& category, const nuvel::String& name,
                        const nuvel::String& extension, std::string& text,
                        nuvel::String* fileName = nullptr);

    // Whether content stamped `stamp` (null: none) may replace the slot's content.
    // Throws when the slot cannot be listed.
    static bool IsNewer(const path& slot, const nuvel::String* stamp = nullptr);
    // Rewrites the slot's stamp file (null: the current local time). Throws on failure.
    static void CreateTimestamp(const path& slot, const nuvel::String* stamp = nullptr);

    // Moves `source` (file or folder) into the slot `destination`; the previous content is
    // kept aside until the move succeeded. Returns the slot, or empty when nothing moved.
    static path RenameFile(const path& destination, const path& source, const nuvel::String* stamp,
                           bool force);
    // Stores a file or folder into the slot (with `copy`, a copy of it).
    static path SetFile(const nuvel::String& category, const nuvel::String& name,
                        const path& source, bool copy, const nuvel::String* stamp, bool force);
    // Stores the bytes (or the stream's remaining content) as the slot's data file.
    static path SetFile(const nuvel::String& category, const nuvel::String& name,
                        const std::vector<char>& bytes, const nuvel::String* stamp = nullptr);
    static path SetFile(const nuvel::String& category, const nuvel::String& name,
                        std::istream* stream, const nuvel::String* stamp = nullptr);
    // Removes the slot with all its content.
    static void RemoveFile(const nuvel::String& category, const nuvel::String& name);
};
