#pragma once

// Byte sequences of the printer's wire format, shared by the packet-channel answers, the
// remote-mode stream parser and the SNMP carriage. Frozen: they are what the agent sends.

#include <cstdint>

namespace printersim {

// Reply header "@BDC PS\r\n" and terminator ";\f" of packet-channel and remote-mode replies.
constexpr uint8_t kReplyHeader[] = {0x40, 0x42, 0x44, 0x43, 0x20, 0x50, 0x53, 0x0D, 0x0A};
constexpr uint8_t kTerminator[] = {0x3B, 0x0C};

// ESC "@", ESC "(R" 08 00 00 "REMOTE1": enters remote mode.
constexpr uint8_t CMD_REMOTE_START[] = {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00,
                                        0x52, 0x45, 0x4D, 0x4F, 0x54, 0x45, 0x31};
// Leaves remote mode.
constexpr uint8_t CMD_REMOTE_END[] = {0x1B, 0x00, 0x00, 0x00};

// The packet-channel request for the status record (mode 3).
constexpr uint8_t kStatusRequest[] = {0x73, 0x74, 0x01, 0x00, 0x01};

}  // namespace printersim
