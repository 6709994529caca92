#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <picojson.h>

#include "IStatusReply.h"
#include "UnitState.h"

namespace PrinterLib {

// Status record decoder of the served model.
//
// Keeps one record, an index of its fields by code (pointers into the own body, rebuilt
// whenever the body changes), and the values the sequences add from other sources: the list
// of all error codes, the current media, the paper information of field 3F and two cleaning
// times. The field index is why copies go through SetReply, never member by member.
//
// Threads: filled by one thread, then shared as const. The two lazily filled members (warning
// cache, UI status) are guarded by lazyMutex_, so const readers on several threads are safe.
class StatusReply : public IStatusReply {
  public:
    // One ink entry of field 0F: its first bytes b0..b5 (missing bytes read 0) and its state.
    // b0 colour-name code (0x13 a cleaning cartridge), b1 colour, b2 remaining level or state
    // code, b3 capacity.
    struct Ink_t {
        std::array<int, 6> b{};
        UNIT_STATE state;
    };
    // One consumable unit: its state byte and state bits.
    struct UnitState_t {
        unsigned int state = 0;
        UNIT_STATE bits;
    };
    // The paper-information values of the chosen paper block of field 3F.
    struct PaperInformation_t {
        int32_t paperPath = 0;
        int32_t paperTypeID = 0;
        int32_t paperSizeID = 0;
        int32_t paperSizeUnit = 0;
        int32_t paperWidth = 0;
        int32_t paperHeight = 0;
        int32_t currentBankNo = 0;
        int32_t paperFeedStatus = 0;
        uint32_t qmfID = 0;  // media-setting ID
        bool operator==(const PaperInformation_t& o) const;
        bool operator!=(const PaperInformation_t& o) const { return !(*this == o); }
    };
    // Cleaning times: info, remaining time to cleaning, elapsed time, then two zero values.
    struct CleaningTime_t {
        std::array<uint32_t, 5> value{};
        bool operator==(const CleaningTime_t& o) const { return value == o.value; }
        bool operator!=(const CleaningTime_t& o) const { return value != o.value; }
    };

    StatusReply();
    ~StatusReply() override;
    StatusReply(const StatusReply&) = delete;
    StatusReply& operator=(const StatusReply&) = delete;
    StatusReply(StatusReply&&) = delete;
    StatusReply& operator=(StatusReply&&) = delete;

    // Base forms (body only), then the field index is rebuilt.
    bool SetReply(const uint8_t* bytes, std::size_t size, const PIOErr& result) override;
    bool SetReply(const IStatusReply& other, const PIOErr& result) override;
    bool SetReply(IStatusReply&& other, const PIOErr& result) override;

    // Field 01 d0; Offline with result code -102, without body, field or data.
    STATUS_CODE GetStatusCode() const override;
    // Field 02 d0; 0xFFFF0100 without the field.
    ERROR_CODE GetErrorCode() const override;
    // Field 40 when it has data, else field 1F; up to the first zero byte. -101 without both.
    PIOErr GetSerialNo(std::string& serial) const override;

    // UI status, body, bank, error list, cleaning times, paper information and media (JSON
    // comparison, numbers to one decimal). Warnings, time stamp and result code are ignored.
    virtual bool operator==(const StatusReply& other) const;
    // !(other == *this).
    virtual bool operator!=(const StatusReply& other) const;

    // Copy of the record and of the added values: error list, UI status, remaining time to
    // cleaning, current media and paper information (not the elapsed time, warnings or time).
    virtual bool SetReply(const StatusReply& other, const PIOErr& result);
    // As the copy form, moving the body, error list and media; the other reply is left with
    // no body, no index, no warnings, an empty list and a null media.
    virtual bool SetReply(StatusReply&& other, const PIOErr& result);
    // Copy of `previous` with result code -102 and a UI status chosen by `code`. Returns the
    // result of the copy; the UI status is set even when it failed.
    virtual bool SetOffline(const StatusReply& previous, const STATUS_CODE& code);
    // Rebuilds the field index from the body.
    virtual void ParseReply();

    // Ink entries of field 0F: data length / d0 (d0 counted). -1 without the field.
    virtual int GetInkCartridgeCount() const;
    // Fills `inks` (cleared first). -10 without body, -101 without field or with d0 = 0.
    virtual PIOErr GetInkInfo(std::vector<Ink_t>& inks) const;

    virtual bool GetPWmode() const { return GetPrinterUnitInfo(1, 3); }
    virtual bool GetColorimetry() const { return GetPrinterUnitInfo(1, 4); }
    virtual bool GetWinder() const { return GetPrinterUnitInfo(1, 5); }
    virtual bool GetHDD() const { return GetPrinterUnitInfo(1, 6); }
    virtual bool GetPSOption() const { return GetPrinterUnitInfo(2, 1); }

    // Three tanks of field 0D (cleared first); -101 without the field or without exactly three.
    virtual PIOErr GetMaintenanceTankRemain(std::vector<UnitState_t>& tanks) const;
    // Job name of field 19 (bytes after the first five, up to a zero byte); "" for the
    // unknown-job marker. -101 without the field or without data.
    virtual PIOErr GetJobName(std::string& name) const;
    // A job is reported: field 19 has data and is not exactly the unknown-job marker.
    virtual bool IsPrinting() const;
    // The reported job has exactly this name; false for null.
    virtual bool IsPrinting(const char* jobName) const;

    // Field 27 d0; -1 without it.
    virtual int GetBlackInkType() const;
    // Field 06 d0, d1; -101 when missing or short (outputs 0).
    virtual PIOErr GetPaperPath(int& first, int& second) const;

    // Cleaning-time information of the cleaning-time record; 0 for this model.
    virtual int GetCleaningTimeInfo() const { return 0; }
    // Field 0E, 16-bit little-endian. -10 without body, -1 without the field or short.
    virtual PIOErr GetReplaceCartridgeInfo(uint16_t& value) const;
    // Field 13 d0; -1 without it.
    virtual int GetCancelCode() const;
    // Field 21: unit, two 16-bit little-endian values. -101 when missing or shorter than 5.
    virtual PIOErr GetPaperRemain(int& unit, int& first, int& second) const;
    // Field 49: unit d0 and the (at most four) bytes after it, little-endian. -101 when
    // missing or shorter than 3; -1 for an amount above INT_MAX. Outputs 0 on failure.
    virtual PIOErr GetMediaAmountUsed(int& unit, int& amount) const;
    // Field 2D (d0, d1); (254, 0) when d1 is FE; (255, 0) when missing or short.
    virtual std::pair<int, int> GetPaperKind() const;
    // The replaceable unit of field 43 (list made to hold one entry); -101 without it.
    virtual PIOErr GetReplacementsInfo(std::vector<UnitState_t>& units) const;

    virtual const std::vector<ERROR_CODE>& GetAllError() const { return allErrors_; }
    virtual int SetAllError(const std::vector<ERROR_CODE>& errors);
    // Derived from the status once while the stored text is "Offline" and the result code is
    // 0, then kept; texts set by SetStatus4UI or SetOffline are kept as they are.
    virtual std::string GetStatus4UI() const;
    virtual void SetStatus4UI(const std::string& status);

    // -10 without body; otherwise the record holds [info, remaining, elapsed, 0, 0].
    virtual PIOErr GetCleaningTime_t(CleaningTime_t& out) const;
    virtual void SetRemainingTimeToCleaning(uint32_t seconds) {
        remainingTimeToCleaning_ = seconds;
    }
    virtual uint32_t GetRemainingTimeToCleaning() const { return remainingTimeToCleaning_; }
    virtual void SetElapsedTime(uint32_t seconds) { elapsedTime_ = seconds; }
    virtual uint32_t GetElapsedTime() const { return elapsedTime_; }

    // "MediaName" of the current media object, or a shared empty text.
    virtual const std::string& GetMediaName() const;
    virtual void SetCurrentMedia(picojson::value media) { currentMedia_ = std::move(media); }
    virtual const picojson::value& GetCurrentMedia() const { return currentMedia_; }
    // Status code Offline and UI status "Operating": the busy copy made while another
    // process holds the printer.
    virtual bool IsBusy() const;
    // Decodes field 3F into the paper values. -101 without body, field or 49 data bytes.
    virtual PIOErr UpdatePaperInformation();
    // -10 without body; otherwise the nine stored paper values.
    virtual PIOErr GetPaperInformation_t(PaperInformation_t& out) const;
    // Stored paper-block path (the status JSON uses this one, not field 06).
    virtual int GetPaperPath() const { return paper_.paperPath; }
    virtual int GetPaperTypeID() const { return paper_.paperTypeID; }
    virtual int GetPaperSizeID() const { return paper_.paperSizeID; }
    virtual int GetPaperSizeUnit() const { return paper_.paperSizeUnit; }
    virtual int GetPaperWidth() const { return paper_.paperWidth; }
    virtual int GetPaperHeight() const { return paper_.paperHeight; }
    virtual int GetCurrentBankNo() const { return paper_.currentBankNo; }
    virtual int GetPaperFeedStatus() const { return paper_.paperFeedStatus; }
    virtual uint32_t GetQMFID() const { return paper_.qmfID; }

    // Bit `bit` of data byte `byteNo` (from 1) of field 28. Throws implementation_error for a
    // bit outside 0..7; false without the field, for byteNo <= 0 or a shorter field.
    virtual bool GetPrinterUnitInfo(int byteNo, int bit) const;

    // Warning codes of field 04 in order (cached on first use; empty without the field).
    const std::vector<WARNING_CODE>& GetWarning() const;
    // Field 57: two 16-bit little-endian values. -101 when missing or shorter than 4.
    PIOErr GetOutsidePrintingArea(int& home, int& full) const;
    // With an empty error list: GetErrorCode() == code; otherwise the list is exactly [code].
    bool CheckSpecifiedErrorOnly(ERROR_CODE code) const;

  protected:
    void OnBodyMovedOut() override;

  private:
    // A field's data inside the body.
    struct FieldData {
        const uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    // False when there is no body or no such field.
    bool FindField(HEADER_CODE code, FieldData& field) const;

    std::map<HEADER_CODE, const uint8_t*> fieldIndex_;  // code -> field's code byte in the body
    PaperInformation_t paper_;                          // from field 3F; bank starts at -1
    std::vector<ERROR_CODE> allErrors_;                 // "error": set by the sequences
    uint32_t remainingTimeToCleaning_ = 0;
    uint32_t elapsedTime_ = 0;
    picojson::value currentMedia_;  // "mechaParam" when an object

    mutable std::mutex lazyMutex_;                // guards the two members below
    mutable std::vector<WARNING_CODE> warnings_;  // "warning": guarded by lazyMutex_
    mutable std::string status4UI_;               // "status": guarded by lazyMutex_
};

}  // namespace PrinterLib
