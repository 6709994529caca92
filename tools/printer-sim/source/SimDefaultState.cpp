#include <cstdio>

#include "SimState.h"
#include "SimValues.h"

namespace printersim {

namespace {

picojson::value Number(double value) {
    return picojson::value(value);
}

picojson::value Text(const std::string& text) {
    return picojson::value(text);
}

picojson::value FieldPair(int code, const Bytes& data) {
    return picojson::value(picojson::array{Number(code), Text(ToHex(data))});
}

// One paper block of field 3F: path, type, size, unit, width, height, bank, feed, media-setting
// ID, current flag.
Bytes PaperBlock(uint16_t path, uint8_t type, uint16_t width, uint16_t height, uint8_t bank,
                 bool current) {
    Bytes block;
    AppendLE16(block, path);
    block.push_back(type);
    block.push_back(0x01);  // size ID
    block.push_back(0x00);  // size unit
    AppendLE16(block, width);
    AppendLE16(block, height);
    block.push_back(bank);
    block.push_back(0x00);  // feed status
    AppendLE32(block, 0);   // media-setting ID
    block.push_back(current ? 1 : 0);
    return block;
}

picojson::array DefaultFields() {
    Bytes paper{0x00};
    Append(paper, PaperBlock(1, 0x10, 6100, 0, 1, true));
    Append(paper, PaperBlock(2, 0x00, 0, 0, 0, false));
    Append(paper, PaperBlock(3, 0x00, 0, 0, 0, false));
    const Bytes idleJob{0, 0, 0, 0, 0, 'u', 'n', 'k', 'n', 'o', 'w', 'n'};
    // Field 40 is not listed: it is made from "serial" when the record is built.
    return picojson::array{
        FieldPair(0x02, {0x00}),
        FieldPair(0x04, {}),
        FieldPair(0x06, {0x01, 0x00}),
        FieldPair(0x0D, {0x00, 0x00, 0x00}),
        FieldPair(0x0E, {0x00, 0x00}),
        // Entry size 3 (colour code, colour, level), six cartridges.
        FieldPair(0x0F, {0x03, 0x01, 0x01, 0x50, 0x02, 0x02, 0x50, 0x03, 0x03, 0x50, 0x04, 0x04,
                         0x50, 0x05, 0x05, 0x50, 0x06, 0x06, 0x50}),
        FieldPair(0x13, {0x00}),
        FieldPair(0x19, idleJob),
        FieldPair(0x21, {0x01, 0x10, 0x00, 0x20, 0x00}),
        FieldPair(0x27, {0x00}),
        FieldPair(0x28, {0x00, 0x00}),
        FieldPair(0x2D, {0x01, 0x02}),
        FieldPair(0x3F, paper),
        FieldPair(0x43, {0x00}),
        FieldPair(0x49, {0x00, 0x00, 0x00}),
        FieldPair(0x57, {0x00, 0x00, 0x00, 0x00}),
    };
}

picojson::array DefaultBanks() {
    picojson::array banks;
    for (int bank = 1; bank <= 30; ++bank) {
        picojson::object entry;
        if (bank == 1) {
            // One custom bank in use: bytes 2-5 set, change counter 1, in-use flag.
            entry["record"] = Text("000001000000000101");
            Bytes params;
            for (int i = 0; i < 32; ++i) {
                params.push_back(static_cast<uint8_t>(0x10 + i));
            }
            entry["params"] = Text(ToHex(params));
        } else {
            entry["record"] = Text("000000000000000000");
            entry["params"] = Text("");
        }
        banks.emplace_back(entry);
    }
    return banks;
}

// One parameter record: id, value length, value.
void AppendParam(Bytes& to, uint8_t id, const Bytes& value) {
    to.push_back(id);
    to.push_back(static_cast<uint8_t>(value.size()));
    Append(to, value);
}

Bytes LE16(uint32_t value) {
    Bytes bytes;
    AppendLE16(bytes, value);
    return bytes;
}

Bytes LE32(uint32_t value) {
    Bytes bytes;
    AppendLE32(bytes, value);
    return bytes;
}

// Every parameter id the agent reads, in its reading order (30 before 29), each at its full
// width. Name and media ID follow the bank so that answers can be told apart; no value holds
// the bytes 3B 0C.
Bytes ValidParams(int bank) {
    char name[16];
    std::snprintf(name, sizeof(name), "Custom %02d", bank);
    Bytes params;
    AppendParam(params, 0x02, {0x01});              // LegacyBaseMedia
    AppendParam(params, 0x03, {0x02});              // PlatenGap
    AppendParam(params, 0x04, {0x00});              // DryTime
    AppendParam(params, 0x05, LE16(16));            // DryTimeforPage
    AppendParam(params, 0x06, {0x03});              // TensionA
    AppendParam(params, 0x07, {0x02, 0x03});        // CutSheetSuction, RollPaperSuction
    AppendParam(params, 0x08, {0x01});              // RemoveSkew
    AppendParam(params, 0x13, {0x02});              // WindingUpTension
    AppendParam(params, 0x19, LE16(100));           // PaperThickness
    AppendParam(params, 0x1A, {0x03});              // TensionB
    AppendParam(params, 0x1B, {0x00});              // EjectRollerForStacker
    AppendParam(params, 0x1E, {0x01, 0x05, 0x05});  // roll margins, selector 1
    AppendParam(params, 0x1D, {0x00});              // MediaFeedLateralAdjustment
    AppendParam(params, 0x1F, {0x00});              // MarginPerPage
    AppendParam(params, 0x20, {0x01});              // AutoCutting
    AppendParam(params, 0x21, {0x00});              // EjectRoller
    AppendParam(params, 0x22, {0x01});              // MeasurementPaperWidth
    AppendParam(params, 0x23, ToBytes(name));       // MediaName
    AppendParam(params, 0x24, LE32(5000 + bank));   // MediaID
    AppendParam(params, 0x25, {0x01});              // MediaCategory
    AppendParam(params, 0x26, {0x01});              // RegisteredFlag
    AppendParam(params, 0x27, {0x00, 0x00});        // MultiDutyFactorColor, ...Black
    AppendParam(params, 0x28, Bytes(6, 0x00));      // feed offsets
    AppendParam(params, 0x29, {0x01});              // RollCoreSize
    AppendParam(params, 0x2A, {0x00});              // IccProfile, read as ""
    return params;
}

}  // namespace

picojson::array ValidBanks() {
    picojson::array banks;
    for (int bank = 1; bank <= 30; ++bank) {
        picojson::object entry;
        // In use, bytes 2-5 set (replaceable by registration), change counter 1.
        entry["record"] = Text("000001000000000101");
        entry["params"] = Text(ToHex(ValidParams(bank)));
        banks.emplace_back(entry);
    }
    return banks;
}

picojson::object DefaultState(const std::string& statePath, const std::string& serial, int kind) {
    picojson::object state;
    state["serial"] = Text(serial);
    state["portKind"] = Number(kind);
    state["mode"] = Number(0);
    state["ipv4"] = Text("127.0.0.2");
    state["deviceID"] = Text(
        "MFG:NUVEL;CMD:GENNV,REMOTE1;MDL:RX-K5300W Series;CLS:PRINTER;"
        "DES:NUVEL RX-K5300W Series;CID:NUVEL_K53;RID:20;DDS:0001;");
    picojson::object status;
    status["code"] = Number(4);
    status["fields"] = picojson::value(DefaultFields());
    state["status"] = picojson::value(status);
    state["errors"] = picojson::value(picojson::array{});
    state["firmware"] = Text("1.00");
    state["firmwareHeader"] = picojson::value(true);
    state["clock"] = Text("");
    state["banks"] = picojson::value(DefaultBanks());
    Bytes info;
    for (int i = 0; i < 600; ++i) {
        info.push_back(static_cast<uint8_t>(i % 251));
    }
    state["printerInfo"] = Text(ToHex(info));
    picojson::object sheet;
    sheet["1"] = Text(ToHex(ToBytes("SHEET1")));
    sheet["2"] = Text(ToHex(Bytes{0x01, 0x02, 0x03, 0x04}));
    state["statusSheet"] = picojson::value(sheet);
    state["cleaningReads"] = Number(3);
    state["cleaningLeft"] = Number(0);
    state["community"] = Text("public");
    state["faults"] = picojson::value(picojson::array{});
    state["journal"] = Text(statePath + ".journal");
    return state;
}

}  // namespace printersim
