#pragma once

#include <cstdint>

#include <picojson.h>

namespace PrinterLib {

// State of one consumable unit (an ink, a maintenance tank, a replaceable part): a 64-bit set
// of the bits below. The JSON keys of the bits are sent to the host and are frozen.
class UNIT_STATE {
  public:
    static constexpr uint64_t Normal = 0;
    static constexpr uint64_t NearEnd = 0x1;        // "low"
    static constexpr uint64_t End = 0x2;            // "end"
    static constexpr uint64_t Unlock = 0x4;         // "unlock"
    static constexpr uint64_t Unknown = 0x8;        // "unknown"
    static constexpr uint64_t Error = 0x10;         // "error"
    static constexpr uint64_t Cleaning = 0x20;      // "cleaning"
    static constexpr uint64_t Plain = 0x40;         // "plain"
    static constexpr uint64_t NearEnd2 = 0x80;      // "low2"
    static constexpr uint64_t Standby = 0x100;      // "standby"
    static constexpr uint64_t Nongenuine = 0x200;   // "nongenuine"
    static constexpr uint64_t Initializer = 0x400;  // "initializer"
    // Bits that make a unit not usable ("ok" false).
    static constexpr uint64_t NotOkMask = End | Unlock | Unknown | Error | Nongenuine | Initializer;

    constexpr UNIT_STATE(uint64_t bits = Normal) : bits_(bits) {}

    constexpr uint64_t Bits() const { return bits_; }
    constexpr bool Has(uint64_t bits) const { return (bits_ & bits) == bits && bits != 0; }
    UNIT_STATE& Add(uint64_t bits) {
        bits_ |= bits;
        return *this;
    }
    UNIT_STATE& Remove(uint64_t bits) {
        bits_ &= ~bits;
        return *this;
    }

    // One boolean member per named bit, plus "ok" (none of NotOkMask set).
    picojson::object ToJson() const;

    friend constexpr bool operator==(UNIT_STATE a, UNIT_STATE b) { return a.bits_ == b.bits_; }
    friend constexpr bool operator!=(UNIT_STATE a, UNIT_STATE b) { return a.bits_ != b.bits_; }

  private:
    uint64_t bits_;
};

}  // namespace PrinterLib
