// The served model's printer commands. Every operation builds and returns a fresh pack: its send
// definition with named elements at their defaults, and its reply forms in the order they are
// tried. The table holds no state, so any thread may call it; a pack belongs to one thread.
#ifndef PRINTERLIB_PRCLCOMMANDSPECK53_H
#define PRINTERLIB_PRCLCOMMANDSPECK53_H

#include <memory>
#include <string>

#include "PrclDefineObject.h"

namespace PRCL {

class PrclCommandSpec {
  public:
    PrclCommandSpec() = default;
    PrclCommandSpec(const PrclCommandSpec&) = delete;
    PrclCommandSpec& operator=(const PrclCommandSpec&) = delete;
    virtual ~PrclCommandSpec() = default;

    // Remote-mode commands.
    virtual PrclPack<RemoteDefine> ECHO();  // "chr-str" echoed back
    virtual PrclPack<RemoteDefine> CH04();  // nozzle cleaning, "m1"; no reply forms

    // Packet-channel commands.
    virtual PrclPack<D4Define> di();         // device ID
    virtual PrclPack<D4Define> vi();         // firmware version
    virtual PrclPack<D4Define> ex001B_00();  // writes one custom bank: "m2", "parameterField"
    virtual PrclPack<D4Define> ex011B_00();  // reads one custom bank: "m2"
    virtual PrclPack<D4Define> ex011B_C0();  // reads the custom-media table
    virtual PrclPack<D4Define> ex001E();     // initialises one custom bank: "m2" = 0x80 + bank
    virtual PrclPack<D4Define> ex0140();     // reads the error-code list
    virtual PrclPack<D4Define> ex0136_10();  // reads a chunk of the printer-information file
    virtual PrclPack<D4Define> ti();         // sets the clock
    virtual PrclPack<D4Define> ss();         // reads one status-sheet category: "m2"
};

class PrclCommandSpecFactory {
  public:
    // A new table for "NUVEL RX-K5300W Series", "NUVEL RX-J3900W Series" and "" (model not yet
    // known), compared byte for byte; any other name gives an empty pointer without a log line.
    // A failure while making the table is logged and gives an empty pointer.
    static std::unique_ptr<PrclCommandSpec> Create(const std::string& modelName);
};

}  // namespace PRCL

#endif  // PRINTERLIB_PRCLCOMMANDSPECK53_H
