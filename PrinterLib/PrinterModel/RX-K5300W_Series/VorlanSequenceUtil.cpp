/*
 * Builds the byte block that closes a printer-information file: the local time of the call, in a
 * short or a long layout, followed by the tag both layouts share.
 */
#include "VorlanSequenceUtil.h"

#include <cstdio>

#include "Utility.h"

namespace PrinterLib {

namespace {

// Frozen: the file format's tag, "NQW" + 02 + D + 2 + blank.
std::vector<uint8_t> TrailerTag() {
    char tag[16];
    // 13 prints as the hex digit D, so the text is 3 + 2 + 1 + 1 + 1 = 8 characters. The copy
    // below takes exactly those and leaves out the terminating zero.
    std::snprintf(tag, sizeof(tag), "NQW%02X%01X%01X ", 2, 13, 2);
    return std::vector<uint8_t>(tag, tag + 8);
}

}  // namespace

std::vector<uint8_t> VorlanSequenceUtil::FillPrinterInfo() {
    const nuvel::Time now = nuvel::Time::Current();
    // One byte per value, so the year is stored from 2000: 2024 gives 24.
    std::vector<uint8_t> bytes{static_cast<uint8_t>((now.year - 2000) & 0xFF),
                               static_cast<uint8_t>(now.month),
                               static_cast<uint8_t>(now.day),
                               static_cast<uint8_t>(now.hour),
                               static_cast<uint8_t>(now.minute),
                               static_cast<uint8_t>(now.second)};
    const std::vector<uint8_t> tag = TrailerTag();
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    return bytes;
}

std::vector<uint8_t> VorlanSequenceUtil::FillPrinterInfoOldSpec() {
    const nuvel::Time now = nuvel::Time::Current();
    std::vector<uint8_t> bytes;
    for (int32_t value : {now.year, now.month, now.day, now.hour, now.minute, now.second}) {
        const uint32_t v = static_cast<uint32_t>(value);
        // Lowest byte first: the year 2024 is 07E8 in hex and becomes E8 07 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
        }
    }
    const std::vector<uint8_t> tag = TrailerTag();
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    return bytes;
}

}  // namespace PrinterLib
