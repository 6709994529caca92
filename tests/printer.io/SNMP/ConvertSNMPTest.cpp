/*
 * Checks both directions of the SNMP conversion: wrapping a printer command in a GetRequest, and
 * taking the printer's reply out of a response. Requests are compared with hand-written bytes and
 * also saved to a file, where a Python script using pyasn1 decodes them, so the encoder is not
 * judged by its own logic. Responses are mostly built by hand around the reply header or the
 * echoed request, and one is produced by a second script. The tests exchange files by fixed names
 * in the working folder, with a new file written before each read.
 */
#include "ConvertSNMP.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "PrinterIOTestSupport.h"

using piotest::B;
using piotest::Bytes;
using piotest::Cat;
using printerIO::ConvertSNMP;

namespace {

// The largest number that fits two base-128 digits: 16383 is 127 * 128 + 127, and the first digit
// carries the continuation bit, hence FF 7F.
constexpr uint32_t kEnterprise = 16383;  // encoded FF 7F
const std::string kCommunity = "secret";

std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConvertSNMPTest : public ::testing::Test {
  protected:
    // Fails the calling test when the command is refused, but still returns, so callers compare
    // whatever was produced.
    static Bytes Create(ConvertSNMP::COMMAND_ID kind, const Bytes& command,
                        const std::string& community = kCommunity) {
        Bytes out;
        EXPECT_TRUE(ConvertSNMP::CreateCommand(kind, command.data(),
                                               static_cast<uint32_t>(command.size()), kEnterprise,
                                               community, &out));
        return out;
    }

    // Decodes the message with pyasn1 and checks every field against the command.
    static void CheckWithIndependentDecoder(ConvertSNMP::COMMAND_ID kind, const Bytes& command,
                                            const std::string& community = kCommunity) {
        Bytes message = Create(kind, command, community);
        const std::string path = "request.ber";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Python opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(message.data()),
                   static_cast<std::streamsize>(message.size()));
        // The script is read as text and run with the file name, the kind, and the community,
        // enterprise number and command it should find. Its path depends on NUVEL_SOURCE_DIR being
        // set in the environment.
        const std::string script = std::string(std::getenv("NUVEL_SOURCE_DIR")) +
                                   "/tests/printer.io/SNMP/snmp_get_request_check.py";
        std::ifstream in(script);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0,
                  piotest::RunPython(text, {path, kind == ConvertSNMP::remote ? "remote" : "d4",
                                            community, std::to_string(kEnterprise), Hex(command)}))
            << "command " << Hex(command) << ", community of " << community.size() << " bytes";
    }
};

TEST_F(ConvertSNMPTest, TwoByteRemoteCommandGivesThe52ByteMessage) {
    // The lengths nest: 0x32 is the 50 bytes after the first two, 0x25 the 37 of the request, 0x1A
    // and 0x18 the variable list and its one entry, and 0x14 the 20-byte object identifier. The
    // identifier ends in 05 (the count 2 plus 3), 08, the count as 00 02, and then the command
    // bytes 41 42.
    Bytes expected = Cat(B({0x30, 0x32, 0x02, 0x01, 0x00, 0x04, 0x06}), piotest::Text(kCommunity));
    expected = Cat(expected, B({0xA0, 0x25, 0x02, 0x01, 0x02, 0x02, 0x01, 0x00, 0x02, 0x01,
                                0x00, 0x30, 0x1A, 0x30, 0x18, 0x06, 0x14, 0x2B, 0x06, 0x01,
                                0x04, 0x01, 0xFF, 0x7F, 0x01, 0x02, 0x02, 0x28, 0x01, 0x01,
                                0x02, 0x05, 0x08, 0x00, 0x02, 0x41, 0x42, 0x05, 0x00}));
    EXPECT_EQ(52u, expected.size());
    EXPECT_EQ(expected, Create(ConvertSNMP::remote, B({0x41, 0x42})));
}

TEST_F(ConvertSNMPTest, LongAndHighCommandsUseLongLengthForms) {
    // A0 rides as 81 20.
    Bytes a0 = Create(ConvertSNMP::remote, B({0xA0}));
    // The last two bytes are the closing 05 00, so this range is the six before them. The count 00
    // 01 is of command bytes, although A0 takes two bytes when encoded: 160 is 1 * 128 + 32,
    // giving 81 20.
    Bytes tail(a0.end() - 8, a0.end() - 2);
    EXPECT_EQ(B({0x04, 0x08, 0x00, 0x01, 0x81, 0x20}), tail);

    struct Case {
        size_t count;
        uint8_t byte;
        Bytes oidHeader;
        Bytes messageHeader;
    };
    // The identifier holds 18 bytes besides the command. With 130 bytes of 41, both 133 (the count
    // plus 3) and the count 130 need two bytes, so it is 18 + 2 + 130 = 150, or 0x96. With A0 each
    // command byte doubles: 18 + 2 + 260 = 280, or 0x118. For 300 the two count bytes are 01 and
    // 2C, both below 0x80, so nothing grows and the size is 318, or 0x13E.
    const Case cases[] = {
        {130, 0x41, B({0x06, 0x81, 0x96}), B({0x30, 0x81, 0xB8})},
        {130, 0xA0, B({0x06, 0x82, 0x01, 0x18}), B({0x30, 0x82, 0x01, 0x3E})},
        {300, 0x41, B({0x06, 0x82, 0x01, 0x3E}), B({0x30, 0x82, 0x01, 0x64})},
    };
    for (const Case& c : cases) {
        Bytes message = Create(ConvertSNMP::remote, Bytes(c.count, c.byte));
        // The outer header must stand at the very front, while the identifier's header is just
        // searched for, since its position shifts with the size of the length fields before it.
        EXPECT_EQ(c.messageHeader, Bytes(message.begin(), message.begin() + c.messageHeader.size()))
            << c.count << " x " << int(c.byte);
        auto at =
            std::search(message.begin(), message.end(), c.oidHeader.begin(), c.oidHeader.end());
        EXPECT_NE(message.end(), at) << c.count << " x " << int(c.byte);
    }
    // 303 mod 256 = 2F, then 08 and the length 01 2C.
    Bytes m300 = Create(ConvertSNMP::remote, Bytes(300, 0x41));
    const Bytes data = B({0x2B, 0x06, 0x01, 0x04, 0x01, 0xFF, 0x7F, 0x01, 0x02, 0x02, 0x28, 0x01,
                          0x01, 0x02, 0x2F, 0x08, 0x01, 0x2C});
    EXPECT_NE(m300.end(), std::search(m300.begin(), m300.end(), data.begin(), data.end()));
}

TEST_F(ConvertSNMPTest, EmptyCommandIsRefusedAndOutputUntouched) {
    // The filler shows that a refused command does not clear or overwrite the caller's buffer.
    // Size 0 is refused both with a null pointer and with a valid one.
    Bytes out = B({1, 2, 3});
    EXPECT_FALSE(
        ConvertSNMP::CreateCommand(ConvertSNMP::remote, nullptr, 0, kEnterprise, kCommunity, &out));
    uint8_t one = 0x41;
    EXPECT_FALSE(
        ConvertSNMP::CreateCommand(ConvertSNMP::remote, &one, 0, kEnterprise, kCommunity, &out));
    EXPECT_EQ(B({1, 2, 3}), out);
}

TEST_F(ConvertSNMPTest, EnterpriseOutsideTwoBase128BytesIsRefused) {
    uint8_t one = 0x41;
    Bytes out;
    // 127 needs one base-128 digit and 16384, which is 128 * 128, needs three. Only 128 to 16383
    // take exactly the two bytes that the layout has room for.
    EXPECT_FALSE(ConvertSNMP::CreateCommand(ConvertSNMP::remote, &one, 1, 127, kCommunity, &out));
    EXPECT_FALSE(ConvertSNMP::CreateCommand(ConvertSNMP::remote, &one, 1, 16384, kCommunity, &out));
    EXPECT_TRUE(out.empty());
}

TEST_F(ConvertSNMPTest, WriteASN1SizeWritesEveryFormBackwards) {
    struct Case {
        uint32_t size;
        int written;
        Bytes bytes;
    };
    // The pairs sit on both sides of each step. Up to 127 the size is its own length byte; above
    // that, 0x80 plus the number of size bytes comes first. So 256 becomes 82 01 00, and 65536
    // needs a third size byte and becomes 83 01 00 00.
    const Case cases[] = {
        {127, 2, B({0x04, 0x7F})},
        {128, 3, B({0x04, 0x81, 0x80})},
        {255, 3, B({0x04, 0x81, 0xFF})},
        {256, 4, B({0x04, 0x82, 0x01, 0x00})},
        {65535, 4, B({0x04, 0x82, 0xFF, 0xFF})},
        {65536, 5, B({0x04, 0x83, 0x01, 0x00, 0x00})},
        {0xFFFFFF, 5, B({0x04, 0x83, 0xFF, 0xFF, 0xFF})},
        {0x1000000, 6, B({0x04, 0x84, 0x01, 0x00, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        uint8_t buffer[8] = {};
        // The position starts one past the end and is moved down by the number of bytes written,
        // so on return it points at the tag. Eight bytes leave room for the longest form, which
        // takes six.
        uint8_t* pos = buffer + sizeof(buffer);
        EXPECT_EQ(c.written, ConvertSNMP::WriteASN1Size(&pos, 0x04, c.size)) << c.size;
        EXPECT_EQ(buffer + sizeof(buffer) - c.written, pos) << c.size;
        EXPECT_EQ(c.bytes, Bytes(pos, buffer + sizeof(buffer))) << c.size;
    }
}

TEST_F(ConvertSNMPTest, IndependentDecoderAgreesOnEveryForm) {
    CheckWithIndependentDecoder(ConvertSNMP::remote, B({0x41, 0x42}));
    // Mixes 00, 7F, 80 and FF, the edges at which a command byte changes from one encoded byte to
    // two.
    CheckWithIndependentDecoder(ConvertSNMP::remote, B({0xA0, 0x00, 0x7F, 0x80, 0xFF}));
    CheckWithIndependentDecoder(ConvertSNMP::remote, Bytes(130, 0x41));
    CheckWithIndependentDecoder(ConvertSNMP::remote, Bytes(130, 0xA0));
    CheckWithIndependentDecoder(ConvertSNMP::remote, Bytes(300, 0x41));
    CheckWithIndependentDecoder(ConvertSNMP::d4, B({0x76, 0x69, 0x01, 0x00, 0x00}));
    // A D4 command with high bytes throughout: 200 bytes become 400 encoded ones, which forces the
    // long length form for this kind too.
    CheckWithIndependentDecoder(ConvertSNMP::d4, Bytes(200, 0x9A));
}

TEST_F(ConvertSNMPTest, CommunityOfAnyLengthStaysValidBer) {
    // Six characters give the 04 06 of the fixed layout; other lengths get their own length
    // form, short or long.
    for (const std::string& community :
         {std::string(), std::string("abc"), std::string("public"), std::string(127, 'c'),
          std::string(128, 'c'), std::string(300, 'c')}) {
        CheckWithIndependentDecoder(ConvertSNMP::remote, B({0x41, 0x42}), community);
    }
}

class ReceiveCommandTest : public ::testing::Test {
  protected:
    // No request is passed, because a remote reply is found by its header text and not by the
    // echoed command.
    static bool Receive(const Bytes& response, Bytes* out) {
        return ConvertSNMP::ReceiveCommand(ConvertSNMP::remote, nullptr, 0, response.data(),
                                           static_cast<uint32_t>(response.size()), out);
    }

    // `size` filler bytes with the reply header at `offset`.
    static Bytes ResponseWithHeaderAt(size_t offset, size_t size) {
        // The header is 9 bytes long, so the offset plus 9 must not exceed the size.
        Bytes response(size, 0x11);
        const Bytes header = piotest::Text("@BDC PS\r\n");
        std::copy(header.begin(), header.end(), response.begin() + offset);
        return response;
    }
};

TEST_F(ReceiveCommandTest, ReplyIsTheTailFromTheHeader) {
    Bytes response = ResponseWithHeaderAt(40, 90);
    Bytes out;
    EXPECT_TRUE(Receive(response, &out));
    EXPECT_EQ(Bytes(response.begin() + 40, response.end()), out);
}

TEST_F(ReceiveCommandTest, UnusableMatchesGiveOK) {
    struct Case {
        size_t offset;
        size_t size;
        bool found;
    };
    // A header at offset 0 does not count as a match, 502 is the last offset accepted and 503 is
    // already too far. The call still succeeds in the refused cases, with the text OK in place of
    // a reply.
    const Case cases[] = {{0, 90, false}, {502, 600, true}, {503, 600, false}};
    for (const Case& c : cases) {
        Bytes response = ResponseWithHeaderAt(c.offset, c.size);
        Bytes out;
        EXPECT_TRUE(Receive(response, &out));
        Bytes expected =
            c.found ? Bytes(response.begin() + c.offset, response.end()) : piotest::Text("OK");
        EXPECT_EQ(expected, out) << c.offset;
    }
    Bytes out;
    EXPECT_TRUE(Receive(Bytes(50, 0x11), &out));
    EXPECT_EQ(piotest::Text("OK"), out);
}

TEST_F(ReceiveCommandTest, EmptyResponseFails) {
    Bytes out;
    uint8_t byte = 0;
    // The pointer is valid, so the zero size alone causes the failure. Unlike a response without a
    // header, an empty one does not yield OK.
    EXPECT_FALSE(ConvertSNMP::ReceiveCommand(ConvertSNMP::remote, nullptr, 0, &byte, 0, &out));
    EXPECT_TRUE(out.empty());
}

TEST_F(ReceiveCommandTest, PatternCutByTheEndIsNotReadPast) {
    // A heap block of exactly 20 bytes: ASan reports any read past it.
    Bytes response(20, 0x11);
    const Bytes partial = piotest::Text("@BDC P");
    // The six bytes fill positions 14 to 19, so the pattern is broken off exactly at the end of
    // the block.
    std::copy(partial.begin(), partial.end(), response.begin() + 14);
    Bytes out;
    EXPECT_TRUE(Receive(response, &out));
    EXPECT_EQ(piotest::Text("OK"), out);
}

TEST_F(ReceiveCommandTest, D4ValueStartFollowsTheLengthRule) {
    const Bytes request = B({0x76, 0x69});
    Bytes out;
    // A D4 reply is located by searching for the request inside the response, so without a request
    // there is nothing to look for and the call fails.
    EXPECT_FALSE(ConvertSNMP::ReceiveCommand(ConvertSNMP::d4, nullptr, 0, request.data(), 2, &out));

    // pattern, tag 04, length L, then the value.
    Bytes shortForm = Cat(B({0x30, 0x00}), Cat(request, B({0x04, 0x05, 'h', 'e', 'l', 'l', 'o'})));
    EXPECT_TRUE(ConvertSNMP::ReceiveCommand(ConvertSNMP::d4, request.data(), 2, shortForm.data(),
                                            static_cast<uint32_t>(shortForm.size()), &out));
    // start = match + plen + 3 = 2 + 2 + 3.
    EXPECT_EQ(Bytes(shortForm.begin() + 7, shortForm.end()), out);

    Bytes longForm = Cat(B({0x30, 0x00}), Cat(request, B({0x04, 0x81})));
    longForm.resize(200, 0x22);
    EXPECT_TRUE(ConvertSNMP::ReceiveCommand(ConvertSNMP::d4, request.data(), 2, longForm.data(),
                                            static_cast<uint32_t>(longForm.size()), &out));
    // L = 0x81 > 128: start = match + plen + L - 125 = 2 + 2 + 4.
    EXPECT_EQ(Bytes(longForm.begin() + 8, longForm.end()), out);

    // The length byte would lie past the response: no reply.
    Bytes cut = Cat(B({0x30, 0x00}), Cat(request, B({0x04})));
    EXPECT_FALSE(ConvertSNMP::ReceiveCommand(ConvertSNMP::d4, request.data(), 2, cut.data(),
                                             static_cast<uint32_t>(cut.size()), &out));
}

TEST_F(ReceiveCommandTest, GetResponseBuiltByPyasn1YieldsItsReply) {
    const std::string script = std::string(std::getenv("NUVEL_SOURCE_DIR")) +
                               "/tests/printer.io/SNMP/snmp_get_response.py";
    std::ifstream in(script);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header is part of the reply that is returned, so it is included in the expected bytes.
    const Bytes reply = piotest::Text("@BDC PS\r\nvi:00:1.00;\x0c");
    // The fourth argument is the error status and the last the value in hex. 7878 puts two filler
    // bytes before the header, so the reply has to be found inside the value and not taken from
    // its start.
    ASSERT_EQ(0,
              piotest::RunPython(text, {"response.ber", "public", "2", "0", "7878" + Hex(reply)}));
    Bytes response = ReadAll("response.ber");
    // Starting at -1 makes sure that the 0 checked below was really written by the call.
    int32_t errorStatus = -1;
    EXPECT_TRUE(ConvertSNMP::ReadErrorStatus(response.data(),
                                             static_cast<uint32_t>(response.size()), &errorStatus));
    EXPECT_EQ(0, errorStatus);
    Bytes out;
    EXPECT_TRUE(Receive(response, &out));
    EXPECT_EQ(reply, out);

    // A response with a non-zero error status is still readable: the call returns true and hands
    // the status over, leaving it to the caller to treat 2 as a failure.
    ASSERT_EQ(0, piotest::RunPython(text, {"response.ber", "public", "2", "2", Hex(reply)}));
    response = ReadAll("response.ber");
    EXPECT_TRUE(ConvertSNMP::ReadErrorStatus(response.data(),
                                             static_cast<uint32_t>(response.size()), &errorStatus));
    EXPECT_EQ(2, errorStatus);
    // Cut responses are no SNMP message.
    for (size_t n = 0; n < 12; ++n) {
        EXPECT_FALSE(
            ConvertSNMP::ReadErrorStatus(response.data(), static_cast<uint32_t>(n), &errorStatus))
            << n;
    }
}

}  // namespace
