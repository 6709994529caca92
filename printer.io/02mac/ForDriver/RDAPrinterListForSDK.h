#pragma once

#include <optional>
#include <string>

#include "PropertyList.h"

typedef struct _http_s http_t;

namespace printerIO {

// The print queues of supported models, read from the print scheduler through libcups. Uses the
// shared PPD reader, so one thread at a time builds a list (the printer search's lock).
class RDAPrinterListForSDK {
  public:
    // Reads the queue's PPD into the shared PPD reader; false without an ID or when the PPD
    // cannot be fetched or read.
    bool readPPD(const std::string& queueID, http_t* session = nullptr);
    // The last PPD read belongs to a supported model.
    bool isCorrespoundQueue() const;
    // The "ModelName" of the last PPD read.
    std::optional<std::string> getDeviceID() const;

    // An array of {"PrinterID": destination name, "QueueName": its "printer-info" (else the
    // name), "DeviceID": the PPD's model name}, in the scheduler's order; empty when the
    // scheduler cannot be reached. Instances (lpoptions) are no queues and are left out.
    plist::ValuePtr getPrinterList();
};

}  // namespace printerIO
