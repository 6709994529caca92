#pragma once

// Reads the standard-media file that MediaDock places for one printer model: the range of
// genuine banks and, per bank, the genuine media of one region.
//
// File: <base>/StandardMedia/<model identifier>.dat, or <base>/StandardMedia_1.dat when nothing
// exists at the first path. A model identifier that is not one safe path component names no
// file: the accessor then answers as for a missing file and touches no file system.
//
// Errors: a status query failing for another reason than a missing entry throws
// boost::filesystem::filesystem_error (from the constructor for the model's path, from Init
// for the chosen one); a model member that is missing or no object, or a "min"/"max" that is
// no number or does not cut into int32, throws std::runtime_error from Init. An accessor is
// used by one thread; it lives for one gathering.

#include <cstdint>
#include <string>

#include <picojson.h>

#include "NVString.h"

class StandardMediaAccessor {
  public:
    StandardMediaAccessor(const nuvel::String& baseFolder, const nuvel::String& modelID,
                          const nuvel::String& regionID);
    virtual ~StandardMediaAccessor() = default;
    StandardMediaAccessor(const StandardMediaAccessor&) = delete;
    StandardMediaAccessor& operator=(const StandardMediaAccessor&) = delete;

    // Reads the file unless a read already succeeded. A missing or unreadable file, invalid
    // JSON or a root that is no (non-empty) object leave the accessor unread.
    void Init();
    int32_t GetMinBank();
    int32_t GetMaxBank();
    // The bank's genuine media for the region: the bank's members, then the region entry's
    // (the bank's win), "No" (the bank number when absent) and "readonly" true. Empty outside
    // min..max or when unread.
    picojson::object GetMedia(int32_t bank);

  private:
    picojson::object document_;  // the file's root object; empty until a read succeeds
    nuvel::String filePath_;     // the chosen path; empty for an unsafe model identifier
    std::string modelID_;        // UTF-8, "?" for what cannot be encoded
    std::string regionID_;       // UTF-8, likewise
    int32_t minBank_ = 0;        // "min" of the model object
    int32_t maxBank_ = 0;        // "max" of the model object
    bool usable_ = false;        // the model identifier names a file
};
