#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A USB device as the busy check sees it: its sysfs attributes, read as text. Stands in for
// the IOKit device wrapper; the device itself is never opened.
namespace printerIO {

class UsbDevice {
  public:
    // Reads the attributes of one device folder (one that has an "idVendor" file).
    explicit UsbDevice(const std::string& folder);

    // Each is null when its file is missing or unreadable; such a device never matches.
    const std::string* manufacture() const { return manufacturer_.get(); }
    const std::string* product() const { return product_.get(); }
    const std::string* serialNumber() const { return serial_.get(); }
    const std::string* deviceClass() const { return class_.get(); }
    const std::string* deviceSubClass() const { return subClass_.get(); }
    // The vendor ID; false when "idVendor" is missing or no hex number.
    bool vender(uint16_t* id) const;

  private:
    std::unique_ptr<std::string> vendor_;
    std::unique_ptr<std::string> product_;
    std::unique_ptr<std::string> serial_;
    std::unique_ptr<std::string> manufacturer_;
    std::unique_ptr<std::string> class_;
    std::unique_ptr<std::string> subClass_;
};

// The USB device listing under a sysfs-style root ("<root>/<device>/idVendor", ...).
class UsbBus {
  public:
    // Calls `visit` for each device folder until it answers true. Entry errors go to `onError`
    // and the walk goes on. False when the root cannot be listed.
    static bool Walk(const std::string& root, const std::function<bool(const UsbDevice&)>& visit,
                     const std::function<void(const std::string&)>& onError);
};

}  // namespace printerIO
