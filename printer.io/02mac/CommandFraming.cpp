/*
 * Cuts one status record out of a raw reply by scanning byte by byte for its header, so stray
 * bytes ahead of the record are skipped.
 */
#include "CommandFraming.h"

#include <algorithm>
#include <cstring>

namespace printerIO {

PIOErr ExtractStatusRecord(const uint8_t* buffer, size_t size, std::vector<uint8_t>* record) {
    const size_t headerLength = sizeof(STATUS_RECORD_HEADER);
    if (buffer == nullptr || record == nullptr || size < headerLength) {
        return PrinterReply;
    }
    // The first header wins; one whose length bytes lie past the buffer is a failed read.
    for (size_t offset = 0; offset + headerLength <= size; ++offset) {
        if (std::memcmp(buffer + offset, STATUS_RECORD_HEADER, headerLength) != 0) {
            continue;
        }
        if (offset + STATUS_RECORD_PREFIX > size) {
            return PrinterReply;
        }
        // Little-endian: bytes 05 00 give a 5-byte body, so 17 bytes are copied, or fewer when the
        // buffer ends first.
        const size_t bodyLength = buffer[offset + 10] | (buffer[offset + 11] << 8);
        const size_t available = size - offset;
        const size_t length = std::min(STATUS_RECORD_PREFIX + bodyLength, available);
        record->assign(buffer + offset, buffer + offset + length);
        return OK;
    }
    return PrinterReply;
}

}  // namespace printerIO
