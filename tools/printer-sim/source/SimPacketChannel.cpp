/*
 * Answers packet requests from the JSON state without changing it. AnswerPacket picks a handler by
 * the first two bytes, and AnswerEx tells the "ex" requests apart by their exact bytes and lengths
 * before a handler reads fixed offsets. A request that modifies something returns its reply
 * together with a StateChange, which looks its bank up again in whatever state it is given and
 * returns false if that bank is gone. Requests that fit no form get the bare "NA" reply.
 */
#include "SimPacketChannel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "SimWire.h"

namespace printersim {

namespace {

Bytes Header() {
    return Bytes(std::begin(kReplyHeader), std::end(kReplyHeader));
}

void AppendTerminator(Bytes& to) {
    to.insert(to.end(), std::begin(kTerminator), std::end(kTerminator));
}

// "xx:NA" + terminator, without the reply header.
Bytes BareNA(const Bytes& request) {
    // Reads two bytes unchecked; AnswerPacket has already turned away anything shorter.
    Bytes reply{request[0], request[1]};
    Append(reply, std::string(":NA"));
    AppendTerminator(reply);
    return reply;
}

Bytes BareText(const std::string& text) {
    Bytes reply = ToBytes(text);
    AppendTerminator(reply);
    return reply;
}

bool StartsWith(const Bytes& bytes, std::initializer_list<uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool Is(const Bytes& bytes, std::initializer_list<uint8_t> exact) {
    return bytes.size() == exact.size() && StartsWith(bytes, exact);
}

// The count after the two command letters: the bytes that follow it.
bool CountMatches(const Bytes& request) {
    // The count is low byte first and leaves out the four bytes before it: a request of 14 bytes
    // must carry 0A 00.
    return request.size() >= 4 &&
           static_cast<std::size_t>(request[2] | (request[3] << 8)) == request.size() - 4;
}

// The bank object of `bank` (1-based) in state["banks"]; null when missing.
picojson::object* BankEntry(picojson::object& state, int bank) {
    // Uses find rather than operator[], so that a lookup never adds an empty "banks" member. Bank
    // 1 is element 0 of the array.
    auto it = state.find("banks");
    if (it == state.end() || !it->second.is<picojson::array>()) {
        return nullptr;
    }
    picojson::array& banks = it->second.get<picojson::array>();
    if (bank < 1 || static_cast<std::size_t>(bank) > banks.size() ||
        !banks[bank - 1].is<picojson::object>()) {
        return nullptr;
    }
    return &banks[bank - 1].get<picojson::object>();
}

const picojson::object* BankEntry(const picojson::object& state, int bank) {
    // The cast only shares the lookup above, which writes nothing, and the result is const again.
    return BankEntry(const_cast<picojson::object&>(state), bank);
}

Bytes BankRecord(const picojson::object* entry) {
    // Missing or short records are filled up with zeros and longer ones cut, so callers may index
    // all nine bytes without a check.
    Bytes record = entry != nullptr ? HexMember(*entry, "record") : Bytes();
    record.resize(kBankRecordSize, 0x00);
    return record;
}

bool IsBank(int bank) {
    return bank >= 1 && bank <= kBankCount;
}

// ex011B_C0: every bank record, in bank order.
PacketAnswer BankTable(const picojson::object& state) {
    Bytes records;
    // Banks missing from the state still take their nine zero bytes, so the table has a fixed
    // size: 30 * 9 = 270 bytes, a count of 0x010E.
    for (int bank = 1; bank <= kBankCount; ++bank) {
        Append(records, BankRecord(BankEntry(state, bank)));
    }
    Bytes reply = Header();
    Append(reply, Bytes{'e', 'x', ':', 0x00, 0x00, 0xC0});
    AppendLE16(reply, static_cast<uint32_t>(records.size()));
    Append(reply, records);
    AppendTerminator(reply);
    return {reply, nullptr};
}

// ex011B_00: the parameters of one bank.
PacketAnswer BankParams(const Bytes& request, const picojson::object& state) {
    const int bank = request[10];
    const picojson::object* entry = BankEntry(state, bank);
    // Both tests are needed: the array may hold more than kBankCount entries, or fewer.
    if (!IsBank(bank) || entry == nullptr) {
        return {BareNA(request), nullptr};
    }
    const Bytes params = HexMember(*entry, "params");
    Bytes reply = Header();
    Append(reply, Bytes{'e', 'x', ':', 0x00, static_cast<uint8_t>(bank), 0x00});
    AppendLE16(reply, static_cast<uint32_t>(params.size()));
    Append(reply, params);
    AppendTerminator(reply);
    return {reply, nullptr};
}

// ex001B_00: stores the parameters of one bank and counts the change.
PacketAnswer WriteBank(const Bytes& request, const picojson::object& state) {
    const int bank = request[10];
    if (!IsBank(bank) || BankEntry(state, bank) == nullptr) {
        return {BareNA(request), nullptr};
    }
    // The parameters start behind the two letters, the count and eight further bytes. A request of
    // exactly 12 bytes is accepted and stores empty parameters.
    const Bytes params(request.begin() + 12, request.end());
    // Captures copies, since the change may run after the request and this state are gone.
    StateChange change = [bank, params](picojson::object& s) {
        picojson::object* entry = BankEntry(s, bank);
        if (entry == nullptr) {
            return false;
        }
        Bytes record = BankRecord(entry);
        record[kBankInUseOffset] = 1;
        // Bytes 2 to 5 of a written bank are never all zero: if they are, the first becomes 1;
        // otherwise they stay as they were.
        if (std::all_of(record.begin() + 2, record.begin() + 6, [](uint8_t b) { return b == 0; })) {
            record[2] = 0x01;
        }
        // The counter is a single byte and wraps from 255 to 0.
        record[kBankCounterOffset] = static_cast<uint8_t>(record[kBankCounterOffset] + 1);
        (*entry)["record"] = picojson::value(ToHex(record));
        (*entry)["params"] = picojson::value(ToHex(params));
        return true;
    };
    return {BareText("ex:OK"), change};
}

// ex001E: empties one bank; only its change counter survives, one higher.
PacketAnswer ResetBank(const Bytes& request, const picojson::object& state) {
    // The bank number arrives with 0x80 added: 0x85 means bank 5. A byte of 0x80 or less gives
    // zero or a negative number, which IsBank refuses.
    const int bank = request[10] - 0x80;
    if (!IsBank(bank) || BankEntry(state, bank) == nullptr) {
        return {BareNA(request), nullptr};
    }
    StateChange change = [bank](picojson::object& s) {
        picojson::object* entry = BankEntry(s, bank);
        if (entry == nullptr) {
            return false;
        }
        const Bytes old = BankRecord(entry);
        // Starts from zeros instead of editing the old record, so the in-use flag and the other
        // bytes are cleared, and then carries over the counter plus one.
        Bytes record(kBankRecordSize, 0x00);
        record[kBankCounterOffset] = static_cast<uint8_t>(old[kBankCounterOffset] + 1);
        (*entry)["record"] = picojson::value(ToHex(record));
        (*entry)["params"] = picojson::value(std::string());
        return true;
    };
    return {BareText("ex:OK"), change};
}

// ex0140: the error-code list; this form has no terminator.
PacketAnswer ErrorList(const picojson::object& state) {
    Bytes codes;
    if (const picojson::array* errors = ArrayMember(state, "errors")) {
        for (const picojson::value& error : *errors) {
            int64_t code = 0;
            // Entries that are not integers from 0 to 255 are skipped. The list stops growing at
            // 255 codes because its length is sent in one byte.
            if (AsInteger(error, 0, 255, &code) && codes.size() < 255) {
                codes.push_back(static_cast<uint8_t>(code));
            }
        }
    }
    Bytes reply = Header();
    Append(reply, std::string("ex:00"));
    reply.push_back(static_cast<uint8_t>(codes.size()));
    Append(reply, codes);
    return {reply, nullptr};
}

// ex0136_10: one chunk of the printer-information file.
PacketAnswer InfoChunk(const Bytes& request, const picojson::object& state) {
    const Bytes info = HexMember(state, "printerInfo");
    const uint32_t requested = request[10] | (request[11] << 8);
    // Four bytes, low byte first. The last one is widened to unsigned before the shift, since a
    // value of 0x80 or more would otherwise move into the sign bit of an int.
    const uint32_t offset = static_cast<uint32_t>(request[12]) | (request[13] << 8) |
                            (request[14] << 16) | (static_cast<uint32_t>(request[15]) << 24);
    const uint32_t total = static_cast<uint32_t>(info.size());
    // With 1000 bytes in total, a request for 512 at offset 900 gets 100 and one at offset 1000
    // gets none. The comparison must guard the subtraction, which is unsigned and would wrap for
    // an offset past the end.
    const uint32_t chunk = offset < total ? std::min(requested, total - offset) : 0;
    Bytes reply = Header();
    Append(reply, Bytes{'e', 'x', ':', 0x00});
    AppendLE32(reply, total);
    AppendLE32(reply, offset);
    AppendLE16(reply, chunk);
    // An offset at or past the end still gets a full header, with a chunk length of 0 and the
    // total, so the reader can tell that the file is finished.
    reply.push_back(':');
    if (chunk > 0) {
        reply.insert(reply.end(), info.begin() + offset, info.begin() + offset + chunk);
    }
    return {reply, nullptr};
}

// Byte 4 separates reading a bank (01) from writing one (00), and byte 11 separates the whole
// table (C0) from one bank (00), so no request fits two branches. The length tests come first in
// each branch because the later ones and the handlers index without checks.
PacketAnswer AnswerEx(const Bytes& request, const picojson::object& state) {
    if (Is(request, {0x65, 0x78, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0x00})) {
        return ErrorList(state);
    }
    if (Is(request, {0x65, 0x78, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0xC0})) {
        return BankTable(state);
    }
    if (request.size() == 12 &&
        StartsWith(request, {0x65, 0x78, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B, 0x00}) &&
        request[11] == 0x00) {
        return BankParams(request, state);
    }
    // The only form here with a variable length, so the count field is checked against the real
    // size instead of a fixed prefix.
    if (request.size() >= 12 && CountMatches(request) &&
        std::equal(request.begin() + 4, request.begin() + 10,
                   Bytes{0x00, 0x00, 0x00, 0x00, 0x1B, 0x00}.begin()) &&
        request[11] == 0x00) {
        return WriteBank(request, state);
    }
    if (request.size() == 11 &&
        StartsWith(request, {0x65, 0x78, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E, 0x00})) {
        return ResetBank(request, state);
    }
    if (request.size() == 16 &&
        StartsWith(request, {0x65, 0x78, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x36, 0x10})) {
        return InfoChunk(request, state);
    }
    return {BareNA(request), nullptr};
}

// ti: year (high byte first), month, day, hour, minute, second.
PacketAnswer SetClock(const Bytes& request) {
    // Twelve bytes in all, so the count must be 8: one zero byte, two for the year and five for
    // the rest. The year bytes 07 E8 give 2024.
    if (request.size() != 12 || !CountMatches(request) || request[4] != 0x00) {
        return {BareNA(request), nullptr};
    }
    // The longest text these bytes can give, "65535-255-255 255:255:255", has 25 characters and
    // fits.
    char text[32];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u",
                  (request[5] << 8) | request[6], request[7], request[8], request[9], request[10],
                  request[11]);
    const std::string clock = text;
    StateChange change = [clock](picojson::object& s) {
        s["clock"] = picojson::value(clock);
        return true;
    };
    return {BareText("ti:OK"), change};
}

// ss: one status-sheet category.
PacketAnswer SheetCategory(const Bytes& request, const picojson::object& state) {
    if (request.size() != 6 || !StartsWith(request, {0x73, 0x73, 0x02, 0x00, 0x01})) {
        return {BareNA(request), nullptr};
    }
    const uint8_t category = request[5];
    const picojson::object* sheet = ObjectMember(state, "statusSheet");
    // The sheet's members are named by the decimal number: category 0x0A is looked up as "10".
    const Bytes data = sheet != nullptr ? HexMember(*sheet, std::to_string(category)) : Bytes();
    // An absent category is refused like an unknown one, and so is data whose length would not fit
    // the two-byte count.
    if (data.empty() || data.size() > 0xFFFF) {
        return {BareNA(request), nullptr};
    }
    Bytes reply = Header();
    Append(reply, Bytes{'s', 's', ':', 0x01, category});
    AppendLE16(reply, static_cast<uint32_t>(data.size()));
    Append(reply, data);
    AppendTerminator(reply);
    return {reply, nullptr};
}

}  // namespace

bool IsStatusRequest(const Bytes& request) {
    // The size is compared first, so memcmp never reads past a shorter request.
    return request.size() == sizeof(kStatusRequest) &&
           std::memcmp(request.data(), kStatusRequest, sizeof(kStatusRequest)) == 0;
}

PacketAnswer AnswerPacket(const Bytes& request, const picojson::object& state) {
    // Without two letters there is nothing for the "NA" reply to repeat, so the reply stays empty.
    if (request.size() < 2) {
        return {Bytes(), nullptr};
    }
    if (Is(request, {0x76, 0x69, 0x01, 0x00, 0x00})) {
        const std::string* firmware = StringMember(state, "firmware");
        // The reply header is left out only when the state turns "firmwareHeader" off; the text
        // and terminator are the same either way.
        Bytes reply = BoolMember(state, "firmwareHeader", true) ? Header() : Bytes();
        Append(reply, std::string("vi:00:") + (firmware != nullptr ? *firmware : ""));
        AppendTerminator(reply);
        return {reply, nullptr};
    }
    if (Is(request, {0x64, 0x69, 0x01, 0x00, 0x01})) {
        const std::string* id = StringMember(state, "deviceID");
        Bytes reply = ToBytes(std::string("@NJL ID\r\n") + (id != nullptr ? *id : ""));
        AppendTerminator(reply);
        return {reply, nullptr};
    }
    if (request[0] == 'e' && request[1] == 'x') {
        return AnswerEx(request, state);
    }
    if (request[0] == 't' && request[1] == 'i') {
        return SetClock(request);
    }
    if (request[0] == 's' && request[1] == 's') {
        return SheetCategory(request, state);
    }
    return {BareNA(request), nullptr};
}

}  // namespace printersim
