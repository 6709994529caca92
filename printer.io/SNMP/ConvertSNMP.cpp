/*
 * Packs printer command bytes into the object identifier of an SNMPv1 GetRequest and cuts the
 * printer's answer out of the response. CreateCommand first builds the identifier, then fills a
 * buffer from its end towards its start, so each header is written after the contents it measures.
 * ReceiveCommand does not parse BER: it searches the raw bytes for a fixed marker (remote) or for
 * the request encoded again (d4). The d4 search therefore depends on both directions sharing
 * AppendSubIdentifiers. ReadErrorStatus instead walks the response forwards, header by header.
 */
#include "ConvertSNMP.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "IOSettings.h"

namespace printerIO {

namespace {

// Frozen: the maker's object identifier layout under its enterprise subtree.
constexpr uint8_t kRemoteOidTail[] = {0x01, 0x02, 0x02, 0x28, 0x01, 0x01, 0x02};
constexpr uint8_t kD4OidTail[] = {0x01, 0x02, 0x02, 0x2C, 0x01, 0x01, 0x02, 0x01};
constexpr uint8_t kRemoteReplyHeader[] = {'@', 'B', 'D', 'C', ' ', 'P', 'S', 0x0D, 0x0A};
// A match must end before this offset in the response; a longer pattern is never searched for.
constexpr uint32_t kScanLimit = 512;
constexpr int kMaxHeader = 6;  // tag + 0x84 + four length bytes

// Each data byte as one sub-identifier: below 0x80 itself, else 81 and the low seven bits.
void AppendSubIdentifiers(const uint8_t* bytes, size_t count, std::vector<uint8_t>* out) {
    for (size_t i = 0; i < count; ++i) {
        // Base-128 with a continuation bit: 0xC8 (200) becomes 81 48, that is 1 * 128 + 72. The
        // output can be twice as long as the input.
        if (bytes[i] >= 0x80) {
            out->push_back(0x81);
            out->push_back(static_cast<uint8_t>(bytes[i] - 0x80));
        } else {
            out->push_back(bytes[i]);
        }
    }
}

// Copies `length` bytes in front of *pos.
void PutBackwards(uint8_t** pos, const uint8_t* bytes, size_t length) {
    *pos -= length;
    // An empty vector or string may have a null data pointer, which memcpy must not get even for
    // zero bytes.
    if (length > 0) {
        std::memcpy(*pos, bytes, length);
    }
}

// Reads one BER tag and definite length at *pos; on success *pos is on the contents and
// *length fits in what is left.
bool ReadHeader(const uint8_t* bytes, size_t count, size_t* pos, uint8_t* tag, size_t* length) {
    // Tag and first length byte must both be present. On any failure *pos and *tag may already
    // have changed, so callers give up instead of retrying.
    if (*pos + 2 > count) {
        return false;
    }
    *tag = bytes[(*pos)++];
    size_t first = bytes[(*pos)++];
    size_t value = first;
    if (first & 0x80) {
        const size_t lengthBytes = first & 0x7F;
        // Zero length bytes is BER's indefinite form, refused here; the cap of four keeps value
        // within 32 bits.
        if (lengthBytes == 0 || lengthBytes > 4 || *pos + lengthBytes > count) {
            return false;
        }
        value = 0;
        for (size_t i = 0; i < lengthBytes; ++i) {
            value = (value << 8) | bytes[(*pos)++];
        }
    }
    // *pos never exceeds count here, so the subtraction cannot wrap, while adding value to *pos
    // could on a 32-bit size_t.
    if (value > count - *pos) {
        return false;
    }
    *length = value;
    return true;
}

}  // namespace

bool ConvertSNMP::ReadErrorStatus(const uint8_t* response, uint32_t count, int32_t* errorStatus) {
    if (response == nullptr || errorStatus == nullptr) {
        return false;
    }
    size_t pos = 0;
    uint8_t tag = 0;
    size_t length = 0;
    // SEQUENCE and PDU are entered; version, community and request-id are stepped over.
    if (!ReadHeader(response, count, &pos, &tag, &length) || tag != 0x30) {
        return false;
    }
    // INTEGER (version), then OCTET STRING (community); their contents are skipped unread.
    const uint8_t expected[] = {0x02, 0x04};
    for (uint8_t want : expected) {
        if (!ReadHeader(response, count, &pos, &tag, &length) || tag != want) {
            return false;
        }
        pos += length;
    }
    // Accepts any context-specific constructed tag, so a GetResponse (0xA2) passes without the PDU
    // type being singled out. pos stays on the contents, which enters the PDU.
    if (!ReadHeader(response, count, &pos, &tag, &length) || (tag & 0xE0) != 0xA0) {
        return false;
    }
    if (!ReadHeader(response, count, &pos, &tag, &length) || tag != 0x02) {
        return false;
    }
    pos += length;
    if (!ReadHeader(response, count, &pos, &tag, &length) || tag != 0x02 || length == 0 ||
        length > 4) {
        return false;
    }
    // BER integers are signed, so a set top bit starts from -1: the single byte FF gives -1 * 256
    // + 255 = -1. The length check above guarantees that this first byte exists and that the
    // result fits 32 bits.
    int64_t value = (response[pos] & 0x80) ? -1 : 0;
    for (size_t i = 0; i < length; ++i) {
        value = (value * 256) + response[pos + i];
    }
    *errorStatus = static_cast<int32_t>(value);
    return true;
}

// Does no bounds check: the caller must leave up to six free bytes below *pos. Size 300 (0x12C) is
// stored low byte first going down, so it reads tag 82 01 2C and 4 is returned.
int ConvertSNMP::WriteASN1Size(uint8_t** pos, uint8_t tag, uint32_t size) {
    uint8_t*& p = *pos;
    int lengthBytes = 0;
    if (size < 0x80) {
        *--p = static_cast<uint8_t>(size);
    } else {
        uint32_t rest = size;
        while (rest != 0) {
            *--p = static_cast<uint8_t>(rest & 0xFF);
            rest >>= 8;
            ++lengthBytes;
        }
        *--p = static_cast<uint8_t>(0x80 | lengthBytes);
    }
    *--p = tag;
    return 2 + lengthBytes;
}

bool ConvertSNMP::CreateCommand(COMMAND_ID kind, const uint8_t* bytes, uint32_t count,
                                std::vector<uint8_t>* out) {
    const SnmpSettings& settings = GetSnmpSettings();
    if (!settings.enterpriseValid) {
        return false;
    }
    return CreateCommand(kind, bytes, count, settings.enterprise, settings.community, out);
}

bool ConvertSNMP::CreateCommand(COMMAND_ID kind, const uint8_t* bytes, uint32_t count,
                                uint32_t enterprise, const std::string& community,
                                std::vector<uint8_t>* out) {
    // This enterprise range is exactly what takes two base-128 bytes, as the prefix below assumes:
    // 1000 becomes 87 68.
    if (bytes == nullptr || count == 0 || out == nullptr || enterprise < 128 ||
        enterprise > 16383 || (kind != remote && kind != d4)) {
        return false;
    }
    try {
        // Object identifier contents: prefix, then the data as sub-identifiers.
        std::vector<uint8_t> oid = {0x2B,
                                    0x06,
                                    0x01,
                                    0x04,
                                    0x01,
                                    static_cast<uint8_t>(0x80 | (enterprise >> 7)),
                                    static_cast<uint8_t>(enterprise & 0x7F)};
        if (kind == remote) {
            oid.insert(oid.end(), std::begin(kRemoteOidTail), std::end(kRemoteOidTail));
            // The first byte counts what follows it, modulo 256: the 08, the two count bytes and
            // the data. For 200 bytes the header is CB 08 00 C8, which then becomes 81 4B 08 00 81
            // 48.
            const uint8_t header[] = {static_cast<uint8_t>((count + 3) % 256), 0x08,
                                      static_cast<uint8_t>((count >> 8) & 0xFF),
                                      static_cast<uint8_t>(count & 0xFF)};
            AppendSubIdentifiers(header, sizeof(header), &oid);
        } else {
            oid.insert(oid.end(), std::begin(kD4OidTail), std::end(kD4OidTail));
        }
        AppendSubIdentifiers(bytes, count, &oid);
        // Keeps the cast of oid.size() to uint32_t lossless; count alone does not bound it, since
        // encoding can double the data.
        if (oid.size() > 0xFFFFFF00u) {
            return false;
        }

        // Written backwards, innermost first, so every length is known when its header goes in.
        const uint8_t requestId = kind == remote ? 2 : 1;
        // The fixed fields take 14 bytes (NULL 2, PDU fields 9, version 3) and six headers are
        // written, so 16 plus seven headers is enough. The backward writers rely on this; enlarge
        // it when adding a field.
        std::vector<uint8_t> buffer(oid.size() + community.size() + 16 + 7 * kMaxHeader);
        uint8_t* const end = buffer.data() + buffer.size();
        uint8_t* pos = end;
        const uint8_t null[] = {0x05, 0x00};
        PutBackwards(&pos, null, sizeof(null));
        PutBackwards(&pos, oid.data(), oid.size());
        WriteASN1Size(&pos, 0x06, static_cast<uint32_t>(oid.size()));
        WriteASN1Size(&pos, 0x30, static_cast<uint32_t>(end - pos));  // VarBind
        WriteASN1Size(&pos, 0x30, static_cast<uint32_t>(end - pos));  // variable-bindings
        // Request-id, then error-status and error-index, both zero in a request.
        const uint8_t pduFields[] = {0x02, 0x01, requestId, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00};
        PutBackwards(&pos, pduFields, sizeof(pduFields));
        WriteASN1Size(&pos, 0xA0, static_cast<uint32_t>(end - pos));  // GetRequest-PDU
        PutBackwards(&pos, reinterpret_cast<const uint8_t*>(community.data()), community.size());
        WriteASN1Size(&pos, 0x04, static_cast<uint32_t>(community.size()));
        const uint8_t version[] = {0x02, 0x01, 0x00};
        PutBackwards(&pos, version, sizeof(version));
        WriteASN1Size(&pos, 0x30, static_cast<uint32_t>(end - pos));  // message
        out->assign(pos, end);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

bool ConvertSNMP::ReceiveCommand(COMMAND_ID kind, const uint8_t* request, uint32_t requestCount,
                                 const uint8_t* response, uint32_t responseCount,
                                 std::vector<uint8_t>* out) {
    if (response == nullptr || responseCount == 0 || out == nullptr) {
        return false;
    }
    std::vector<uint8_t> pattern;
    if (kind == remote) {
        pattern.assign(std::begin(kRemoteReplyHeader), std::end(kRemoteReplyHeader));
    } else if (kind == d4) {
        if (request == nullptr || requestCount == 0) {
            return false;
        }
        // The response is expected to repeat the request's identifier, so the pattern must be
        // encoded byte for byte as CreateCommand did it.
        AppendSubIdentifiers(request, requestCount, &pattern);
    } else {
        return false;
    }
    // The loop tests plen against the limit first because the unsigned kScanLimit - plen would
    // otherwise wrap.
    const size_t plen = pattern.size();
    const size_t count = responseCount;
    bool found = false;
    size_t match = 0;
    // Bounded by the scan limit and by the bytes the response really holds.
    for (size_t pos = 0; plen < kScanLimit && pos < kScanLimit - plen && pos + plen <= count;
         ++pos) {
        if (std::memcmp(response + pos, pattern.data(), plen) == 0) {
            found = true;
            match = pos;
            break;
        }
    }
    size_t start = 0;
    if (found) {
        if (kind == remote) {
            start = match;
        } else {
            // The value's tag follows the pattern directly, and its length byte comes next.
            const size_t lengthAt = match + plen + 1;
            if (lengthAt >= count) {
                return false;
            }
            const size_t valueLength = response[lengthAt];
            // Both forms skip the tag, the length and the first content byte. A short length gives
            // offset 3; 0x81 (129) gives 4 and 0x82 (130) gives 5, one more for each extra length
            // byte.
            start = valueLength <= 128 ? match + plen + 3 : match + plen + valueLength - 125;
        }
    }
    // A remote marker at offset 0 counts as no match. The copy runs to the end of the response,
    // not to the value's own length.
    if (found && start > 0 && start < count) {
        out->assign(response + start, response + count);
        return true;
    }
    if (kind == remote) {
        out->push_back('O');
        out->push_back('K');
        return true;
    }
    return false;
}

}  // namespace printerIO
