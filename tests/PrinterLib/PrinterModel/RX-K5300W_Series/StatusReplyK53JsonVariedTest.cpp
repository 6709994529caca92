// The status object over many generated replies, pinned byte for byte by one digest of all
// their serialised texts: any change of a member, a value or an order shows. The generator
// uses only std::mt19937 raw numbers, whose sequence the standard fixes.
#include "StatusReplyK53Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "StatusReplyK53.h"
#include "StatusReplyTestUtil.h"

using PrinterLib::IStatusReply;
using PrinterLib::Status2Json;
using PrinterLib::StatusReply;
using namespace nuvel_test;

namespace {

// All random choices come from this one engine, and each draw moves it on. The number and order of
// draws are thus part of the pinned result: one draw more or less changes everything generated
// after it.
class Generator {
  public:
    explicit Generator(uint32_t seed) : engine_(seed) {}

    // Plain modulo is used because the standard does not fix what its distribution classes return,
    // so those could differ between libraries. The bound must not be 0.
    uint32_t Below(uint32_t bound) { return engine_() % bound; }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    uint8_t Byte() { return static_cast<uint8_t>(Below(256)); }
    // The length is drawn first and includes the upper limit: Some(4) gives 0 to 4 bytes.
    Bytes Some(uint32_t most) {
        Bytes bytes(Below(most + 1));
        for (uint8_t& b : bytes) {
            b = Byte();
        }
        return bytes;
    }
    // Repeating a value in the array raises its odds: 4 fills three of the eight places in kSizes
    // and so comes up three times in eight.
    template <typename T, std::size_t N>
    T Pick(const T (&values)[N]) {
        return values[Below(N)];
    }

  private:
    std::mt19937 engine_;
};

// Covers fields shorter than the five leading bytes, the literal name "unknown", no name at all,
// and names of up to 20 capital letters.
Bytes JobField(Generator& g) {
    switch (g.Below(4)) {
        case 0:
            return g.Some(4);
        case 1:
            return {0, 0, 0, 0, 0, 'u', 'n', 'k', 'n', 'o', 'w', 'n'};
        case 2:
            return {0, 0, 0, 0, 0};
        default: {
            Bytes job = {0, 0, 0, 0, 0};
            const Bytes name = g.Some(20);
            for (const uint8_t b : name) {
                job.push_back(static_cast<uint8_t>('A' + b % 26));
            }
            return job;
        }
    }
}

Bytes InkField(Generator& g) {
    static const uint8_t kSizes[] = {0, 1, 2, 4, 4, 4, 6, 8};
    const uint8_t size = g.Pick(kSizes);
    Bytes ink = {size};
    static const uint8_t kLevels[] = {0, 3, 4, 5, 15, 50, 95, 100, 101, 0xFF};
    // An entry size of 0 is still followed by data, in groups of three bytes, so the reader meets
    // bytes it cannot divide by the stated size.
    const uint32_t each = size == 0 ? 3 : size;
    const uint32_t records = g.Below(11);
    for (uint32_t r = 0; r < records; ++r) {
        for (uint32_t k = 0; k < each; ++k) {
            // The third byte of an entry is the ink level and is taken from the borders of the
            // rounding rule. Entries of one or two bytes never reach it.
            ink.push_back(k == 2 ? g.Pick(kLevels) : g.Byte());
        }
    }
    return ink;
}

Bytes PaperField(Generator& g) {
    static const int kPaths[] = {0, 2, 3, 258, 259, 514, 32770, 32771, 7, 0xFFFF};
    const int path = g.Pick(kPaths);
    Bytes data(49, 0);
    for (uint8_t& b : data) {
        b = g.Chance(30) ? g.Byte() : 0;
    }
    // These bytes are set after the random fill, which would otherwise overwrite them. Path and
    // units are thereby mostly meaningful, while about 30 percent of the other bytes carry noise.
    data[1] = static_cast<uint8_t>(path & 0xFF);
    data[2] = static_cast<uint8_t>(path >> 8);
    data[5] = static_cast<uint8_t>(g.Below(3));
    data[10] = static_cast<uint8_t>(g.Below(33));
    return data;
}

Bytes UnitValueField(Generator& g) {
    Bytes data = g.Some(5);
    if (!data.empty()) {
        // A fully random unit byte would nearly always be unknown, so it is held to 0 to 4.
        data[0] = static_cast<uint8_t>(g.Below(5));
    }
    return data;
}

StatusRecordBuilder Record(Generator& g) {
    static const uint8_t kStatus[] = {0, 1, 2, 3, 4, 4, 7, 8, 19, 20, 0xFF};
    StatusRecordBuilder builder;
    builder.Status(g.Chance(90) ? g.Pick(kStatus) : g.Byte());
    if (g.Chance(60)) {
        // The typed zero keeps the whole expression a uint8_t; a plain 0 would make it an int,
        // which braces refuse to narrow.
        builder.Field(0x02, {g.Chance(50) ? uint8_t{0} : g.Byte()});
    }
    if (g.Chance(60)) {
        builder.Field(0x04, g.Some(5));
    }
    if (g.Chance(70)) {
        // Braces evaluate their elements from left to right, which fixes the order of the three
        // draws. As function arguments their order would be up to the compiler and the digest
        // could change.
        builder.Field(0x0D, g.Chance(70) ? Bytes{g.Byte(), g.Byte(), g.Byte()} : g.Some(5));
    }
    if (g.Chance(70)) {
        builder.Field(0x0F, InkField(g));
    }
    if (g.Chance(60)) {
        builder.Field(0x19, JobField(g));
    }
    if (g.Chance(60)) {
        builder.Field(0x21, UnitValueField(g));
    }
    if (g.Chance(60)) {
        builder.Field(0x28, g.Some(2));
    }
    if (g.Chance(80)) {
        builder.Field(0x3F, PaperField(g));
    }
    if (g.Chance(60)) {
        builder.Field(0x49, UnitValueField(g));
    }
    if (g.Chance(50)) {
        builder.Field(0x57, g.Some(5));
    }
    return builder;
}

// Null, text and array stand for media that is no object; the remaining two of five cases give an
// object, whose name may be missing or empty.
picojson::value Media(Generator& g) {
    switch (g.Below(5)) {
        case 0:
            return picojson::value();
        case 1:
            return picojson::value("text");
        case 2:
            return picojson::value(picojson::array{picojson::value(1.0)});
        default: {
            picojson::object media;
            if (g.Chance(80)) {
                media["MediaName"] = picojson::value(g.Chance(50) ? "Gloss" : "");
            }
            media["Heater"] = picojson::value(static_cast<double>(g.Below(60)));
            return picojson::value(media);
        }
    }
}

// What the object starts with: nothing, members of another writer, or stale members of ours.
picojson::object Start(Generator& g) {
    picojson::object out;
    if (g.Chance(30)) {
        out["other"] = picojson::value("kept");
        out["a"] = picojson::value(1.0);
    }
    if (g.Chance(30)) {
        // "status" gets overwritten, but the two optional members stay in the text when the reply
        // has no value of its own for them.
        out["totalPrint"] = picojson::value("stale");
        out["eventMark"] = picojson::value(2.0);
        out["status"] = picojson::value(3.0);
        out["zz"] = picojson::value(false);
    }
    return out;
}

// Serialised status object of one generated reply, "utc" masked (it is the time of making).
std::string StatusText(Generator& g) {
    StatusReply reply;
    // Kind 0 leaves the reply without a record, kind 1 converts an offline copy, and the other
    // eight convert the filled reply itself.
    const uint32_t kind = g.Below(10);
    if (kind != 0) {
        // The results are not checked on purpose of coverage: whatever state the reply ends in
        // goes into the text and so into the digest.
        Fill(reply, Record(g));
        reply.UpdatePaperInformation();
    }
    if (g.Chance(70)) {
        std::vector<IStatusReply::ERROR_CODE> errors(g.Below(5));
        for (IStatusReply::ERROR_CODE& code : errors) {
            code = static_cast<IStatusReply::ERROR_CODE>(g.Chance(50) ? g.Below(8) : g.Byte());
        }
        reply.SetAllError(errors);
    }
    reply.SetCurrentMedia(Media(g));
    if (kind == 1) {
        static const IStatusReply::STATUS_CODE kCodes[] = {
            IStatusReply::Error, IStatusReply::Busy, IStatusReply::Idle, IStatusReply::Offline};
        StatusReply offline;
        // Made after errors and media are set, so that the copy starts from a complete reply.
        offline.SetOffline(reply, g.Pick(kCodes));
        picojson::object out = Start(g);
        Status2Json(offline, out);
        out["utc"] = picojson::value("*");
        return picojson::value(out).serialize();
    }
    picojson::object out = Start(g);
    Status2Json(reply, out);
    out["utc"] = picojson::value("*");
    return picojson::value(out).serialize();
}

uint64_t Fnv1a(uint64_t hash, const std::string& text) {
    for (const char c : text) {
        // The cast matters where char is signed: a byte from 0x80 up would otherwise be
        // sign-extended and flip the upper bits of the hash too. The multiplication wraps modulo
        // 2^64, which is defined for unsigned types.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// One generator runs through all 4000 replies and each text is hashed onto the digest so far, so
// their order counts as well. An intended change of the output or of the generator needs new
// values for both expectations.
TEST(StatusReplyK53JsonVariedTest, GeneratedRepliesKeepTheirText) {
    Generator g(20261227);
    uint64_t digest = 14695981039346656037ull;
    std::size_t bytes = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = StatusText(g);
        // The newline marks where a text ends, so characters moving from one text to the next
        // change the digest.
        digest = Fnv1a(digest, text + "\n");
        bytes += text.size() + 1;
    }
    // The total length helps to read a failure: if it still matches while the digest does not,
    // values changed without changing the overall size.
    EXPECT_EQ(5574542u, bytes);
    EXPECT_EQ(10160818020404207673ull, digest);
}

}  // namespace
