/*
 * Splits a byte stream into events and answers single commands. Feed appends new bytes to a buffer
 * and then works through it with one of two steps, chosen by whether the stream is in remote mode,
 * until the rest is incomplete. The mode and the buffer last from one call to the next, so a
 * sequence or command may be cut anywhere between writes. AnswerRemoteCommand takes a complete
 * command and returns its reply or state change without touching the stream.
 */
#include "SimRemoteStream.h"

#include <algorithm>
#include <cstring>

#include "SimWire.h"

namespace printersim {

namespace {

constexpr std::size_t kStartSize = sizeof(CMD_REMOTE_START);
constexpr std::size_t kEndSize = sizeof(CMD_REMOTE_END);

// True when `bytes` (of `size`) are the first bytes of `sequence`.
bool IsPrefixOf(const uint8_t* bytes, std::size_t size, const uint8_t* sequence,
                std::size_t sequenceSize) {
    return size <= sequenceSize && std::memcmp(bytes, sequence, size) == 0;
}

}  // namespace

void RemoteStream::Feed(const uint8_t* bytes, std::size_t size, std::vector<RemoteEvent>* events) {
    if (size > 0) {
        pending_.insert(pending_.end(), bytes, bytes + size);
    }
    // Ends because a pass either removes bytes from the buffer or returns. The outside step has
    // used up all it can unless it has just entered remote mode, and then the bytes behind the
    // start sequence are handled in the same call.
    for (;;) {
        if (!inRemote_) {
            FeedOutsideNoLock(events);
            if (!inRemote_) {
                return;
            }
        } else if (!FeedInsideNoLock(events)) {
            return;
        }
    }
}

void RemoteStream::FeedOutsideNoLock(std::vector<RemoteEvent>* events) {
    auto found = std::search(pending_.begin(), pending_.end(), std::begin(CMD_REMOTE_START),
                             std::end(CMD_REMOTE_START));
    if (found != pending_.end()) {
        // Data in front of the sequence is reported before Enter, so the events keep the order of
        // the stream.
        if (found != pending_.begin()) {
            events->push_back({RemoteEvent::Spooler, Bytes(pending_.begin(), found)});
        }
        events->push_back({RemoteEvent::Enter, Bytes()});
        pending_.erase(pending_.begin(), found + kStartSize);
        inRemote_ = true;
        return;
    }
    // Keep a tail that may become the start sequence with the next write.
    std::size_t keep = std::min(pending_.size(), kStartSize - 1);
    // Tries the longest tail first, so no possible beginning of the sequence is given away as
    // data. One byte less than the whole is enough, as a complete sequence would have been found
    // above.
    while (keep > 0 && !IsPrefixOf(pending_.data() + pending_.size() - keep, keep, CMD_REMOTE_START,
                                   kStartSize)) {
        --keep;
    }
    if (pending_.size() > keep) {
        events->push_back({RemoteEvent::Spooler, Bytes(pending_.begin(), pending_.end() - keep)});
        pending_.erase(pending_.begin(), pending_.end() - keep);
    }
}

bool RemoteStream::FeedInsideNoLock(std::vector<RemoteEvent>* events) {
    if (pending_.empty()) {
        return false;
    }
    // Tested before the buffer is read as a command, whose letters and count could not be told
    // from these bytes. A shorter buffer that matches so far waits for more.
    if (IsPrefixOf(pending_.data(), std::min(pending_.size(), kEndSize), CMD_REMOTE_END,
                   kEndSize)) {
        if (pending_.size() < kEndSize) {
            return false;
        }
        events->push_back({RemoteEvent::Leave, Bytes()});
        pending_.erase(pending_.begin(), pending_.begin() + kEndSize);
        inRemote_ = false;
        return true;
    }
    if (IsPrefixOf(pending_.data(), std::min(pending_.size(), kStartSize), CMD_REMOTE_START,
                   kStartSize)) {
        if (pending_.size() < kStartSize) {
            return false;
        }
        // A start sequence repeated inside remote mode gives another Enter and leaves the mode on.
        events->push_back({RemoteEvent::Enter, Bytes()});
        pending_.erase(pending_.begin(), pending_.begin() + kStartSize);
        return true;
    }
    if (pending_.size() < 4) {
        return false;
    }
    // The count does not include its own four leading bytes: 04 00 makes a command of 8 bytes.
    // With a count of zero the command is just those four.
    const std::size_t size = 4 + (pending_[2] | (pending_[3] << 8));
    if (pending_.size() < size) {
        return false;
    }
    events->push_back({RemoteEvent::Command, Bytes(pending_.begin(), pending_.begin() + size)});
    pending_.erase(pending_.begin(), pending_.begin() + size);
    return true;
}

RemoteAnswer AnswerRemoteCommand(const Bytes& command, const picojson::object& state) {
    RemoteAnswer answer;
    if (command.size() >= 5 && command[0] == '?' && command[1] == '?' && command[4] == 0x01) {
        answer.hasReply = true;
        answer.reply.assign(std::begin(kReplyHeader), std::end(kReplyHeader));
        Append(answer.reply, std::string("??:"));
        answer.reply.insert(answer.reply.end(), command.begin() + 5, command.end());
        answer.reply.insert(answer.reply.end(), std::begin(kTerminator), std::end(kTerminator));
        return answer;
    }
    if (command.size() == 8 && command[0] == 'C' && command[1] == 'H' && command[2] == 0x04 &&
        command[3] == 0x00 && command[5] == 0xF0) {
        // Read from the state given now and captured, so the change sets this number even if
        // "cleaningReads" differs by the time it runs.
        const int64_t reads = IntegerMember(state, "cleaningReads", 0, 1000000, 3);
        answer.change = [reads](picojson::object& s) {
            s["cleaningLeft"] = picojson::value(static_cast<double>(reads));
            return true;
        };
    }
    return answer;
}

}  // namespace printersim
