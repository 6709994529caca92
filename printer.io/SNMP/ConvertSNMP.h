#pragma once

#include <cstdint>
#include <string>
#include <vector>

// SNMPv1 carriage of printer commands: a remote-mode command rides as the last
// sub-identifiers of a GetRequest object identifier, and the printer's reply comes back in the
// GetResponse. Stateless; any thread.
namespace printerIO {

class ConvertSNMP {
  public:
    enum COMMAND_ID : int32_t {
        remote = 0,  // 1.3.6.1.4.1.E.1.2.2.40.1.1.2, request-id 2
        d4 = 1,      // 1.3.6.1.4.1.E.1.2.2.44.1.1.2.1, request-id 1
    };

    // Builds the GetRequest for `count` command bytes into *out, with the enterprise number and
    // community of the settings. False, *out untouched, without bytes, with an invalid
    // enterprise setting or when memory runs out.
    static bool CreateCommand(COMMAND_ID kind, const uint8_t* bytes, uint32_t count,
                              std::vector<uint8_t>* out);

    // The same with explicit parameters (enterprise 128..16383).
    static bool CreateCommand(COMMAND_ID kind, const uint8_t* bytes, uint32_t count,
                              uint32_t enterprise, const std::string& community,
                              std::vector<uint8_t>* out);

    // Extracts the printer's reply from the first `responseCount` bytes of an SNMP response.
    // remote: the bytes from "@BDC PS\r\n" to the end replace *out, or "OK" is appended when
    // there is no usable match; d4: the value after the request's sub-identifiers, false when
    // none. Nothing past responseCount is read.
    static bool ReceiveCommand(COMMAND_ID kind, const uint8_t* request, uint32_t requestCount,
                               const uint8_t* response, uint32_t responseCount,
                               std::vector<uint8_t>* out);

    // The error-status of an SNMP response (SEQUENCE, version, community, PDU, request-id,
    // error-status), read without passing `count`. False when the bytes do not have that form.
    static bool ReadErrorStatus(const uint8_t* response, uint32_t count, int32_t* errorStatus);

    // Writes tag and BER length of `size` backwards: *pos starts one past the bytes and ends on
    // the tag. Returns the bytes written, 2 (short form) to 6.
    static int WriteASN1Size(uint8_t** pos, uint8_t tag, uint32_t size);
};

}  // namespace printerIO
