#pragma once

// Rules shared by the request handlers, kept free of the agent object so that they can be
// tested on their own.

#include <string>

#include <picojson.h>

#include "PIOErr.h"
#include "PrinterID.h"
#include "Utility.h"
#include "VorlanMessageFormat.h"

namespace VorlanAgentHandlers {

// The code a "timeout" answers with: -11 (ServerBusy) while the cached status word is the
// text "Updating", -9 (Timeout) otherwise. `statusCache` is null when the cache mutex was
// busy: the deadline watcher never waits for it.
PIOErr TimeoutCode(const picojson::object* statusCache);

// Whether the core may serve the message at all: a request whose device is not empty.
inline bool IsServable(const Vorlan::VorlanMessageFormat& request) {
    return request.kind == Vorlan::MESSAGE_REQUEST && !request.printerID.Empty();
}

// The printer a forced update runs for: the request's serial number and device name.
inline Vorlan::PrinterID UpdateTarget(const Vorlan::VorlanMessageFormat& request) {
    Vorlan::PrinterID target;
    target.serial = request.printerID.serial;
    target.name = request.printerID.name;
    return target;
}

inline std::string ReceivedText(const std::string& type) {
    return nuvel::string_util::JoinString("Request: ", type, " received");
}

inline std::string ResultText(const std::string& type, PIOErr result) {
    return nuvel::string_util::JoinString("Request: ", type, " result: ", result);
}

}  // namespace VorlanAgentHandlers
