/*
 * Decodes one form of SNMP GetRequest, whose command is carried in the object identifier, and
 * builds the matching GetResponse. ReadTlv is the base of all reading: it checks each element
 * against the end of its enclosing one, so later code may index inside what it returned.
 * DecodeGetRequest walks the elements in order and copies out what EncodeGetResponse later sends
 * back: request id, community and identifier. MaskCommunity does a looser walk of its own, so it
 * also handles messages the decoder refuses.
 */
#include "SimSnmp.h"

#include <algorithm>

namespace printersim {

namespace {

constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kNull = 0x05;
constexpr uint8_t kObjectId = 0x06;
constexpr uint8_t kGetRequest = 0xA0;
constexpr uint8_t kGetResponse = 0xA2;

// 1.3.6.1.4.1 and, after the two enterprise bytes, .1.2.2.40.1.1.2
const Bytes kOidHead{0x2B, 0x06, 0x01, 0x04, 0x01};
const Bytes kOidTail{0x01, 0x02, 0x02, 0x28, 0x01, 0x01, 0x02};

struct Tlv {
    uint8_t tag = 0;
    std::size_t start = 0;  // first value byte
    std::size_t length = 0;
    std::size_t end() const { return start + length; }
};

// One tag-length-value at `pos`, within [pos, limit).
bool ReadTlv(const Bytes& bytes, std::size_t pos, std::size_t limit, Tlv* tlv) {
    // A tag and one length byte are the least an element can have.
    if (pos + 2 > limit) {
        return false;
    }
    tlv->tag = bytes[pos];
    std::size_t length = bytes[pos + 1];
    std::size_t cursor = pos + 2;
    // With the high bit set, the low bits tell how many length bytes follow: 82 01 2C is a length
    // of 300. A count of 0, the indefinite form, is refused, as are more than four bytes.
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > 4 || cursor + count > limit) {
            return false;
        }
        length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            length = (length << 8) | bytes[cursor++];
        }
    }
    // The cursor is at most the limit here, so the subtraction cannot wrap, whereas adding a huge
    // length to the cursor could on a 32-bit size_t.
    if (length > limit - cursor) {
        return false;
    }
    tlv->start = cursor;
    tlv->length = length;
    return true;
}

bool ReadInteger(const Bytes& bytes, const Tlv& tlv, int64_t* value) {
    if (tlv.tag != kInteger || tlv.length == 0 || tlv.length > 8) {
        return false;
    }
    // Starts with all bits set for a negative number, so the sign fills the bytes that were not
    // sent: FF gives -1, and 00 80 gives 128. The shift is done unsigned because shifting a
    // negative value left is not defined in every C++ standard.
    int64_t result = (bytes[tlv.start] & 0x80) ? -1 : 0;
    for (std::size_t i = 0; i < tlv.length; ++i) {
        result = static_cast<int64_t>(static_cast<uint64_t>(result) << 8) | bytes[tlv.start + i];
    }
    *value = result;
    return true;
}

void AppendLength(Bytes& to, std::size_t length) {
    // Lengths up to 127 are their own single byte. A length of 300 becomes 82 01 2C, the first
    // byte giving the number of length bytes.
    if (length < 0x80) {
        to.push_back(static_cast<uint8_t>(length));
        return;
    }
    Bytes digits;
    for (std::size_t rest = length; rest > 0; rest >>= 8) {
        digits.insert(digits.begin(), static_cast<uint8_t>(rest & 0xFF));
    }
    to.push_back(static_cast<uint8_t>(0x80 | digits.size()));
    Append(to, digits);
}

Bytes Encode(uint8_t tag, const Bytes& value) {
    Bytes out{tag};
    AppendLength(out, value.size());
    Append(out, value);
    return out;
}

Bytes EncodeInteger(int64_t value) {
    Bytes digits;
    for (int shift = 56; shift >= 0; shift -= 8) {
        digits.push_back(static_cast<uint8_t>((static_cast<uint64_t>(value) >> shift) & 0xFF));
    }
    // Minimal two's complement: drop leading bytes that only repeat the sign.
    while (digits.size() > 1 && ((digits[0] == 0x00 && !(digits[1] & 0x80)) ||
                                 (digits[0] == 0xFF && (digits[1] & 0x80)))) {
        // For 128 the bytes 00 80 remain, since without the 00 it would read as negative; for -1 a
        // single FF remains. At least one byte is kept, so 0 is sent as 00.
        digits.erase(digits.begin());
    }
    return Encode(kInteger, digits);
}

// The sub-identifiers after the prefix, each a byte value.
bool DecodeSubIdentifiers(const Bytes& bytes, std::size_t from, std::size_t to, Bytes* out) {
    // Seven bits per byte, with the high bit set on all but the last: 81 48 is 1 * 128 + 72 = 200.
    uint32_t value = 0;
    bool open = false;
    for (std::size_t i = from; i < to; ++i) {
        value = (value << 7) | (bytes[i] & 0x7F);
        open = true;
        // Checked after each byte, so the value is refused long before the shifts could overflow
        // it.
        if (value > 0xFF) {
            return false;
        }
        if (!(bytes[i] & 0x80)) {
            out->push_back(static_cast<uint8_t>(value));
            value = 0;
            open = false;
        }
    }
    // Fails when the last byte still announces another one. An empty range succeeds with no
    // output, and the caller refuses it by size.
    return !open;
}

bool Fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// Walks SEQUENCE { version, community, ... } and gives the community's TLV.
bool FindCommunity(const Bytes& message, Tlv* message_tlv, Tlv* community) {
    // Checks only the outer tag, the bounds and the community's tag, not the version's value or
    // the PDU, so requests and responses both pass.
    Tlv version;
    return ReadTlv(message, 0, message.size(), message_tlv) && message_tlv->tag == kSequence &&
           ReadTlv(message, message_tlv->start, message_tlv->end(), &version) &&
           ReadTlv(message, version.end(), message_tlv->end(), community) &&
           community->tag == kOctetString;
}

}  // namespace

// The walk is strict: each inner element has to end where its container ends, so no extra bytes or
// second binding get through. The request id is stored on the way, so after a false return the
// request may be partly filled and must not be used.
bool DecodeGetRequest(const Bytes& message, SnmpGetRequest* request, std::string* error) {
    Tlv top, version, community, pdu, id, status, index, list, bind, name, value;
    // Bytes behind the outer SEQUENCE make the message invalid, not just ignored.
    if (!ReadTlv(message, 0, message.size(), &top) || top.tag != kSequence ||
        top.end() != message.size()) {
        return Fail(error, "not one SEQUENCE");
    }
    int64_t number = 0;
    if (!ReadTlv(message, top.start, top.end(), &version) ||
        !ReadInteger(message, version, &number) || number != 0) {
        return Fail(error, "version is not 0");
    }
    if (!ReadTlv(message, version.end(), top.end(), &community) || community.tag != kOctetString) {
        return Fail(error, "no community");
    }
    if (!ReadTlv(message, community.end(), top.end(), &pdu) || pdu.tag != kGetRequest ||
        pdu.end() != top.end()) {
        return Fail(error, "no GetRequest-PDU");
    }
    if (!ReadTlv(message, pdu.start, pdu.end(), &id) ||
        !ReadInteger(message, id, &request->requestId) ||
        !ReadTlv(message, id.end(), pdu.end(), &status) || !ReadInteger(message, status, &number) ||
        number != 0 || !ReadTlv(message, status.end(), pdu.end(), &index) ||
        !ReadInteger(message, index, &number) || number != 0) {
        return Fail(error, "bad request-id, error-status or error-index");
    }
    if (!ReadTlv(message, index.end(), pdu.end(), &list) || list.tag != kSequence ||
        list.end() != pdu.end() || !ReadTlv(message, list.start, list.end(), &bind) ||
        bind.tag != kSequence || bind.end() != list.end() ||
        !ReadTlv(message, bind.start, bind.end(), &name) || name.tag != kObjectId ||
        !ReadTlv(message, name.end(), bind.end(), &value) || value.tag != kNull ||
        value.length != 0 || value.end() != bind.end()) {
        return Fail(error, "not one variable binding with a NULL value");
    }
    // 5 + 2 + 7 = 14 bytes come before the command. The high-bit tests make sure the two
    // enterprise bytes are exactly one sub-identifier, so the tail really starts at offset 7.
    const std::size_t prefixSize = kOidHead.size() + 2 + kOidTail.size();
    if (name.length < prefixSize ||
        !std::equal(kOidHead.begin(), kOidHead.end(), message.begin() + name.start) ||
        !(message[name.start + 5] & 0x80) || (message[name.start + 6] & 0x80) ||
        !std::equal(kOidTail.begin(), kOidTail.end(), message.begin() + name.start + 7)) {
        return Fail(error, "object identifier outside the remote-command subtree");
    }
    Bytes data;
    if (!DecodeSubIdentifiers(message, name.start + prefixSize, name.end(), &data) ||
        data.size() < 4) {
        return Fail(error, "object identifier does not carry a command");
    }
    // At least four bytes are certain here, so this cannot wrap. A command of 300 bytes needs the
    // header 2F 08 01 2C: 303 cut to one byte, the fixed 08, then 300 with the high byte first.
    const std::size_t n = data.size() - 4;
    if (data[0] != ((n + 3) & 0xFF) || data[1] != 0x08 || data[2] != ((n >> 8) & 0xFF) ||
        data[3] != (n & 0xFF)) {
        return Fail(error, "command header does not match the command length");
    }
    request->community.assign(message.begin() + community.start, message.begin() + community.end());
    // Counted from the start of the message, so it points at the first community byte and not at
    // its tag.
    request->communityOffset = community.start;
    request->oid.assign(message.begin() + name.start, message.begin() + name.end());
    request->command.assign(data.begin() + 4, data.end());
    return true;
}

Bytes EncodeGetResponse(const SnmpGetRequest& request, int64_t errorStatus, const Bytes& value) {
    // Built from the inside out, because each element's length stands before its content and must
    // be known first. The identifier is sent back in its original encoding, not encoded anew.
    Bytes binding = Encode(kObjectId, request.oid);
    Append(binding, Encode(kOctetString, value));
    Bytes pdu = EncodeInteger(request.requestId);
    Append(pdu, EncodeInteger(errorStatus));
    Append(pdu, EncodeInteger(0));
    // The inner SEQUENCE is the binding and the outer one the list that holds just this binding.
    Append(pdu, Encode(kSequence, Encode(kSequence, binding)));
    Bytes body = EncodeInteger(0);
    Append(body, Encode(kOctetString, request.community));
    Append(body, Encode(kGetResponse, pdu));
    return Encode(kSequence, body);
}

Bytes MaskCommunity(const Bytes& message, const Bytes& community) {
    // Works on a copy and replaces byte for byte, so the length and all offsets stay the same. A
    // community found in the message itself is masked whatever the second argument says; that
    // argument only matters when the walk fails.
    Bytes masked = message;
    Tlv top, found;
    if (FindCommunity(message, &top, &found)) {
        std::fill(masked.begin() + found.start, masked.begin() + found.end(), '*');
        return masked;
    }
    // An empty pattern would match at once, and stepping on by its size of 0 would keep the loop
    // below from ending.
    if (community.empty()) {
        return masked;
    }
    for (auto it = masked.begin();
         (it = std::search(it, masked.end(), community.begin(), community.end())) != masked.end();
         it += community.size()) {
        // Every occurrence is masked, since without the structure it is not known which one is the
        // community field. The search goes on behind the masked bytes.
        std::fill(it, it + community.size(), '*');
    }
    return masked;
}

}  // namespace printersim
