#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PIOErr.h"

// Byte formats of the printer wire shared by the back-end's reader and writer paths.
// Frozen: these bytes are what the printer expects and answers.
namespace printerIO {

// ESC "@", ESC "(R" with LE16 length 8, a zero byte and "REMOTE1": enters remote mode.
constexpr uint8_t CMD_REMOTE_START[] = {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00,
                                        0x52, 0x45, 0x4D, 0x4F, 0x54, 0x45, 0x31};
// Leaves remote mode.
constexpr uint8_t CMD_REMOTE_END[] = {0x1B, 0x00, 0x00, 0x00};

// Status record: "@BDC ST2" CR LF, LE16 body length at offsets 10-11, then the body. The byte
// at offset 14, the value of the first field, is the printer's status code.
constexpr uint8_t STATUS_RECORD_HEADER[] = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', 0x0D, 0x0A};
constexpr size_t STATUS_RECORD_PREFIX = 12;  // header + length
constexpr size_t STATUS_CODE_OFFSET = 14;
constexpr size_t STATUS_RECORD_MIN_FOR_CODE = 15;  // a record that holds the status code

// Fixed buffer sizes of the exchanges.
constexpr size_t STATUS_BUFFER_SIZE = 257;
constexpr size_t REPLY_BUFFER_SIZE = 1024;  // packet-channel, remote-mode and SNMP replies
constexpr size_t DEVICE_ID_BUFFER_SIZE = 256;

// Status codes that decide whether a remote-mode command may go out.
enum : uint8_t {
    STATUS_ERROR = 0,
    STATUS_BUSY = 2,
    STATUS_WAIT = 3,
    STATUS_IDLE = 4,
};

// Finds the status record in a status buffer (header at offsets 0..size-12 so that its length
// bytes lie inside the buffer) and copies it to *record: 12 + length bytes, cut at the end of
// the buffer. -101 when there is no header with its length inside the buffer; *record is then
// untouched.
PIOErr ExtractStatusRecord(const uint8_t* buffer, size_t size, std::vector<uint8_t>* record);

// A length the plug-in reported or a reply carried, clamped to the buffer it describes.
inline size_t ClampLength(int64_t length, size_t capacity) {
    if (length <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(length) > capacity ? capacity : static_cast<size_t>(length);
}

}  // namespace printerIO
