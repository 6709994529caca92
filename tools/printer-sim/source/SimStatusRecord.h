#pragma once

// The status record the simulated printer answers: "@BDC ST2\r\n", the body length
// (16-bit little-endian), then the fields of the state's "status" with field 01 first.

#include <picojson.h>

#include <string>

#include "SimValues.h"

namespace printersim {

// What one read of the record may hold: 257 bytes, that is 12 + 245.
constexpr std::size_t kStatusBufferSize = 257;
constexpr std::size_t kMaxStatusBody = 245;
// Through the "st" packet-channel request the agent's capacity is 256.
constexpr std::size_t kMaxStatusBodyPacket = 244;

// The status code the record reports while the printer cleans.
constexpr uint8_t kStatusCleaning = 7;

// Builds the record from the state; `statusCode` is the value of field 01. Field 40 carries
// "serial" (placed before the first field whose code is above 40; listed 40 fields are
// replaced). False, with the reason, when a field is not [code, hex] or the body would exceed
// `maxBody`.
bool BuildStatusRecord(const picojson::object& state, uint8_t statusCode, std::size_t maxBody,
                       Bytes* record, std::string* error);

// The status code the state reports when no cleaning is under way.
uint8_t StateStatusCode(const picojson::object& state);

// A record changed by a "record" fault: {"offset": filler bytes before the record,
// "lengthDelta": added to the length word, "noHeader": drop "@BDC ST2\r\n",
// "firstField": hex that replaces the first field}.
Bytes DistortRecord(const Bytes& record, const picojson::object& fault);

}  // namespace printersim
