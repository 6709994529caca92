/*
 * Turns the state's status members into the bytes of a status record, and deforms such a record as
 * a fault rule asks. BuildStatusRecord collects the fields in a StatusRecordBuilder and refuses
 * what does not fit; the caller passes the status code, which StateStatusCode can read from the
 * state. DistortRecord works on finished bytes, taking them as a header, a two-byte little-endian
 * length and a body.
 */
#include "SimStatusRecord.h"

#include <algorithm>

#include "StatusRecordBuilder.h"

namespace printersim {

namespace {

constexpr uint8_t kSerialField = 0x40;
constexpr std::size_t kHeaderSize = nuvel_test::StatusRecordBuilder::kHeaderSize;

}  // namespace

// A state without a "status" object yields 4, the value also handed to IntegerMember as its last
// argument.
uint8_t StateStatusCode(const picojson::object& state) {
    const picojson::object* status = ObjectMember(state, "status");
    return static_cast<uint8_t>(status != nullptr ? IntegerMember(*status, "code", 0, 255, 4) : 4);
}

bool BuildStatusRecord(const picojson::object& state, uint8_t statusCode, std::size_t maxBody,
                       Bytes* record, std::string* error) {
    nuvel_test::StatusRecordBuilder builder;
    builder.Status(statusCode);
    const std::string* serialText = StringMember(state, "serial");
    const Bytes serial = serialText != nullptr ? ToBytes(*serialText) : Bytes();
    // An empty serial counts as already placed, so the record then gets no serial field at all.
    bool serialPlaced = serial.empty();
    const picojson::object* status = ObjectMember(state, "status");
    const picojson::array* fields = status != nullptr ? ArrayMember(*status, "fields") : nullptr;
    if (fields != nullptr) {
        for (const picojson::value& field : *fields) {
            int64_t code = 0;
            Bytes data;
            if (!field.is<picojson::array>() || field.get<picojson::array>().size() != 2 ||
                !AsInteger(field.get<picojson::array>()[0], 0, 255, &code) ||
                !field.get<picojson::array>()[1].is<std::string>() ||
                !FromHex(field.get<picojson::array>()[1].get<std::string>(), &data) ||
                data.size() > 255) {
                *error = "status field is not [code, data hex]: " + field.serialize();
                return false;
            }
            // These two fields come from the serial member and the `statusCode` argument, so
            // listed copies are skipped to avoid duplicates.
            if (code == kSerialField || code == nuvel_test::StatusRecordBuilder::kStatusField) {
                continue;
            }
            // The serial goes before the first listed field with a higher code: between 0x30 and
            // 0x50, for example. If none is higher, it is added after the loop.
            if (!serialPlaced && code > kSerialField) {
                builder.Field(kSerialField, serial);
                serialPlaced = true;
            }
            builder.Field(static_cast<uint8_t>(code), std::move(data));
        }
    }
    if (!serialPlaced) {
        builder.Field(kSerialField, serial);
    }
    if (serial.size() > 255) {
        *error = "serial longer than a field";
        return false;
    }
    const Bytes body = builder.Body();
    if (body.size() > maxBody) {
        *error = "status body of " + std::to_string(body.size()) + " bytes exceeds " +
                 std::to_string(maxBody);
        return false;
    }
    *record = builder.Build();
    return true;
}

Bytes DistortRecord(const Bytes& record, const picojson::object& fault) {
    // Too short to hold a header and a length, so there is nothing to take apart.
    if (record.size() < kHeaderSize + 2) {
        return record;
    }
    const Bytes header(record.begin(), record.begin() + kHeaderSize);
    Bytes body(record.begin() + kHeaderSize + 2, record.end());
    const std::string* firstField = StringMember(fault, "firstField");
    Bytes replacement;
    if (firstField != nullptr && FromHex(*firstField, &replacement)) {
        // A field is a code, a length and its data: with body[1] = 5 it takes 7 bytes. The minimum
        // keeps the erase inside a body that ends early.
        const std::size_t firstSize =
            body.size() >= 2 ? std::min<std::size_t>(body.size(), 2u + body[1]) : 0;
        body.erase(body.begin(), body.begin() + firstSize);
        body.insert(body.begin(), replacement.begin(), replacement.end());
    }
    // Counted after the replacement, so only lengthDelta makes it wrong: a body of 10 bytes with
    // -3 announces 7, and with -20 the clamp below gives 0.
    int64_t lying =
        static_cast<int64_t>(body.size()) + IntegerMember(fault, "lengthDelta", -65535, 65535, 0);
    lying = std::max<int64_t>(0, std::min<int64_t>(0xFFFF, lying));
    // The record starts after `offset` zero bytes. With "noHeader" the length and body still
    // follow.
    Bytes out(static_cast<std::size_t>(IntegerMember(fault, "offset", 0, 4096, 0)), 0x00);
    if (!BoolMember(fault, "noHeader", false)) {
        Append(out, header);
    }
    AppendLE16(out, static_cast<uint32_t>(lying));
    Append(out, body);
    return out;
}

}  // namespace printersim
