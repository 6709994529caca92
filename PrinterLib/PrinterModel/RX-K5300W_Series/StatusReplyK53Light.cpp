/*
 * Reads a serial number out of a status record whose fields are a code byte, a length byte and
 * data, searching from the start for one code and, if that is absent, again for a second.
 */
#include "StatusReplyK53Light.h"

#include <algorithm>

namespace PrinterLib {

namespace {

constexpr IStatusReply::HEADER_CODE kFieldSerial = 0x40;
constexpr IStatusReply::HEADER_CODE kFieldSerial2 = 0x1F;

}  // namespace

StatusReplyK53Light::~StatusReplyK53Light() = default;

const uint8_t* StatusReplyK53Light::SearchStatusField(HEADER_CODE code) const {
    const uint8_t* body = GetPtr();
    if (body == nullptr) {
        return nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(GetSize());
    std::size_t offset = 0;
    while (offset + 2 <= size) {
        // The length byte counts the data only, so a field with length 3 takes 5 bytes.
        const std::size_t fieldSize = 2 + static_cast<std::size_t>(body[offset + 1]);
        if (fieldSize > size - offset) {
            return nullptr;
        }
        if (body[offset] == code) {
            return body + offset;
        }
        offset += fieldSize;
    }
    return nullptr;
}

PIOErr StatusReplyK53Light::GetSerialNo(std::string& serial) const {
    serial.clear();
    const uint8_t* field = SearchStatusField(kFieldSerial);
    if (field == nullptr) {
        field = SearchStatusField(kFieldSerial2);
    }
    if (field == nullptr) {
        return PIOErr::PrinterReply;
    }
    const uint8_t* data = field + 2;
    // SearchStatusField has checked that all field[1] bytes lie in the body, so a serial without a
    // zero byte ends with its field.
    serial.assign(data, std::find(data, data + field[1], 0));
    return PIOErr::OK;
}

}  // namespace PrinterLib
