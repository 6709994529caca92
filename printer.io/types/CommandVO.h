#pragma once

#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

namespace printerIO {

// One unit of printer traffic: the bytes of a command (or, after an exchange,
// of its reply), the channel it travels on and its framing/reply flags.
// A plain value; copy and move freely. Not synchronised.
class CommandVO {
  public:
    // Frozen: the values are part of the command definitions.
    enum CmdType : int32_t {
        Reply = 0,    // no channel: a reply, or a record that only receives reply bytes
        Spooler = 1,  // data for the print spooler path
        Remote = 2,   // remote-mode command, or raw data inside the remote-mode envelope
        D4 = 3,       // packet-channel command, one control request
    };

    using Attributes = std::bitset<32>;

    // Attribute bits. Test them with AND: one record may carry several.
    static constexpr Attributes plain{0};
    static constexpr Attributes character{0x01};
    static constexpr Attributes graphic{0x02};
    static constexpr Attributes hasReply{0x10};  // a remote-mode exchange reads a reply
    static constexpr Attributes save{0x20};
    static constexpr Attributes bgjc{0x40};  // may travel by SNMP on a port of kind 4

    CommandVO() = default;
    CommandVO(std::vector<uint8_t> bytes, CmdType type, Attributes attributes)
        : bytes_(std::move(bytes)), type_(type), attributes_(attributes) {}

    const std::vector<uint8_t>& GetBytes() const { return bytes_; }
    CmdType GetType() const { return type_; }
    const Attributes& GetAttributes() const { return attributes_; }

    // True when any of the given bits is set.
    bool HasAttribute(const Attributes& bits) const { return (attributes_ & bits).any(); }

    // Filling a reply replaces only the bytes; type and attributes stay.
    void SetBytes(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); }
    void SetType(CmdType type) { type_ = type; }
    void SetAttributes(const Attributes& attributes) { attributes_ = attributes; }

  private:
    std::vector<uint8_t> bytes_;  // exactly as sent to / received from the printer
    CmdType type_ = Reply;
    Attributes attributes_;
};

}  // namespace printerIO
