// The facade's poll entry points: the monitoring permission, the opening of the printer with
// the first "Updating" status, the poll itself and the monitoring bit.

#include <boost/make_shared.hpp>

#include "Logger.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "PrinterLibFacade.h"
#include "StatusReplyK53.h"
#include "StringJoin.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

using nuvel::TraceLog;

}  // namespace

PrinterMonitoringChecker PrinterLibFacade::CreateMonitoringLock() {
    // The attribute mutex is not held while a semaphore is touched.
    if ((GetAttributes() & kNoAutoMonitoring) == 0) {
        return PrinterMonitoringChecker();
    }
    const std::string serial = BoundSerial();
    // The checker is built from the serial, so without one the caller gets the default checker, as
    // it does when kNoAutoMonitoring is not set.
    if (serial.empty()) {
        return PrinterMonitoringChecker();
    }
    return PrinterMonitoringChecker(serial, ModelForInfo().ToUTF8String());
}

// Returns true when the poll may go on. The opened printer is left in io for the caller, unlike in
// the request operations, whose holder ends with the call.
bool PrinterLibFacade::PreUpdate(IOHolder& io, int& interval, picojson::object& status) {
    if (!valid_) {
        return false;
    }
    const PIOErr opened = OpenPrinterFacade(io);
    // With no printer information there is no status to store or report, so only the result of the
    // open counts.
    if (!printerInfo_) {
        return opened == PIOErr::OK;
    }
    if (opened != PIOErr::OK) {
        // A failed open can still leave a holder; only then can the sequence fill in the offline
        // status and the interval. Otherwise both stay as passed.
        if (io && sequence_) {
            sequence_->SetOffline(*io, *printerInfo_, interval, status);
            if (!status.empty()) {
                TraceLog("PreUpdate", __LINE__, JoinString("status error: ", opened));
            }
        }
        return false;
    }
    const PrinterInfo::StatusPtr stored = printerInfo_->GetStatus();
    // An enabled status is not overwritten by the placeholder, and one that already says Updating
    // is not reported a second time.
    if (stored &&
        (stored->IsEnable() || stored->GetStatus4UI() == IStatusReply::STATUS_CODE_UI::Updating)) {
        return true;
    }
    // A new reply is filled and then stored, so the stored one is not edited in place.
    auto updating = boost::make_shared<StatusReply>();
    if (stored) {
        updating->SetReply(*stored, PIOErr::OK);
    }
    updating->SetStatus4UI(IStatusReply::STATUS_CODE_UI::Updating);
    printerInfo_->SetStatus(updating);
    // Must follow SetStatus, because GetStatus reads the status back from printerInfo_.
    GetStatus(picojson::object(), status);
    return true;
}

PIOErr PrinterLibFacade::Update(printerIO::PrinterIOFacade& io, int& interval,
                                picojson::object& status, picojson::object& media,
                                picojson::object& history1, picojson::object& history2,
                                picojson::object& staticInfo) {
    // Update does not open anything; it relies on io coming from an earlier successful open.
    if (sequence_ && printerInfo_ && commandSpec_) {
        return sequence_->Update(io, *printerInfo_, *commandSpec_, interval, status, media,
                                 history1, history2, staticInfo);
    }
    TraceLog("Update", __LINE__, "fatal error: sequence not allowed.");
    return PIOErr::PrinterOffline;
}

uint16_t PrinterLibFacade::UpdateMonitoringAttribute() {
    // Held for the whole call: the check-only checker never waits. Scoped, so that a throwing
    // checker releases it.
    boost::lock_guard<boost::mutex> lock(attributeMutex_);
    PrinterInfo::StatusPtr stored;
    if (printerInfo_) {
        stored = printerInfo_->GetStatus();
    }
    // With the counter at 0 and no enabled status, the first call grants monitoring unchecked and
    // returns 0x0101. The counter is then 1, so the next call goes on to the checks below and
    // returns 0x0001 or 0x0000.
    if ((!stored || !stored->IsEnable()) && firstPollCounter_ < 1) {
        attributes_ |= kMonitoringAllowed;
        ++firstPollCounter_;
        return 0x0101;
    }
    // Only printers with both flags and a known serial can be refused; all others fall through to
    // the grant at the end.
    if ((attributes_ & kUSB) && (attributes_ & kNoAutoMonitoring)) {
        const std::string serial = BoundSerial();
        if (!serial.empty()) {
            bool allowed = false;
            {
                // The inner block destroys the checker before the attributes are changed.
                const PrinterMonitoringChecker checker(serial, ModelForInfo().ToUTF8String(),
                                                       PrinterMonitoringChecker::check_only);
                allowed = checker.IsAllowedMonitoring();
            }
            if (!allowed) {
                attributes_ &= ~kMonitoringAllowed;
                return 0x0000;
            }
        }
    }
    attributes_ |= kMonitoringAllowed;
    return 0x0001;
}

std::optional<IStatusReply::STATUS_CODE> PrinterLibFacade::GetStatusCode() {
    if (!printerInfo_) {
        return std::nullopt;
    }
    const PrinterInfo::StatusPtr stored = printerInfo_->GetStatus();
    // A stored status that is not enabled counts as no status, so callers do not get a code from
    // it.
    if (!stored || !stored->IsEnable()) {
        return std::nullopt;
    }
    return stored->GetStatusCode();
}

}  // namespace PrinterLib
