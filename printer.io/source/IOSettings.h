#pragma once

#include <cstdint>
#include <string>

// Settings of the I/O library, taken from the environment once per process.
namespace printerIO {

// NUVEL_SNMP_COMMUNITY (default "public") and NUVEL_SNMP_ENTERPRISE (decimal 128..16383,
// default 16383, a placeholder). The community is a secret: never log it.
struct SnmpSettings {
    bool enterpriseValid = false;  // false: every SNMP request is refused
    uint32_t enterprise = 0;
    std::string community;
};
const SnmpSettings& GetSnmpSettings();

// The enterprise number from its text; false for anything but decimal 128..16383.
bool ParseSnmpEnterprise(const char* text, uint32_t* out);

// NUVEL_USB_VENDOR_ID: 1-4 hex digits, "0x" optional (default FFFF, a placeholder). False when
// the setting is invalid: then no device matches.
bool GetUsbVendorId(uint16_t* out);
bool ParseUsbVendorId(const char* text, uint16_t* out);

}  // namespace printerIO
