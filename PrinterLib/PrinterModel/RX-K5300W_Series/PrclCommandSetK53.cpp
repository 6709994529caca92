/*
 * Builds the printer's command table: each operation assembles a pack from a send definition and,
 * where the printer answers, the reply forms that may match. Literal bytes are fixed on the wire,
 * while named elements stand for the parts that vary. Where a reply may hold its own terminator, a
 * length hint is set on the form before it is moved into the pack. The factory decides by model
 * name whether a caller gets a table at all.
 */
#include "PrclCommandSetK53.h"

#include <exception>
#include <new>

#include "Logger.h"

namespace PRCL {

namespace {

using Attr = printerIO::CommandVO;

// Every reply that carries a header starts with "@BDC" SP "PS" CR_LF (9 bytes). Counts and zero
// bytes are written as integers: a "\0" inside a string literal would end the literal text.

// Not-available answers of a command prefix, e.g. "ex:NA" ";\f", with and without the header.
template <std::size_t N>
ReplyDefine NaWithHeader(const char (&text)[N]) {
    // The reference keeps the array type of the text, so ReplyDefine gets the same kind of
    // argument as for a literal written in place.
    return ReplyDefine(ReplyResult::NA, Attr::plain, "@BDC", SP, "PS", CR_LF, text, SC_FF);
}

template <std::size_t N>
ReplyDefine NaBare(const char (&text)[N]) {
    return ReplyDefine(ReplyResult::NA, Attr::plain, text, SC_FF);
}

// Bare write confirmation "ex:OK" ";\f".
ReplyDefine ExOk() {
    return ReplyDefine(ReplyResult::OK, Attr::plain, "ex:OK", SC_FF);
}

}  // namespace

PrclPack<RemoteDefine> PrclCommandSpec::ECHO() {
    return PrclPack<RemoteDefine>(
        RemoteDefine(Attr::hasReply, "??", PrclLength("nLnH"), 1, PrclArray("chr-str")),
        ReplyDefine(ReplyResult::OK, Attr::plain, "@BDC", SP, "PS", CR_LF,
                    "??:", PrclArray("reply-chr-str"), SC_FF));
}

// 04 00 is the low-byte-first count of what follows: 00, "m1", 00, 00. A byte added to the command
// must also be added to this count.
PrclPack<RemoteDefine> PrclCommandSpec::CH04() {
    return PrclPack<RemoteDefine>(
        RemoteDefine(Attr::plain, "CH", 0x04, 0x00, 0x00, PrclByte("m1"), 0x00, 0x00));
}

PrclPack<D4Define> PrclCommandSpec::di() {
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "di", 0x01, 0x00, 0x01),
        ReplyDefine(ReplyResult::OK, Attr::plain, "@NJL", SP, "ID", CR_LF, "MFG:NUVEL;", "CMD:",
                    PrclArray("commands"), ";", "MDL:", PrclArray("model"), ";", "CLS:PRINTER;",
                    "DES:NUVEL", SP, PrclArray("Model Name"), ";", "CID:", PrclArray("cid"), ";",
                    "RID:", PrclArray("rid"), ";", "DDS:", PrclArray("dds"), ";", SC_FF),
        NaBare("di:NA"));
}

PrclPack<D4Define> PrclCommandSpec::vi() {
    // Form order matters: "vi:00:NA" is taken by form 2 as the version text "NA".
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "vi", 0x01, 0x00, 0x00),
        ReplyDefine(ReplyResult::OK, Attr::plain, "@BDC", SP, "PS", CR_LF,
                    "vi:00:", PrclArray("firmwareversion"), SC_FF),
        ReplyDefine(ReplyResult::OK, Attr::plain, "vi:00:", PrclArray("firmwareversion"), SC_FF),
        NaBare("vi:00:NA"), NaBare("vi:NA"));
}

// The length is an element here because "parameterField" varies in size; eight bytes, from the
// first 00 to the 00 after "m2", stand between it and the list.
PrclPack<D4Define> PrclCommandSpec::ex001B_00() {
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "ex", PrclLength("nLnH"), 0x00, 0x00, 0x00, 0x00, 0x1B, 0x00,
                 PrclByte("m2"), 0x00, PrclArray("parameterField")),
        ExOk(), NaWithHeader("ex:NA"), NaBare("ex:NA"));
}

// A not-available answer cannot pass for a bank: after "ex:" it has only the four bytes N, A, 3B,
// 0C, while this form needs five single bytes before "replyField" and SC_FF after it.
PrclPack<D4Define> PrclCommandSpec::ex011B_00() {
    ReplyDefine bank(ReplyResult::OK, Attr::plain, "@BDC", SP, "PS", CR_LF, "ex:", PrclByte("mm1"),
                     PrclByte("mm2"), PrclByte("mm3"), PrclByte("nL"), PrclByte("nH"),
                     PrclArray("replyField"), SC_FF);
    // Parameter records may hold 3B 0C themselves: trust "nL"/"nH" when SC_FF follows there.
    bank.SetLengthHint("replyField", "nL", "nH");
    return PrclPack<D4Define>(D4Define(Attr::plain, "ex", 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B,
                                       0x00, PrclByte("m2"), 0x00),
                              std::move(bank), NaWithHeader("ex:NA"), NaBare("ex:NA"));
}

PrclPack<D4Define> PrclCommandSpec::ex011B_C0() {
    // The fixed 00 00 C0 keeps "ex:NA" from matching. Both length bytes form one two-byte element
    // here, so the hint takes one name, where ex011B_00 passes "nL" and "nH" separately.
    ReplyDefine table(ReplyResult::OK, Attr::plain, "@BDC", SP, "PS", CR_LF, "ex:", 0x00, 0x00,
                      0xC0, PrclArray("nLnH", 2), PrclArray("replyField"), SC_FF);
    // Bank records may hold 3B 0C themselves: trust "nLnH" when SC_FF follows there.
    table.SetLengthHint("replyField", "nLnH");
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "ex", 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0xC0),
        std::move(table), NaWithHeader("ex:NA"), NaBare("ex:NA"));
}

// 07 00 counts the bytes from the first 00 through "m2". For bank 3, "m2" is 0x83.
PrclPack<D4Define> PrclCommandSpec::ex001E() {
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "ex", 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E, 0x00, PrclByte("m2")),
        ExOk(), NaWithHeader("ex:NA"), NaBare("ex:NA"));
}

// In the reply, "ex:00" is text, so two '0' characters (30 30) are expected and not zero bytes.
// The form ends with the open array "d" and has no SC_FF.
PrclPack<D4Define> PrclCommandSpec::ex0140() {
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "ex", 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0x00),
        ReplyDefine(ReplyResult::OK, Attr::plain, "@BDC", SP, "PS", CR_LF, "ex:00", PrclByte("d0"),
                    PrclArray("d")),
        NaWithHeader("ex:NA"), NaBare("ex:NA"));
}

// 0C 00 counts twelve bytes: 01 00 00 00 36 10 and the six named ones. In the reply 1 + 4 + 4 + 2
// bytes and the ':' follow "ex:", so "d" starts 12 bytes after it; no SC_FF closes the form.
PrclPack<D4Define> PrclCommandSpec::ex0136_10() {
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "ex", 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x36, 0x10, PrclByte("mL"),
                 PrclByte("mH"), PrclByte("n1"), PrclByte("n2"), PrclByte("n3"), PrclByte("n4")),
        ReplyDefine(ReplyResult::OK, Attr::plain, "@BDC", SP, "PS", CR_LF, "ex:", PrclByte("m1"),
                    PrclArray("s1-4", 4), PrclArray("o1-4", 4), PrclArray("ndLndH", 2), ':',
                    PrclArray("d")),
        NaWithHeader("ex:NA"), NaBare("ex:NA"));
}

// 08 00 counts the 00, the two-byte year and five single bytes. This is the one command in the
// table with a BUSY form, so a caller can tell that answer from NA.
PrclPack<D4Define> PrclCommandSpec::ti() {
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "ti", 0x08, 0x00, 0x00, PrclArray("YYYY", 2), PrclByte("MM"),
                 PrclByte("DD"), PrclByte("hh"), PrclByte("mm"), PrclByte("ss")),
        ReplyDefine(ReplyResult::OK, Attr::plain, "ti:OK", SC_FF), NaWithHeader("ti:NA"),
        NaBare("ti:NA"), ReplyDefine(ReplyResult::BUSY, Attr::plain, "ti:BUSY", SC_FF));
}

PrclPack<D4Define> PrclCommandSpec::ss() {
    return PrclPack<D4Define>(
        D4Define(Attr::plain, "ss", 0x02, 0x00, 0x01, PrclByte("m2")),
        ReplyDefine(ReplyResult::OK, Attr::plain, "@BDC", SP, "PS", CR_LF, "ss:", 0x01,
                    PrclByte("m2"), PrclLength("nLnH"), PrclArray("reply field"), SC_FF),
        NaBare("ss:NA"));
}

std::unique_ptr<PrclCommandSpec> PrclCommandSpecFactory::Create(const std::string& modelName) {
    try {
        // All accepted names get the same class, so the table itself cannot tell the models apart.
        if (modelName == "NUVEL RX-K5300W Series" || modelName == "NUVEL RX-J3900W Series" ||
            modelName.empty()) {
            return std::make_unique<PrclCommandSpec>();
        }
    } catch (const std::exception&) {
        // A failed allocation (std::bad_alloc) lands here and then falls through to the empty
        // pointer, so the caller sees the same result as for an unknown name; only the log
        // differs.
        nuvel::Logger::GetLogger()->LogTrace("Create", __LINE__,
                                             "command spec create failed: " + modelName);
    }
    return nullptr;
}

}  // namespace PRCL
