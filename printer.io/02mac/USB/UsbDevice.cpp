/*
 * Lists the USB devices below a sysfs-style folder and takes a snapshot of each one's text
 * attributes. The walk builds a UsbDevice for each entry with a vendor file and hands it to the
 * caller's visitor, which decides whether to go on. All attributes are read in the constructor, so
 * later getters do no file access and a device unplugged meanwhile still answers.
 */
#include "UsbDevice.h"

#include <boost/filesystem.hpp>
#include <fstream>

#include "IOSettings.h"

namespace printerIO {

namespace {

constexpr size_t kMaxAttributeBytes = 4096;

// The attribute file's text without one trailing "\n", at most 4 KiB; null when unreadable.
std::unique_ptr<std::string> ReadAttribute(const std::string& folder, const char* name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    std::string text(kMaxAttributeBytes, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail flags but not the bad flag, so only a
    // real read error is refused here; gcount then gives the true length.
    if (in.bad()) {
        return nullptr;
    }
    text.resize(static_cast<size_t>(in.gcount()));
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return std::make_unique<std::string>(std::move(text));
}

}  // namespace

UsbDevice::UsbDevice(const std::string& folder)
    : vendor_(ReadAttribute(folder, "idVendor")),
      product_(ReadAttribute(folder, "product")),
      serial_(ReadAttribute(folder, "serial")),
      manufacturer_(ReadAttribute(folder, "manufacturer")),
      class_(ReadAttribute(folder, "bDeviceClass")),
      subClass_(ReadAttribute(folder, "bDeviceSubClass")) {}

bool UsbDevice::vender(uint16_t* id) const {
    return vendor_ != nullptr && ParseUsbVendorId(vendor_->c_str(), id);
}

bool UsbBus::Walk(const std::string& root, const std::function<bool(const UsbDevice&)>& visit,
                  const std::function<void(const std::string&)>& onError) {
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) {
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            onError(ec.message());
            break;
        }
        // The try block covers a single entry, so a filesystem error there, such as a device
        // vanishing mid-walk, is reported and the next entry still gets its turn.
        try {
            const std::string folder = it->path().string();
            // Interfaces ("1-1:1.0") and hubs' ports have no idVendor.
            if (!fs::exists(it->path() / "idVendor")) {
                continue;
            }
            if (visit(UsbDevice(folder))) {
                // Stopping early and running to the end both answer true, so a caller must record
                // a match inside the visitor.
                return true;
            }
        } catch (const fs::filesystem_error& e) {
            onError(e.what());
        }
    }
    return true;
}

}  // namespace printerIO
