#pragma once

#include <cstdint>
#include <vector>

#include "NVString.h"

// File-library category of the media-identifier lists (frozen: on disk).
extern const char* const MEDIA_ID_FOLDER;  // "MediaIDManager"

// Reads a printer's stored media-identifier list (one number per media slot), keyed by
// serial number, under an inter-process lock: a POSIX record lock on
// temp/MediaIDManager/<key>_Lock, taken on first use (waiting up to about 5 s) and held
// until destruction. Record locks belong to the process, so two objects in one process
// do not exclude each other: keep one object per key alive at a time. An object is used
// by one thread.
class MediaIDStorageReader {
  public:
    explicit MediaIDStorageReader(const nuvel::String& key);
    MediaIDStorageReader(const MediaIDStorageReader&) = delete;
    MediaIDStorageReader& operator=(const MediaIDStorageReader&) = delete;

    // True when the stored list was read (now or before). False when the key is refused,
    // the lock cannot be had, or no list can be read (the lock then stays held).
    virtual bool Init();
    // Closes the lock file, which releases the lock.
    virtual ~MediaIDStorageReader();

    // Init, then the list as read (empty when nothing was read).
    const std::vector<uint32_t>& Get();

  protected:
    // The list text split at ",", each part as an unsigned decimal (low 32 bits; a damaged
    // part reads 0).
    static std::vector<uint32_t> ParseList(const std::string& text);

    nuvel::String key_;          // the printer's serial number
    std::vector<uint32_t> ids_;  // the list as read
    int lockFd_ = -1;            // open lock file, -1 when none
    bool locked_ = false;        // the lock has been taken
    bool noStoredList_ = false;  // the last read found no list (not an unreadable one)

  private:
    bool TakeLock();
    bool ReadList();
};

// A reader whose list the caller changes through GetWritable; the changes are written
// back by Save, which the destructor runs.
class MediaIDStorageWriter : public MediaIDStorageReader {
  public:
    // `count`: the number of media slots; the lists hold count + 1 entries.
    MediaIDStorageWriter(const nuvel::String& key, int count);

    // Reads the list, or stores "0" + count x ",0" when there is none; never overwrites a
    // list that exists but cannot be read.
    bool Init() override;
    ~MediaIDStorageWriter() override;
    // Writes the writable list when it differs from what was read.
    virtual bool Save() const;

    // Init, then the list to change (empty after a failed Init; a second call drops the
    // changes made since the first).
    std::vector<uint32_t>& GetWritable();

  private:
    int count_;
    std::vector<uint32_t> writable_;
};
