#pragma once

#include <string>

#include "IStatusReply.h"

namespace PrinterLib {

// Minimal status reply of the served model: only reads the serial number out of a status
// record, when a printer is opened. Shares nothing with StatusReply but the base class.
class StatusReplyK53Light : public IStatusReply {
  public:
    StatusReplyK53Light() = default;
    ~StatusReplyK53Light() override;

    // Undefined: the light reply does not decode the status.
    STATUS_CODE GetStatusCode() const override { return statusCode_; }
    // 0xFFFF0100: the light reply does not decode the error.
    ERROR_CODE GetErrorCode() const override { return errorCode_; }
    // Field 40, else field 1F, up to the first zero byte (a present but empty 40 gives "").
    // -101 without a body or without both fields; the output is then empty.
    PIOErr GetSerialNo(std::string& serial) const override;

    // The code byte of the first field with this code that lies wholly inside the body, or
    // null. The walk stops at the first field that runs past the body.
    const uint8_t* SearchStatusField(HEADER_CODE code) const;

  private:
    STATUS_CODE statusCode_ = Undefined;
    ERROR_CODE errorCode_ = static_cast<ERROR_CODE>(Offline);
};

}  // namespace PrinterLib
