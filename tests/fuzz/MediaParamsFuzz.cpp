// The custom-media parameter formats in both directions. First byte even: the rest is a
// parameter list as the printer sends it (read into a media record, which must write back and
// read again to the same members), and also a bank list. First byte odd: the rest is a JSON
// bank object as registration receives it (written, read and written again to the same bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <picojson.h>

#include "CustomMediaParamK53.h"
#include "FuzzCheck.h"
#include "VorlanDataKey.h"
#include "VorlanMessageFormat.h"

namespace {

using PrinterLib::MEDIA_PARAM;
using PrinterLib::MEDIA_SETTINGS;
using PrinterLib::MediaInfoParser;

// Reads one bank's record from a parameter list; false when the printer's list is unreadable
// (an id missing, a roll-margin selector unknown).
bool Read(const std::vector<uint8_t>& list, picojson::object& record) {
    const MediaInfoParser parser;
    const std::map<MEDIA_SETTINGS, MEDIA_PARAM> params = parser.Parse00(list.data(), list.size());
    for (const auto& entry : params) {
        // Each record lies wholly inside the list.
        FUZZ_CHECK(entry.second >= list.data());
        FUZZ_CHECK(entry.second + 2 + entry.second[1] <= list.data() + list.size());
        FUZZ_CHECK(entry.second[0] == entry.first);
    }
    try {
        PrinterLib::ReadCustomMedia(params, record);
        return true;
    } catch (const std::out_of_range&) {
        return false;
    } catch (const char* what) {
        FUZZ_CHECK(std::string(what) == PrinterLib::kRollMarginError);
        return false;
    }
}

// The members that writing carries unchanged: all but the flag written as 1, the duty factors
// and the profile written empty, and a name longer than the 60 bytes written.
void CheckSameWrittenMembers(const picojson::object& first, const picojson::object& second) {
    for (const auto& member : first) {
        const std::string& name = member.first;
        if (name == PrinterLib::KEY_REGISTERED_FLAG ||
            name == PrinterLib::KEY_MULTI_DUTY_FACTOR_COLOR ||
            name == PrinterLib::KEY_MULTI_DUTY_FACTOR_BLACK ||
            name == PrinterLib::KEY_ICC_PROFILE) {
            continue;
        }
        if (name == PrinterLib::KEY_MEDIA_NAME && member.second.get<std::string>().size() > 60) {
            continue;
        }
        const auto it = second.find(name);
        FUZZ_CHECK(it != second.end());
        FUZZ_CHECK(it->second == member.second);
    }
}

void FromPrinter(const std::vector<uint8_t>& bytes) {
    const MediaInfoParser parser;
    const std::vector<PrinterLib::MEDIA_LIST> banks = parser.ParseC0(bytes.data(), bytes.size());
    FUZZ_CHECK(banks.size() == (bytes.size() < 9 ? 0 : bytes.size() / 9));
    for (std::size_t k = 0; k < banks.size(); ++k) {
        FUZZ_CHECK(banks[k] == bytes.data() + 9 * k);
        // The bytes media gathering and registration look at.
        volatile uint8_t seen = banks[k][2] | banks[k][5] | banks[k][7] | banks[k][8];
        (void)seen;
    }

    picojson::object record;
    if (!Read(bytes, record)) {
        return;
    }
    std::vector<uint8_t> list;
    std::string failed;
    // A record read from the printer always holds what writing needs.
    FUZZ_CHECK(PrinterLib::WriteCustomMedia(record, list, failed));
    picojson::object again;
    FUZZ_CHECK(Read(list, again));
    CheckSameWrittenMembers(record, again);
}

void FromRequest(const std::string& text) {
    // The request parser refuses deeper nesting and numbers beyond a double before any
    // arguments reach registration.
    if (std::count(text.begin(), text.end(), '[') + std::count(text.begin(), text.end(), '{') >
        Vorlan::VorlanMessageFormat::MAX_NESTING) {
        return;
    }
    picojson::value document;
    std::string error;
    try {
        picojson::parse(document, text.begin(), text.end(), &error);
    } catch (const std::overflow_error&) {
        return;
    }
    if (!error.empty() || !document.is<picojson::object>()) {
        return;
    }
    std::vector<uint8_t> list;
    std::string failed;
    if (!PrinterLib::WriteCustomMedia(document.get<picojson::object>(), list, failed)) {
        FUZZ_CHECK(!failed.empty());
        return;
    }
    // Reading normalises once (trailing blanks of the name); after that the form is fixed.
    picojson::object first;
    FUZZ_CHECK(Read(list, first));
    std::vector<uint8_t> second;
    FUZZ_CHECK(PrinterLib::WriteCustomMedia(first, second, failed));
    picojson::object again;
    FUZZ_CHECK(Read(second, again));
    FUZZ_CHECK(picojson::value(again) == picojson::value(first));
    std::vector<uint8_t> third;
    FUZZ_CHECK(PrinterLib::WriteCustomMedia(again, third, failed));
    FUZZ_CHECK(third == second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        FromPrinter(std::vector<uint8_t>(data + 1, data + size));
    } else {
        FromRequest(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    return 0;
}
