/*
 * Walks the destinations CUPS reports and turns those with an accepted PPD into property-list
 * records. For each destination the PPD is loaded into the shared RDAPPDForSDK, and the match test
 * and the model name are then asked of that same object, so the steps must keep this order with no
 * other PPD read in between. One scheduler connection serves both the listing and the PPD reads.
 */
#include "RDAPrinterListForSDK.h"

#include <cups/cups.h>

#include <memory>

#include "CupsSession.h"
#include "RDAPPDForSDK.h"

namespace printerIO {

namespace {

// Carries the array length because cupsFreeDests needs it and the unique_ptr keeps just the
// pointer.
struct DestsFree {
    int count;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

plist::ValuePtr Text(const std::string& text) {
    return std::make_shared<plist::Value>(text);
}

}  // namespace

bool RDAPrinterListForSDK::readPPD(const std::string& queueID, http_t* session) {
    std::shared_ptr<RDAPPDForSDK> ppd = RDAPPDForSDK::sharedManager();
    if (queueID.empty() || ppd == nullptr) {
        return false;
    }
    return ppd->readWithPrinterID(queueID, session);
}

bool RDAPrinterListForSDK::isCorrespoundQueue() const {
    std::shared_ptr<RDAPPDForSDK> ppd = RDAPPDForSDK::sharedManager();
    return ppd != nullptr && ppd->correspondence();
}

std::optional<std::string> RDAPrinterListForSDK::getDeviceID() const {
    std::shared_ptr<RDAPPDForSDK> ppd = RDAPPDForSDK::sharedManager();
    return ppd != nullptr ? ppd->modelName() : std::nullopt;
}

plist::ValuePtr RDAPrinterListForSDK::getPrinterList() {
    plist::Array records;
    CupsSession session;
    if (session.get() != nullptr) {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(session.get(), &dests);
        // Takes ownership before the loop, so an exception while a record is built still frees the
        // array. The names and options point into it, which is why Text goes through std::string.
        std::unique_ptr<cups_dest_t, DestsFree> owned(dests, DestsFree{count});
        for (int i = 0; i < count; ++i) {
            const cups_dest_t& dest = dests[i];
            if (dest.name == nullptr || dest.instance != nullptr) {
                continue;
            }
            // isCorrespoundQueue takes no queue name and answers for the shared reader's current
            // PPD. The short circuit keeps a queue whose read failed from being judged by it.
            if (!readPPD(dest.name, session.get()) || !isCorrespoundQueue()) {
                continue;
            }
            const std::optional<std::string> model = getDeviceID();
            if (!model || model->empty()) {
                continue;
            }
            const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
            plist::Dict record;
            record["PrinterID"] = Text(dest.name);
            // An empty "printer-info" counts as missing: queue "office" with the option set to ""
            // is listed as "office".
            record["QueueName"] = Text(info != nullptr && info[0] != '\0' ? info : dest.name);
            record["DeviceID"] = Text(*model);
            records.push_back(std::make_shared<plist::Value>(std::move(record)));
        }
    }
    return std::make_shared<plist::Value>(std::move(records));
}

}  // namespace printerIO
