/*
 * Reads the SNMP and USB settings of the I/O library from environment variables and checks the
 * numeric ones by hand, character by character. Each getter fills a function-local static on its
 * first call, so a variable changed after that has no effect, and threads racing on the first call
 * wait for one initialisation. An unset variable takes its default, while a malformed enterprise
 * or vendor ID is marked invalid and does not fall back to the default.
 */
#include "IOSettings.h"

#include <cstdlib>
#include <cstring>

namespace printerIO {

namespace {

constexpr const char* kDefaultCommunity = "public";
constexpr uint32_t kDefaultEnterprise = 16383;    // placeholder; set the real one per site
constexpr uint16_t kDefaultUsbVendorId = 0xFFFF;  // placeholder: no real vendor

struct VendorSetting {
    bool valid = false;
    uint16_t id = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is no hex digit, since 0 is a real digit value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool ParseSnmpEnterprise(const char* text, uint32_t* out) {
    if (text == nullptr) {
        return false;
    }
    size_t length = std::strlen(text);
    // Five digits hold every value of the range; more can only be out of range (or overflow).
    if (length == 0 || length > 5) {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!IsDigit(text[i])) {
            return false;
        }
        // Cannot overflow: five digits reach 99999 at most. "200" builds 2, 20, 200 and passes the
        // range check below.
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    // Encoded as exactly two base-128 bytes.
    if (value < 128 || value > 16383) {
        return false;
    }
    *out = value;
    return true;
}

bool ParseUsbVendorId(const char* text, uint16_t* out) {
    if (text == nullptr) {
        return false;
    }
    // The second character is read only after a '0', so an empty text is not read past its end.
    // "0x1A2B" becomes 0x1A2B, and a bare "0x" leaves nothing and is refused.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    size_t length = std::strlen(text);
    if (length == 0 || length > 4) {
        return false;
    }
    unsigned value = 0;
    for (size_t i = 0; i < length; ++i) {
        int digit = HexValue(text[i]);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    *out = static_cast<uint16_t>(value);
    return true;
}

const SnmpSettings& GetSnmpSettings() {
    static const SnmpSettings settings = [] {
        SnmpSettings s;
        const char* community = std::getenv("NUVEL_SNMP_COMMUNITY");
        s.community = community != nullptr ? community : kDefaultCommunity;
        const char* enterprise = std::getenv("NUVEL_SNMP_ENTERPRISE");
        if (enterprise == nullptr) {
            s.enterprise = kDefaultEnterprise;
            s.enterpriseValid = true;
        } else {
            // On failure the parser leaves the number untouched, so it stays 0 beside a false
            // flag.
            s.enterpriseValid = ParseSnmpEnterprise(enterprise, &s.enterprise);
        }
        return s;
    }();
    return settings;
}

bool GetUsbVendorId(uint16_t* out) {
    static const VendorSetting setting = [] {
        VendorSetting s;
        const char* text = std::getenv("NUVEL_USB_VENDOR_ID");
        if (text == nullptr) {
            s.id = kDefaultUsbVendorId;
            s.valid = true;
        } else {
            s.valid = ParseUsbVendorId(text, &s.id);
        }
        return s;
    }();
    if (setting.valid) {
        *out = setting.id;
    }
    return setting.valid;
}

}  // namespace printerIO
