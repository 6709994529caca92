// The exchanges of the back-end: packet channel, remote-mode envelope and SNMP carriage.
#include <cstring>

#include "CommandFraming.h"
#include "ConvertSNMP.h"
#include "IPrinterLibrary.h"
#include "IPrinterLibraryPimpl.h"
#include "Logger.h"
#include "Utility.h"

namespace printerIO {

namespace {

void LogStatus(const char* function, int line, int32_t status) {
    nuvel::Logger::GetLogger()->LogTrace(function, line,
                                         nuvel::string_util::JoinString("error: ", status));
}

// The command bytes, or null when there are none.
const uint8_t* BytesOrNull(const std::vector<uint8_t>& bytes) {
    // An empty vector's data() may be any pointer, so the empty case is turned into a definite
    // null that goes with length 0.
    return bytes.empty() ? nullptr : bytes.data();
}

// The writes of the remote-mode envelope, in their order.
enum class EnvelopeStep { Start, Body, End, Flush };

// Writes CMD_REMOTE_START, `bytes` and CMD_REMOTE_END, then flushes the port. Stops at the
// first step that fails and gives its plug-in status, naming the step in `failed`; 0 when
// every step succeeds.
int32_t WriteRemoteEnvelope(IOHandler& port, const std::vector<uint8_t>& bytes,
                            EnvelopeStep* failed) {
    // The length goes in by address, so it is set again before each write; a value left by an
    // earlier step must not carry over.
    int64_t length = sizeof(CMD_REMOTE_START);
    int32_t status = port.Write(CMD_REMOTE_START, &length);
    if (status != 0) {
        *failed = EnvelopeStep::Start;
        return status;
    }
    length = static_cast<int64_t>(bytes.size());
    status = port.Write(BytesOrNull(bytes), &length);
    if (status != 0) {
        *failed = EnvelopeStep::Body;
        return status;
    }
    length = sizeof(CMD_REMOTE_END);
    status = port.Write(CMD_REMOTE_END, &length);
    if (status != 0) {
        *failed = EnvelopeStep::End;
        return status;
    }
    status = port.Flush(0);
    if (status != 0) {
        *failed = EnvelopeStep::Flush;
    }
    return status;
}

}  // namespace

// Picks the route of one command. Without an open port nothing is sent, and a command of another
// type than D4 goes out only after a fresh status query has answered wait or idle; SendRecvRemote
// then chooses between the envelope and SNMP. A failed status query is returned as it stands, and
// the command itself was not sent.
PIOErr IPrinterLibrary::Send(const CommandVO& command, CommandVO* reply) {
    if (!pimpl_->port) {
        return Sequence;
    }
    // A packet-channel command goes out whatever the printer's state.
    if (command.GetType() == CommandVO::D4) {
        return SendRecvD4(command, reply);
    }
    CommandVO status;
    PIOErr result = GetStatus(&status);
    // Without this check the index in the switch below could run past the end of the record.
    if (result == OK && status.GetBytes().size() < STATUS_RECORD_MIN_FOR_CODE) {
        result = PrinterReply;  // a record too short to hold the status code
    }
    if (result != OK) {
        nuvel::Logger::GetLogger()->LogTrace("Send", __LINE__,
                                             nuvel::string_util::JoinString("ret: ", result));
        return result;
    }
    switch (status.GetBytes()[STATUS_CODE_OFFSET]) {
        case STATUS_WAIT:
        case STATUS_IDLE:
            return SendRecvRemote(command, reply);
        case STATUS_ERROR:
            return PrinterReply;
        case STATUS_BUSY:
            return PrinterBusy;
        default:
            return Fatal;
    }
}

// Hands the command and a zeroed reply buffer to the plug-in in one Control call. A non-zero
// status is logged but does not end the method early: the reply is still filled from what the
// buffer holds, and the mapped status is returned last.
PIOErr IPrinterLibrary::SendRecvD4(const CommandVO& command, CommandVO* reply) {
    std::vector<uint8_t> buffer(REPLY_BUFFER_SIZE, 0);
    const std::vector<uint8_t>& bytes = command.GetBytes();
    NvControlElement element{BytesOrNull(bytes), static_cast<int64_t>(bytes.size()), buffer.data(),
                             static_cast<int64_t>(buffer.size())};
    int32_t status = pimpl_->port->Control(&element);
    if (status != 0) {
        LogStatus("SendRecvD4", __LINE__, status);
    }
    if (reply != nullptr) {
        // The plug-in reports the reply length itself, so it is held to the buffer's size before
        // it serves as an iterator offset.
        const size_t n = ClampLength(element.replyLength, buffer.size());
        reply->SetBytes(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
    }
    return PIOErrFromPluginStatus(status);
}

PIOErr IPrinterLibrary::SendRecvRemote(const CommandVO& command, CommandVO* reply) {
    IOHandler& port = *pimpl_->port;
    // Asked on every exchange; a failed call leaves kind 0, which never takes SNMP.
    NvZPTXInfo info{};
    if (port.GetInfo(&info) != 0) {
        // A failed call may have filled part of the record, so it is zeroed again before portKind
        // is read.
        info = NvZPTXInfo{};
    }
    if (info.portKind == ZPT_PORT_KIND_NETWORK && command.HasAttribute(CommandVO::bgjc)) {
        return SendRecvSNMP(command, reply);
    }

    EnvelopeStep failed = EnvelopeStep::Start;
    int32_t status = WriteRemoteEnvelope(port, command.GetBytes(), &failed);
    if (status != 0) {
        // Only a refused opening or command write is worth a trace line.
        if (failed == EnvelopeStep::Start || failed == EnvelopeStep::Body) {
            LogStatus("SendRecvRemote", __LINE__, status);
        }
        return PIOErrFromPluginStatus(status);
    }
    if (!command.HasAttribute(CommandVO::hasReply)) {
        return OK;
    }
    std::vector<uint8_t> buffer(REPLY_BUFFER_SIZE, 0);
    int64_t length = static_cast<int64_t>(buffer.size());
    status = port.Read(buffer.data(), &length);
    if (status != 0) {
        LogStatus("SendRecvRemote", __LINE__, status);
        return PIOErrFromPluginStatus(status);
    }
    // The read above runs even with a null `reply`; the bytes are then dropped.
    if (reply != nullptr) {
        const size_t n = ClampLength(length, buffer.size());
        reply->SetBytes(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
    }
    return OK;
}

// Wraps the command as an SNMP request, sends it through IOCTL and unwraps the response. Bytes
// that cannot be wrapped give BadArguments before the port is touched, a plug-in failure gives its
// mapped status, and a response that cannot be used gives PrinterReply.
PIOErr IPrinterLibrary::SendRecvSNMP(const CommandVO& command, CommandVO* reply) {
    const std::vector<uint8_t>& bytes = command.GetBytes();
    std::vector<uint8_t> request;
    if (!ConvertSNMP::CreateCommand(ConvertSNMP::remote, BytesOrNull(bytes),
                                    static_cast<uint32_t>(bytes.size()), &request)) {
        return BadArguments;
    }
    std::vector<uint8_t> buffer(REPLY_BUFFER_SIZE, 0);
    NvControlElement element{request.data(), static_cast<int64_t>(request.size()), buffer.data(),
                             static_cast<int64_t>(buffer.size())};
    int32_t status = pimpl_->port->IOCTL(ZPT_CONTROL_SNMP, &element);
    if (status != 0) {
        LogStatus("SendRecvRemote", __LINE__, status);
        return PIOErrFromPluginStatus(status);
    }
    const uint32_t count = static_cast<uint32_t>(ClampLength(element.replyLength, buffer.size()));
    // A response whose error-status is set carries no reply, whatever its bytes look like.
    int32_t errorStatus = 0;
    // When the error status cannot be read at all, this test lets the response through and
    // ReceiveCommand decides whether it is usable.
    if (ConvertSNMP::ReadErrorStatus(buffer.data(), count, &errorStatus) && errorStatus != 0) {
        return PrinterReply;
    }
    std::vector<uint8_t> extracted;
    if (!ConvertSNMP::ReceiveCommand(ConvertSNMP::remote, nullptr, 0, buffer.data(), count,
                                     &extracted)) {
        return PrinterReply;
    }
    if (reply != nullptr) {
        reply->SetBytes(std::move(extracted));
    }
    return OK;
}

// Sends a remote command in the envelope without asking for the printer's status first and without
// reading a reply, so unlike Send it does not hold back from a busy printer.
PIOErr IPrinterLibrary::SendThrough(const CommandVO& data) {
    if (!pimpl_->port) {
        return Sequence;
    }
    if (data.GetType() != CommandVO::Remote) {
        return BadArguments;
    }
    EnvelopeStep failed = EnvelopeStep::Start;
    const int32_t status = WriteRemoteEnvelope(*pimpl_->port, data.GetBytes(), &failed);
    if (status != 0) {
        const PIOErr mapped = PIOErrFromPluginStatus(status);
        nuvel::Logger::GetLogger()->LogTrace("SendThrough", __LINE__,
                                             nuvel::string_util::JoinString("error: ", mapped));
        return mapped;
    }
    return OK;
}

PIOErr IPrinterLibrary::SendThroughWithSpooler(const CommandVO& data) {
    return SendThrough(data);
}

// Writes the bytes as they are, with no envelope, status query or type check. Empty data skips the
// write but still flushes.
PIOErr IPrinterLibrary::SendSpooler(const CommandVO& data) {
    if (!pimpl_->port) {
        return Sequence;
    }
    const std::vector<uint8_t>& bytes = data.GetBytes();
    int64_t length = static_cast<int64_t>(bytes.size());
    // Both steps run; the first failure is what the caller hears.
    PIOErr written = bytes.empty() ? OK : Write(bytes.data(), &length);
    PIOErr flushed = Flush();
    return written != OK ? written : flushed;
}

// Sends the commands in order and goes on after a failure, so replies[i] belongs to commands[i].
// The result is the first failure: OK, PrinterBusy, PrinterReply gives PrinterBusy. No commands
// give OK and an empty list.
PIOErr IPrinterLibrary::SendMultiCommands(const std::vector<CommandVO>& commands,
                                          std::vector<CommandVO>* replies) {
    if (replies == nullptr) {
        return BadArguments;
    }
    // Elements the caller passed in survive the resize, so the slot of a command that got no reply
    // can still hold older bytes.
    replies->resize(commands.size());
    PIOErr first = OK;
    for (size_t i = 0; i < commands.size(); ++i) {
        PIOErr result = Send(commands[i], &(*replies)[i]);
        if (first == OK && result != OK) {
            first = result;
        }
    }
    return first;
}

}  // namespace printerIO
