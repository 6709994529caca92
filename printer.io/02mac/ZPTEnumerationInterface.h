#pragma once

#include <memory>
#include <string>

#include "PropertyList.h"
#include "XPlugin.h"

namespace printerIO {

// The port-enumeration interface of one plug-in instance, loaded from a bundle for one
// enumeration. Gives its reference back on destruction (always the last call). Not copyable;
// one thread at a time.
class ZPTEnumerationInterface {
  public:
    // Loads the plug-in at `bundlePath` (absolute) and takes the interface; an exception on the
    // way counts as no interface.
    explicit ZPTEnumerationInterface(const std::string& bundlePath);
    ~ZPTEnumerationInterface();

    ZPTEnumerationInterface(const ZPTEnumerationInterface&) = delete;
    ZPTEnumerationInterface& operator=(const ZPTEnumerationInterface&) = delete;

    bool IsReady() const { return interface_ != nullptr; }

    // execute(op, in); -1 without an interface.
    int32_t Execute(int32_t op, const void* in);

    // After a successful Execute: the result parsed (null when there is none or it is no
    // property list), then the result freed.
    plist::ValuePtr TakeResult();

  private:
    std::unique_ptr<XPlugin> plugin_;
    void* interface_ = nullptr;
};

}  // namespace printerIO
