#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PropertyList.h"

// Port enumeration through the I/O plug-in's enumeration interface. Every form delivers a list
// dictionary whose "InfoPrinterList" holds the port dictionaries ("InfoTargetName",
// "InfoPrinterName", "InfoAddress", "InfoIOXType", "InfoDeviceID", "InfoTCPIPAddress").
// Failures only give fewer ports; nothing is logged or thrown.
namespace printerIO {

// Receives the list dictionary (null only when the whole-list answer held none).
using PortListCallback = std::function<void(const plist::ValuePtr& list)>;

// All work happens in the constructors, on the calling thread (the network form waits for its
// probes there); the object is meant to go right after. Not copyable.
class MakeZPTPortInfo {
  public:
    // Local ports (operation 2) of the supported-model dictionary, whose "InfoZPTPluginPath"
    // names the plug-in. The callback runs with the (possibly empty) list even when the plug-in
    // fails, and not at all without a dictionary or path.
    MakeZPTPortInfo(const plist::ValuePtr& supportedModels, PortListCallback callback);

    // One probe (operation 4) per address, first array then second, run concurrently; each
    // port's "InfoTCPIPAddress" is the probed address, ports in completion order. Nothing runs
    // and the callback is not called without a path or without any address.
    MakeZPTPortInfo(const std::string& pluginPath, const std::vector<std::string>& first,
                    const std::vector<std::string>& second, PortListCallback callback);

    // The whole port list (operation 10), fetched 2 s after the call. The callback always runs
    // when a path is given.
    MakeZPTPortInfo(const std::string& pluginPath, PortListCallback callback);

    virtual ~MakeZPTPortInfo() = default;

    MakeZPTPortInfo(const MakeZPTPortInfo&) = delete;
    MakeZPTPortInfo& operator=(const MakeZPTPortInfo&) = delete;

    const plist::ValuePtr& GetList() const { return list_; }

  private:
    PortListCallback callback_;
    plist::ValuePtr list_;
};

}  // namespace printerIO
