/*
 * Decides whether a serial number is plain enough to use and replaces a bad one with an empty
 * string, logging what was dropped.
 */
#include "SerialNumber.h"

#include <cstdint>
#include <vector>

#include "Base64.h"
#include "Logger.h"
#include "StringJoin.h"

namespace PrinterLib {

bool IsValidSerialNumber(const std::string& serial) {
    constexpr std::size_t kMaxLength = 64;
    if (serial.empty() || serial.size() > kMaxLength || serial == "." || serial == "..") {
        return false;
    }
    for (const char c : serial) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Space (0x20) and "~" (0x7E) are the outermost bytes accepted.
        if (byte < 0x20 || byte > 0x7E || byte == '/') {
            return false;
        }
    }
    return true;
}

std::string BindableSerialNumber(const std::string& serial, const char* function, int line) {
    if (serial.empty() || IsValidSerialNumber(serial)) {
        return serial;
    }
    // Base64 keeps control bytes and line breaks of the rejected text out of the log.
    nuvel::Logger::GetLogger()->LogTrace(
        function, line,
        nuvel::string_util::JoinString(
            "invalid serial number ignored: ",
            nuvel::EncodeToBase64(std::vector<uint8_t>(serial.begin(), serial.end()))));
    return std::string();
}

}  // namespace PrinterLib
