#pragma once

// The served model's custom-media byte formats, shared by the bank reader (media gathering) and
// the bank writer (media registration):
// - a media parameter list: records of id (1 byte), value length n (1 byte) and n value bytes,
//   multi-byte numbers little-endian; the same list is read from "replyField" of ex011B_00 and
//   written into "parameterField" of ex001B_00;
// - a bank list: one 9-byte record per bank in "replyField" of ex011B_C0.
// Frozen: both formats are the printer's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <picojson.h>

namespace PrinterLib {

using MEDIA_SETTINGS = uint8_t;      // parameter id
using MEDIA_PARAM = const uint8_t*;  // first byte of one parameter record, in place
using MEDIA_LIST = const uint8_t*;   // first byte of one 9-byte bank-list record, in place
inline constexpr std::size_t kMediaListRecordSize = 9;
inline constexpr std::size_t kMediaListChangeCounter = 7;  // byte of the bank's change counter
inline constexpr std::size_t kMediaListFlag = 8;           // tested together with bytes 2-5

// Splits received bytes into records. The results point into the caller's buffer: keep it alive
// (and unchanged) while they are used. Never fails; null or too few bytes give an empty result.
class MediaInfoParser {
  public:
    virtual ~MediaInfoParser() = default;

    // One entry per parameter id (a later record of an id replaces an earlier one). Reading
    // stops before a record that does not fit in the bytes; a lone left-over byte is ignored.
    virtual std::map<MEDIA_SETTINGS, MEDIA_PARAM> Parse00(const uint8_t* bytes,
                                                          std::size_t count) const;
    // One pointer per whole 9-byte record (record k describes bank k + 1).
    virtual std::vector<MEDIA_LIST> ParseC0(const uint8_t* bytes, std::size_t count) const;
};

// Thrown by ReadCustomMedia for a roll-margin record of an unknown selector.
inline constexpr char kRollMarginError[] = "RollMargin";

// Reads one bank's custom media record from a parsed parameter list, in the table's order.
// A missing id throws std::out_of_range (the printer's reply lacks it); a roll-margin selector
// other than 1 or 3 throws kRollMarginError as a const char*. A record shorter than its id's
// width reads its missing bytes as 0. `record` gets the members read so far.
void ReadCustomMedia(const std::map<MEDIA_SETTINGS, MEDIA_PARAM>& params, picojson::object& record);

// Writes the parameter list of one bank object in the table's order. False when a member is
// missing, of the wrong kind, or a number whose cut lies outside [-2^31, 2^32-1]: `failed` then
// names the member and `list` holds the records before it.
bool WriteCustomMedia(const picojson::object& bank, std::vector<uint8_t>& list,
                      std::string& failed);

}  // namespace PrinterLib
