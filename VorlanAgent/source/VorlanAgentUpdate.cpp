// One monitoring update: a poll of the printer through its facade and what it publishes,
// announces and writes back. The order of the steps is the order of the notifications.

#include <cxxabi.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "Logger.h"
#include "PrinterIOFacade.h"
#include "PrinterInfoValue.h"
#include "PrinterLibFacade.h"
#include "PrinterMonitoringChecker.h"
#include "PrinterTable.h"
#include "StringJoin.h"
#include "VorlanAgent.h"
#include "VorlanDataKey.h"

namespace {

const char kCurrentBank[] = "currentBank";

// A member's value, null when missing.
picojson::value Member(const picojson::object& object, const std::string& name) {
    // Uses find because operator[] would insert a null member. Two missing members compare equal,
    // as null equals null.
    const auto it = object.find(name);
    return it == object.end() ? picojson::value() : it->second;
}

// Announcements never hold up or fail an update: one that cannot even start is dropped.
void StartDetached(std::function<void()> body) {
    try {
        // Nobody joins the thread, so the body must own all it uses.
        std::thread(std::move(body)).detach();
    } catch (abi::__forced_unwind&) {
        // Thread cancellation unwinds through this exception, and swallowing it would abort the
        // process.
        throw;
    } catch (...) {
    }
}

}  // namespace

// Rewrites printerID with the serial number and name it settles on. Force goes ahead even when
// monitoring is not allowed, and publishes the status and attributes even if nothing changed.
PIOErr VorlanAgent::Update(Vorlan::PrinterID& printerID, int& interval, bool force) {
    nuvel::String model;
    {
        VorlanDB::PrinterTable table;
        VorlanDB::PrinterTable::Data row;
        // Without a row the caller's serial number stands and the model stays empty.
        if (table.get(printerName_.ToUTF8String(), row)) {
            printerID.serial = nuvel::String(row.printer_id);
            model = nuvel::String(row.model);
        }
    }
    printerID.name = printerName_;

    // Publishes the event first, so it lacks the members the status line adds as null; the
    // cache gets them, and the status object is left empty for the poll to fill.
    const auto publishStatus = [this, &printerID](picojson::object& status) {
        Publish("NotifyStatus", printerID, status);
        const std::string line = nuvel::string_util::JoinString(
            "notify status: ", status[PrinterLib::KEY_STATUS_UI].serialize(),
            ", statusRaw: ", status["statusRaw"].serialize(),
            ", error: ", status["error"].serialize(), ", warning: ", status["warning"].serialize());
        nuvel::Logger::GetLogger()->LogTrace("Update", __LINE__, line);
        std::lock_guard<std::mutex> lock(cacheMutex_);
        statusCache_ = std::move(status);
        // A moved-from map has unspecified contents, and the later empty() tests rely on a truly
        // empty one.
        status.clear();
    };

    // Released in reverse order at the end: printer, then monitoring lock, then facade.
    PrinterLib::FacadeHandle facade = PrinterLib::PrinterLibFacade::CreateInstance(
        printerID.name, &model, &printerID.serial, attributes_);
    if (!facade) {
        return PIOErr::PrinterNotExists;
    }
    const PrinterLib::PrinterMonitoringChecker checker = facade->CreateMonitoringLock();
    if (!force && !checker.IsMonitoringOK()) {
        return PIOErr::PrinterBusy;
    }
    // Read before PreUpdate, so that changes made while opening the printer also count in the
    // comparison at the end.
    const uint32_t before = facade->GetAttributes();
    PrinterLib::PrinterLibFacade::IOHolder printer;
    picojson::object status;
    const bool opened = facade->PreUpdate(printer, interval, status);
    // Leaves without any notification, even when forced. A printer that is set but not opened goes
    // on: its status and attributes can still be published, and the result is PrinterOffline.
    if (!printer) {
        return PIOErr::PrinterOffline;
    }
    if (!status.empty()) {
        printerID.serial = facade->GetInfo().serial;
        publishStatus(status);
    }

    PIOErr result = PIOErr::PrinterOffline;
    uint32_t after = 0;
    if (!opened) {
        after = facade->GetAttributes();
    } else {
        const picojson::object none;
        picojson::object currentBefore;
        // The bank must be read before the poll, which may change it.
        facade->GetCurrentMedia(none, currentBefore);
        picojson::object media;
        picojson::object monitoringHistory;
        picojson::object jobHistory;
        picojson::object staticInfo;
        // The status is empty at this point, so what comes back is news from this poll; one update
        // can thus publish two statuses.
        result = facade->Update(*printer, interval, status, media, monitoringHistory, jobHistory,
                                staticInfo);
        const PrinterLib::PrinterInfoValue info = facade->GetInfo();
        // A failed poll that was not forced skips these notifications, but the database and
        // attributes steps below still run.
        if (result == PIOErr::OK || force) {
            printerID.serial = info.serial;
            const std::string serial = info.serial.ToUTF8String();
            // When the poll reports no status, a forced update asks for it outright, so the caller
            // still gets one.
            if (force && status.empty()) {
                facade->GetStatus(none, status);
            }
            if (!status.empty()) {
                publishStatus(status);
                picojson::object currentAfter;
                facade->GetCurrentMedia(none, currentAfter);
                // Looked at only when a status was published. If the bank was 1 before the poll
                // and is 2 now, it is announced; 1 and 1 is not.
                if (Member(currentAfter, kCurrentBank) != Member(currentBefore, kCurrentBank)) {
                    // Captures copies and not the agent, since the thread may outlive this call.
                    StartDetached([serial, currentAfter] {
                        PublishUpdateCurrentBankNum(serial, currentAfter);
                    });
                }
            }
            if (!media.empty()) {
                const std::string changed = Member(media, PrinterLib::KEY_MEDIA).serialize();
                // Both the text above and this copy must be taken before the move into Publish
                // empties media.
                picojson::object announced = media;
                Publish("NotifyMedia", printerID, std::move(media));
                StartDetached([serial, announced] { PublishUpdateMedia(serial, announced); });
                nuvel::Logger::GetLogger()->LogTrace(
                    "Update", __LINE__,
                    nuvel::string_util::JoinString("notify media update: ", changed));
            }
            if (!monitoringHistory.empty()) {
                Publish("NotifyHistory", printerID, std::move(monitoringHistory));
                nuvel::Logger::GetLogger()->LogTrace("Update", __LINE__,
                                                     std::string("notify monitoring info update"));
            }
            if (!jobHistory.empty()) {
                Publish("NotifyHistory", printerID, std::move(jobHistory));
                nuvel::Logger::GetLogger()->LogTrace("Update", __LINE__,
                                                     std::string("notify job update"));
            }
        }
        after = facade->GetAttributes();
        UpdateDatabase(printerName_, info, after);
    }

    // With attributes 1 before and 3 after, the change is published; equal values are published
    // only when forced.
    if (before != after || force) {
        picojson::object attributes = facade->GetAttributesObject(false);
        // Member leaves the object unchanged, so no null is added to what is published and cached.
        const std::string raw = Member(attributes, PrinterLib::KEY_MONITORING_RAW).serialize();
        Publish("NotifyAttributes", printerID, attributes);
        nuvel::Logger::GetLogger()->LogTrace(
            "Update", __LINE__, nuvel::string_util::JoinString("notify attributes update: ", raw));
        // Locked only after publishing, so the mutex is held just for the store.
        std::lock_guard<std::mutex> lock(cacheMutex_);
        attributesCache_ = std::move(attributes);
    }
    return result;
}
