// Media answers from the caches only: no printer I/O.

#include <exception>
#include <string>
#include <vector>

#include "Logger.h"
#include "PrinterInfo.h"
#include "TruncateTowardZero.h"
#include "Utility.h"
#include "VorlanDataKey.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

// Banks 1 to 30 are custom and 31 to 80 genuine. These limits are both the check on requested
// numbers and the ranges reported in the answer.
constexpr int kFirstBank = 1;
constexpr int kLastBank = 80;
constexpr int kLastUserBank = 30;
constexpr int kFirstGenuineBank = 31;

picojson::value Number(int value) {
    return picojson::value(static_cast<double>(value));
}

}  // namespace

// Turns the request into a list of bank numbers, looks each one up in the user and genuine caches
// laid together, then adds the ranges and the update date. `out` is cleared on a bad element, so
// the host never gets half an answer.
PIOErr VorlanSequence::GetMediaInfoCache(const PrinterInfo& info, const picojson::object& args,
                                         picojson::object& out) {
    std::vector<picojson::value> requested;
    const auto no = args.find(KEY_NO);
    if (no != args.end() && no->second.is<picojson::array>()) {
        requested = no->second.get<picojson::array>();
        // An empty array is refused rather than answered with ranges alone.
        if (requested.empty()) {
            return PIOErr::BadArguments;
        }
    } else if (no != args.end() && no->second.is<std::string>() &&
               no->second.get<std::string>() == KEY_ALL) {
        // The count is the highest bank of the last standard-media file read by the genuine
        // gathering. Each number still passes the check below, so a count of 81 would refuse the
        // whole request.
        const int count = s_MaxMediaCount.load();
        for (int bank = kFirstBank; bank <= count; ++bank) {
            requested.push_back(Number(bank));
        }
    } else {
        return PIOErr::BadArguments;
    }

    // The custom cache decides whether there is an answer at all: while it is empty the result is
    // NoData, even if genuine media is cached.
    picojson::object media = info.CopyCache<picojson::object>(KEY_USER_MEDIA_CACHE);
    if (media.empty()) {
        return PIOErr::NoData;
    }
    // A user member keeps its place over a genuine member of the same name.
    const picojson::object genuine = info.CopyCache<picojson::object>(KEY_GENUINE_MEDIA_CACHE);
    media.insert(genuine.begin(), genuine.end());

    try {
        for (const picojson::value& element : requested) {
            // The cut is toward zero, so 5.9 asks for bank 5, while 0.5 becomes 0 and is refused.
            int bank = 0;
            // get<double> throws for an element that is no number.
            if (!nuvel::TruncateTowardZero(element.get<double>(), bank) || bank < kFirstBank ||
                bank > kLastBank) {
                out.clear();
                return PIOErr::BadArguments;
            }
            const std::string name = std::to_string(bank);
            const auto found = media.find(name);
            // A bank in neither cache gets a JSON null, so every requested number has a member in
            // the answer. A number given twice just writes the same member again.
            out[name] = found != media.end() ? found->second : picojson::value();
        }
    } catch (const std::exception& e) {
        // A malformed request answers, rather than leave the host without a reply.
        nuvel::Logger::GetLogger()->LogTrace("GetMediaInfoCache", __LINE__,
                                             nuvel::string_util::JoinString("error: ", e.what()));
        out.clear();
        return PIOErr::BadArguments;
    }
    out[KEY_GENUINE_MIN] = Number(kFirstGenuineBank);
    out[KEY_GENUINE_MAX] = Number(kLastBank);
    out[KEY_USER_MIN] = Number(kFirstBank);
    out[KEY_USER_MAX] = Number(kLastUserBank);
    out[KEY_VERSION] = Number(0);
    // The stamp is that of the last gathering that found changed custom banks, not the time of
    // this answer.
    out[KEY_UTC] = picojson::value(info.CopyCache<std::string>(KEY_MEDIA_UPDATE_DATE));
    return PIOErr::OK;
}

// Serves custom banks only: a number outside 1 to 30 gives null without a look at the caches, and
// so does a bank not yet gathered.
picojson::value GetMediaCache(const PrinterInfo& info, int bank) {
    if (bank < kFirstBank || bank > kLastUserBank) {
        return picojson::value();
    }
    const picojson::object user = info.CopyCache<picojson::object>(KEY_USER_MEDIA_CACHE);
    const auto found = user.find(std::to_string(bank));
    return found != user.end() ? found->second : picojson::value();
}

picojson::value GetGeniueMediaCache(const PrinterInfo& info, int paperType) {
    const picojson::object genuine = info.CopyCache<picojson::object>(KEY_GENUINE_MEDIA_CACHE);
    // Member-name order: "10" before "2".
    for (const auto& member : genuine) {
        // The genuine cache also holds its lowest and highest bank as plain numbers beside the
        // records, and these must be passed over.
        if (!member.second.is<picojson::object>()) {
            continue;
        }
        const picojson::object& record = member.second.get<picojson::object>();
        const auto base = record.find(KEY_LEGACY_BASE_MEDIA);
        int type = 0;
        // The type test comes before get<double>, which would otherwise throw. The base media is
        // cut toward zero before it is compared, and the first match wins.
        if (base != record.end() && base->second.is<double>() &&
            nuvel::TruncateTowardZero(base->second.get<double>(), type) && type == paperType) {
            return member.second;
        }
    }
    return picojson::value();
}

}  // namespace PrinterLib
