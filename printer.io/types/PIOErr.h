#pragma once

#include <cstdint>
#include <ostream>

// Result code of every printer operation and request.
// Frozen: the numeric values travel to the host in replies.
enum PIOErr : int32_t {
    OK = 0,
    PrinterUnnecessary = 101,
    BadArguments = -1,
    BadMemory = -2,
    OutOfRange = -3,
    NoFile = -4,
    FileAlreadyExists = -5,
    NotOpen = -6,
    EOFErr = -7,
    PermissionDenied = -8,
    Timeout = -9,
    Sequence = -10,
    ServerBusy = -11,
    BadCommand = -12,
    NoData = -13,
    WriteFile = -14,
    InvalidFormat = -15,
    Shutdown = -16,
    NotFound = -17,
    CommunicationErr = -18,
    AlreadyInUse = -19,
    TooLarge = -20,
    InsufficientFreeSpace = -21,
    PrinterReply = -101,
    PrinterOffline = -102,
    PrinterBusy = -103,
    PrinterNotSupported = -104,
    PrinterNotExists = -105,
    PrinterModeInvalid = -106,
    NotImplemented = -10000,
    Fatal = -100000,
};

namespace printerIO {
namespace detail {

// The name of a result code, or nullptr for a value outside the enum.
inline const char* PIOErrName(PIOErr e) noexcept {
    switch (e) {
        case OK:
            return "OK";
        case PrinterUnnecessary:
            return "PrinterUnnecessary";
        case BadArguments:
            return "BadArguments";
        case BadMemory:
            return "BadMemory";
        case OutOfRange:
            return "OutOfRange";
        case NoFile:
            return "NoFile";
        case FileAlreadyExists:
            return "FileAlreadyExists";
        case NotOpen:
            return "NotOpen";
        case EOFErr:
            return "EOFErr";
        case PermissionDenied:
            return "PermissionDenied";
        case Timeout:
            return "Timeout";
        case Sequence:
            return "Sequence";
        case ServerBusy:
            return "ServerBusy";
        case BadCommand:
            return "BadCommand";
        case NoData:
            return "NoData";
        case WriteFile:
            return "WriteFile";
        case InvalidFormat:
            return "InvalidFormat";
        case Shutdown:
            return "Shutdown";
        case NotFound:
            return "NotFound";
        case CommunicationErr:
            return "CommunicationErr";
        case AlreadyInUse:
            return "AlreadyInUse";
        case TooLarge:
            return "TooLarge";
        case InsufficientFreeSpace:
            return "InsufficientFreeSpace";
        case PrinterReply:
            return "PrinterReply";
        case PrinterOffline:
            return "PrinterOffline";
        case PrinterBusy:
            return "PrinterBusy";
        case PrinterNotSupported:
            return "PrinterNotSupported";
        case PrinterNotExists:
            return "PrinterNotExists";
        case PrinterModeInvalid:
            return "PrinterModeInvalid";
        case NotImplemented:
            return "NotImplemented";
        case Fatal:
            return "Fatal";
    }
    return nullptr;
}

}  // namespace detail
}  // namespace printerIO

// Writes "PIOErr::<name>", or "Implementation error" for any other value.
// Nothing else (no line end). Found by JoinString through argument-dependent
// lookup, so it lives in the enum's (global) namespace.
inline std::ostream& operator<<(std::ostream& os, const PIOErr& e) {
    const char* name = printerIO::detail::PIOErrName(e);
    if (name == nullptr) {
        os << "Implementation error";
    } else {
        os << "PIOErr::" << name;
    }
    return os;
}

namespace printerIO {

// Maps a status of the I/O plug-in to the result code reported upward. The
// one place where plug-in numbers become PIOErr values; anything unknown
// (the port's own -1 included) is Fatal.
inline PIOErr PIOErrFromPluginStatus(int32_t status) noexcept {
    switch (status) {
        case 0:
            return OK;
        case 1:
            return PrinterBusy;
        case -20:
        case -1301:
            return FileAlreadyExists;
        case -65:
            return PrinterOffline;
        case -50:
            return BadArguments;
        case -19:
        case -43:
            return NoFile;
        case -23:
        case -28:
            return NotOpen;
        default:
            return Fatal;
    }
}

}  // namespace printerIO
