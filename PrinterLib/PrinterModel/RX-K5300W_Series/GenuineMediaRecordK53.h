#pragma once

// The media record that the media-setting SDK answers for one genuine media (information type
// QMF_INFO_TYPE_MEDIA, QMF_MEDIA_RECORD_SIZE bytes, the host's native little-endian integers).
// Frozen: the layout is the SDK's.

#include <cstdint>

#include <picojson.h>

namespace PrinterLib {

// Puts the SDK's fields of `record` (QMF_MEDIA_RECORD_SIZE bytes) into `media`, replacing
// members of the same name. Texts end at their first NUL or at the end of the record.
void AddSdkMediaFields(const uint8_t* record, picojson::object& media);

}  // namespace PrinterLib
