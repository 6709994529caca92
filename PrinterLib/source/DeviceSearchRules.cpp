/*
 * Turns plain values into the decisions of a device search and keeps nothing between calls. A
 * dummy line first loses its carriage return, is then tested for skipping and only then split; its
 * connection field finally picks the attribute word. For a found printer the name filter comes
 * first, then the choice to open it, and last the choice to report it. Those last two test the
 * same attribute bit, but each has its own exceptions.
 */
#include "DeviceSearchRules.h"

#include <algorithm>
#include <stdexcept>

namespace PrinterLib {
namespace device_search {

namespace {

constexpr size_t kDummyFieldCount = 8;
constexpr uint32_t kDummyNetworkWord = 21;  // 0x15: network, 0x4, monitoring allowed
// 38 is 32 + 4 + 2 and so carries kNoAutoMonitoring (32); 21 is 16 + 4 + 1 and does not.
constexpr uint32_t kDummyUsbWord = 38;      // 0x26: USB, 0x4, no automatic monitoring

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

std::unordered_map<std::string, std::string> SearchModelNames() {
    // The PostScript keys are spelt as the printers report them: "PS Series" for the first two
    // families, "SeriesPS" without a blank for the last two.
    return {
        {"NUVEL RX-K4200 Series", "NUVEL RX-K4200 Series"},
        {"NUVEL RX-K4200 PS Series", "NUVEL RX-K4200 Series"},
        {"NUVEL RX-K6200 Series", "NUVEL RX-K6200 Series"},
        {"NUVEL RX-K6200 PS Series", "NUVEL RX-K6200 Series"},
        {"NUVEL RX-K5300W Series", "NUVEL RX-K5300W Series"},
        {"NUVEL RX-K5300W SeriesPS", "NUVEL RX-K5300W Series"},
        {"NUVEL RX-J3900W Series", "NUVEL RX-J3900W Series"},
        {"NUVEL RX-J3900W SeriesPS", "NUVEL RX-J3900W Series"},
    };
}

std::string WithoutCarriageReturn(const std::string& line) {
    if (!line.empty() && line.back() == '\r') {
        return line.substr(0, line.size() - 1);
    }
    return line;
}

bool IsDummyLineSkipped(const std::string& line) {
    return line.empty() || line[0] == '#';
}

DummyPrinterLine ParseDummyPrinterLine(const std::string& line) {
    std::vector<std::string> fields;
    size_t begin = 0;
    // Empty fields between commas are kept, and text after the eighth field is dropped. "A,,C,"
    // gives "A", "" and "C": after the last comma `begin` equals the size, so the loop ends.
    while (begin < line.size() && fields.size() < kDummyFieldCount) {
        const size_t comma = line.find(',', begin);
        if (comma == std::string::npos) {
            fields.push_back(line.substr(begin));
            break;
        }
        fields.push_back(line.substr(begin, comma - begin));
        begin = comma + 1;
    }
    // Only an empty line arrives here without a field; the fill below needs one, because back() on
    // an empty vector is undefined.
    if (fields.empty()) {
        fields.emplace_back();
    }
    // "P1,M1" puts "M1" into every field from serial to connection, so the line counts as USB.
    while (fields.size() < kDummyFieldCount) {
        fields.push_back(fields.back());
    }
    return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
}

uint32_t DummyAttributeWord(const std::string& connection) {
    return connection == "TCP" ? kDummyNetworkWord : kDummyUsbWord;
}

bool IsProbeOpening(bool force, bool isNew, uint32_t attributes) {
    return force || isNew || (attributes & kNoAutoMonitoring) == 0;
}

bool IsProbeReporting(uint32_t attributes, bool hasBoundSerial) {
    return (attributes & kNoAutoMonitoring) == 0 || hasBoundSerial;
}

bool IsInNameFilter(const std::vector<std::string>& filter, const nuvel::String& printerName) {
    if (filter.empty()) {
        return true;
    }
    try {
        const std::string name = printerName.ToUTF8String();
        // The emptiness test keeps a nameless printer out even when the filter holds an empty
        // entry.
        return !name.empty() && Contains(filter, name);
    } catch (const std::range_error&) {
        return false;  // a name that has no UTF-8 form equals no filter entry
    }
}

bool IsListedAddress(const std::vector<std::string>& first, const std::vector<std::string>& second,
                     const std::string& address) {
    return Contains(first, address) || Contains(second, address);
}

}  // namespace device_search
}  // namespace PrinterLib
