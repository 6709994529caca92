#pragma once

#include <picojson.h>

#include "PIOErr.h"

namespace PrinterLib {

class StatusReply;

// Writes the status object of `reply` into `out` (published as NotifyStatus and answered by
// GetStatus). Replaces the members it writes and leaves other members alone. Only reads the
// reply, keeps no state, and always returns OK.
PIOErr Status2Json(const StatusReply& reply, picojson::object& out);

}  // namespace PrinterLib
