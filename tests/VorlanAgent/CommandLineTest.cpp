/*
 * Pins how the agent's argument vector becomes a printer name, an identity and an attribute word:
 * the texts are URL-decoded and must be UTF-8, and the number is read leniently and cut to 32
 * bits.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "CommandLine.h"

namespace {

// 4294967297 is 2^32 + 1 and keeps 1. The twenty nines exceed 64 bits; clamped to the 64-bit
// maximum, their low 32 bits are all set, which gives 4294967295.
TEST(CommandLineTest, AttributeWordKeepsTheLow32BitsOfTheDecimalNumber) {
    const struct {
        const char* text;
        uint32_t word;
    } cases[] = {
        {"0", 0},          {"16", 16},
        {"4294967297", 1}, {"-1", 4294967295u},
        {"abc", 0},        {"  16", 16},
        {"+7", 7},         {"0x10", 0},
        {"12abc", 12},     {"99999999999999999999", 4294967295u},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseAttributeWord(c.text), c.word) << '"' << c.text << '"';
    }
}

TEST(CommandLineTest, NamesAreUrlDecodedAndTheIdentityDefaultsToTheName) {
    const char* two[] = {"VorlanAgent", "Printer%20A+B", "33"};
    const AgentArguments decoded = DecodeArguments(3, two);
    EXPECT_EQ(decoded.printerName.ToUTF8String(), "Printer A B");
    EXPECT_EQ(decoded.identity.ToUTF8String(), "Printer A B");
    EXPECT_EQ(decoded.attributes, 33u);

    const char* three[] = {"VorlanAgent", "P1", "0", "id%2Fx", "ignored"};
    const AgentArguments withIdentity = DecodeArguments(5, three);
    EXPECT_EQ(withIdentity.printerName.ToUTF8String(), "P1");
    EXPECT_EQ(withIdentity.identity.ToUTF8String(), "id/x");
}

TEST(CommandLineTest, TextThatIsNotUtf8OnceDecodedIsRefused) {
    const char* badName[] = {"VorlanAgent", "%FF", "0"};
    EXPECT_THROW(DecodeArguments(3, badName), std::range_error);
    // C3 opens a two-byte sequence, but 28 is a plain "(" and cannot continue it.
    const char* badIdentity[] = {"VorlanAgent", "P1", "0", "%C3%28"};
    EXPECT_THROW(DecodeArguments(4, badIdentity), std::range_error);
}

}  // namespace
