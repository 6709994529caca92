// Static printer information (model, firmware version, region, IPv4), the firmware version
// exchange, and the history and default-media answers the served model gives from nothing.

#include <string>

#include "Logger.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "Utility.h"
#include "VorlanDataKey.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

using nuvel::TraceLog;

// The version bytes as a text of one character per byte: the printer's bytes are not UTF-8
// by contract, so nothing is decoded.
nuvel::String VersionText(const std::string& bytes) {
    // Reserving one wide character per byte fits exactly, as the loop adds one for each byte, zero
    // bytes included.
    std::wstring text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // The step through unsigned char keeps bytes from 80 up positive: E9 becomes character
        // 00E9. Where char is signed, a direct cast would extend the sign and give a wrong, far
        // larger value.
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return nuvel::String(std::move(text));
}

bool IsEmpty(const nuvel::String& text) {
    return nuvel::String::NullOrEmpty(&text);
}

}  // namespace

// Runs in the order model, firmware version, region, address. A failure in the first three ends
// the call with that error, and what earlier steps put into info and out stays there. Model and
// region are asked from the printer only while info has none; the firmware version is read on
// every call, since an update can change it.
PIOErr VorlanSequence::GatherPrinterStaticInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                               PRCL::PrclCommandSpec& spec,
                                               const picojson::object& /*args*/,
                                               picojson::object& out) {
    nuvel::String model = info.GetModelName();
    if (IsEmpty(model)) {
        const PIOErr result = io.GetDeviceIDString(&model);
        if (result != PIOErr::OK) {
            TraceLog("GatherPrinterStaticInfo", __LINE__,
                     JoinString("GetDeviceIDString error: ", result));
            return result;
        }
        // Stored only after a successful read, so a failed one leaves info empty and the next call
        // asks again.
        info.SetModelName(model);
    }
    out[KEY_MODEL_NAME] = picojson::value(model.ToUTF8String());

    // Must be taken before SetFirmVersion below, or the comparison would see the new version on
    // both sides and never find a change.
    const std::wstring before = info.GetFirmVersion();
    std::string version;
    const PIOErr firmware = GetFirmVersionString(io, spec, version);
    if (firmware != PIOErr::OK) {
        TraceLog("GatherPrinterStaticInfo", __LINE__,
                 JoinString("GetFirmVersionString error: ", firmware));
        return firmware;
    }
    const nuvel::String stored = VersionText(version);
    info.SetFirmVersion(stored);
    out[KEY_FIRM_VERSION] = picojson::value(version);
    // Compared in the widened form that info holds, not with the raw bytes. When the version is
    // unchanged the cache entry is left alone, so repeated calls do not discard it.
    if (static_cast<std::wstring>(stored) != before) {
        // Another firmware may carry other default media.
        picojson::object none;
        info.SetCache(KEY_DEFAULT_MEDIA, none);
    }

    nuvel::String region = info.GetRegionID();
    if (IsEmpty(region)) {
        const PIOErr result = io.GetDeviceRegionString(&region);
        if (result != PIOErr::OK) {
            TraceLog("GatherPrinterStaticInfo", __LINE__,
                     JoinString("GetDeviceRegionString error: ", result));
            return result;
        }
        info.SetRegionID(region);
    }
    out[KEY_REGION] = picojson::value(region.ToUTF8String());

    // Unlike the steps above, a failed address read does not fail the call: the result is still
    // OK.
    nuvel::String address;
    const PIOErr ip = io.GetIPAddressString(&address);
    if (ip == PIOErr::PrinterNotSupported) {
        // No network connection.
        info.SetIP(nuvel::String());
        // A default picojson value is null, so the host sees the key with no address. After
        // another kind of error the key is not written here and info keeps the address it had.
        out[KEY_IPv4] = picojson::value();
    } else if (ip == PIOErr::OK) {
        // The text for the host has to be made before the next line moves the address away.
        out[KEY_IPv4] = picojson::value(address.ToUTF8String());
        info.SetIP(std::move(address));
    } else {
        TraceLog("GatherPrinterStaticInfo", __LINE__, JoinString("GetIPAddressString error: ", ip));
    }
    return PIOErr::OK;
}

// Sends the "vi" command and copies the "firmwareversion" bytes of the matched reply form. On an
// error return version is left as the caller passed it. A send error is passed on unchanged, while
// an answer that is busy, not available or matches no form becomes PrinterReply.
PIOErr VorlanSequence::GetFirmVersionString(printerIO::PrinterIOFacade& io,
                                            PRCL::PrclCommandSpec& spec, std::string& version) {
    auto pack = spec.vi();
    const printerIO::CommandVO command = pack.SendParams().CreateBinary();
    printerIO::CommandVO reply;
    const PIOErr sent = io.Send(command, &reply);
    if (sent != PIOErr::OK) {
        TraceLog("GetFirmVersionString", __LINE__,
                 JoinString("getting firm version failed: ", sent));
        return sent;
    }
    const PRCL::ReplyResult result = pack.Parse(reply);
    if (result != PRCL::ReplyResult::OK) {
        TraceLog("GetFirmVersionString", __LINE__,
                 JoinString("parsing firm version failed: ", PRCL::ReplyResultText(result)));
        return PIOErr::PrinterReply;
    }
    // ResultParams is not null here, because Parse returns OK only after recording a matched form.
    // The reference points into the pack, so the bytes must be copied out before the pack goes out
    // of scope.
    const PRCL::Bytes& bytes =
        pack.ResultParams()->GetObj(PRCL::PrclArray("firmwareversion")).value();
    version.assign(bytes.begin(), bytes.end());
    return PIOErr::OK;
}

// A best-effort refresh of info: a failed read leaves the value info already had, and the result
// is OK either way. Callers cannot tell from it whether the printer answered.
PIOErr VorlanSequence::GatherPrinterDeviceInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                               PRCL::PrclCommandSpec& spec) {
    std::string version;
    if (GetFirmVersionString(io, spec, version) == PIOErr::OK) {
        info.SetFirmVersion(VersionText(version));
    }
    // The region is asked for only while info has none, as in GatherPrinterStaticInfo.
    if (IsEmpty(info.GetRegionID())) {
        nuvel::String region;
        if (io.GetDeviceRegionString(&region) == PIOErr::OK) {
            info.SetRegionID(std::move(region));
        }
    }
    return PIOErr::OK;
}

// Nothing is sent to the printer. Both keys are set to empty objects, so the host finds them
// present but without entries.
PIOErr VorlanSequence::GatherLongTermInfo(printerIO::PrinterIOFacade& /*io*/, PrinterInfo& /*info*/,
                                          PRCL::PrclCommandSpec& /*spec*/,
                                          const picojson::object& /*args*/, picojson::object& out) {
    out[KEY_MONITORING] = picojson::value(picojson::object());
    out[KEY_JOB_DATA] = picojson::value(picojson::object());
    return PIOErr::OK;
}

// Chooses by the text under KEY_HISTORY: "job" gives OK with nothing added to out, "monitoring"
// gives PrinterNotSupported. A missing key, a value that is not a string or any other text,
// including different letter case, is BadArguments.
PIOErr VorlanSequence::GetHistoryInfoCache(const PrinterInfo& /*info*/,
                                           const picojson::object& args,
                                           picojson::object& /*out*/) {
    const auto it = args.find(KEY_HISTORY);
    if (it == args.end() || !it->second.is<std::string>()) {
        return PIOErr::BadArguments;
    }
    const std::string& kind = it->second.get<std::string>();
    if (kind == "job") {
        return PIOErr::OK;
    }
    if (kind == "monitoring") {
        return PIOErr::PrinterNotSupported;
    }
    return PIOErr::BadArguments;
}

// OK with out untouched means an empty job history, not a failure. Keep it in step with the "job"
// case of GetHistoryInfoCache.
PIOErr VorlanSequence::GetJobInfoCache(const PrinterInfo& /*info*/,
                                       const picojson::object& /*args*/,
                                       picojson::object& /*out*/) {
    return PIOErr::OK;
}

// Gives the same result as the "monitoring" case of GetHistoryInfoCache; change both together.
PIOErr VorlanSequence::GetMonitoringInfoCache(const PrinterInfo& /*info*/,
                                              const picojson::object& /*args*/,
                                              picojson::object& /*out*/) {
    return PIOErr::PrinterNotSupported;
}

// The three overloads share one result, and this one also logs it. None of them reads the
// KEY_DEFAULT_MEDIA cache entry that GatherPrinterStaticInfo resets.
PIOErr VorlanSequence::GetDefaultMediaInfoCache(printerIO::PrinterIOFacade& /*io*/,
                                                PrinterInfo& /*info*/,
                                                PRCL::PrclCommandSpec& /*spec*/,
                                                const picojson::object& /*args*/,
                                                picojson::object& /*out*/) {
    TraceLog("GetDefaultMediaInfoCache", __LINE__,
             JoinString("GetDefaultMediaInfoCache error: ", PIOErr::PrinterNotSupported));
    return PIOErr::PrinterNotSupported;
}

PIOErr VorlanSequence::GetDefaultMediaInfoCache(const PrinterInfo& /*info*/,
                                                const picojson::object& /*args*/,
                                                picojson::object& /*out*/) {
    return PIOErr::PrinterNotSupported;
}

// The list is left as passed in, so entries the caller already had stay.
PIOErr VorlanSequence::GetDefaultMediaInfoCache(const PrinterInfo& /*info*/,
                                                const picojson::object& /*args*/,
                                                std::vector<picojson::value>& /*list*/,
                                                picojson::object& /*out*/) {
    return PIOErr::PrinterNotSupported;
}

// Fails without contacting the printer, matching the cache getters above.
PIOErr VorlanSequence::GatherDefaultMediaInfo(printerIO::PrinterIOFacade& /*io*/,
                                              PrinterInfo& /*info*/,
                                              PRCL::PrclCommandSpec& /*spec*/,
                                              const picojson::object& /*args*/,
                                              picojson::object& /*out*/) {
    return PIOErr::PrinterNotSupported;
}

// The text is not written, so the caller must check the result before using it.
PIOErr VorlanSequence::GetMasterPCInfo(printerIO::PrinterIOFacade& /*io*/,
                                       PRCL::PrclCommandSpec& /*spec*/, nuvel::String& /*text*/) {
    return PIOErr::PrinterNotSupported;
}

// Both arguments are ignored: the answer is the same for every model and region, even empty ones.
bool VorlanSequence::GetAvailable3LayersMedia(const nuvel::String& /*modelName*/,
                                              const nuvel::String& /*regionID*/) {
    return true;
}

}  // namespace PrinterLib
