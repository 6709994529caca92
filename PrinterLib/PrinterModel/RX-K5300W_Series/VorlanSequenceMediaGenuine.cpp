// Genuine media: the standard-media file of the printer's model and region, completed by the
// media-setting SDK.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>

#include "GenuineMediaRecordK53.h"
#include "Logger.h"
#include "MediaIDManager.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "QmfSDKFunc.h"
#include "StandardMediaAccessor.h"
#include "TruncateTowardZero.h"
#include "Utility.h"
#include "VorlanCommon.h"
#include "VorlanDataKey.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

using nuvel::TraceLog;

// The record's "MediaID" as the SDK's unsigned 32-bit ID: a number whose cut lies in
// [-2^31, 2^32-1], its low 32 bits. False for anything else.
bool NumericMediaID(const picojson::object& record, uint32_t& id) {
    const auto it = record.find(KEY_MEDIA_ID);
    int64_t whole = 0;
    if (it == record.end() || !it->second.is<double>() ||
        !nuvel::TruncateTowardZero(it->second.get<double>(), whole) ||
        whole < std::numeric_limits<int32_t>::min() ||
        whole > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        return false;
    }
    id = static_cast<uint32_t>(whole);
    return true;
}

// Overrides the file's members with the SDK's record when the SDK answers. The SDK is loaded
// and released for this one call.
void CompleteFromSdk(const std::string& modelID, picojson::object& record) {
    uint32_t id = 0;
    if (!NumericMediaID(record, id)) {
        return;
    }
    QmfSDKFunc sdk;
    uint8_t buffer[QMF_MEDIA_RECORD_SIZE] = {};
    int count = 1;
    if (sdk.GetQMFInfo(modelID.c_str(), id, QMF_INFO_TYPE_MEDIA, buffer, &count) == 0) {
        AddSdkMediaFields(buffer, record);
    }
}

}  // namespace

PIOErr VorlanSequence::GatherGenuineMediaInfo(printerIO::PrinterIOFacade& io, const StatusReply&,
                                              PrinterInfo& info, PRCL::PrclCommandSpec&,
                                              picojson::object& genuine) {
    nuvel::String region = info.GetRegionID();
    if (nuvel::String::NullOrEmpty(&region)) {
        // Asked for this gathering only; the printer information keeps none.
        const PIOErr asked = io.GetDeviceRegionString(&region);
        if (asked != PIOErr::OK) {
            return asked;
        }
    }
    const std::string modelID = Vorlan::ReplaceNotPreparedQMFModel(
        Vorlan::FormatModelID(info.GetModelName().ToUTF8String()));

    int32_t minBank = 0;
    int32_t maxBank = 0;
    picojson::object found;
    try {
        StandardMediaAccessor accessor(nuvel::String(Vorlan::GetDockWorkingPath().string()),
                                       nuvel::String(modelID), region);
        minBank = accessor.GetMinBank();
        maxBank = accessor.GetMaxBank();
        if (std::min(minBank, maxBank) <= 0) {
            return PIOErr::OK;
        }
        s_MaxMediaCount.store(maxBank);
        for (int32_t bank = minBank; bank <= maxBank; ++bank) {
            picojson::object record = accessor.GetMedia(bank);
            if (record.empty()) {
                break;
            }
            CompleteFromSdk(modelID, record);
            found[std::to_string(bank)] = picojson::value(std::move(record));
        }
    } catch (const std::exception& e) {
        // A broken or foreign standard-media file must not keep custom media from being read:
        // the genuine cache stays as it was and the gathering goes on.
        TraceLog("GatherGenuineMediaInfo", __LINE__,
                 JoinString("GatherGenuineMediaInfo error: ", e.what()));
        return PIOErr::OK;
    }

    {
        MediaIDStorageWriter writer(info.GetSerial(), maxBank);
        std::vector<uint32_t>& list = writer.GetWritable();
        for (const auto& member : found) {
            const std::size_t index = std::stoul(member.first);
            if (index < list.size()) {
                uint32_t id = 0;
                list[index] = NumericMediaID(member.second.get<picojson::object>(), id) ? id : 0;
            }
        }
    }
    found[KEY_GENUINE_MIN] = picojson::value(static_cast<double>(minBank));
    found[KEY_GENUINE_MAX] = picojson::value(static_cast<double>(maxBank));
    genuine = std::move(found);
    return PIOErr::OK;
}

}  // namespace PrinterLib
