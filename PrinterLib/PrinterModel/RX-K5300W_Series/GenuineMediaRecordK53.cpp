/*
 * Copies the fields of one fixed-layout binary media record into a JSON object. Three offset
 * tables, split by how the bytes are to be read, drive three loops, and two text fields are taken
 * directly. Nothing is kept between calls; the record is only read, and members of the object that
 * are not named here stay as they were.
 */
#include "GenuineMediaRecordK53.h"

#include <cstring>
#include <string>

#include "QmfSDKTypes.h"
#include "VorlanDataKey.h"

namespace PrinterLib {

namespace {

// Copies the bytes out instead of casting the pointer, because record + offset need not be aligned
// for T. picojson stores numbers as double, which holds every 32-bit integer exactly.
template <typename T>
double At(const uint8_t* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return static_cast<double>(value);
}

// Bytes up to the first NUL, never past the record's end; no character-set conversion.
std::string TextAt(const uint8_t* record, std::size_t offset) {
    // A text without a NUL ends at the record's end. The offset must not exceed
    // QMF_MEDIA_RECORD_SIZE, or the unsigned subtraction would wrap.
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, QMF_MEDIA_RECORD_SIZE - offset));
}

}  // namespace

// There is no null or size check here: the last number takes 4 bytes at offset 924, so at least
// 928 bytes are read from the record.
void AddSdkMediaFields(const uint8_t* record, picojson::object& media) {
    struct Field {
        std::size_t offset;
        const std::string* name;
    };
    static const Field unsignedFields[] = {{560, &KEY_MEDIA_ID},
                                           {568, &KEY_LEGACY_BASE_MEDIA},
                                           {900, &KEY_ROLL_MARGIN_F},
                                           {904, &KEY_ROLL_MARGIN_R}};
    // Signedness decides the result: the bytes FF FF FF FF give -1 through this table, but
    // 4294967295 through the one above.
    static const Field signedFields[] = {{572, &KEY_MEDIA_CATEGORY},
                                         {580, &KEY_DRY_TIME},
                                         {584, &KEY_DRY_TIME_FOR_PAGE},
                                         {588, &KEY_EJECT_ROLLER},
                                         {592, &KEY_EJECT_ROLLER_FOR_STACKER},
                                         {860, &KEY_MULTI_DUTY_FACTOR_COLOR},
                                         {864, &KEY_MULTI_DUTY_FACTOR_BLACK},
                                         {868, &KEY_CUT_SHEET_SUCTION},
                                         {872, &KEY_ROLL_PAPER_SUCTION},
                                         {876, &KEY_PAPER_THICKNESS},
                                         {880, &KEY_ROLL1_FEED_OFFSET},
                                         {884, &KEY_ROLL2_FEED_OFFSET},
                                         {888, &KEY_CUTSHEET_FEED_OFFSET},
                                         {892, &KEY_PLATEN_GAP},
                                         {896, &KEY_MARGIN_PER_PAGE},
                                         {908, &KEY_ROLL_CORE_DIAMETER},
                                         {912, &KEY_REMOVE_SKEW},
                                         {916, &KEY_TENSION_A},
                                         {920, &KEY_TENSION_B},
                                         {924, &KEY_WINDING_UP_TENSION}};
    // Single bytes, not 32-bit numbers: 856 and 857 are neighbours, so a wider read would mix two
    // flags. A byte of 2 gives true just as 1 does.
    static const Field flagFields[] = {{576, &KEY_AUTO_CUTTING},
                                       {856, &KEY_MEASUREMENT_PAPER_WIDTH},
                                       {857, &KEY_MEDIA_FEED_LATERAL}};

    media[KEY_MEDIA_NAME] = picojson::value(TextAt(record, 96));
    media[KEY_ICC_PROFILE] = picojson::value(TextAt(record, 596));
    for (const Field& field : unsignedFields) {
        media[*field.name] = picojson::value(At<uint32_t>(record, field.offset));
    }
    for (const Field& field : signedFields) {
        media[*field.name] = picojson::value(At<int32_t>(record, field.offset));
    }
    for (const Field& field : flagFields) {
        media[*field.name] = picojson::value(record[field.offset] != 0);
    }
}

}  // namespace PrinterLib
