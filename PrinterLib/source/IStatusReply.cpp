/*
 * Keeps the body of one status record together with a result code supplied by the caller. The body
 * comes from raw bytes, after an optional prefix and a length field have been checked and
 * stripped, or it is copied or moved from another reply. Each way reports success as a bool and
 * leaves the body uninterpreted. The online test works from the status code alone, and the last
 * two functions turn such a code into text.
 */
#include "IStatusReply.h"

#include <cstring>
#include <new>
#include <utility>

#include "Logger.h"

namespace PrinterLib {

namespace {

// Optional prefix of a status record as the packet channel delivers it.
constexpr char kRecordHeader[] = "@BDC ST2\r\n";
// Leaves out the literal's terminating null, which the record does not carry: 10 bytes are
// compared.
constexpr std::size_t kRecordHeaderSize = sizeof(kRecordHeader) - 1;
constexpr std::size_t kLengthSize = 2;

}  // namespace

// The time is that of construction; no SetReply here moves it.
IStatusReply::IStatusReply() : time_(nuvel::Time::CurrentMilli()) {}

IStatusReply::~IStatusReply() = default;

// Every failure returns before the swap, so the earlier body and result survive a rejected record.
bool IStatusReply::SetReply(const uint8_t* bytes, std::size_t size, const PIOErr& result) {
    if (bytes == nullptr) {
        return false;
    }
    if (size >= kRecordHeaderSize && std::memcmp(bytes, kRecordHeader, kRecordHeaderSize) == 0) {
        bytes += kRecordHeaderSize;
        size -= kRecordHeaderSize;
    }
    if (size < kLengthSize) {
        return false;
    }
    // Low byte first: 0x05 0x01 gives 5 + 256 = 261. Zero is accepted and yields an empty body,
    // and bytes beyond the stated length are ignored. The subtraction in the next check cannot
    // wrap, since at least two bytes are known to remain.
    const std::size_t length = bytes[0] | (static_cast<std::size_t>(bytes[1]) << 8);
    // The length comes from the printer: never read past what was really received.
    if (length > size - kLengthSize) {
        return false;
    }
    std::vector<uint8_t> body;
    try {
        body.assign(bytes + kLengthSize, bytes + kLengthSize + length);
    } catch (const std::bad_alloc&) {
        nuvel::Logger::GetLogger()->LogTrace("SetReply", __LINE__, "memory allocate error");
        return false;
    }
    body_.swap(body);
    result_ = result;
    return true;
}

bool IStatusReply::SetReply(const IStatusReply& other, const PIOErr& result) {
    // An empty source counts as success: it clears the body and leaves the stored result
    // untouched.
    if (other.GetSize() == 0) {
        body_.clear();
        return true;
    }
    // Given itself, a reply keeps its body and takes over only the new result.
    if (&other != this) {
        try {
            body_ = other.body_;
        } catch (const std::bad_alloc&) {
            nuvel::Logger::GetLogger()->LogTrace("SetReply", __LINE__, "memory allocate error");
            return false;
        }
    }
    result_ = result;
    return true;
}

bool IStatusReply::SetReply(IStatusReply&& other, const PIOErr& result) {
    if (other.GetSize() == 0) {
        body_.clear();
        return true;
    }
    // Without this test a reply moved onto itself would lose its body to the clear() below.
    if (&other != this) {
        body_ = std::move(other.body_);
        // A moved-from vector has unspecified content, so it is emptied explicitly before the
        // source is told that its body has gone.
        other.body_.clear();
        other.OnBodyMovedOut();
    }
    result_ = result;
    return true;
}

bool IStatusReply::IsOnline() const {
    const STATUS_CODE code = GetStatusCode();
    // Every other code counts as online, Error and Shutdown included.
    return code != Offline && code != Undefined;
}

const char* StatusCodeString(IStatusReply::STATUS_CODE code) {
    switch (code) {
        case IStatusReply::Error:
            return "STATUS_CODE::Error";
        case IStatusReply::SelfPrinting:
            return "STATUS_CODE::SelfPrinting";
        case IStatusReply::Busy:
            return "STATUS_CODE::Busy";
        case IStatusReply::Wait:
            return "STATUS_CODE::Wait";
        case IStatusReply::Idle:
            return "STATUS_CODE::Idle";
        case IStatusReply::CannotPrint:
            return "STATUS_CODE::CannotPrint";
        case IStatusReply::DryingInk:
            return "STATUS_CODE::DryingInk";
        case IStatusReply::Cleaning:
            return "STATUS_CODE::Cleaning";
        case IStatusReply::FactoryShipment:
            return "STATUS_CODE::FactoryShipment";
        case IStatusReply::MotorDriveOff:
            return "STATUS_CODE::MotorDriveOff";
        case IStatusReply::Shutdown:
            return "STATUS_CODE::Shutdown";
        case IStatusReply::WaitingInitPaper:
            return "STATUS_CODE::WaitingInitPaper";
        case IStatusReply::InitializingPaper:
            return "STATUS_CODE::InitializingPaper";
        case IStatusReply::ExchangeBlackInk:
            return "STATUS_CODE::ExchangeBlackInk";
        case IStatusReply::WaitingHeater:
            return "STATUS_CODE::WaitingHeater";
        case IStatusReply::Initializing:
            return "STATUS_CODE::Initializing";
        case IStatusReply::FWUpdate:
            return "STATUS_CODE::FWUpdate";
        case IStatusReply::InitialFilling:
            return "STATUS_CODE::InitialFilling";
        case IStatusReply::InkStirring:
            return "STATUS_CODE::InkStirring";
        case IStatusReply::NWStandby:
            return "STATUS_CODE::NWStandby";
        case IStatusReply::Offline:
            return "STATUS_CODE::Offline";
        case IStatusReply::Undefined:
            return "STATUS_CODE::Undefined";
    }
    // Reached only by a number that matches no case, such as one cast to the enum; the caller
    // still gets a valid string.
    return "assert";
}

std::ostream& operator<<(std::ostream& os, IStatusReply::STATUS_CODE code) {
    return os << StatusCodeString(code);
}

}  // namespace PrinterLib
