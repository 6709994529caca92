// The sequence object, its factory, Init and the periodic poll (Update, the status read and
// SetOffline).

#include "VorlanSequence.h"

#include <cxxabi.h>

#include <ctime>
#include <vector>

#include <boost/make_shared.hpp>

#include "Logger.h"
#include "MediaIDManager.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "StatusReplyK53.h"
#include "StatusReplyK53Json.h"
#include "Utility.h"
#include "VorlanCommon.h"
#include "VorlanDataKey.h"
#include "VorlanSequencePoll.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

using nuvel::TraceLog;

// Seconds since the epoch, as the long-term stamp stores it.
double NowSeconds() {
    return static_cast<double>(std::time(nullptr));
}

// Replaces the reply's error list with the printer's ("ex0140"). On any failure the list
// stays as it was. A fresh pack per poll, so no earlier answer can show through.
void ReadErrorList(printerIO::PrinterIOFacade& io, PRCL::PrclCommandSpec& spec,
                   StatusReply& reply) {
    auto pack = spec.ex0140();
    const printerIO::CommandVO command = pack.SendParams().CreateBinary();
    printerIO::CommandVO answer;
    const PIOErr sent = io.Send(command, &answer);
    if (sent != PIOErr::OK) {
        TraceLog("UpdatePrinterStatus", __LINE__, JoinString("ex0140 error ", sent));
        return;
    }
    const PRCL::ReplyResult result = pack.Parse(answer);
    if (result != PRCL::ReplyResult::OK) {
        TraceLog("UpdatePrinterStatus", __LINE__, PRCL::ParseErrorText(result, command, answer));
        return;
    }
    const PRCL::ReplyDefine* form = pack.ResultParams();
    const std::size_t count = form->GetObj(PRCL::PrclByte("d0")).value();
    // Form 1 has no terminator: "d" is the rest of the answer, so only the counted bytes are
    // codes, and never more than it holds.
    const PRCL::Bytes& codes = form->GetObj(PRCL::PrclArray("d")).value();
    std::vector<IStatusReply::ERROR_CODE> errors;
    for (std::size_t i = 0; i < count && i < codes.size(); ++i) {
        errors.push_back(static_cast<IStatusReply::ERROR_CODE>(codes[i]));
    }
    reply.SetAllError(errors);
}

// The media record of a bank: user media for a bank other than 0, genuine media of the
// paper type for bank 0.
picojson::value LookUpMedia(const PrinterInfo& info, const StatusReply& reply) {
    const int bank = reply.GetCurrentBankNo();
    return bank != 0 ? GetMediaCache(info, bank)
                     : GetGeniueMediaCache(info, reply.GetPaperTypeID());
}

}  // namespace

VorlanSequence::~VorlanSequence() = default;

std::unique_ptr<VorlanSequence> VorlanSequenceFactory::Create(const std::string& modelName) {
    if (modelName != s_ModelName_K53 && modelName != s_ModelName_J39 && !modelName.empty()) {
        return nullptr;
    }
    try {
        return std::make_unique<VorlanSequence>();
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) {
        TraceLog("Create", __LINE__, JoinString("sequence create failed: ", modelName));
        return nullptr;
    }
}

PIOErr VorlanSequence::Init(printerIO::PrinterIOFacade& /*io*/, PrinterInfo& info,
                            PRCL::PrclCommandSpec& /*spec*/, const picojson::object& /*args*/,
                            picojson::object& /*out*/) {
    if (initialized_) {
        return PIOErr::OK;
    }
    const nuvel::String serial = info.GetSerial();
    if (nuvel::String::NullOrEmpty(&serial)) {
        return PIOErr::Sequence;
    }
    {
        // Scoped to the call: its destructor saves the list and frees the file lock, and only
        // one writer per serial may live in the process.
        MediaIDStorageWriter writer(serial, s_MaxMediaCount.load());
        writer.GetWritable();
    }
    initialized_ = true;
    return PIOErr::OK;
}

PIOErr VorlanSequence::Status2Json(const StatusReply& reply, picojson::object& out) const {
    return PrinterLib::Status2Json(reply, out);
}

PIOErr VorlanSequence::Update(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                              PRCL::PrclCommandSpec& spec, int& interval, picojson::object& status,
                              picojson::object& media, picojson::object& /*history1*/,
                              picojson::object& /*history2*/, picojson::object& staticInfo) {
    const PrinterInfo::StatusPtr previous = info.GetStatus();

    if (!previous->IsOnline()) {
        const PIOErr gathered =
            GatherPrinterStaticInfo(io, info, spec, picojson::object(), staticInfo);
        if (gathered != PIOErr::OK &&
            previous->GetStatus4UI() != IStatusReply::STATUS_CODE_UI::Updating) {
            return PIOErr::OK;
        }
    }

    // Built completely here, then shared as const: nothing touches it after SetStatus.
    auto current = boost::make_shared<StatusReply>();
    bool changed = UpdatePrinterStatus(io, info, spec, *previous, *current);

    if (current->GetStatusCode() == IStatusReply::Offline || !current->IsEnable()) {
        interval = 20;
    } else {
        bool refresh = true;
        if (current->IsPrinting()) {
            interval = 3;
            // While printing, media are read only for a printer never gathered before.
            refresh = info.CopyCache<std::vector<picojson::value>>(KEY_MEDIA_CHANGED_INFO).empty();
        } else {
            interval = 10;
        }
        if (refresh && GatherMediaInfo(io, *current, info, spec, media) == PIOErr::OK) {
            // A freshly read user bank counts only as an object; genuine media of bank 0 are
            // taken even when none matches (null), so a paper change clears the old media.
            picojson::value found = LookUpMedia(info, *current);
            const bool take = (current->GetCurrentBankNo() == 0 || found.is<picojson::object>()) &&
                              !Vorlan::CompareJsonVal(found, previous->GetCurrentMedia());
            if (take) {
                current->SetCurrentMedia(std::move(found));
                changed = true;
            }
        }
        const double now = NowSeconds();
        if (IsLongTermRenewalDue(now, info.CopyCache<double>(KEY_LONGTERMINFO_UPDATED))) {
            info.SetCache(KEY_LONGTERMINFO_UPDATED, now);
        }
    }

    if (changed) {
        // The status object first: it settles the UI status the stored reply keeps.
        Status2Json(*current, status);
        info.SetStatus(current);
    }
    return PIOErr::OK;
}

bool VorlanSequence::UpdatePrinterStatus(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                         PRCL::PrclCommandSpec& spec, const StatusReply& previous,
                                         StatusReply& current) {
    printerIO::CommandVO record;
    const PIOErr read = io.GetStatus(&record);
    const bool readFailed = read != PIOErr::OK;
    bool lookedUp = false;
    if (readFailed) {
        if (io.IsBusy()) {
            current.SetOffline(previous, IStatusReply::Busy);
            TraceLog("UpdatePrinterStatus", __LINE__, JoinString("printer is busy. error: ", read));
        } else {
            current.SetOffline(previous, IStatusReply::Offline);
            TraceLog("UpdatePrinterStatus", __LINE__, JoinString("status error: ", read));
        }
    } else {
        const std::vector<uint8_t>& bytes = record.GetBytes();
        if (!current.SetReply(bytes.empty() ? nullptr : bytes.data(), bytes.size(), read)) {
            TraceLog("UpdatePrinterStatus", __LINE__, "status parse failed");
        }

        // A failed paper read leaves bank -1, which then differs and finds no user media.
        current.UpdatePaperInformation();
        const int bank = current.GetCurrentBankNo();
        if (bank != previous.GetCurrentBankNo() ||
            (bank == 0 && current.GetPaperTypeID() != previous.GetPaperTypeID())) {
            current.SetCurrentMedia(LookUpMedia(info, current));
            lookedUp = true;
        }

        ReadErrorList(io, spec, current);
    }

    const bool keep = current.GetCurrentMedia().is<picojson::object>() &&
                      (readFailed || current.GetCurrentBankNo() == 0 || lookedUp);
    if (!keep) {
        current.SetCurrentMedia(previous.GetCurrentMedia());
    }
    return current != previous;
}

PIOErr VorlanSequence::SetOffline(printerIO::PrinterIOFacade& io, PrinterInfo& info, int& interval,
                                  picojson::object& status) {
    const PrinterInfo::StatusPtr previous = info.GetStatus();
    if (!previous) {
        return PIOErr::OK;
    }
    if (!previous->IsOnline() && !previous->IsBusy()) {
        return PIOErr::OK;
    }
    auto reply = boost::make_shared<StatusReply>();
    if (io.IsBusy()) {
        reply->SetOffline(*previous, IStatusReply::Busy);
        TraceLog("SetOffline", __LINE__, "printer is busy.");
    } else {
        reply->SetOffline(*previous, IStatusReply::Offline);
    }
    Status2Json(*reply, status);
    info.SetStatus(reply);
    interval = 20;
    return PIOErr::OK;
}

}  // namespace PrinterLib
