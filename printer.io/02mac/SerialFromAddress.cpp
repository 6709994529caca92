/*
 * Reads a printer's serial number by opening a plug-in port for its address, fetching one
 * fixed-size status record and closing the port again. The record is then parsed without the port:
 * a header is located, its length bytes bound a body, and the body is walked as a run of tagged
 * fields. Lengths found in the record are checked against the bytes at hand before they are used.
 */
#include "SerialFromAddress.h"

#include <cstring>
#include <stdexcept>

#include "IOHandler.h"
#include "IOPaths.h"
#include "NVString.h"

namespace printerIO {

namespace {

constexpr size_t kStatusSize = 257;
constexpr char kHeader[] = "@BDC ST2\r\n";
// sizeof counts the terminating zero, so one is taken off, leaving 10; the last offset below is
// then 257 - 10 - 2 = 245.
constexpr size_t kHeaderSize = sizeof(kHeader) - 1;
// The header and its 2 length bytes must lie inside the status bytes.
constexpr size_t kLastHeaderOffset = kStatusSize - kHeaderSize - 2;

// The value of the first field `code` that lies wholly within the body; false without one.
// The walk ends after the field that reaches or passes the body's end.
bool FindField(const uint8_t* body, size_t size, uint8_t code, std::string* value) {
    // A field is a code byte, a length byte and the value. Looking for 0x40 in 1F 02 41 42 40 01
    // 43, the walk steps from 0 by 2 + 2 to offset 4 and answers the single byte 43.
    size_t at = 0;
    while (at < size) {
        const bool hasLength = at + 1 < size;
        const size_t length = hasLength ? body[at + 1] : 0;
        const bool inside = hasLength && at + 2 + length <= size;
        if (body[at] == code) {
            if (!inside) {
                return false;
            }
            value->assign(reinterpret_cast<const char*>(body + at + 2), length);
            return true;
        }
        if (!inside) {
            return false;
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace

int32_t ZPTErrorCallback::callbackError(void*, int32_t, const char*) {
    return 0;
}

bool SerialFromStatus(const uint8_t* status, size_t size, std::string* serial) {
    if (status == nullptr || serial == nullptr) {
        return false;
    }
    for (size_t header = 0; header <= kLastHeaderOffset && header + kHeaderSize + 2 <= size;
         ++header) {
        if (std::memcmp(status + header, kHeader, kHeaderSize) != 0) {
            continue;
        }
        // The length is little-endian: bytes 05 01 mean 261. With the header at offset 0 the body
        // starts at 12, so a 257-byte buffer cuts that to 245.
        const size_t length = status[header + kHeaderSize] |
                              static_cast<size_t>(status[header + kHeaderSize + 1]) << 8;
        const size_t start = header + kHeaderSize + 2;
        const size_t bodySize = std::min(length, size - start);
        std::string value;
        // The second code is tried only if the first is absent or cut off; a first field that is
        // present but empty ends in failure, not in the fallback.
        if (!FindField(status + start, bodySize, 0x40, &value) &&
            !FindField(status + start, bodySize, 0x1F, &value)) {
            return false;
        }
        if (value.empty()) {
            return false;  // an empty serial would match every queue without one
        }
        // The converted string is dropped; the call is made only because it throws on invalid
        // UTF-8.
        try {
            nuvel::String::FromUTF8String(value);
        } catch (const std::range_error&) {
            return false;
        }
        *serial = value;
        return true;
    }
    return false;
}

bool GetSerialIDFromAddr(const std::vector<uint8_t>& address, std::string* serial) {
    if (ZPT_FILEPATH().empty() || address.empty() || serial == nullptr) {
        return false;
    }
    NvData data{address.data(), static_cast<int64_t>(address.size())};
    IOHandler port(&data, &ZPTErrorCallback::callbackError, nullptr, ZPT_FILEPATH().c_str());
    if (port.Open() != 0) {
        return false;
    }
    uint8_t status[kStatusSize] = {};
    const int32_t read = port.Status(status);
    // Closed before the result is judged, so a failed status read gives the port back too.
    port.Close();
    return read == 0 && SerialFromStatus(status, sizeof(status), serial);
}

}  // namespace printerIO
