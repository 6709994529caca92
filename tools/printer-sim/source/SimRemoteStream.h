#pragma once

// The remote-mode side of the simulated printer: a stream parser for the bytes the agent writes
// (buffered across writes) and the answers to remote-mode commands.

#include <picojson.h>

#include <vector>

#include "SimPacketChannel.h"
#include "SimValues.h"

namespace printersim {

struct RemoteEvent {
    enum Kind { Spooler, Enter, Command, Leave };
    Kind kind;
    Bytes bytes;  // Spooler: the data; Command: the whole command
};

// CMD_REMOTE_START enters remote mode; there, two command letters + LE16 count + that many bytes
// make one command, and CMD_REMOTE_END leaves. Bytes outside remote mode are spooler data.
// Incomplete sequences wait for the next write. One object per port; not thread-safe.
class RemoteStream {
  public:
    void Feed(const uint8_t* bytes, std::size_t size, std::vector<RemoteEvent>* events);
    bool IsInRemoteMode() const { return inRemote_; }

  private:
    void FeedOutsideNoLock(std::vector<RemoteEvent>* events);
    // Returns false when more bytes are needed.
    bool FeedInsideNoLock(std::vector<RemoteEvent>* events);

    bool inRemote_ = false;
    Bytes pending_;
};

struct RemoteAnswer {
    bool hasReply = false;
    Bytes reply;  // what a following read returns
    StateChange change;
};

// ECHO ("??") answers H "??:" + text + terminator; CH04 with m1 F0 starts a cleaning (the next
// "cleaningReads" status reads report Cleaning); other commands are taken without an answer.
RemoteAnswer AnswerRemoteCommand(const Bytes& command, const picojson::object& state);

}  // namespace printersim
