#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nuvel {

// Standard RFC 4648 alphabet, no line breaks; "=" only when `pad`. Encodes the bytes
// from `offset` on; when `length` is given, at most *length of them, and the
// available count is written back when *length is not smaller. An offset at or past
// the end gives "" (and 0 through `length`).
std::string EncodeToBase64(const std::vector<uint8_t>& data, unsigned offset = 0,
                           unsigned* length = nullptr, bool pad = false);
// Throws boost::archive::iterators::dataflow_exception for a character outside the
// alphabet (no partial result). A last single character (6 bits) is dropped.
std::vector<uint8_t> DecodeFromBase64(const std::string& text);

}  // namespace nuvel
