#pragma once

// Builds printer status records for tests and for the simulated printer:
// "@BDC ST2\r\n", the body length (16-bit little-endian), then the fields, each a code byte,
// a data length byte and the data bytes. Header-only, standard library only.
//
//   auto record = nuvel_test::StatusRecordBuilder().Status(4).Field(0x19, {0, 0, 0, 0, 0, 'A'})
//                     .Build();
//
// The status field 01 is written first whatever the order of the calls (as the printer does);
// InOrder() keeps the call order instead. A checked record never exceeds kMaxRecordSize bytes
// (what the simulated printer answers in one read) and no field exceeds 255 data bytes: Build()
// throws std::length_error otherwise. Raw mode (Raw(), AppendRaw(), SetLength()) turns the
// checks off so that tests can write lying lengths, truncated fields and trailing bytes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace nuvel_test {

class StatusRecordBuilder {
  public:
    using Bytes = std::vector<uint8_t>;

    static constexpr char kHeader[] = "@BDC ST2\r\n";
    static constexpr std::size_t kHeaderSize = sizeof(kHeader) - 1;
    static constexpr std::size_t kMaxRecordSize = 257;
    static constexpr uint8_t kStatusField = 0x01;

    // Adds a field; its length byte is the data size.
    StatusRecordBuilder& Field(uint8_t code, Bytes data) {
        fields_.push_back(Entry{code, std::move(data), -1});
        return *this;
    }
    StatusRecordBuilder& Field(uint8_t code, std::initializer_list<uint8_t> data) {
        return Field(code, Bytes(data));
    }
    // A field whose data is text (no terminating zero).
    StatusRecordBuilder& TextField(uint8_t code, const std::string& text) {
        return Field(code, Bytes(text.begin(), text.end()));
    }
    // Field 01 with the status byte.
    StatusRecordBuilder& Status(uint8_t status) { return Field(kStatusField, Bytes{status}); }

    // Raw mode: a field whose length byte says `declaredLength` whatever the data holds.
    StatusRecordBuilder& LyingField(uint8_t code, uint8_t declaredLength, Bytes data) {
        raw_ = true;
        fields_.push_back(Entry{code, std::move(data), declaredLength});
        return *this;
    }
    // Raw mode: bytes appended to the body after all fields (e.g. a lone code byte).
    StatusRecordBuilder& AppendRaw(Bytes bytes) {
        raw_ = true;
        trailing_.insert(trailing_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Raw mode: the length word says `length` instead of the body size.
    StatusRecordBuilder& SetLength(uint16_t length) {
        raw_ = true;
        lengthOverride_ = length;
        hasLengthOverride_ = true;
        return *this;
    }
    // Raw mode without any other change: no size checks.
    StatusRecordBuilder& Raw() {
        raw_ = true;
        return *this;
    }
    // Fields in call order, field 01 included.
    StatusRecordBuilder& InOrder() {
        inOrder_ = true;
        return *this;
    }
    // Leave out the "@BDC ST2\r\n" prefix.
    StatusRecordBuilder& WithoutHeader() {
        withHeader_ = false;
        return *this;
    }

    // The fields as they appear in the body.
    Bytes Body() const {
        Bytes body;
        if (!inOrder_) {
            for (const Entry& e : fields_) {
                if (e.code == kStatusField) {
                    Append(body, e);
                }
            }
        }
        for (const Entry& e : fields_) {
            if (inOrder_ || e.code != kStatusField) {
                Append(body, e);
            }
        }
        body.insert(body.end(), trailing_.begin(), trailing_.end());
        return body;
    }

    // Prefix (unless left out), length word and body.
    Bytes Build() const {
        const Bytes body = Body();
        if (!raw_ && body.size() > 0xFFFF) {
            throw std::length_error("status record body too long");
        }
        const std::size_t length = hasLengthOverride_ ? lengthOverride_ : body.size();
        Bytes record;
        if (withHeader_) {
            record.assign(kHeader, kHeader + kHeaderSize);
        }
        record.push_back(static_cast<uint8_t>(length & 0xFF));
        record.push_back(static_cast<uint8_t>((length >> 8) & 0xFF));
        record.insert(record.end(), body.begin(), body.end());
        if (!raw_ && record.size() > kMaxRecordSize) {
            throw std::length_error("status record longer than " + std::to_string(kMaxRecordSize) +
                                    " bytes");
        }
        return record;
    }

  private:
    struct Entry {
        uint8_t code;
        Bytes data;
        int declaredLength;  // -1: the data size
    };

    void Append(Bytes& body, const Entry& e) const {
        if (!raw_ && e.data.size() > 0xFF) {
            throw std::length_error("status field longer than 255 bytes");
        }
        body.push_back(e.code);
        body.push_back(
            static_cast<uint8_t>(e.declaredLength >= 0 ? e.declaredLength : e.data.size() & 0xFF));
        body.insert(body.end(), e.data.begin(), e.data.end());
    }

    std::vector<Entry> fields_;
    Bytes trailing_;
    uint16_t lengthOverride_ = 0;
    bool hasLengthOverride_ = false;
    bool raw_ = false;
    bool inOrder_ = false;
    bool withHeader_ = true;
};

}  // namespace nuvel_test
