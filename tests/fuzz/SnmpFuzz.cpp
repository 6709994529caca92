// SNMP carriage. First byte even: the rest is a response from the port (its error-status walk
// and the packet-channel reply extraction, which must stay inside the bytes). First byte odd:
// a GetRequest is built for the command bytes that follow and read back by an independent BER
// reader: every length must be exact, and the object identifier must carry the command.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ConvertSNMP.h"
#include "FuzzCheck.h"

namespace {

using printerIO::ConvertSNMP;
using Bytes = std::vector<uint8_t>;

// A strict reader of definite-length BER, for checking the writer.
struct Reader {
    const Bytes& bytes;
    std::size_t pos;
    std::size_t end;

    // Enters the element at pos: checks its tag, returns a reader over its contents and moves
    // past it.
    Reader Enter(uint8_t tag) {
        FUZZ_CHECK(end - pos >= 2);
        FUZZ_CHECK(bytes[pos] == tag);
        std::size_t length = bytes[pos + 1];
        std::size_t at = pos + 2;
        if (length >= 0x80) {
            const std::size_t count = length & 0x7F;
            FUZZ_CHECK(count >= 1 && count <= 4 && end - at >= count);
            length = 0;
            for (std::size_t i = 0; i < count; ++i) {
                length = (length << 8) | bytes[at++];
            }
            // The shortest form, as the writer promises.
            FUZZ_CHECK(length >= 0x80 && length >= (std::size_t{1} << (8 * (count - 1))));
        }
        FUZZ_CHECK(end - at >= length);
        pos = at + length;
        return Reader{bytes, at, at + length};
    }
    Bytes Contents(uint8_t tag) {
        Reader inner = Enter(tag);
        return Bytes(bytes.begin() + inner.pos, bytes.begin() + inner.end);
    }
    bool AtEnd() const { return pos == end; }
};

// Undoes the writer's sub-identifier form: 81 xx is 0x80 + xx, any other byte itself.
Bytes FromSubIdentifiers(const Bytes& ids, std::size_t from) {
    Bytes out;
    for (std::size_t i = from; i < ids.size(); ++i) {
        if (ids[i] == 0x81) {
            FUZZ_CHECK(i + 1 < ids.size() && ids[i + 1] < 0x80);
            out.push_back(static_cast<uint8_t>(0x80 + ids[++i]));
        } else {
            FUZZ_CHECK(ids[i] < 0x80);
            out.push_back(ids[i]);
        }
    }
    return out;
}

void Response(const Bytes& response, uint8_t split) {
    int32_t errorStatus = 12345;
    if (!ConvertSNMP::ReadErrorStatus(response.data(), static_cast<uint32_t>(response.size()),
                                      &errorStatus)) {
        FUZZ_CHECK(errorStatus == 12345);
    }
    // The request's bytes come first, then the response.
    const std::size_t requestCount = std::min<std::size_t>(split, response.size());
    const Bytes request(response.begin(), response.begin() + requestCount);
    const Bytes rest(response.begin() + requestCount, response.end());
    Bytes reply;
    if (ConvertSNMP::ReceiveCommand(ConvertSNMP::d4, request.data(),
                                    static_cast<uint32_t>(request.size()), rest.data(),
                                    static_cast<uint32_t>(rest.size()), &reply)) {
        FUZZ_CHECK(!reply.empty() && reply.size() < rest.size());
        FUZZ_CHECK(std::equal(reply.begin(), reply.end(), rest.end() - reply.size()));
    }
}

void Request(const Bytes& input) {
    if (input.size() < 3) {
        return;
    }
    const ConvertSNMP::COMMAND_ID kind = input[0] % 2 ? ConvertSNMP::d4 : ConvertSNMP::remote;
    const uint32_t enterprise = 128 + ((input[1] << 8 | input[2]) % (16384 - 128));
    const std::string community = "public";
    const Bytes command(input.begin() + 3, input.end());
    Bytes message;
    const bool built =
        ConvertSNMP::CreateCommand(kind, command.data(), static_cast<uint32_t>(command.size()),
                                   enterprise, community, &message);
    if (command.empty()) {
        FUZZ_CHECK(!built);
        return;
    }
    FUZZ_CHECK(built);

    Reader whole{message, 0, message.size()};
    Reader body = whole.Enter(0x30);
    FUZZ_CHECK(whole.AtEnd());
    FUZZ_CHECK(body.Contents(0x02) == Bytes{0x00});
    FUZZ_CHECK(body.Contents(0x04) == Bytes(community.begin(), community.end()));
    Reader pdu = body.Enter(0xA0);
    FUZZ_CHECK(body.AtEnd());
    FUZZ_CHECK(pdu.Contents(0x02) ==
               Bytes{static_cast<uint8_t>(kind == ConvertSNMP::remote ? 2 : 1)});
    FUZZ_CHECK(pdu.Contents(0x02) == Bytes{0x00});
    FUZZ_CHECK(pdu.Contents(0x02) == Bytes{0x00});
    Reader bindings = pdu.Enter(0x30);
    FUZZ_CHECK(pdu.AtEnd());
    Reader bind = bindings.Enter(0x30);
    FUZZ_CHECK(bindings.AtEnd());
    const Bytes oid = bind.Contents(0x06);
    FUZZ_CHECK(bind.Contents(0x05).empty());
    FUZZ_CHECK(bind.AtEnd());

    const Bytes prefix{0x2B,
                       0x06,
                       0x01,
                       0x04,
                       0x01,
                       static_cast<uint8_t>(0x80 | (enterprise >> 7)),
                       static_cast<uint8_t>(enterprise & 0x7F)};
    FUZZ_CHECK(std::equal(prefix.begin(), prefix.end(), oid.begin()));
    Bytes data;
    if (kind == ConvertSNMP::remote) {
        const Bytes tail{0x01, 0x02, 0x02, 0x28, 0x01, 0x01, 0x02};
        FUZZ_CHECK(std::equal(tail.begin(), tail.end(), oid.begin() + 7));
        data = FromSubIdentifiers(oid, 14);
        const std::size_t n = command.size();
        FUZZ_CHECK(data.size() == n + 4);
        FUZZ_CHECK(data[0] == (n + 3) % 256 && data[1] == 0x08 && data[2] == ((n >> 8) & 0xFF) &&
                   data[3] == (n & 0xFF));
        data.erase(data.begin(), data.begin() + 4);
    } else {
        const Bytes tail{0x01, 0x02, 0x02, 0x2C, 0x01, 0x01, 0x02, 0x01};
        FUZZ_CHECK(std::equal(tail.begin(), tail.end(), oid.begin() + 7));
        data = FromSubIdentifiers(oid, 15);
    }
    FUZZ_CHECK(data == command);

    // The error-status walk reads a request as well: its error-status is 0.
    int32_t errorStatus = -1;
    FUZZ_CHECK(ConvertSNMP::ReadErrorStatus(message.data(), static_cast<uint32_t>(message.size()),
                                            &errorStatus));
    FUZZ_CHECK(errorStatus == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // Exactly sized, so that AddressSanitizer sees a read past the bytes received.
    const Bytes bytes(data + 2, data + size);
    if (data[0] % 2 == 0) {
        Response(bytes, data[1]);
    } else {
        Request(Bytes(data + 1, data + size));
    }
    return 0;
}
