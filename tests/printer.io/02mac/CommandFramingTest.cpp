/*
 * Checks how a status record is cut out of a fixed-size status buffer and how lengths are clamped
 * to a buffer. A helper plants a record at a chosen offset, and the tests compare the extracted
 * bytes with the same slice of that buffer.
 */
#include <gtest/gtest.h>

#include "CommandFraming.h"
#include "PrinterIOTestSupport.h"

namespace {

using piotest::Bytes;

// A 257-byte status buffer: k zero bytes, then a record with `bodyLength` body bytes (cut by
// the buffer's end).
Bytes BufferWithRecordAt(size_t k, size_t bodyLength) {
    Bytes buffer(printerIO::STATUS_BUFFER_SIZE, 0);
    Bytes record = piotest::Text("@BDC ST2\r\n");
    // The length goes low byte first: 300 is written as 2C 01.
    record.push_back(static_cast<uint8_t>(bodyLength & 0xFF));
    record.push_back(static_cast<uint8_t>(bodyLength >> 8));
    for (size_t i = 0; i < bodyLength; ++i) {
        // The bytes climb from 0x30 to 0x57 and start over, so a body never contains a second
        // "@BDC" header.
        record.push_back(static_cast<uint8_t>(0x30 + i % 40));
    }
    for (size_t i = 0; i < record.size() && k + i < buffer.size(); ++i) {
        buffer[k + i] = record[i];
    }
    return buffer;
}

TEST(StatusRecordTest, ExtractionAtEveryOffset) {
    // At k = 0 a body of 245 fills the buffer exactly (12 + 245 = 257) and 246 loses one byte.
    const size_t bodyLengths[] = {0, 3, 40, 233, 245, 246, 300, 65535};
    for (size_t bodyLength : bodyLengths) {
        for (size_t k = 0; k <= 250; ++k) {
            Bytes buffer = BufferWithRecordAt(k, bodyLength);
            Bytes record = {0xEE};
            PIOErr result = printerIO::ExtractStatusRecord(buffer.data(), buffer.size(), &record);
            // The header is 12 bytes, ten of text and two of length, so 245 is the last offset
            // where it fits whole; there the result is the header alone.
            if (k <= 245) {
                ASSERT_EQ(OK, result) << "k=" << k << " L=" << bodyLength;
                const size_t expected = std::min(12 + bodyLength, 257 - k);
                ASSERT_EQ(expected, record.size()) << "k=" << k << " L=" << bodyLength;
                ASSERT_EQ(Bytes(buffer.begin() + k, buffer.begin() + k + expected), record);
            } else {
                ASSERT_EQ(PrinterReply, result) << "k=" << k << " L=" << bodyLength;
                ASSERT_EQ(Bytes{0xEE}, record) << "untouched on failure";
            }
        }
    }
}

TEST(StatusRecordTest, FirstHeaderWins) {
    Bytes buffer = BufferWithRecordAt(100, 5);
    Bytes early = BufferWithRecordAt(10, 2);
    // The early record is 14 bytes, 12 of header and 2 of body.
    std::copy(early.begin() + 10, early.begin() + 24, buffer.begin() + 10);
    Bytes record;
    EXPECT_EQ(OK, printerIO::ExtractStatusRecord(buffer.data(), buffer.size(), &record));
    EXPECT_EQ(14u, record.size());
}

TEST(StatusRecordTest, LengthsAreClampedToTheirBuffer) {
    EXPECT_EQ(0u, printerIO::ClampLength(-5, 256));
    EXPECT_EQ(0u, printerIO::ClampLength(0, 256));
    EXPECT_EQ(17u, printerIO::ClampLength(17, 256));
    EXPECT_EQ(256u, printerIO::ClampLength(300, 256));
    EXPECT_EQ(1024u, printerIO::ClampLength(INT64_MAX, 1024));
}

}  // namespace
