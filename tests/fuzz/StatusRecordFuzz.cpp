// A status record as the printer sends it: decoded by the served model's reply, read through
// every accessor and turned into the status object. A copy, and a moved copy, must equal the
// source and give the same status object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <picojson.h>

#include "FuzzCheck.h"
#include "StatusReplyK53.h"
#include "StatusReplyK53Json.h"
#include "StatusReplyK53Light.h"

namespace {

using PrinterLib::IStatusReply;
using PrinterLib::StatusReply;

// Every reader of the decoded record, as the poll and the handlers call them.
void ReadEveryField(const StatusReply& reply) {
    reply.GetStatusCode();
    reply.GetErrorCode();
    std::string text;
    reply.GetSerialNo(text);
    reply.IsOnline();
    reply.GetInkCartridgeCount();
    std::vector<StatusReply::Ink_t> inks;
    reply.GetInkInfo(inks);
    for (int byte = -1; byte <= 4; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            reply.GetPrinterUnitInfo(byte, bit);
        }
    }
    std::vector<StatusReply::UnitState_t> units;
    reply.GetMaintenanceTankRemain(units);
    reply.GetReplacementsInfo(units);
    reply.GetJobName(text);
    reply.IsPrinting();
    reply.IsPrinting("unknown");
    reply.GetBlackInkType();
    int a = 0;
    int b = 0;
    int c = 0;
    reply.GetPaperPath(a, b);
    uint16_t cartridge = 0;
    reply.GetReplaceCartridgeInfo(cartridge);
    reply.GetCancelCode();
    reply.GetPaperRemain(a, b, c);
    reply.GetMediaAmountUsed(a, b);
    reply.GetPaperKind();
    reply.GetWarning();
    reply.GetOutsidePrintingArea(a, b);
    reply.GetStatus4UI();
    StatusReply::CleaningTime_t cleaning;
    reply.GetCleaningTime_t(cleaning);
    StatusReply::PaperInformation_t paper;
    reply.GetPaperInformation_t(paper);
    reply.IsBusy();
}

// The status object without "utc": that is the time each reply object was made. Compared as
// values: serialising a status object costs twice as much as building it under the sanitizers.
picojson::object StatusJson(const StatusReply& reply) {
    picojson::object out;
    FUZZ_CHECK(PrinterLib::Status2Json(reply, out) == PIOErr::OK);
    FUZZ_CHECK(out.erase("utc") == 1);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that AddressSanitizer sees a read past the record's last byte.
    const std::vector<uint8_t> record(data, data + size);

    StatusReply reply;
    if (!reply.SetReply(record.data(), record.size(), PIOErr::OK)) {
        FUZZ_CHECK(!reply.IsEnable());
        return 0;
    }
    FUZZ_CHECK(static_cast<std::size_t>(reply.GetSize()) <= size);
    reply.UpdatePaperInformation();
    ReadEveryField(reply);
    const picojson::object json = StatusJson(reply);

    StatusReply copy;
    FUZZ_CHECK(copy.SetReply(reply, PIOErr::OK));
    FUZZ_CHECK(copy == reply);
    FUZZ_CHECK(StatusJson(copy) == json);

    StatusReply moved;
    FUZZ_CHECK(moved.SetReply(std::move(copy), PIOErr::OK));
    FUZZ_CHECK(moved == reply);
    ReadEveryField(moved);
    FUZZ_CHECK(StatusJson(moved) == json);
    ReadEveryField(copy);  // the moved-from reply is empty but still readable

    PrinterLib::StatusReplyK53Light light;
    if (light.SetReply(record.data(), record.size(), PIOErr::OK)) {
        std::string serial;
        light.GetSerialNo(serial);
        for (int code = 0; code < 256; ++code) {
            light.SearchStatusField(static_cast<uint8_t>(code));
        }
    }
    return 0;
}
