// Media registration: writes or resets the printer's custom banks 1..30.

#include <exception>
#include <string>
#include <vector>

#include "CustomMediaParamK53.h"
#include "Logger.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "StatusReplyK53.h"
#include "Utility.h"
#include "VorlanDataKey.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

constexpr int kFirstBank = 1;
constexpr int kLastBank = 30;
constexpr uint8_t kResetBankOffset = 0x80;  // ex001E "m2" = bank + 0x80

void Log(int line, const std::string& text) {
    nuvel::Logger::GetLogger()->LogTrace("SetMedia", line, text);
}

// A bank the printer holds custom media in that registration must not replace: bytes 2-5 of
// its bank-list record all zero, its flag set.
bool IsProtected(MEDIA_LIST record) {
    // A record with zeros in bytes 2 to 5 and flag 1 is protected. One nonzero byte among the
    // four, or a zero flag, leaves the bank open to writing.
    return record[2] == 0 && record[3] == 0 && record[4] == 0 && record[5] == 0 &&
           record[kMediaListFlag] != 0;
}

// The bank numbers the request names, read as std::stoi reads them ("1a", " 1" and "01" are 1).
// False, with the reason logged, for a name that does not begin with an int32 number.
bool RequestedBanks(const picojson::object& args, std::vector<int>& banks) {
    try {
        for (const auto& member : args) {
            if (member.first != KEY_VERSION) {
                // The version member is the one name that is no bank. The range is not checked
                // here: "45" is accepted and matches no bank later on.
                banks.push_back(std::stoi(member.first));
            }
        }
        return true;
    } catch (const std::exception& e) {
        // Answered, rather than leave the host's request without a reply.
        Log(__LINE__, JoinString("error: ", e.what()));
        return false;
    }
}

// Sends a prepared command and matches the answer; the log lines carry `lead` ("error " or
// "error media init ").
template <typename Pack>
PIOErr Exchange(printerIO::PrinterIOFacade& io, Pack& pack, const char* lead) {
    // The same pack builds the command and parses its answer, which is why it comes in by
    // reference. A send error is passed on unchanged, while an answer that does not parse becomes
    // PrinterReply.
    const printerIO::CommandVO command = pack.SendParams().CreateBinary();
    printerIO::CommandVO answer;
    const PIOErr sent = io.Send(command, &answer);
    if (sent != PIOErr::OK) {
        Log(__LINE__, JoinString(lead, sent));
        return sent;
    }
    const PRCL::ReplyResult result = pack.Parse(answer);
    if (result != PRCL::ReplyResult::OK) {
        Log(__LINE__, JoinString(lead, PRCL::ReplyResultText(result)));
        return PIOErr::PrinterReply;
    }
    return PIOErr::OK;
}

}  // namespace

// Checks everything it can before changing the printer: readiness, then the names, then protection
// of every requested bank. Only then does it reset or write banks in ascending order. There is no
// rollback: a failure at bank 5 leaves banks 1 to 4 as already written.
PIOErr VorlanSequence::SetMedia(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                PRCL::PrclCommandSpec& spec, const picojson::object& args) {
    const PrinterInfo::StatusPtr status = info.GetStatus();
    // A missing status counts as busy, and this test also guards the later use of `status`.
    if (!status || !status->IsStatusReady()) {
        return PIOErr::PrinterBusy;
    }
    // The names are read before any I/O, so a malformed request costs no exchange with the
    // printer.
    std::vector<int> requested;
    if (!RequestedBanks(args, requested)) {
        return PIOErr::BadArguments;
    }

    // The bank list is asked from the printer now, not taken from the caches, because protection
    // depends on what the banks hold at this moment.
    auto list = spec.ex011B_C0();
    const printerIO::CommandVO command = list.SendParams().CreateBinary();
    printerIO::CommandVO answer;
    const PIOErr sent = io.Send(command, &answer);
    if (sent != PIOErr::OK) {
        Log(__LINE__, JoinString("error: ", sent));
        return sent;
    }
    const PRCL::ReplyResult result = list.Parse(answer);
    if (result != PRCL::ReplyResult::OK) {
        Log(__LINE__, PRCL::ParseErrorText(result, command, answer));
        return PIOErr::PrinterReply;
    }
    const PRCL::Bytes field = list.ResultParams()->Get(PRCL::PrclArray("replyField"));
    if (field.empty()) {
        Log(__LINE__, "Printer reply error");
        return PIOErr::PrinterReply;
    }
    const std::vector<MEDIA_LIST> records = MediaInfoParser().ParseC0(field.data(), field.size());
    // A loop of its own, so that one protected bank refuses the whole request before any other
    // bank is touched. The range test comes first and keeps the index valid: bank 3 looks at
    // records[2].
    for (int bank : requested) {
        if (bank >= kFirstBank && bank <= kLastBank &&
            static_cast<std::size_t>(bank) <= records.size() && IsProtected(records[bank - 1])) {
            Log(__LINE__, JoinString("Custom media is already set in bankno:", bank));
            return PIOErr::AlreadyInUse;
        }
    }

    const bool psOption = status->GetPSOption();
    auto write = spec.ex001B_00();
    for (int bank = kFirstBank; bank <= kLastBank; ++bank) {
        // The lookup uses the plain decimal name. "01" was checked as bank 1 above but is not
        // found here, so it writes nothing. A member that is no object is skipped too.
        const auto member = args.find(std::to_string(bank));
        if (member == args.end() || !member->second.is<picojson::object>()) {
            continue;
        }
        const picojson::object& settings = member->second.get<picojson::object>();
        const auto reset = settings.find(KEY_RESET);
        // picojson's truth rule applies: true, a nonzero number or a non-empty string asks for a
        // reset, while null, false, 0 and "" do not.
        if (reset != settings.end() && reset->second.evaluate_as_boolean()) {
            auto init = spec.ex001E();
            // Bank 3 is sent as 0x83 and bank 30 as 0x9E, so the sum always fits the byte.
            init.SendParams().Set(PRCL::PrclByte("m2"),
                                  static_cast<uint8_t>(bank + kResetBankOffset));
            const PIOErr reseted = Exchange(io, init, "error media init ");
            if (reseted != PIOErr::OK) {
                return reseted;
            }
            // When the reset flag is the only member the bank is done. With further members the
            // freshly reset bank goes on to be written with them.
            if (settings.size() == 1) {
                continue;
            }
        }

        std::vector<uint8_t> params;
        std::string failed;
        // Settings are converted before this bank's write command goes out, so a bad value never
        // reaches the printer. A reset of the same bank, if asked for, has already happened.
        if (!WriteCustomMedia(settings, params, failed)) {
            Log(__LINE__, JoinString("error ", PIOErr::BadArguments, " bank#", bank, " ", failed));
            return PIOErr::BadArguments;
        }
        // `write` is shared by all banks. Both parameters are set anew each time, so nothing of
        // the previous bank is sent again.
        write.SendParams().Set(PRCL::PrclByte("m2"), static_cast<uint8_t>(bank));
        write.SendParams().Set(PRCL::PrclArray("parameterField"), std::move(params));
        const PIOErr written = Exchange(io, write, "error ");
        if (written != PIOErr::OK) {
            return written;
        }
        const auto icc = settings.find(KEY_ICC_PROFILE);
        // A profile named for a printer with the PS option only leaves a warning in the log. The
        // bank is already written and the result stays OK.
        if (psOption && icc != settings.end() && icc->second.is<std::string>() &&
            !icc->second.get<std::string>().empty()) {
            Log(__LINE__,
                JoinString("warning: not supported operation. bank#", bank, " ICCProfile"));
        }
    }
    // Also reached when the request named no bank in 1 to 30, in which case nothing was written.
    return PIOErr::OK;
}

}  // namespace PrinterLib
