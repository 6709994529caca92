/*
 * Converts custom media settings between id-length-value records and the members of a JSON object.
 * Parse00 indexes a buffer of such records by id, and ReadCustomMedia turns the indexed records
 * into members; WriteCustomMedia goes the other way and appends records built from a JSON object.
 * Both directions walk the same table, whose rows tie an id to a kind and its member names, and a
 * switch on the kind does the conversion. The parsers copy no record bytes, so the caller's buffer
 * must outlive their results. ParseC0 stands apart and cuts a buffer into fixed-size records.
 */
#include "CustomMediaParamK53.h"

#include <limits>
#include <stdexcept>

#include "TruncateTowardZero.h"
#include "VorlanDataKey.h"

namespace PrinterLib {

namespace {

// How one parameter id travels.
enum class Kind {
    U8,          // unsigned 8-bit number
    U16,         // unsigned 16-bit number
    U32,         // unsigned 32-bit number
    Bool,        // 0 / 1
    U8Pair,      // two unsigned 8-bit numbers
    RollMargin,  // selector, front end, back end
    MediaName,   // text of 1 to 60 bytes
    Registered,  // read as a boolean, always written as 1
    S8Pair,      // read as two signed 8-bit numbers, written empty
    S16Triple,   // three signed 16-bit numbers, written as their low 16 bits
    IccProfile,  // read as a text, written empty
};

struct Param {
    MEDIA_SETTINGS id;
    Kind kind;
    // The kind fixes how many names are needed: three for S16Triple, two for the pairs and
    // RollMargin, one otherwise. ReadParam indexes them unchecked, so a short row would read past
    // the vector.
    std::vector<const std::string*> members;
};

// Reading and writing order: ascending ids, except 30 before 29.
const std::vector<Param>& ParamTable() {
    // Built on the first call; it stores the addresses of the key strings, not copies.
    static const std::vector<Param> table{
        {0x02, Kind::U8, {&KEY_LEGACY_BASE_MEDIA}},
        {0x03, Kind::U8, {&KEY_PLATEN_GAP}},
        {0x04, Kind::U8, {&KEY_DRY_TIME}},
        {0x05, Kind::U16, {&KEY_DRY_TIME_FOR_PAGE}},
        {0x06, Kind::U8, {&KEY_TENSION_A}},
        {0x07, Kind::U8Pair, {&KEY_CUT_SHEET_SUCTION, &KEY_ROLL_PAPER_SUCTION}},
        {0x08, Kind::U8, {&KEY_REMOVE_SKEW}},
        {0x13, Kind::U8, {&KEY_WINDING_UP_TENSION}},
        {0x19, Kind::U16, {&KEY_PAPER_THICKNESS}},
        {0x1A, Kind::U8, {&KEY_TENSION_B}},
        {0x1B, Kind::U8, {&KEY_EJECT_ROLLER_FOR_STACKER}},
        {0x1E, Kind::RollMargin, {&KEY_ROLL_MARGIN_F, &KEY_ROLL_MARGIN_R}},
        {0x1D, Kind::Bool, {&KEY_MEDIA_FEED_LATERAL}},
        {0x1F, Kind::U8, {&KEY_MARGIN_PER_PAGE}},
        {0x20, Kind::Bool, {&KEY_AUTO_CUTTING}},
        {0x21, Kind::U8, {&KEY_EJECT_ROLLER}},
        {0x22, Kind::Bool, {&KEY_MEASUREMENT_PAPER_WIDTH}},
        {0x23, Kind::MediaName, {&KEY_MEDIA_NAME}},
        {0x24, Kind::U32, {&KEY_MEDIA_ID}},
        {0x25, Kind::U8, {&KEY_MEDIA_CATEGORY}},
        {0x26, Kind::Registered, {&KEY_REGISTERED_FLAG}},
        {0x27, Kind::S8Pair, {&KEY_MULTI_DUTY_FACTOR_COLOR, &KEY_MULTI_DUTY_FACTOR_BLACK}},
        {0x28,
         Kind::S16Triple,
         {&KEY_CUTSHEET_FEED_OFFSET, &KEY_ROLL1_FEED_OFFSET, &KEY_ROLL2_FEED_OFFSET}},
        {0x29, Kind::U8, {&KEY_ROLL_CORE_DIAMETER}},
        {0x2A, Kind::IccProfile, {&KEY_ICC_PROFILE}},
    };
    return table;
}

constexpr std::size_t kMediaNameMax = 60;
// Used as a C string, so NUL is not in the set and a trailing NUL survives the trimming.
constexpr char kTrailingBlanks[] = " \t\n\v\f\r";

// The value bytes of one record; bytes beyond its length read 0.
class Value {
  public:
    // A record is an id byte, a length byte, then the value, hence the offset of 2. Nothing is
    // copied.
    explicit Value(MEDIA_PARAM record) : bytes_(record + 2), length_(record[1]) {}
    uint8_t At(std::size_t i) const { return i < length_ ? bytes_[i] : 0; }
    uint32_t LE(std::size_t from, std::size_t width) const {
        uint32_t value = 0;
        // Goes from the highest byte down: 34 12 gives 0x12 first, then 0x1234. A record shorter
        // than `width` simply gets zero high bytes.
        for (std::size_t i = width; i-- > 0;) {
            value = (value << 8) | At(from + i);
        }
        return value;
    }
    std::string Text() const {
        std::string text(reinterpret_cast<const char*>(bytes_), length_);
        const std::size_t end = text.find_last_not_of(kTrailingBlanks);
        // Text made up wholly of blanks has no last non-blank character and becomes empty.
        text.erase(end == std::string::npos ? 0 : end + 1);
        return text;
    }

  private:
    const uint8_t* bytes_;
    std::size_t length_;
};

// A double holds each 32-bit integer exactly, so media IDs lose nothing here.
picojson::value Number(double value) {
    return picojson::value(value);
}

void ReadParam(const Param& param, const Value& value, picojson::object& record) {
    const auto& m = param.members;
    switch (param.kind) {
        case Kind::U8:
            record[*m[0]] = Number(value.At(0));
            break;
        case Kind::U16:
            record[*m[0]] = Number(value.LE(0, 2));
            break;
        case Kind::U32:
            record[*m[0]] = Number(value.LE(0, 4));
            break;
        case Kind::Bool:
        case Kind::Registered:
            record[*m[0]] = picojson::value(value.At(0) != 0);
            break;
        case Kind::U8Pair:
            record[*m[0]] = Number(value.At(0));
            record[*m[1]] = Number(value.At(1));
            break;
        case Kind::RollMargin:
            // Selector 3 reads as 255 whatever the second byte holds. Any selector but 3 and 1
            // throws, including the 0 that an empty record yields; members read from earlier rows
            // stay in `record`.
            if (value.At(0) == 3) {
                record[*m[0]] = Number(255);
            } else if (value.At(0) == 1) {
                record[*m[0]] = Number(value.At(1));
            } else {
                throw kRollMarginError;
            }
            record[*m[1]] = Number(value.At(2));
            break;
        case Kind::MediaName: {
            const std::string text = value.Text();
            // A blank name becomes one space, which WriteParam sends as 0x20 and which reads back
            // as the same space.
            record[*m[0]] = picojson::value(text.empty() ? std::string(" ") : text);
            break;
        }
        case Kind::S8Pair:
            record[*m[0]] = Number(static_cast<int8_t>(value.At(0)));
            record[*m[1]] = Number(static_cast<int8_t>(value.At(1)));
            break;
        case Kind::S16Triple:
            for (std::size_t i = 0; i < 3; ++i) {
                // The cast restores the sign: bytes FE FF give 0xFFFE, which becomes -2.
                record[*m[i]] = Number(static_cast<int16_t>(value.LE(2 * i, 2)));
            }
            break;
        case Kind::IccProfile: {
            const std::string text = value.Text();
            // A value of one NUL byte counts as no text.
            record[*m[0]] = picojson::value(text == std::string(1, '\0') ? std::string() : text);
            break;
        }
    }
}

// The member as an integer whose low bits are sent: a number whose cut lies in
// [-2^31, 2^32-1], so that an unsigned 32-bit media ID fits too.
bool WritableNumber(const picojson::object& bank, const std::string& name, uint32_t& out) {
    const auto it = bank.find(name);
    if (it == bank.end() || !it->second.is<double>()) {
        return false;
    }
    int64_t whole = 0;
    if (!nuvel::TruncateTowardZero(it->second.get<double>(), whole) ||
        whole < std::numeric_limits<int32_t>::min() ||
        whole > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        return false;
    }
    // Conversion is modulo 2^32, so -2 becomes 0xFFFFFFFE and its low two bytes are still a
    // correct 16-bit -2.
    out = static_cast<uint32_t>(whole);
    return true;
}

void AppendLE(std::vector<uint8_t>& to, uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        to.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The value bytes of one row, or false with `failed` naming the member at fault.
bool WriteParam(const Param& param, const picojson::object& bank, std::vector<uint8_t>& value,
                std::string& failed) {
    const auto& m = param.members;
    // Appends each member in table order, low `width` bytes first, and stops at the first one that
    // cannot be written. No range check per width: 300 in an 8-bit row goes out as 0x2C.
    auto numbers = [&](std::size_t width) {
        for (const std::string* name : m) {
            uint32_t number = 0;
            if (!WritableNumber(bank, *name, number)) {
                failed = *name;
                return false;
            }
            AppendLE(value, number, width);
        }
        return true;
    };
    switch (param.kind) {
        case Kind::U8:
        case Kind::U8Pair:
            return numbers(1);
        case Kind::U16:
        case Kind::S16Triple:
            return numbers(2);
        case Kind::U32:
            return numbers(4);
        case Kind::Bool: {
            const auto it = bank.find(*m[0]);
            if (it == bank.end()) {
                failed = *m[0];
                return false;
            }
            // A value of any JSON type is accepted by its truthiness; a missing member alone
            // fails.
            value.push_back(it->second.evaluate_as_boolean() ? 1 : 0);
            return true;
        }
        case Kind::RollMargin: {
            uint32_t front = 0;
            uint32_t back = 0;
            if (!WritableNumber(bank, *m[0], front)) {
                failed = *m[0];
                return false;
            }
            if (!WritableNumber(bank, *m[1], back)) {
                failed = *m[1];
                return false;
            }
            // Selector 3 says "front end at its maximum"; compared as the JSON number itself.
            const bool maximum = bank.at(*m[0]).get<double>() == 255.0;
            // WritableNumber has already proved that the member exists and is a number, so the
            // lookup above cannot throw. 255 gives 3, FF; 255.5 gives 1, FF.
            value.push_back(maximum ? 3 : 1);
            value.push_back(maximum ? 0xFF : static_cast<uint8_t>(front));
            value.push_back(static_cast<uint8_t>(back));
            return true;
        }
        case Kind::MediaName: {
            const auto it = bank.find(*m[0]);
            if (it == bank.end() || !it->second.is<std::string>()) {
                failed = *m[0];
                return false;
            }
            const std::string& name = it->second.get<std::string>();
            if (name.empty()) {
                value.push_back(0x20);
            } else {
                // The limit counts bytes, not characters.
                value.insert(value.end(), name.begin(),
                             name.begin() + std::min(name.size(), kMediaNameMax));
            }
            return true;
        }
        case Kind::Registered:
            // The JSON object is not consulted, so a missing member is no failure.
            value.push_back(1);
            return true;
        case Kind::S8Pair:
        case Kind::IccProfile:
            // Success with no bytes: the record goes out with length 0, and the members need not
            // exist.
            return true;
    }
    return true;
}

}  // namespace

std::map<MEDIA_SETTINGS, MEDIA_PARAM> MediaInfoParser::Parse00(const uint8_t* bytes,
                                                               std::size_t count) const {
    std::map<MEDIA_SETTINGS, MEDIA_PARAM> params;
    if (bytes == nullptr || count < 3) {
        return params;
    }
    std::size_t at = 0;
    while (count - at >= 2) {
        // `at` never passes `count`, so the subtractions cannot wrap. A record that claims more
        // bytes than remain ends the parse: 02 01 05 03 02 07 yields id 2 alone, because the
        // second record needs 4 bytes and 3 are left.
        const std::size_t length = bytes[at + 1];
        if (2 + length > count - at) {
            break;
        }
        // When an id repeats, the last record wins.
        params[bytes[at]] = bytes + at;
        at += 2 + length;
    }
    return params;
}

std::vector<MEDIA_LIST> MediaInfoParser::ParseC0(const uint8_t* bytes, std::size_t count) const {
    std::vector<MEDIA_LIST> records;
    if (bytes == nullptr || count < kMediaListRecordSize) {
        return records;
    }
    // A trailing piece shorter than a full record is ignored.
    for (std::size_t at = 0; at + kMediaListRecordSize <= count; at += kMediaListRecordSize) {
        records.push_back(bytes + at);
    }
    return records;
}

void ReadCustomMedia(const std::map<MEDIA_SETTINGS, MEDIA_PARAM>& params,
                     picojson::object& record) {
    // Driven by the table, so ids in `params` without a row are ignored.
    for (const Param& param : ParamTable()) {
        // at() throws std::out_of_range for an id the reply lacks.
        ReadParam(param, Value(params.at(param.id)), record);
    }
}

bool WriteCustomMedia(const picojson::object& bank, std::vector<uint8_t>& list,
                      std::string& failed) {
    // `list` is appended to, not cleared, and on failure it keeps the rows already written. Each
    // value is built apart first, so a failing row adds nothing.
    for (const Param& param : ParamTable()) {
        std::vector<uint8_t> value;
        if (!WriteParam(param, bank, value, failed)) {
            return false;
        }
        list.push_back(param.id);
        // The longest value is a 60-byte name, so the size fits one byte. A dry time per page of
        // 300 becomes 05 02 2C 01.
        list.push_back(static_cast<uint8_t>(value.size()));
        list.insert(list.end(), value.begin(), value.end());
    }
    return true;
}

}  // namespace PrinterLib
