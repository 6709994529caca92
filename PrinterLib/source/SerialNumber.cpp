#include "SerialNumber.h"

namespace PrinterLib {

bool IsValidSerialNumber(const std::string& serial) {
    constexpr std::size_t kMaxLength = 64;
    if (serial.empty() || serial.size() > kMaxLength || serial == "." || serial == "..") {
        return false;
    }
    for (const char c : serial) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || byte == '/') {
            return false;
        }
    }
    return true;
}

}  // namespace PrinterLib
