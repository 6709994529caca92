// Media gathering: the poll's and the request's form, custom media from the printer's banks.

#include <cxxabi.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "CustomMediaParamK53.h"
#include "ExceptionText.h"
#include "Logger.h"
#include "MediaIDManager.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "StatusReplyK53.h"
#include "TruncateTowardZero.h"
#include "Utility.h"
#include "VorlanDataKey.h"
#include "VorlanSequence.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

constexpr int kUserMin = 1;
constexpr int kUserMax = 30;
constexpr char kParseError[] = "Parse";  // a bank reply that matches no form

using nuvel::TraceLog;

// A cached or gathered number as an integer; false when it does not fit.
bool ToInteger(const picojson::value& number, int64_t& out) {
    // get<double> throws when the value is no number, so a caller that must not throw checks
    // is<double> first, as MediaIDSlot does.
    return nuvel::TruncateTowardZero(number.get<double>(), out);
}

// The media-identifier slot of a record: its "MediaID" cut toward zero (low 32 bits), else 0.
uint32_t MediaIDSlot(const picojson::object& record) {
    // The is<double> test stands before ToInteger, so a MediaID of another type ends as 0 instead
    // of throwing. A missing MediaID and one too large for int64 also give 0.
    const auto it = record.find(KEY_MEDIA_ID);
    int64_t id = 0;
    if (it == record.end() || !it->second.is<double>() || !ToInteger(it->second, id)) {
        return 0;
    }
    // The cast keeps the value modulo 2^32: 4294967297.9 is cut to 4294967297 and stored as 1, and
    // -1 becomes 4294967295.
    return static_cast<uint32_t>(id);
}

}  // namespace

// Runs the genuine gathering first because it sets s_MaxMediaCount, which the custom gathering
// reads to size the identifier list. Custom results go to `out` and the caches only after that
// gathering has fully succeeded, so a failed round leaves the old counters and the same banks
// count as changed next time.
PIOErr VorlanSequence::GatherMediaInfo(printerIO::PrinterIOFacade& io, const StatusReply& status,
                                       PrinterInfo& info, PRCL::PrclCommandSpec& spec,
                                       picojson::object& out) {
    try {
        picojson::object genuine;
        const PIOErr genuineResult = GatherGenuineMediaInfo(io, status, info, spec, genuine);
        if (genuineResult != PIOErr::OK) {
            TraceLog("GatherMediaInfo", __LINE__,
                     JoinString("GatherGenuineMediaInfo error: ", genuineResult));
            return genuineResult;
        }
        // The genuine step can return OK with nothing, for example when its media file cannot be
        // read. The earlier genuine cache then stays in place.
        if (!genuine.empty()) {
            info.SetCache(KEY_GENUINE_MEDIA_CACHE, genuine);
        }

        picojson::object user;
        picojson::array changedBanks;
        picojson::array counters;
        const PIOErr userResult =
            GatherUserMediaInfo(io, status, info, spec, user, changedBanks, counters);
        // `user` is empty on OK when no bank's counter moved. Then `out`, the caches and the
        // update date all stay as they were.
        if (userResult == PIOErr::OK && !user.empty()) {
            // `user` holds only the banks just read, so it is laid over a copy of the cache. If
            // only bank 4 changed, member "4" is replaced and the other banks keep their cached
            // settings.
            picojson::object merged = info.CopyCache<picojson::object>(KEY_USER_MEDIA_CACHE);
            for (auto& member : user) {
                merged[member.first] = std::move(member.second);
            }
            // One time text serves both `out` and the cache, so a later answer from the cache
            // carries the same stamp as this one.
            const std::string now = nuvel::Time::CurrentMilli().ToString();
            out[KEY_MEDIA] = picojson::value(changedBanks);
            out[KEY_UTC] = picojson::value(now);
            info.SetCache(KEY_USER_MEDIA_CACHE, merged);
            // These are the counters of every listed bank, not just the changed ones. They replace
            // the whole stored list and become the baseline for the next comparison.
            info.SetCache(KEY_MEDIA_CHANGED_INFO, counters);
            info.SetCache(KEY_MEDIA_UPDATE_DATE, now);
        }
        // A custom-media failure is reported here, but a genuine cache set above stays set.
        return userResult;
    } catch (abi::__forced_unwind&) {
        // Thread cancellation in glibc unwinds with this exception, and swallowing it aborts the
        // process. The handler must therefore rethrow and must stand before the catch-all.
        throw;
    } catch (...) {
        return PIOErr::PrinterReply;
    }
}

// The request's form: runs the same gathering on the status already stored in `info` and ignores
// the request's arguments.
PIOErr VorlanSequence::GatherMediaInfo(printerIO::PrinterIOFacade& io, PrinterInfo& info,
                                       PRCL::PrclCommandSpec& spec, const picojson::object&,
                                       picojson::object& out) {
    const PrinterInfo::StatusPtr held = info.GetStatus();
    return GatherMediaInfo(io, *held, info, spec, out);
}

// Finds the changed custom banks by comparing the printer's change counters with the stored ones,
// has GatherChangedMediaInfo read just those, then records their media identifiers. `user` is
// assigned only at the very end, so it is still empty after a failure or when nothing changed.
PIOErr VorlanSequence::GatherUserMediaInfo(printerIO::PrinterIOFacade& io,
                                           const StatusReply& status, PrinterInfo& info,
                                           PRCL::PrclCommandSpec& spec, picojson::object& user,
                                           picojson::array& changedBanks,
                                           picojson::array& counters) {
    try {
        auto pack = spec.ex011B_C0();
        const printerIO::CommandVO command = pack.SendParams().CreateBinary();
        printerIO::CommandVO answer;
        const PIOErr sent = io.Send(command, &answer);
        if (sent != PIOErr::OK) {
            TraceLog("GatherUserMediaInfo", __LINE__, JoinString("ex011B_C0 error ", sent));
            return sent;
        }
        const PRCL::ReplyResult result = pack.Parse(answer);
        if (result != PRCL::ReplyResult::OK) {
            TraceLog("GatherUserMediaInfo", __LINE__,
                     PRCL::ParseErrorText(result, command, answer));
            return PIOErr::PrinterReply;
        }
        // A reply that parses well but carries an empty field is still refused, since there would
        // be no counters to compare.
        const PRCL::Bytes field = pack.ResultParams()->Get(PRCL::PrclArray("replyField"));
        if (field.empty()) {
            TraceLog("GatherUserMediaInfo", __LINE__, "Printer reply error");
            return PIOErr::PrinterReply;
        }
        const std::vector<MEDIA_LIST> records =
            MediaInfoParser().ParseC0(field.data(), field.size());
        // Counters keep the order of the records, so bank n sits at index n - 1 both here and in
        // the stored list.
        for (MEDIA_LIST record : records) {
            counters.emplace_back(static_cast<double>(record[kMediaListChangeCounter]));
        }

        // An empty list means no gathering has succeeded yet. All banks 1 to 30 are then taken as
        // changed and read.
        const std::vector<picojson::value> stored =
            info.CopyCache<std::vector<picojson::value>>(KEY_MEDIA_CHANGED_INFO);
        for (int bank = kUserMin; bank <= kUserMax; ++bank) {
            const std::size_t index = static_cast<std::size_t>(bank - 1);
            bool changed = stored.empty();
            if (!changed) {
                // Without a record there is no counter to compare, so the loop ends at the first
                // bank beyond the printer's list.
                if (index >= records.size()) {
                    break;
                }
                int64_t before = 0;
                // A stored entry that is no number throws; one that cannot be cut counts as moved.
                changed = index >= stored.size() || !ToInteger(stored[index], before) ||
                          before != records[index][kMediaListChangeCounter];
            }
            // With stored counters 5, 7 and new ones 5, 8, only bank 2 is added. At bank 3 the
            // two-record list has run out and the loop stops.
            if (changed) {
                changedBanks.emplace_back(static_cast<double>(bank));
            }
        }
        if (changedBanks.empty()) {
            return PIOErr::OK;
        }

        // Filled bank by bank, so it may be partial when the call fails. Being local, it is then
        // simply dropped.
        picojson::object read;
        const PIOErr gathered = GatherChangedMediaInfo(io, status, spec, changedBanks, read);
        if (gathered != PIOErr::OK) {
            TraceLog("GatherUserMediaInfo", __LINE__,
                     JoinString("GetChangedMediaInfo error: ", gathered));
            return gathered;
        }

        const nuvel::String serial = info.GetSerial();
        const int slots = s_MaxMediaCount.load();
        {
            // The braces end the writer's life as soon as the slots are filled, before the result
            // is put together.
            MediaIDStorageWriter writer(serial, slots);
            std::vector<uint32_t>& list = writer.GetWritable();
            // No list (lock not had in time, or not made): keep counters and caches as they
            // were, so that the same banks are read again, rather than lose their identifiers.
            if (!nuvel::String::NullOrEmpty(&serial) && list.empty()) {
                return PIOErr::PrinterReply;
            }
            for (const auto& member : read) {
                // The slot index is the bank number itself, not one less: bank 5 goes to list[5]
                // and is left out if the list has only five entries.
                const std::size_t index = std::stoul(member.first);
                if (index < list.size()) {
                    list[index] = MediaIDSlot(member.second.get<picojson::object>());
                }
            }
        }
        // The range members join only after the loop above, which passes every member name to
        // stoul and reads every value as an object.
        read[KEY_USER_MIN] = picojson::value(static_cast<double>(kUserMin));
        read[KEY_USER_MAX] = picojson::value(static_cast<double>(kUserMax));
        user = std::move(read);
        return PIOErr::OK;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return PIOErr::PrinterReply;
    }
}

// Reads the settings of each bank in turn and files them in `user` under the bank number. The
// first failure ends the loop, and the banks read before it remain in `user`, so the caller must
// discard the object on any result but OK.
PIOErr VorlanSequence::GatherChangedMediaInfo(printerIO::PrinterIOFacade& io, const StatusReply&,
                                              PRCL::PrclCommandSpec& spec,
                                              const picojson::array& banks,
                                              picojson::object& user) {
    if (banks.empty()) {
        return PIOErr::OK;
    }
    // One pack for every bank: each Parse clears its elements, so a short answer never
    // shows the previous bank's settings.
    auto pack = spec.ex011B_00();
    const MediaInfoParser parser;
    for (const picojson::value& element : banks) {
        try {
            int64_t number = 0;
            if (!ToInteger(element, number)) {
                throw std::runtime_error("bank number out of range");
            }
            // The command carries the bank in one byte, so only the low 8 bits count. The custom
            // banks 1 to 30 pass unchanged.
            const uint8_t bank = static_cast<uint8_t>(number & 0xFF);
            pack.SendParams().Set(PRCL::PrclByte("m2"), bank);
            const printerIO::CommandVO command = pack.SendParams().CreateBinary();
            printerIO::CommandVO answer;
            const PIOErr sent = io.Send(command, &answer);
            if (sent != PIOErr::OK) {
                TraceLog("GatherChangedMediaInfo", __LINE__, JoinString("error ", sent));
                return sent;
            }
            const PRCL::ReplyResult result = pack.Parse(answer);
            if (result != PRCL::ReplyResult::OK) {
                TraceLog("GatherChangedMediaInfo", __LINE__,
                         PRCL::ParseErrorText(result, command, answer));
                // Thrown as a const char*, this reaches the handler that answers BadArguments,
                // while the std::exception handler answers PrinterReply.
                throw kParseError;
            }
            const PRCL::ReplyDefine* form = pack.ResultParams();
            const uint8_t echoed = form->GetObj(PRCL::PrclByte("mm2")).value();
            // A different echo is only logged. The record is still filed under the bank that was
            // asked for.
            if (echoed != bank) {
                TraceLog("GatherChangedMediaInfo", __LINE__,
                         JoinString("error bank number. send: ", bank, " result: ", echoed));
            }
            // The parsed records point into `field`: it outlives the reading below.
            const PRCL::Bytes field = form->Get(PRCL::PrclArray("replyField"));
            picojson::object record;
            ReadCustomMedia(parser.Parse00(field.data(), field.size()), record);
            // Set after ReadCustomMedia so that the requested number stands whatever the reader
            // put in the record. Bank 7 ends as member "7" with the number 7 inside.
            record[KEY_MEDIA_NO] = picojson::value(static_cast<double>(bank));
            user[std::to_string(bank)] = picojson::value(std::move(record));
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (const char* text) {
            TraceLog("GatherChangedMediaInfo", __LINE__, JoinString("error request: ", text));
            return PIOErr::BadArguments;
        } catch (const std::exception& e) {
            TraceLog("GatherChangedMediaInfo", __LINE__,
                     JoinString("error printer reply: ", e.what()));
            return PIOErr::PrinterReply;
        } catch (...) {
            TraceLog("GatherChangedMediaInfo", __LINE__, Vorlan::CurrentExceptionText());
            return PIOErr::PrinterReply;
        }
    }
    return PIOErr::OK;
}

}  // namespace PrinterLib
