/*
 * Builds two small XML announcements from parsed JSON and merges what a poll learnt into a printer
 * row. Both announcement builders take the same path: find the member, cut its numbers to int32
 * with WholeNumber, then let Document wrap the result together with the escaped serial. They
 * assign the output text as their last step, which is why a failure leaves it as it was. Nothing
 * is kept between calls.
 */
#include "VorlanAgentUpdateRules.h"

#include <cstdint>

#include "TruncateTowardZero.h"

namespace Vorlan {
namespace update_rules {

namespace {

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><serial>";

// A JSON number cut towards zero into int32; false for anything else.
bool WholeNumber(const picojson::value& value, int32_t& number) {
    // The type test has to come first, since get fails on a value of another type. A quoted "3" is
    // a string and gives false.
    if (!value.is<double>()) {
        return false;
    }
    return nuvel::TruncateTowardZero(value.get<double>(), number);
}

// Only the serial is escaped here. `element` and `body` go in unchanged, so callers must pass text
// without XML special characters, such as fixed names, digits and commas.
std::string Document(const std::string& serial, const char* element, const std::string& body) {
    std::string text = kXmlHead;
    text += EscapeXmlText(serial);
    text += "</serial><";
    text += element;
    text += ">";
    text += body;
    text += "</";
    text += element;
    text += "></data>";
    return text;
}

}  // namespace

std::string EscapeXmlText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // A single pass over the source means the ampersand of an inserted entity is never escaped
    // again. Quotes stay as they are, which suits character data but not attribute values.
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

bool CurrentBankText(const std::string& serial, const picojson::object& currentMedia,
                     std::string& text) {
    const auto member = currentMedia.find("currentBank");
    int32_t bank = 0;
    // The end test guards the dereference after it. A bank of 2.9 is announced as 2, and -2.9 as
    // -2.
    if (member == currentMedia.end() || !WholeNumber(member->second, bank)) {
        return false;
    }
    text = Document(serial, "currentBankNo", std::to_string(bank));
    return true;
}

bool UpdatedMediaText(const std::string& serial, const picojson::object& media, std::string& text) {
    const auto member = media.find("media");
    if (member == media.end() || !member->second.is<picojson::array>()) {
        return false;
    }
    std::string list;
    for (const picojson::value& element : member->second.get<picojson::array>()) {
        int32_t bank = 0;
        if (!WholeNumber(element, bank)) {
            // One unusable element rejects the whole array, and the part of the list built so far
            // is dropped.
            return false;
        }
        // Every number adds at least one character, so an empty list means the first element. [1,
        // 2.7, 3] gives "1,2,3"; an empty array gives an empty element and true.
        if (!list.empty()) {
            list += ",";
        }
        list += std::to_string(bank);
    }
    text = Document(serial, "updatedMediaNo", list);
    return true;
}

int InterfaceType(uint32_t attributes, const PrinterLib::PrinterInfoValue& info) {
    // The network test wins over the USB bit: 0x21 gives 0, and so does 0x20 with a known IP,
    // while 0x20 without an address gives 2.
    if ((attributes & 0x1u) != 0 || !nuvel::String::NullOrEmpty(&info.IP) ||
        !nuvel::String::NullOrEmpty(&info.IPv6)) {
        return 0;
    }
    if ((attributes & 0x20u) != 0) {
        return 2;
    }
    return 1;
}

bool ApplyLearntValues(VorlanDB::PrinterTable::Data& row, const std::string& serial,
                       int interfaceType, const std::string& region) {
    bool changed = false;
    // An empty serial means nothing was learnt, so the stored one stays.
    if (!serial.empty() && serial != row.printer_id) {
        row.printer_id = serial;
        changed = true;
    }
    if (interfaceType != row.interface_type) {
        row.interface_type = interfaceType;
        changed = true;
    }
    if (!region.empty()) {
        // The bytes are compared before and after because the outcome of SetRegion shows only in
        // media_id. The or keeps a change already found above.
        const std::vector<uint8_t> before = row.media_id;
        row.SetRegion(region);
        changed = changed || row.media_id != before;
    }
    return changed;
}

}  // namespace update_rules
}  // namespace Vorlan
