#pragma once

// The decisions of the facade-side device search and online check that need no printer: the
// model-name table, the dummy-printer lines, and which found printers are opened, reported or
// checked. Pure functions; any thread.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "NVString.h"

namespace PrinterLib {
namespace device_search {

// The model-name table given to the printer search before each device search: every model of
// the four families and its PostScript variant, each mapped to the family's model name.
std::unordered_map<std::string, std::string> SearchModelNames();

// One printer line of the dummy-printer file, its eight fields in file order.
struct DummyPrinterLine {
    std::string name;         // facade name, record name and identity
    std::string model;        // model name
    std::string serial;       // serial number
    std::string firmVersion;  // firmware version
    std::string ipv4;         // IPv4 address
    std::string ipv6;         // IPv6 address
    std::string regionID;     // region ID
    std::string connection;   // "TCP" for a network printer, anything else for USB
};

// The line without its one trailing carriage return, when it has one.
std::string WithoutCarriageReturn(const std::string& line);
// True for a line that holds no printer: empty, or starting with "#". Expects the line without
// its carriage return.
bool IsDummyLineSkipped(const std::string& line);
// Splits the fields at ",", untrimmed. A trailing "," ends the last field and starts none; when
// the line has fewer than eight fields, each missing one repeats the last field it has.
DummyPrinterLine ParseDummyPrinterLine(const std::string& line);
// 21 (network, monitoring) for exactly "TCP", else 38 (USB, automatic monitoring not allowed).
uint32_t DummyAttributeWord(const std::string& connection);

// Bit 0x20 of the attribute word: a USB printer that may not be monitored automatically.
constexpr uint32_t kNoAutoMonitoring = 0x20;

// Whether the probe opens a found printer: when forced, when it is new, or when it may be
// monitored automatically. `attributes` is the facade's word after the search's word was set.
bool IsProbeOpening(bool force, bool isNew, uint32_t attributes);
// Whether the probe reports a found printer: when it may be monitored automatically, or when
// the facade is bound to printer information with a serial.
bool IsProbeReporting(uint32_t attributes, bool hasBoundSerial);

// Whether `printerName` passes the name filter: an empty filter passes every name; otherwise
// the name must be non-empty and one of the filter's entries (UTF-8, exact).
bool IsInNameFilter(const std::vector<std::string>& filter, const nuvel::String& printerName);
// Whether `address` (UTF-8) is an entry of the first list or, failing that, of the second.
bool IsListedAddress(const std::vector<std::string>& first, const std::vector<std::string>& second,
                     const std::string& address);

}  // namespace device_search
}  // namespace PrinterLib
