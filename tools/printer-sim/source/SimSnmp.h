#pragma once

// The simulated printer's own small BER reader and writer for the SNMPv1 carriage of remote
// commands: a GetRequest whose object identifier ends in the command, answered by a
// GetResponse whose value is the remote reply.

#include <string>

#include "SimValues.h"

namespace printersim {

struct SnmpGetRequest {
    Bytes community;
    int64_t requestId = 0;
    Bytes oid;                        // the encoded object identifier, echoed in the response
    Bytes command;                    // the remote command carried after the 4-byte header
    std::size_t communityOffset = 0;  // where the community's bytes lie in the message
};

// Decodes `message`: SEQUENCE { version 0, community, GetRequest-PDU { request-id,
// error-status, error-index, { { OID, NULL } } } } with the OID 1.3.6.1.4.1.E.1.2.2.40.1.1.2
// (E: any two-byte enterprise number) followed by (n+3)%256, 8, n>>8, n&255 and the n command
// bytes. False with the reason for anything else; trailing bytes are refused.
bool DecodeGetRequest(const Bytes& message, SnmpGetRequest* request, std::string* error);

// SEQUENCE { version 0, community, GetResponse-PDU { request-id, errorStatus, 0,
// { { OID, OCTET STRING value } } } }, every length in its minimal form.
Bytes EncodeGetResponse(const SnmpGetRequest& request, int64_t errorStatus, const Bytes& value);

// The message with the community's bytes replaced by '*' when it decodes as an SNMP message
// (request or response); otherwise every occurrence of `community` is masked.
Bytes MaskCommunity(const Bytes& message, const Bytes& community);

}  // namespace printersim
