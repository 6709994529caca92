#pragma once

#include <set>
#include <string>

#include "MakeZPTPortInfo.h"
#include "PropertyList.h"

namespace printerIO {

// Ports of the print queues: every queue of a supported model (RDAPrinterListForSDK) whose
// name the connection-address framework turns into a plug-in address becomes a port dictionary
// {"InfoTargetName": queue name, "InfoPrinterName": its PPD model name, "InfoAddress": the
// address}. All work happens in the constructor, on the calling thread; one thread at a time
// (the printer search's lock), since the PPD reader is shared.
class ZPTPortMaker {
  public:
    // Nothing happens without a plug-in path. An empty model set admits every model.
    ZPTPortMaker(const std::string& pluginPath, const std::set<std::string>& series,
                 PortListCallback callback);
    virtual ~ZPTPortMaker() = default;

    ZPTPortMaker(const ZPTPortMaker&) = delete;
    ZPTPortMaker& operator=(const ZPTPortMaker&) = delete;

    const plist::ValuePtr& GetList() const { return list_; }

  private:
    PortListCallback callback_;
    plist::ValuePtr list_;
};

}  // namespace printerIO
