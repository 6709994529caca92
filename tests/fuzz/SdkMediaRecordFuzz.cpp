// The media record the media-setting SDK, a library of the host product, answers for one
// genuine media: its fields put into a media object. The record's buffer is exactly the
// record's size, so a read past it is seen; putting the fields in twice changes nothing more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <picojson.h>

#include "FuzzCheck.h"
#include "GenuineMediaRecordK53.h"
#include "QmfSDKTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> record(QMF_MEDIA_RECORD_SIZE, 0);
    std::copy(data, data + std::min<std::size_t>(size, record.size()), record.begin());

    picojson::object media;
    PrinterLib::AddSdkMediaFields(record.data(), media);
    picojson::object again = media;
    PrinterLib::AddSdkMediaFields(record.data(), again);
    FUZZ_CHECK(picojson::value(again) == picojson::value(media));
    return 0;
}
