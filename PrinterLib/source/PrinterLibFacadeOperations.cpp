// The facade's request operations: each printer operation opens the printer for its own
// duration and runs exactly one member of the model's sequence set; the cache reads answer
// from the printer information without printer I/O.

#include <utility>

#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "PrinterLibFacade.h"
#include "StatusReplyK53.h"
#include "VorlanDataKey.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using Sequence = VorlanSequence;
using RequestMember = PIOErr (Sequence::*)(printerIO::PrinterIOFacade&, PrinterInfo&,
                                           PRCL::PrclCommandSpec&, const picojson::object&);
using ReplyMember = PIOErr (Sequence::*)(printerIO::PrinterIOFacade&, PrinterInfo&,
                                         PRCL::PrclCommandSpec&, const picojson::object&,
                                         picojson::object&);

// A set operation whose success tells the agent to run a forced update. `changed` is written
// before the run too, so that an exception leaves it false.
PIOErr RunChanging(PrinterLibFacade& facade, const picojson::object& args, bool& changed,
                   RequestMember member) {
    changed = false;
    const PIOErr result = facade.OperatePrinter(args, member);
    // Any result other than OK, including a printer that could not be opened, leaves the flag
    // false.
    changed = result == PIOErr::OK;
    return result;
}

}  // namespace

// Calls func with the sequence as its first argument, which is how a pointer to a VorlanSequence
// member fits SequenceFunc. The object must come first and the rest must follow in the order of
// RequestMember's parameters.
PIOErr PrinterLibFacade::OperatePrinter(const picojson::object& args, const SequenceFunc& func) {
    // Checked before the open, so a facade that is not valid causes no printer I/O.
    if (!valid_) {
        return PIOErr::PrinterNotExists;
    }
    // Local to the call, so it is destroyed on every way out, including an exception thrown by
    // func.
    IOHolder holder;
    const PIOErr opened = OpenPrinterFacade(holder);
    if (opened != PIOErr::OK) {
        return opened;
    }
    // All four are dereferenced in the call below, and an OK from the open is not taken as proof
    // that they are set. A missing one is reported as PrinterOffline, the code Update also uses
    // for a missing sequence.
    if (!sequence_ || !holder || !printerInfo_ || !commandSpec_) {
        return PIOErr::PrinterOffline;
    }
    return func(*sequence_, *holder, *printerInfo_, *commandSpec_, args);
}

// The same steps as the overload without a reply; the two are separate, so a change to the checks
// or their order belongs in both. On an early return out is left as the caller passed it, so the
// result code must be looked at before the reply.
PIOErr PrinterLibFacade::OperatePrinter(const picojson::object& args, picojson::object& out,
                                        const SequenceReplyFunc& func) {
    if (!valid_) {
        return PIOErr::PrinterNotExists;
    }
    IOHolder holder;
    const PIOErr opened = OpenPrinterFacade(holder);
    if (opened != PIOErr::OK) {
        return opened;
    }
    if (!sequence_ || !holder || !printerInfo_ || !commandSpec_) {
        return PIOErr::PrinterOffline;
    }
    return func(*sequence_, *holder, *printerInfo_, *commandSpec_, args, out);
}

// Goes through RunChanging, so changed becomes true only when the sequence ran and returned OK.
// The member pointer is converted to RequestMember by the parameter type.
PIOErr PrinterLibFacade::SetMasterPC(const picojson::object& args, bool& changed) {
    return RunChanging(*this, args, changed, &Sequence::SetMasterPC);
}

PIOErr PrinterLibFacade::SetPrinterFriendlyName(const picojson::object& args, bool& changed) {
    return RunChanging(*this, args, changed, &Sequence::SetPrinterFriendlyName);
}

PIOErr PrinterLibFacade::SetCurrentMedia(const picojson::object& args, bool& changed) {
    return RunChanging(*this, args, changed, &Sequence::SetCurrentMedia);
}

PIOErr PrinterLibFacade::SetMedia(const picojson::object& args, bool& changed) {
    return RunChanging(*this, args, changed, &Sequence::SetMedia);
}

PIOErr PrinterLibFacade::SetMediaUsage(const picojson::object& args, bool& changed) {
    return RunChanging(*this, args, changed, &Sequence::SetMediaUsage);
}

// These two never report a change: the agent runs no forced update after them.
PIOErr PrinterLibFacade::SetMediaFeed(const picojson::object& args, bool& changed) {
    changed = false;
    // Calls OperatePrinter directly, so even a successful run leaves changed false.
    // RequestMember(...) is a cast: it picks the matching overload, but it would also convert a
    // lone member with other parameters, so the sequence's declaration must match the alias
    // exactly.
    return OperatePrinter(args, RequestMember(&Sequence::SetMediaFeed));
}

PIOErr PrinterLibFacade::SetTime(const picojson::object& args, bool& changed) {
    changed = false;
    return OperatePrinter(args, RequestMember(&Sequence::SetTime));
}

// Has no changed flag at all; the caller learns the outcome from the result code alone, as with
// the four operations that follow.
PIOErr PrinterLibFacade::ChargeInk(const picojson::object& args) {
    return OperatePrinter(args, RequestMember(&Sequence::ChargeInk));
}

PIOErr PrinterLibFacade::CleanNozzle(const picojson::object& args) {
    return OperatePrinter(args, RequestMember(&Sequence::CleanNozzle));
}

PIOErr PrinterLibFacade::CircurateInk(const picojson::object& args) {
    return OperatePrinter(args, RequestMember(&Sequence::CircurateInk));
}

PIOErr PrinterLibFacade::CheckNozzle(const picojson::object& args) {
    return OperatePrinter(args, RequestMember(&Sequence::CheckNozzle));
}

PIOErr PrinterLibFacade::PreheatHeater(const picojson::object& args) {
    return OperatePrinter(args, RequestMember(&Sequence::PreheatHeater));
}

// ReplyMember has the additional reply parameter, and passing out selects the three-argument
// OperatePrinter. The other Gather operations below work the same way.
PIOErr PrinterLibFacade::GatherStatusSheet(const picojson::object& args, picojson::object& out) {
    return OperatePrinter(args, out, ReplyMember(&Sequence::GatherStatusSheet));
}

PIOErr PrinterLibFacade::GatherPrinterInfo(const picojson::object& args, picojson::object& out) {
    return OperatePrinter(args, out, ReplyMember(&Sequence::GatherPrinterInfo));
}

PIOErr PrinterLibFacade::GatherJobInfo(const picojson::object& args, picojson::object& out) {
    return OperatePrinter(args, out, ReplyMember(&Sequence::GatherJobInfo));
}

PIOErr PrinterLibFacade::GatherMonitoringInfo(const picojson::object& args, picojson::object& out) {
    return OperatePrinter(args, out, ReplyMember(&Sequence::GatherMonitoringInfo));
}

PIOErr PrinterLibFacade::GatherPrinterStaticInfo(const picojson::object& args,
                                                 picojson::object& out) {
    return OperatePrinter(args, out, ReplyMember(&Sequence::GatherPrinterStaticInfo));
}

PIOErr PrinterLibFacade::GatherMediaInfo(const picojson::object& args, picojson::object& out) {
    return OperatePrinter(args, out, ReplyMember(&Sequence::GatherMediaInfo));
}

PIOErr PrinterLibFacade::GatherLongTermInfo(const picojson::object& args, picojson::object& out) {
    return OperatePrinter(args, out, ReplyMember(&Sequence::GatherLongTermInfo));
}

// Does not use OperatePrinter because its rules differ: a missing command specification is no
// error here, since the sequence can also answer from the printer information alone.
PIOErr PrinterLibFacade::GetDefaultMediaInfo(const picojson::object& args, picojson::object& out) {
    if (!valid_) {
        return PIOErr::PrinterNotExists;
    }
    IOHolder holder;
    const PIOErr opened = OpenPrinterFacade(holder);
    // A failed open ends the call even though the cache-only variant below needs no printer.
    if (opened != PIOErr::OK) {
        return opened;
    }
    // Both variants below need these two, so their absence is a Sequence error and not
    // PrinterOffline.
    if (!printerInfo_ || !sequence_) {
        return PIOErr::Sequence;
    }
    // With an open printer and a command specification, the sequence gets the variant that can
    // also use them.
    if (holder && commandSpec_) {
        return sequence_->GetDefaultMediaInfoCache(*holder, *printerInfo_, *commandSpec_, args,
                                                   out);
    }
    return sequence_->GetDefaultMediaInfoCache(*printerInfo_, args, out);
}

// Never opens the printer, so it does not depend on the printer being reachable; the answer is as
// old as the stored information.
PIOErr PrinterLibFacade::GetMediaInfo(const picojson::object& args, picojson::object& out) {
    if (!valid_) {
        return PIOErr::PrinterNotExists;
    }
    if (!printerInfo_ || !sequence_) {
        return PIOErr::Sequence;
    }
    return sequence_->GetMediaInfoCache(*printerInfo_, args, out);
}

PIOErr PrinterLibFacade::GetMediaInfoISV(const picojson::object& args, picojson::object& out) {
    // Gives the same reply as GetMediaInfo, so a change there shows up here too.
    return GetMediaInfo(args, out);
}

// Follows the same order as GetMediaInfo: validity first, then the two members the call
// dereferences, and no open.
PIOErr PrinterLibFacade::GetHistoryInfo(const picojson::object& args, picojson::object& out) {
    if (!valid_) {
        return PIOErr::PrinterNotExists;
    }
    if (!printerInfo_ || !sequence_) {
        return PIOErr::Sequence;
    }
    return sequence_->GetHistoryInfoCache(*printerInfo_, args, out);
}

PIOErr PrinterLibFacade::GetStatus(const picojson::object& /*args*/, picojson::object& out) {
    if (!valid_) {
        return PIOErr::PrinterNotExists;
    }
    if (!printerInfo_ || !sequence_) {
        return PIOErr::Sequence;
    }
    const PrinterInfo::StatusPtr stored = printerInfo_->GetStatus();
    // Before any status has been stored there is nothing to convert, and out stays untouched.
    // IsEnable() is not asked, so the "Updating" status that PreUpdate stores is reported as well.
    if (!stored) {
        return PIOErr::Sequence;
    }
    return sequence_->Status2Json(*stored, out);
}

PIOErr PrinterLibFacade::GetCurrentMedia(const picojson::object& /*args*/, picojson::object& out) {
    if (!valid_) {
        return PIOErr::PrinterNotExists;
    }
    if (!printerInfo_ || !sequence_) {
        return PIOErr::Sequence;
    }
    const PrinterInfo::StatusPtr stored = printerInfo_->GetStatus();
    if (!stored) {
        return PIOErr::Sequence;
    }
    // picojson keeps numbers as double, hence the cast. Only this key is written; other entries
    // already in out remain.
    out["currentBank"] = picojson::value(static_cast<double>(stored->GetCurrentBankNo()));
    return PIOErr::OK;
}

// Sends nothing: the result only tells whether the printer could be opened, and out is not
// written.
PIOErr PrinterLibFacade::Command(const picojson::object& /*args*/, picojson::object& /*out*/) {
    if (!valid_) {
        return PIOErr::PrinterNotExists;
    }
    IOHolder holder;
    return OpenPrinterFacade(holder);
}

// Answers the same for every facade, valid or not.
PIOErr PrinterLibFacade::Test(const picojson::object& /*args*/) {
    return PIOErr::NotImplemented;
}

// Uses only its arguments and a static function of the sequence class, so it needs neither a valid
// facade nor a printer and has no failing result.
PIOErr PrinterLibFacade::GetAvailable3LayersMedia(const nuvel::String& modelName,
                                                  const nuvel::String& regionID,
                                                  picojson::object& out) {
    out[KEY_AVAILABLE_3LAYERS_MEDIA] =
        picojson::value(VorlanSequence::GetAvailable3LayersMedia(modelName, regionID));
    return PIOErr::OK;
}

}  // namespace PrinterLib
