// What the back-end cuts out of the printer's bytes: the status record from a status buffer
// (first byte even) and the remote-mode reply from an SNMP response (first byte odd). A record
// is the buffer's bytes from the first header on, as long as its length field says but never
// past the buffer; a reply is the response from "@BDC PS" CR LF on, or "OK".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CommandFraming.h"
#include "ConvertSNMP.h"
#include "FuzzCheck.h"

namespace {

using printerIO::ConvertSNMP;

void StatusBuffer(const std::vector<uint8_t>& buffer) {
    const std::vector<uint8_t> untouched{0xEE};
    std::vector<uint8_t> record = untouched;
    const PIOErr result = printerIO::ExtractStatusRecord(buffer.data(), buffer.size(), &record);
    const uint8_t* header = printerIO::STATUS_RECORD_HEADER;
    const std::size_t headerLength = sizeof(printerIO::STATUS_RECORD_HEADER);
    const auto first = std::search(buffer.begin(), buffer.end(), header, header + headerLength);
    if (result != PIOErr::OK) {
        FUZZ_CHECK(record == untouched);
        // Refused only without a header whose length bytes lie inside the buffer.
        FUZZ_CHECK(first == buffer.end() ||
                   buffer.end() - first < static_cast<std::ptrdiff_t>(headerLength + 2));
        return;
    }
    FUZZ_CHECK(first != buffer.end());
    const std::size_t offset = static_cast<std::size_t>(first - buffer.begin());
    const std::size_t length = buffer[offset + 10] | (buffer[offset + 11] << 8);
    FUZZ_CHECK(record.size() == std::min(12 + length, buffer.size() - offset));
    FUZZ_CHECK(std::equal(record.begin(), record.end(), buffer.begin() + offset));
    // The back-end's status check reads byte 14 only of a record that holds it.
    if (record.size() >= printerIO::STATUS_RECORD_MIN_FOR_CODE) {
        volatile uint8_t code = record[printerIO::STATUS_CODE_OFFSET];
        (void)code;
    }
}

void SnmpResponse(const std::vector<uint8_t>& response) {
    std::vector<uint8_t> reply;
    const bool taken = ConvertSNMP::ReceiveCommand(ConvertSNMP::remote, nullptr, 0, response.data(),
                                                   static_cast<uint32_t>(response.size()), &reply);
    if (response.empty()) {
        FUZZ_CHECK(!taken);
        return;
    }
    FUZZ_CHECK(taken);
    const uint8_t prefix[] = {'@', 'B', 'D', 'C', ' ', 'P', 'S', 0x0D, 0x0A};
    if (reply == std::vector<uint8_t>{'O', 'K'}) {
        return;
    }
    FUZZ_CHECK(reply.size() >= sizeof(prefix) && reply.size() < response.size());
    FUZZ_CHECK(std::equal(reply.begin(), reply.end(), response.end() - reply.size()));
    FUZZ_CHECK(std::memcmp(reply.data(), prefix, sizeof(prefix)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // Exactly sized, so that AddressSanitizer sees a read past the bytes received.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] % 2 == 0) {
        StatusBuffer(bytes);
    } else {
        SnmpResponse(bytes);
    }
    return 0;
}
