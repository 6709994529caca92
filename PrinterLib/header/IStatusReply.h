#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "PIOErr.h"
#include "Utility.h"

namespace PrinterLib {

// One printer status record and its decoded view.
//
// Status record on the wire: an optional "@BDC ST2\r\n" prefix, a 16-bit little-endian body
// length L, then L body bytes. The body is a run of fields: code byte, data length n, n data
// bytes. Subclasses decode the fields.
//
// Threads: a reply is filled by one thread and then shared read-only (as a const shared
// pointer); the setters must not run while other threads read it.
class IStatusReply {
  public:
    // Field code of a status-record field.
    using HEADER_CODE = uint8_t;
    // Error and warning codes of the printer, one byte each on the wire.
    using ERROR_CODE = int32_t;
    using WARNING_CODE = int32_t;

    // Printer status. 0..19 are the status byte of the record; Offline and Undefined never
    // come from a printer. Comparisons such as "above 19" read the value as unsigned 32-bit.
    enum STATUS_CODE : int32_t {
        Error = 0,
        SelfPrinting = 1,
        Busy = 2,
        Wait = 3,
        Idle = 4,
        CannotPrint = 5,
        DryingInk = 6,
        Cleaning = 7,
        FactoryShipment = 8,
        MotorDriveOff = 9,
        Shutdown = 10,
        WaitingInitPaper = 11,
        InitializingPaper = 12,
        ExchangeBlackInk = 13,
        WaitingHeater = 14,
        Initializing = 15,
        FWUpdate = 16,
        InitialFilling = 17,
        InkStirring = 18,
        NWStandby = 19,
        Offline = -65280,    // 0xFFFF0100
        Undefined = -61440,  // 0xFFFF1000
    };

    // UI status words reported to the host under "status". Constant character arrays, so no
    // static initialisation order can matter.
    struct STATUS_CODE_UI {
        static constexpr char Offline[] = "Offline";
        static constexpr char Error[] = "Error";
        static constexpr char Printing[] = "Printing";
        static constexpr char Operating[] = "Operating";
        static constexpr char Ready[] = "Ready";
        static constexpr char Updating[] = "Updating";
        static constexpr char WarningNow[] = "_Warning";
        static constexpr char Sleeping[] = "Sleeping";
    };

    IStatusReply();
    virtual ~IStatusReply();
    IStatusReply(const IStatusReply&) = delete;
    IStatusReply& operator=(const IStatusReply&) = delete;

    // Takes a raw status record of `size` bytes. False (nothing changed) for null bytes, for
    // fewer than 2 bytes left for the length, for a length larger than the bytes after it, or
    // when memory runs out. Bytes after the body are ignored.
    virtual bool SetReply(const uint8_t* bytes, std::size_t size, const PIOErr& result);
    // Copies the other reply's body. An empty other body empties this one and keeps the
    // result code; copying from itself only sets the result code.
    virtual bool SetReply(const IStatusReply& other, const PIOErr& result);
    // As the copy form, but takes the other body (the other reply is left empty).
    virtual bool SetReply(IStatusReply&& other, const PIOErr& result);

    virtual STATUS_CODE GetStatusCode() const = 0;
    virtual ERROR_CODE GetErrorCode() const = 0;
    // The serial number as UTF-8 text; the output is empty on failure.
    virtual PIOErr GetSerialNo(std::string& serial) const = 0;

    virtual bool IsEnable() const { return !body_.empty(); }
    virtual bool IsOnline() const;
    virtual bool IsStatusReady() const { return GetStatusCode() == Idle; }
    virtual bool IsStatusError() const { return GetStatusCode() == Error; }
    // First body byte, or null for an empty body.
    virtual const uint8_t* GetPtr() const { return body_.empty() ? nullptr : body_.data(); }
    virtual int GetSize() const { return static_cast<int>(body_.size()); }
    virtual PIOErr GetResultCode() const { return result_; }
    // Local time at which this object was made; never copied.
    virtual const nuvel::Time& GetTime() const { return time_; }

  protected:
    // Called on a reply whose body was just moved out by another reply's move form, so a
    // subclass can drop whatever points into that body.
    virtual void OnBodyMovedOut() {}

  private:
    std::vector<uint8_t> body_;         // the L body bytes of the last record set
    PIOErr result_ = PIOErr::Sequence;  // result code of the read that produced it
    nuvel::Time time_;                  // creation time, with milliseconds
};

// "STATUS_CODE::" + name, or "assert" for a value outside the table.
const char* StatusCodeString(IStatusReply::STATUS_CODE code);
std::ostream& operator<<(std::ostream& os, IStatusReply::STATUS_CODE code);

}  // namespace PrinterLib
