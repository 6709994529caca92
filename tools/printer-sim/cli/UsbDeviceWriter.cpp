// usb: a fake device of the sysfs USB listing under the system root, as the agent's busy probe
// reads it.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "CliCommands.h"
#include "SimState.h"
#include "SimValues.h"
#include "SystemRoot.h"

namespace printersim {

namespace {

const char kUsbDevices[] = "/sys/bus/usb/devices/";
// The files that "off" removes. It must name each file that "on" writes, or the folder would not
// be empty and rmdir would leave it behind.
const char* const kFiles[] = {"idVendor",     "product",      "serial",
                              "manufacturer", "bDeviceClass", "bDeviceSubClass"};
// Placeholder, as in the agent: no real vendor.
const char kDefaultVendor[] = "ffff";

// NUVEL_USB_VENDOR_ID as four lower-case hex digits; 1-4 hex digits, "0x" optional.
bool VendorSetting(std::string* vendor) {
    const char* text = std::getenv("NUVEL_USB_VENDOR_ID");
    if (text == nullptr) {
        *vendor = kDefaultVendor;
        return true;
    }
    // Skips the prefix, so that the length limit counts digits only.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    const std::size_t length = std::strlen(text);
    // Checked before the conversion, because strtoul would accept a sign or leading blanks and
    // stop silently at the first wrong character. A bare "0x" has length 0 here and is refused.
    if (length == 0 || length > 4 || std::strspn(text, "0123456789abcdefABCDEF") != length) {
        return false;
    }
    char formatted[8];
    // Pads with zeros and lowers the case: "0x4A" becomes "004a".
    std::snprintf(formatted, sizeof(formatted), "%04lx", std::strtoul(text, nullptr, 16));
    *vendor = formatted;
    return true;
}

// The path must end in a slash, since only folders followed by one are made.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text << "\n";
    return static_cast<bool>(out);
}

}  // namespace

int RunUsb(const std::string& statePath, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 || (arguments[0] != "on" && arguments[0] != "off")) {
        return Fail("usb takes on or off");
    }
    // The folder is named after the state path, so "on" and "off" for the same state find the same
    // device.
    const std::string device = nuvel::SystemPath(kUsbDevices) + StateFileName(statePath) + "/";
    if (arguments[0] == "off") {
        // Needs neither the state nor the vendor setting, and ignores errors of the removals:
        // switching off a device that is not there succeeds.
        for (const char* file : kFiles) {
            ::unlink((device + file).c_str());
        }
        ::rmdir(device.c_str());
        return 0;
    }
    std::string vendor;
    // The vendor and the state are both read before anything is created, so a bad setting or an
    // unreadable state leaves no partial device.
    if (!VendorSetting(&vendor)) {
        return Fail("NUVEL_USB_VENDOR_ID is not 1-4 hex digits");
    }
    picojson::object state;
    std::string error;
    if (!StateFile(statePath).Load(&state, &error)) {
        return Fail(error);
    }
    const std::string* serial = StringMember(state, "serial");
    const std::string* deviceId = StringMember(state, "deviceID");
    const std::string product = "NUVEL " + ModelOfState(deviceId != nullptr ? *deviceId : "");
    // The folder has to come first, as the files go into it; the chain stops at the first step
    // that fails.
    if (!MakeFolders(device) || !WriteText(device + "idVendor", vendor) ||
        !WriteText(device + "product", product) ||
        !WriteText(device + "serial", serial != nullptr ? *serial : "") ||
        !WriteText(device + "manufacturer", "NUVEL") || !WriteText(device + "bDeviceClass", "00") ||
        !WriteText(device + "bDeviceSubClass", "00")) {
        return Fail("cannot write the device under " + device);
    }
    return 0;
}

}  // namespace printersim
