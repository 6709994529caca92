/*
 * Decodes a printer status record, a run of code, length and data fields, and answers questions
 * about it. The SetReply overloads let the base class store the body, then ParseReply notes where
 * each field starts; getters look a field up through FindField and check its size before reading
 * it. Errors, UI status, current media and paper information are kept beside the body and have
 * their own setters, so the error list should be in place before ink, tank or UI status is asked
 * for. Filling must not run alongside readers: the mutex guards only the cached warnings and the
 * UI status.
 */
#include "StatusReplyK53.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "VorlanDataKey.h"
#include "VorlanJson.h"

namespace PrinterLib {

namespace {

// Field codes of the status record (frozen wire values).
constexpr IStatusReply::HEADER_CODE kFieldStatus = 0x01;
constexpr IStatusReply::HEADER_CODE kFieldError = 0x02;
constexpr IStatusReply::HEADER_CODE kFieldWarning = 0x04;
constexpr IStatusReply::HEADER_CODE kFieldPaperPath = 0x06;
constexpr IStatusReply::HEADER_CODE kFieldTanks = 0x0D;
constexpr IStatusReply::HEADER_CODE kFieldReplaceCartridge = 0x0E;
constexpr IStatusReply::HEADER_CODE kFieldInk = 0x0F;
constexpr IStatusReply::HEADER_CODE kFieldCancelCode = 0x13;
constexpr IStatusReply::HEADER_CODE kFieldJob = 0x19;
constexpr IStatusReply::HEADER_CODE kFieldSerial2 = 0x1F;
constexpr IStatusReply::HEADER_CODE kFieldPaperRemain = 0x21;
constexpr IStatusReply::HEADER_CODE kFieldBlackInkType = 0x27;
constexpr IStatusReply::HEADER_CODE kFieldPrinterUnit = 0x28;
constexpr IStatusReply::HEADER_CODE kFieldPaperKind = 0x2D;
constexpr IStatusReply::HEADER_CODE kFieldPaperInfo = 0x3F;
constexpr IStatusReply::HEADER_CODE kFieldSerial = 0x40;
constexpr IStatusReply::HEADER_CODE kFieldReplacements = 0x43;
constexpr IStatusReply::HEADER_CODE kFieldMediaAmountUsed = 0x49;
constexpr IStatusReply::HEADER_CODE kFieldOutsidePrintingArea = 0x57;

// Field 19 of a printer that does not know the job: five zero bytes and "unknown".
constexpr uint8_t kUnknownJob[] = {0, 0, 0, 0, 0, 'u', 'n', 'k', 'n', 'o', 'w', 'n'};
// The name starts right after the five bytes that are zero in kUnknownJob.
constexpr std::size_t kJobNameOffset = 5;

// Field 3F: one byte, then three 16-byte paper blocks; the last byte of a block is its flag.
constexpr std::size_t kPaperInfoMinSize = 49;
// One leading byte and 3 blocks of 16 make 1 + 48 = 49, the minimum size above, so the three
// numbers must change together.
constexpr std::size_t kPaperBlockSize = 16;
constexpr std::size_t kPaperBlockCount = 3;

// Ink state codes in b2, and the error code that turns some of them into "unlock".
constexpr int kInkNongenuine = 0x67;
constexpr int kInkUnknown = 0x69;
constexpr int kInkUnlockOrError = 0x6E;
constexpr int kInkError1 = 0x72;
constexpr int kInkError2 = 0x77;
constexpr int kInkInitializer = 0x73;
constexpr int kInkCleaningCartridge = 0x13;
constexpr IStatusReply::ERROR_CODE kErrorInkUnlock = 0x1A;

// Unit state bytes shared by tanks and the replaceable unit.
constexpr unsigned kUnitUnknown = 0x69;
constexpr unsigned kUnitError = 0x6E;
constexpr unsigned kUnitError1 = 0x72;
constexpr unsigned kUnitError2 = 0x77;

// Needs two readable bytes at p, so callers check the field size first. The bytes 34 12 give
// 0x1234.
unsigned LE16(const uint8_t* p) {
    return p[0] | (static_cast<unsigned>(p[1]) << 8);
}

bool Contains(const std::vector<int32_t>& list, int32_t code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

// StatusReply::operator== relies on this comparison, so a member left out here would let two
// replies with different paper count as equal.
bool StatusReply::PaperInformation_t::operator==(const PaperInformation_t& o) const {
    return paperPath == o.paperPath && paperTypeID == o.paperTypeID &&
           paperSizeID == o.paperSizeID && paperSizeUnit == o.paperSizeUnit &&
           paperWidth == o.paperWidth && paperHeight == o.paperHeight &&
           currentBankNo == o.currentBankNo && paperFeedStatus == o.paperFeedStatus &&
           qmfID == o.qmfID;
}

// Offline doubles as "not decided yet": GetStatus4UI derives the status only while this value is
// stored. Bank -1 cannot come from a record, where the bank is a byte from 0 to 255.
StatusReply::StatusReply() : status4UI_(STATUS_CODE_UI::Offline) {
    paper_.currentBankNo = -1;
}

StatusReply::~StatusReply() = default;

// ---- filling ---------------------------------------------------------------------------------

bool StatusReply::SetReply(const uint8_t* bytes, std::size_t size, const PIOErr& result) {
    // fieldIndex_ holds pointers into the body, so whatever was indexed before this call may point
    // at bytes that are gone.
    const bool ok = IStatusReply::SetReply(bytes, size, result);
    // Emptied whatever the base did; decoded again only from a body that was just set.
    fieldIndex_.clear();
    if (ok) {
        ParseReply();
    }
    return ok;
}

bool StatusReply::SetReply(const IStatusReply& other, const PIOErr& result) {
    const bool ok = IStatusReply::SetReply(other, result);
    fieldIndex_.clear();
    if (ok) {
        ParseReply();
    }
    return ok;
}

bool StatusReply::SetReply(IStatusReply&& other, const PIOErr& result) {
    // A move onto itself goes to the base alone and leaves the index as it is; only a move from
    // another object rebuilds it.
    if (&other == this) {
        return IStatusReply::SetReply(std::move(other), result);
    }
    const bool ok = IStatusReply::SetReply(std::move(other), result);
    fieldIndex_.clear();
    if (ok) {
        ParseReply();
    }
    return ok;
}

// Drops what was derived from the body this object has just lost: the pointers in fieldIndex_ and
// the cached warnings. It takes lazyMutex_, which is not recursive, so it must not be called with
// that mutex held.
void StatusReply::OnBodyMovedOut() {
    fieldIndex_.clear();
    std::lock_guard<std::mutex> lock(lazyMutex_);
    warnings_.clear();
}

bool StatusReply::SetReply(const StatusReply& other, const PIOErr& result) {
    // The IStatusReply form explicitly: passing the StatusReply would pick this overload.
    if (!StatusReply::SetReply(static_cast<const IStatusReply&>(other), result)) {
        return false;
    }
    // For a copy onto itself the values below are already in place, and only the body and the
    // index had to be redone.
    if (&other == this) {
        return true;
    }
    // The base form handles the body only; what this class keeps beside it is carried over here.
    // GetStatus4UI releases the other object's mutex before SetStatus4UI locks this one, so the
    // two are not held together and crossed copies cannot deadlock on them.
    allErrors_ = other.GetAllError();
    SetStatus4UI(other.GetStatus4UI());
    SetRemainingTimeToCleaning(other.GetRemainingTimeToCleaning());
    SetCurrentMedia(other.GetCurrentMedia());
    paper_ = other.paper_;
    return true;
}

bool StatusReply::SetReply(StatusReply&& other, const PIOErr& result) {
    if (&other == this) {
        return StatusReply::SetReply(static_cast<IStatusReply&&>(other), result);
    }
    // Asked before the body and the error list leave the other reply: deriving it afterwards
    // would read an emptied record.
    const std::string status4UI = other.GetStatus4UI();
    if (!StatusReply::SetReply(static_cast<IStatusReply&&>(other), result)) {
        return false;
    }
    allErrors_ = std::move(other.allErrors_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly; the media value
    // below is reset for the same reason.
    other.allErrors_.clear();
    SetStatus4UI(status4UI);
    SetRemainingTimeToCleaning(other.GetRemainingTimeToCleaning());
    currentMedia_ = std::move(other.currentMedia_);
    other.currentMedia_ = picojson::value();
    paper_ = other.paper_;
    // The body may have been empty, in which case the base did not touch the other reply.
    other.OnBodyMovedOut();
    return true;
}

// Keeps the last known record but marks it with PrinterOffline, which makes GetStatusCode answer
// Offline whatever the record says. The UI status then comes from the given code: the four named
// codes have their own text, higher codes than NWStandby give Offline, and the rest give
// Operating.
bool StatusReply::SetOffline(const StatusReply& previous, const STATUS_CODE& code) {
    const bool ok = SetReply(previous, PIOErr::PrinterOffline);
    const uint32_t value = static_cast<uint32_t>(code);
    const char* status = STATUS_CODE_UI::Operating;
    if (value == static_cast<uint32_t>(Error)) {
        status = STATUS_CODE_UI::Error;
    } else if (value == static_cast<uint32_t>(Idle)) {
        status = STATUS_CODE_UI::Ready;
    } else if (value == static_cast<uint32_t>(Shutdown)) {
        status = STATUS_CODE_UI::Offline;
    } else if (value == static_cast<uint32_t>(NWStandby)) {
        status = STATUS_CODE_UI::Sleeping;
    } else if (value > static_cast<uint32_t>(NWStandby)) {
        status = STATUS_CODE_UI::Offline;
    }
    // Must follow SetReply, which copies the UI status of the previous reply and would overwrite
    // this one. It is set even when the copy failed.
    SetStatus4UI(status);
    return ok;
}

// Builds the index from field code to the field's first byte, the code itself. For the body 01 01
// 03 02 00, code 01 is at offset 0 and takes 3 bytes, and code 02 is at offset 3 with no data,
// which ends the walk at offset 5. The entries point into the body and are valid only as long as
// it is.
void StatusReply::ParseReply() {
    fieldIndex_.clear();
    const uint8_t* p = GetPtr();
    if (p == nullptr) {
        return;
    }
    const std::size_t size = static_cast<std::size_t>(GetSize());
    std::size_t offset = 0;
    // A field counts only when its code, its length byte and its data lie inside the body;
    // the walk stops at the first one that does not fit.
    while (offset + 2 <= size) {
        // At least 2, even for a field without data, so the walk always advances. The loop
        // condition keeps offset below size, so the subtraction below cannot wrap.
        const std::size_t fieldSize = 2 + static_cast<std::size_t>(p[offset + 1]);
        if (fieldSize > size - offset) {
            break;
        }
        fieldIndex_[p[offset]] = p + offset;  // a repeated code: the last one counts
        offset += fieldSize;
    }
}

// Gives the data behind the code and length bytes. A field with length 0 is found too and returns
// true, so callers must test the size before reading data[0].
bool StatusReply::FindField(HEADER_CODE code, FieldData& field) const {
    field = FieldData();
    const auto it = fieldIndex_.find(code);
    if (it == fieldIndex_.end()) {
        return false;
    }
    field.data = it->second + 2;
    field.size = it->second[1];
    return true;
}

// ---- single fields ---------------------------------------------------------------------------

IStatusReply::STATUS_CODE StatusReply::GetStatusCode() const {
    FieldData field;
    // The result code is tested first: a reply made by SetOffline still holds an old record whose
    // status byte must not be reported.
    if (GetResultCode() == PIOErr::PrinterOffline || !FindField(kFieldStatus, field) ||
        field.size < 1) {
        return Offline;
    }
    return static_cast<STATUS_CODE>(field.data[0]);
}

IStatusReply::ERROR_CODE StatusReply::GetErrorCode() const {
    FieldData field;
    if (!FindField(kFieldError, field) || field.size < 1) {
        // Without the field the answer is the number of Offline, not 0, so a caller cannot take a
        // missing field for "no error".
        return static_cast<ERROR_CODE>(Offline);
    }
    return field.data[0];
}

PIOErr StatusReply::GetSerialNo(std::string& serial) const {
    serial.clear();
    FieldData field;
    // Field 0x40 is preferred; 0x1F is looked up only when 0x40 is absent or empty. The second
    // lookup overwrites field, so the code below reads whichever was accepted.
    if (!(FindField(kFieldSerial, field) && field.size > 0) &&
        !(FindField(kFieldSerial2, field) && field.size > 0)) {
        return PIOErr::PrinterReply;
    }
    const uint8_t* end = std::find(field.data, field.data + field.size, 0);
    serial.assign(field.data, end);
    return PIOErr::OK;
}

// Takes lazyMutex_, so it must not be called from code that already holds it, such as
// GetStatus4UI. Each data byte becomes one warning code.
const std::vector<IStatusReply::WARNING_CODE>& StatusReply::GetWarning() const {
    std::lock_guard<std::mutex> lock(lazyMutex_);
    FieldData field;
    if (warnings_.empty() && FindField(kFieldWarning, field)) {
        warnings_.assign(field.data, field.data + field.size);
    }
    // Filled at most once, so the reference stays valid and unchanged for const readers.
    return warnings_;
}

PIOErr StatusReply::GetPaperPath(int& first, int& second) const {
    first = second = 0;
    FieldData field;
    if (!FindField(kFieldPaperPath, field) || field.size < 2) {
        return PIOErr::PrinterReply;
    }
    first = field.data[0];
    second = field.data[1];
    return PIOErr::OK;
}

// Unlike most readers of a single field, a missing or short field gives BadArguments here, while
// Sequence means the reply is not enabled.
PIOErr StatusReply::GetReplaceCartridgeInfo(uint16_t& value) const {
    value = 0;
    if (!IsEnable()) {
        return PIOErr::Sequence;
    }
    FieldData field;
    if (!FindField(kFieldReplaceCartridge, field) || field.size < 2) {
        return PIOErr::BadArguments;
    }
    value = static_cast<uint16_t>(LE16(field.data));
    return PIOErr::OK;
}

int StatusReply::GetCancelCode() const {
    FieldData field;
    if (!FindField(kFieldCancelCode, field) || field.size < 1) {
        // -1 lies outside the byte range 0 to 255, so it cannot be mistaken for a code from the
        // printer.
        return -1;
    }
    return field.data[0];
}

int StatusReply::GetBlackInkType() const {
    FieldData field;
    if (!FindField(kFieldBlackInkType, field) || field.size < 1) {
        return -1;
    }
    return field.data[0];
}

PIOErr StatusReply::GetPaperRemain(int& unit, int& first, int& second) const {
    unit = first = second = 0;
    FieldData field;
    if (!FindField(kFieldPaperRemain, field) || field.size < 5) {
        return PIOErr::PrinterReply;
    }
    // The bytes 01 2C 01 64 00 give unit 1, first 300 and second 100.
    unit = field.data[0];
    first = static_cast<int>(LE16(field.data + 1));
    second = static_cast<int>(LE16(field.data + 3));
    return PIOErr::OK;
}

PIOErr StatusReply::GetMediaAmountUsed(int& unit, int& amount) const {
    unit = amount = 0;
    FieldData field;
    if (!FindField(kFieldMediaAmountUsed, field) || field.size < 3) {
        return PIOErr::PrinterReply;
    }
    // The amount is little-endian and 2 to 4 bytes long, depending on the field's length; further
    // bytes are ignored. The data 01 10 27 gives unit 1 and amount 0x2710 = 10000.
    const std::size_t count = std::min<std::size_t>(field.size - 1, 4);
    uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value |= static_cast<uint32_t>(field.data[1 + i]) << (8 * i);
    }
    // The amount comes from the printer: refuse what does not fit the int output.
    if (value > static_cast<uint32_t>(INT_MAX)) {
        return PIOErr::BadArguments;
    }
    unit = field.data[0];
    amount = static_cast<int>(value);
    return PIOErr::OK;
}

PIOErr StatusReply::GetOutsidePrintingArea(int& home, int& full) const {
    home = full = 0;
    FieldData field;
    if (!FindField(kFieldOutsidePrintingArea, field) || field.size < 4) {
        return PIOErr::PrinterReply;
    }
    home = static_cast<int>(LE16(field.data));
    full = static_cast<int>(LE16(field.data + 2));
    return PIOErr::OK;
}

// Two pairs are markers: {255, 0} for a missing or short field, and {254, 0} when the second byte
// is 0xFE, in which case the first byte is dropped.
std::pair<int, int> StatusReply::GetPaperKind() const {
    FieldData field;
    if (!FindField(kFieldPaperKind, field) || field.size < 2) {
        return {255, 0};
    }
    if (field.data[1] == 0xFE) {
        return {254, 0};
    }
    return {field.data[0], field.data[1]};
}

bool StatusReply::GetPrinterUnitInfo(int byteNo, int bit) const {
    // The cast turns a negative bit into a large number, so one test covers both ends of 0 to 7.
    // It comes before the lookup, so a bad bit throws even when the field is missing.
    if (static_cast<unsigned>(bit) >= 8) {
        throw nuvel::implementation_error("Parameter is invalid", "GetPrinterUnitInfo", __LINE__);
    }
    FieldData field;
    if (!FindField(kFieldPrinterUnit, field) || byteNo <= 0 ||
        field.size < static_cast<std::size_t>(byteNo)) {
        return false;
    }
    // byteNo counts from 1: byteNo 2 with bit 3 tests 0x08 in data[1].
    return (field.data[byteNo - 1] >> bit) & 1;
}

// ---- job -------------------------------------------------------------------------------------

PIOErr StatusReply::GetJobName(std::string& name) const {
    name.clear();
    FieldData field;
    if (!FindField(kFieldJob, field) || field.size == 0) {
        return PIOErr::PrinterReply;
    }
    if (field.size >= sizeof(kUnknownJob) &&
        std::memcmp(field.data, kUnknownJob, sizeof(kUnknownJob)) == 0) {
        return PIOErr::OK;
    }
    if (field.size > kJobNameOffset) {
        const uint8_t* begin = field.data + kJobNameOffset;
        const uint8_t* end = std::find(begin, field.data + field.size, 0);
        name.assign(begin, end);
    }
    return PIOErr::OK;
}

// A job field counts as printing unless it is exactly the 12 bytes of kUnknownJob. GetStatus4UI
// uses this to choose between Printing and Operating or Ready.
bool StatusReply::IsPrinting() const {
    FieldData field;
    if (!FindField(kFieldJob, field) || field.size == 0) {
        return false;
    }
    return !(field.size == sizeof(kUnknownJob) &&
             std::memcmp(field.data, kUnknownJob, sizeof(kUnknownJob)) == 0);
}

bool StatusReply::IsPrinting(const char* jobName) const {
    if (jobName == nullptr) {
        return false;
    }
    std::string name;
    // The empty check keeps an unknown job from matching an empty jobName.
    return GetJobName(name) == PIOErr::OK && !name.empty() && name == jobName;
}

// ---- consumables -----------------------------------------------------------------------------

int StatusReply::GetInkCartridgeCount() const {
    FieldData field;
    if (!FindField(kFieldInk, field)) {
        return -1;
    }
    // An entry size of 0 would divide by zero below.
    if (field.size == 0 || field.data[0] == 0) {
        return 0;
    }
    // The size byte itself is part of the data, but the integer division drops it: four entries of
    // 3 bytes make 13 bytes, and 13 / 3 = 4.
    return static_cast<int>(field.size / field.data[0]);
}

// Cuts the field into entries of the size given by its first byte, then combines three sources
// into each state: the entry's own bytes, the warnings of the record and the error list given to
// SetAllError. That list is not part of the record, so it must be set before this call for the
// unlock states to appear.
PIOErr StatusReply::GetInkInfo(std::vector<Ink_t>& inks) const {
    inks.clear();
    if (!IsEnable()) {
        return PIOErr::Sequence;
    }
    FieldData field;
    if (!FindField(kFieldInk, field) || field.size == 0 || field.data[0] == 0) {
        return PIOErr::PrinterReply;
    }
    const std::size_t entrySize = field.data[0];
    // The entry size byte is counted in the data length; for an entry size of 1 this yields
    // one all-zero entry past the field, which reads End.
    const std::size_t count = field.size / entrySize;
    inks.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t start = 1 + j * entrySize;
        // Bounded twice: by the room in b and, in the loop, by the end of the field. Bytes not
        // delivered stay 0, so an entry too short to reach b[2] reads as End.
        const std::size_t copy = std::min<std::size_t>(entrySize, inks[j].b.size());
        for (std::size_t i = 0; i < copy && start + i < field.size; ++i) {
            inks[j].b[i] = field.data[start + i];
        }
    }

    // Both conditions are needed: 0x1A left in the list does not count unless the status is an
    // error.
    const bool error1A = IsStatusError() && Contains(allErrors_, kErrorInkUnlock);
    for (const WARNING_CODE w : GetWarning()) {
        // Codes 0x10 to 0x15 stand for entries 0 to 5, so 0x12 marks inks[2]. A code beyond the
        // reported entries is skipped.
        if (w >= 0x10 && w <= 0x15 && static_cast<std::size_t>(w - 0x10) < inks.size()) {
            inks[w - 0x10].state.Add(UNIT_STATE::NearEnd);
        }
    }
    for (Ink_t& ink : inks) {
        if (ink.b[0] == kInkCleaningCartridge) {
            ink.state.Add(UNIT_STATE::Cleaning);
        }
        // Plain is added up front and taken back for 0 and for a level; the special codes keep it
        // beside their own state. NearEnd and Cleaning, added earlier, are left alone by the
        // switch.
        ink.state.Add(UNIT_STATE::Plain);
        switch (ink.b[2]) {
            case kInkNongenuine:
                ink.state.Add(UNIT_STATE::Nongenuine);
                break;
            case kInkUnknown:
                ink.state.Add(UNIT_STATE::Unknown);
                if (error1A) {
                    ink.state.Add(UNIT_STATE::Unlock);
                }
                break;
            case kInkUnlockOrError:
                // With the unlock error, 0x6E means Unlock instead of Error, whereas 0x69 above
                // keeps Unknown and gains Unlock.
                ink.state.Add(error1A ? UNIT_STATE::Unlock : UNIT_STATE::Error);
                break;
            case kInkError1:
            case kInkError2:
                ink.state.Add(UNIT_STATE::Error);
                break;
            case kInkInitializer:
                ink.state.Add(UNIT_STATE::Initializer);
                break;
            case 0:
                ink.state.Add(UNIT_STATE::End).Remove(UNIT_STATE::Plain);
                break;
            default:  // a remaining level
                ink.state.Remove(UNIT_STATE::Plain);
                break;
        }
    }
    return PIOErr::OK;
}

// Reads one state byte per tank, then adds bits from the warnings and the error list, so
// SetAllError must come first. A field that does not hold exactly three bytes gives PrinterReply,
// with the bytes it did hold left in tanks.
PIOErr StatusReply::GetMaintenanceTankRemain(std::vector<UnitState_t>& tanks) const {
    tanks.clear();
    FieldData field;
    if (!FindField(kFieldTanks, field)) {
        return PIOErr::PrinterReply;
    }
    for (std::size_t i = 0; i < field.size; ++i) {
        tanks.push_back(UnitState_t{field.data[i], UNIT_STATE()});
    }
    if (tanks.size() != 3) {
        return PIOErr::PrinterReply;
    }
    struct TankRule {
        WARNING_CODE endWarning;  // 0: none
        WARNING_CODE nearEndWarning;
        ERROR_CODE unknownError;
        ERROR_CODE endError;  // 0: none
    };
    // One row per tank, in the order of the field's bytes. Warning 0x24 marks tanks[1] as NearEnd
    // and error 0x2E marks tanks[2] as End. The value 0x22 appears twice without conflict, as a
    // warning for tanks[2] and an error for tanks[0], because the lists are searched separately.
    // Only the two end columns are tested for 0, so the middle columns need a real code in every
    // row.
    static constexpr TankRule kRules[3] = {
        {0x3B, 0x20, 0x22, 0},
        {0x3D, 0x24, 0x3A, 0},
        {0, 0x22, 0x2D, 0x2E},
    };
    const std::vector<WARNING_CODE>& warnings = GetWarning();
    for (std::size_t i = 0; i < 3; ++i) {
        const TankRule& rule = kRules[i];
        UNIT_STATE& bits = tanks[i].bits;
        if (rule.endWarning != 0 && Contains(warnings, rule.endWarning)) {
            bits.Add(UNIT_STATE::End);
        }
        if (Contains(warnings, rule.nearEndWarning)) {
            bits.Add(UNIT_STATE::NearEnd);
        }
        if (Contains(allErrors_, rule.unknownError)) {
            bits.Add(UNIT_STATE::Unknown);
        }
        if (rule.endError != 0 && Contains(allErrors_, rule.endError)) {
            bits.Add(UNIT_STATE::End);
        }
        // The state byte adds to the bits found above and replaces none, so a tank can be NearEnd
        // and Error at once.
        const unsigned state = tanks[i].state;
        if (state == kUnitUnknown) {
            bits.Add(UNIT_STATE::Unknown);
        } else if (state == kUnitError || state == kUnitError1 || state == kUnitError2) {
            bits.Add(UNIT_STATE::Error);
        }
    }
    return PIOErr::OK;
}

// Works like the tank reader for a single unit: the first data byte is its state, and warning 0x48
// and errors 0x51 and 0x52 add bits. On failure units is left empty.
PIOErr StatusReply::GetReplacementsInfo(std::vector<UnitState_t>& units) const {
    units.assign(1, UnitState_t());
    FieldData field;
    if (!FindField(kFieldReplacements, field) || field.size < 1) {
        units.clear();
        return PIOErr::PrinterReply;
    }
    UnitState_t& unit = units[0];
    unit.state = field.data[0];
    if (Contains(GetWarning(), 0x48)) {
        unit.bits.Add(UNIT_STATE::NearEnd);
    }
    if (Contains(allErrors_, 0x51)) {
        unit.bits.Add(UNIT_STATE::End);
    }
    if (Contains(allErrors_, 0x52)) {
        unit.bits.Add(UNIT_STATE::Unknown);
    }
    if (unit.state == kUnitUnknown) {
        unit.bits.Add(UNIT_STATE::Unknown);
    } else if (unit.state == kUnitError) {
        unit.bits.Add(UNIT_STATE::Error);
    }
    return PIOErr::OK;
}

// ---- errors and UI status --------------------------------------------------------------------

int StatusReply::SetAllError(const std::vector<ERROR_CODE>& errors) {
    allErrors_ = errors;
    return 0;
}

// With an empty list the error byte of the record decides. Otherwise the code must be the sole
// entry: the list {7, 1} gives false for both 7 and 1.
bool StatusReply::CheckSpecifiedErrorOnly(ERROR_CODE code) const {
    if (allErrors_.empty()) {
        return GetErrorCode() == code;
    }
    return allErrors_.size() == 1 && allErrors_[0] == code;
}

// Returns a stored status if there is one and otherwise derives it from the status code, the job
// field and the errors, then stores it. A derived Offline equals the "not decided" value, so it is
// worked out again on the next call.
std::string StatusReply::GetStatus4UI() const {
    // The decision reads only the field index and the error list, never lazyMutex_.
    std::lock_guard<std::mutex> lock(lazyMutex_);
    // Without the result check, a reply that SetOffline marked Offline would be derived again from
    // its old record.
    if (status4UI_ != STATUS_CODE_UI::Offline || GetResultCode() != PIOErr::OK) {
        return status4UI_;
    }
    const char* status = STATUS_CODE_UI::Operating;
    switch (GetStatusCode()) {
        case Error:
            // Errors 7 and 1, when they stand alone, are shown as Operating; together with others
            // they count as Error.
            status = (CheckSpecifiedErrorOnly(7) || CheckSpecifiedErrorOnly(1))
                         ? STATUS_CODE_UI::Operating
                         : STATUS_CODE_UI::Error;
            break;
        case Busy:
        case Wait:
            status = IsPrinting() ? STATUS_CODE_UI::Printing : STATUS_CODE_UI::Operating;
            break;
        case Idle:
            status = IsPrinting() ? STATUS_CODE_UI::Printing : STATUS_CODE_UI::Ready;
            break;
        case NWStandby:
            status = STATUS_CODE_UI::Sleeping;
            break;
        case Offline:
        case Undefined:
            status = STATUS_CODE_UI::Offline;
            break;
        default:
            status = STATUS_CODE_UI::Operating;
            break;
    }
    status4UI_ = status;
    return status4UI_;
}

// Storing Offline on a reply whose result is OK does not pin it: the next GetStatus4UI derives the
// status anew.
void StatusReply::SetStatus4UI(const std::string& status) {
    std::lock_guard<std::mutex> lock(lazyMutex_);
    status4UI_ = status;
}

// Describes the state that SetOffline leaves for a code it maps to Operating: the status code
// reads Offline, while the UI status says the printer is at work.
bool StatusReply::IsBusy() const {
    return GetStatusCode() == Offline && GetStatus4UI() == STATUS_CODE_UI::Operating;
}

// ---- added values ----------------------------------------------------------------------------

PIOErr StatusReply::GetCleaningTime_t(CleaningTime_t& out) const {
    if (!IsEnable()) {
        return PIOErr::Sequence;
    }
    out = CleaningTime_t();
    out.value[0] = static_cast<uint32_t>(GetCleaningTimeInfo());
    out.value[1] = GetRemainingTimeToCleaning();
    out.value[2] = GetElapsedTime();
    return PIOErr::OK;
}

// The reference points into currentMedia_, so it is valid only until the media is replaced; the
// static empty string serves media without a textual name.
const std::string& StatusReply::GetMediaName() const {
    static const std::string kEmpty;
    if (!currentMedia_.is<picojson::object>()) {
        return kEmpty;
    }
    const picojson::object& media = currentMedia_.get<picojson::object>();
    const auto it = media.find(KEY_MEDIA_NAME);
    if (it == media.end() || !it->second.is<std::string>()) {
        return kEmpty;
    }
    return it->second.get<std::string>();
}

// Fills paper_ from field 0x3F. None of the SetReply overloads calls it, so it has to be called
// after a new body is set; on failure paper_ keeps its earlier values.
PIOErr StatusReply::UpdatePaperInformation() {
    if (!IsEnable()) {
        return PIOErr::PrinterReply;
    }
    FieldData field;
    if (!FindField(kFieldPaperInfo, field) || field.size < kPaperInfoMinSize) {
        return PIOErr::PrinterReply;
    }
    // The first block whose flag is 1 wins, and block 0 serves when none is set. The flags lie at
    // data offsets 16, 32 and 48, the last of which is why 49 bytes are required.
    std::size_t chosen = 0;
    for (std::size_t k = 0; k < kPaperBlockCount; ++k) {
        if (field.data[1 + k * kPaperBlockSize + 15] == 1) {
            chosen = k;
            break;
        }
    }
    const uint8_t* block = field.data + 1 + chosen * kPaperBlockSize;
    paper_.paperPath = static_cast<int32_t>(LE16(block));
    paper_.paperTypeID = block[2];
    paper_.paperSizeID = block[3];
    paper_.paperSizeUnit = block[4];
    paper_.paperWidth = static_cast<int32_t>(LE16(block + 5));
    paper_.paperHeight = static_cast<int32_t>(LE16(block + 7));
    paper_.currentBankNo = block[9];
    paper_.paperFeedStatus = block[10];
    paper_.qmfID = static_cast<uint32_t>(block[11]) | (static_cast<uint32_t>(block[12]) << 8) |
                   (static_cast<uint32_t>(block[13]) << 16) |
                   (static_cast<uint32_t>(block[14]) << 24);
    return PIOErr::OK;
}

// Takes a snapshot through the getters. out is left untouched when the reply is not enabled, so
// the caller must check the result.
PIOErr StatusReply::GetPaperInformation_t(PaperInformation_t& out) const {
    if (!IsEnable()) {
        return PIOErr::Sequence;
    }
    out.paperPath = GetPaperPath();
    out.paperTypeID = GetPaperTypeID();
    out.paperSizeID = GetPaperSizeID();
    out.paperSizeUnit = GetPaperSizeUnit();
    out.paperWidth = GetPaperWidth();
    out.paperHeight = GetPaperHeight();
    out.currentBankNo = GetCurrentBankNo();
    out.paperFeedStatus = GetPaperFeedStatus();
    out.qmfID = GetQMFID();
    return PIOErr::OK;
}

// ---- comparison ------------------------------------------------------------------------------

bool StatusReply::operator==(const StatusReply& other) const {
    const uint8_t* a = GetPtr();
    const uint8_t* b = other.GetPtr();
    if (a != nullptr && a == b) {
        return true;
    }
    if ((a == nullptr) != (b == nullptr)) {
        return false;
    }
    if (GetStatus4UI() != other.GetStatus4UI()) {
        return false;
    }
    if (GetSize() != other.GetSize() ||
        (a != nullptr && std::memcmp(a, b, static_cast<std::size_t>(GetSize())) != 0)) {
        return false;
    }
    if (GetCurrentBankNo() != other.GetCurrentBankNo()) {
        return false;
    }
    if (GetAllError() != other.GetAllError()) {
        return false;
    }
    CleaningTime_t timeA, timeB;
    // Times, and paper below, count only when both replies can deliver them; if either is not
    // enabled the comparison moves on without them.
    if (GetCleaningTime_t(timeA) == PIOErr::OK && other.GetCleaningTime_t(timeB) == PIOErr::OK &&
        timeA != timeB) {
        return false;
    }
    PaperInformation_t paperA, paperB;
    if (GetPaperInformation_t(paperA) == PIOErr::OK &&
        other.GetPaperInformation_t(paperB) == PIOErr::OK && paperA != paperB) {
        return false;
    }
    return Vorlan::CompareJsonVal(GetCurrentMedia(), other.GetCurrentMedia());
}

bool StatusReply::operator!=(const StatusReply& other) const {
    return !(other == *this);
}

}  // namespace PrinterLib
