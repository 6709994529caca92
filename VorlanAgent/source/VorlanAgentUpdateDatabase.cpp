// Upkeep of the printer's row in the host's printers table. Rows are never created here.

#include <string>

#include "LockedMapImpl.h"
#include "Logger.h"
#include "PrinterInfoValue.h"
#include "PrinterTable.h"
#include "StringJoin.h"
#include "VorlanAgent.h"
#include "VorlanAgentUpdateRules.h"

void VorlanAgent::UpdateDatabase(const nuvel::String& printerName,
                                 const PrinterLib::PrinterInfoValue& info, uint32_t attributes) {
    // One table object for the call: the transaction belongs to its connection.
    VorlanDB::PrinterTable table;
    const int interfaceType = Vorlan::update_rules::InterfaceType(attributes, info);
    VorlanDB::PrinterTable::Data row;
    if (!table.get(printerName.ToUTF8String(), row)) {
        return;
    }
    const std::string serial = info.serial.ToUTF8String();
    const std::string region = info.regionID.ToUTF8String();
    // Each write is a REPLACE, so only a row that would really change is written.
    VorlanDB::PrinterTable::Data probe = row;
    if (!Vorlan::update_rules::ApplyLearntValues(probe, serial, interfaceType, region)) {
        return;
    }
    // Reported when the transaction cannot begin or its COMMIT fails; a failed add is
    // rolled back without a line.
    bool cannotWrite = !table.BeginTransaction();
    if (!cannotWrite) {
        bool written = false;
        const nuvel::scoped_finally end([&] {
            if (written) {
                cannotWrite = !table.Commit();
            } else {
                table.Rollback();
            }
        });
        // A fresh record: get leaves the record as it was when the row has gone.
        VorlanDB::PrinterTable::Data current;
        if (table.get(row.name, current)) {
            Vorlan::update_rules::ApplyLearntValues(current, serial, interfaceType, region);
            written = table.add(current);
        }
    }
    if (cannotWrite) {
        nuvel::Logger::GetLogger()->LogTrace(
            "UpdateDatabase", __LINE__,
            nuvel::string_util::JoinString("Error: Cannot write Database ",
                                           VorlanDB::VorlanDBAccessor::GetFilePath()));
    }
}
