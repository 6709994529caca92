// Printer operations: the clock, nozzle cleaning, the status sheet, and the operations the
// served model declines.

#include <array>
#include <string>

#include "Logger.h"
#include "NVString.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "StatusReplyK53.h"
#include "StatusSheetK53.h"
#include "TruncateTowardZero.h"
#include "Utility.h"
#include "VorlanDataKey.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

using nuvel::TraceLog;

// Readiness comes from the stored reply of the last poll or status request; no fresh read.
bool IsReady(const PrinterInfo& info) {
    // With no stored status the printer counts as not ready, so callers answer PrinterBusy rather
    // than use a null pointer.
    const PrinterInfo::StatusPtr status = info.GetStatus();
    return status && status->IsStatusReady();
}

}  // namespace

// Collects and checks all six clock values before building the command, so a missing or
// non-numeric one sends nothing. The result tells only whether the sending succeeded.
PIOErr VorlanSequence::SetTime(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                               PRCL::PrclCommandSpec& spec, const picojson::object& args) {
    if (!IsReady(info)) {
        return PIOErr::PrinterBusy;
    }
    auto pack = spec.ti();
    // The order is fixed by the code below: entry 0 is the year, and entries 1 to 5 must line up
    // with the byte parameters named there.
    const std::array<const std::string*, 6> names{&KEY_YEAR, &KEY_MONTH,  &KEY_DAY,
                                                  &KEY_HOUR, &KEY_MINUTE, &KEY_SECOND};
    std::array<int32_t, 6> values{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto it = args.find(*names[i]);
        // A value whose cut does not fit int32 is refused before any cast.
        if (it == args.end() || !it->second.is<double>() ||
            !nuvel::TruncateTowardZero(it->second.get<double>(), values[i])) {
            return PIOErr::BadArguments;
        }
    }
    // A reference into `pack`, so the values set here are the ones CreateBinary puts in the
    // command.
    auto& send = pack.SendParams();
    // The year goes out as two bytes, high byte first: 2024 is 0x07E8 and becomes 07 E8. The
    // unsigned cast keeps the shift well defined for a negative value too.
    const uint32_t year = static_cast<uint32_t>(values[0]);
    send.Set(PRCL::PrclArray("YYYY"), PRCL::Bytes{static_cast<unsigned char>((year >> 8) & 0xFF),
                                                  static_cast<unsigned char>(year & 0xFF)});
    // Case matters: "MM" takes the month and "mm" the minute.
    const std::array<const char*, 5> bytes{"MM", "DD", "hh", "mm", "ss"};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The offset of one skips the year, so i = 0 sends values[1], the month. Only the low 8
        // bits are sent: 59 goes out as 0x3B.
        send.Set(PRCL::PrclByte(bytes[i]),
                 static_cast<unsigned char>(static_cast<uint32_t>(values[i + 1]) & 0xFF));
    }
    // The answer is never examined.
    const PIOErr sent = io.Send(send.CreateBinary(), nullptr);
    if (sent != PIOErr::OK) {
        TraceLog("SetTime", __LINE__, JoinString("error ", sent));
    }
    return sent;
}

// Needs a ready printer, like SetTime, but sends through SendThrough and parses no reply. OK
// therefore says nothing about how the cleaning itself went.
PIOErr VorlanSequence::CleanNozzle(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                   PRCL::PrclCommandSpec& spec, const picojson::object& /*args*/) {
    if (!IsReady(info)) {
        return PIOErr::PrinterBusy;
    }
    auto pack = spec.CH04();
    pack.SendParams().Set(PRCL::PrclByte("m1"), 0xF0);
    const PIOErr sent = io.SendThrough(pack.SendParams().CreateBinary(), false);
    if (sent != PIOErr::OK) {
        TraceLog("CleanNozzle", __LINE__, JoinString("error ", sent));
    }
    return sent;
}

// Unlike the clock and cleaning operations this one does not ask for readiness, so a busy printer
// can still be queried. It takes no choice from the request: all categories are gathered.
PIOErr VorlanSequence::GatherStatusSheet(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                         PRCL::PrclCommandSpec& spec,
                                         const picojson::object& /*args*/, picojson::object& out) {
    const std::string model = nuvel::ToByteString(info.GetModelName(), "?");
    // The name must equal one of the two exactly. Any other model is refused before any I/O.
    if (model != s_ModelName_K53 && model != s_ModelName_J39) {
        return PIOErr::PrinterNotSupported;
    }
    const StatusSheetK53 sheet;
    return sheet.GatherStatusSheetInfo(io, spec, out, StatusSheet::ALL_CATEGORIES);
}

// Answers NotImplemented, which callers can tell apart from the PrinterNotSupported of the
// declined operations below. `out` is left untouched.
PIOErr VorlanSequence::Command(printerIO::PrinterIOFacade& /*io*/, PrinterInfo& /*info*/,
                               PRCL::PrclCommandSpec& /*spec*/, const picojson::object& /*args*/,
                               picojson::object& /*out*/) {
    return PIOErr::NotImplemented;
}

// Each use defines a whole member function, so the name must be declared in VorlanSequence with
// exactly these parameters. The parameter names are commented out because the body uses none of
// them.
#define DECLINED(name)                                                                     \
    PIOErr VorlanSequence::name(printerIO::PrinterIOFacade& /*io*/, PrinterInfo& /*info*/, \
                                PRCL::PrclCommandSpec& /*spec*/,                           \
                                const picojson::object& /*args*/) {                        \
        return PIOErr::PrinterNotSupported;                                                \
    }
// To support one of these operations, take its line out before writing a real body, or the member
// is defined twice. None of them checks readiness or contacts the printer.
DECLINED(ChargeInk)
DECLINED(CircurateInk)
DECLINED(CheckNozzle)
DECLINED(PreheatHeater)
DECLINED(SetMasterPC)
DECLINED(SetPrinterFriendlyName)
DECLINED(SetCurrentMedia)
DECLINED(SetMediaUsage)
DECLINED(SetMediaFeed)
#undef DECLINED

PIOErr VorlanSequence::GatherJobInfo(printerIO::PrinterIOFacade& /*io*/, PrinterInfo& /*info*/,
                                     PRCL::PrclCommandSpec& /*spec*/,
                                     const picojson::object& /*args*/, picojson::object& /*out*/) {
    // Declined without any I/O, and `out` stays as the caller passed it.
    return PIOErr::PrinterNotSupported;
}

// The overload that takes a serial number in place of the printer information and arguments. It
// must give the same refusal as the request's form above.
PIOErr VorlanSequence::GatherJobInfo(printerIO::PrinterIOFacade& /*io*/,
                                     const nuvel::String& /*serial*/,
                                     PRCL::PrclCommandSpec& /*spec*/, picojson::object& /*out*/) {
    return PIOErr::PrinterNotSupported;
}

PIOErr VorlanSequence::GatherMonitoringInfo(printerIO::PrinterIOFacade& /*io*/,
                                            PrinterInfo& /*info*/, PRCL::PrclCommandSpec& /*spec*/,
                                            const picojson::object& /*args*/,
                                            picojson::object& /*out*/) {
    // Refused for every request, whatever its arguments, and `out` gets no members.
    return PIOErr::PrinterNotSupported;
}

}  // namespace PrinterLib
