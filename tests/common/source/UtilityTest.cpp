/*
 * Checks small helpers: removal of one fixed XML declaration from the start of a text, an
 * exception type that carries a message, a function name and a line, and the calls for the process
 * ID and thread priority.
 */
#include "Utility.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// The line feed belongs to the declaration; a text without it is left as it is.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

struct XmlCase {
    const char* name;
    std::string text;
    bool removed;
    std::string after;
};

class RemoveXmlDeclarationTest : public ::testing::TestWithParam<XmlCase> {};

TEST_P(RemoveXmlDeclarationTest, RemovesOnlyTheExactDeclaration) {
    // The function edits its argument in place, so it works on a copy of the constant row.
    std::string text = GetParam().text;
    EXPECT_EQ(nuvel::RemoveXmlDeclaration(text), GetParam().removed);
    EXPECT_EQ(text, GetParam().after);
}

// A text that is nothing but the declaration is also left unchanged: something must follow it.
// Other quotes, upper-case UTF-8 or a leading space each prevent the match.
INSTANTIATE_TEST_SUITE_P(
    Texts, RemoveXmlDeclarationTest,
    ::testing::Values(
        XmlCase{"FollowedByRoot", kDeclaration + "<a/>", true, "<a/>"},
        XmlCase{"DeclarationAlone", kDeclaration, false, kDeclaration},
        XmlCase{"SingleQuotes", "<?xml version='1.0' encoding='utf-8'?>\n<a/>", false,
                "<?xml version='1.0' encoding='utf-8'?>\n<a/>"},
        XmlCase{"UpperCaseEncoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", false,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>"},
        XmlCase{"NoLineFeed", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", false,
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"},
        XmlCase{"NotAtStart", " " + kDeclaration + "<a/>", false, " " + kDeclaration + "<a/>"},
        XmlCase{"Empty", "", false, ""}),
    [](const ::testing::TestParamInfo<XmlCase>& info) { return info.param.name; });

TEST(ImplementationErrorTest, CarriesMessageFunctionAndLine) {
    const nuvel::implementation_error plain("Parameter not found");
    EXPECT_STREQ(plain.what(), "Parameter not found");
    // With a message alone the function is null, so code that prints it must check first.
    EXPECT_EQ(plain.function(), nullptr);
    EXPECT_EQ(plain.line(), 0);

    // Static, because the exception holds this pointer and not a copy of the characters.
    static const char kFunction[] = "Init";
    try {
        throw nuvel::implementation_error("Printer command define error", kFunction, 440);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Printer command define error");
        const auto* error = dynamic_cast<const nuvel::implementation_error*>(&e);
        ASSERT_NE(error, nullptr);
        // EXPECT_EQ on two char pointers compares addresses, which is what shows that no copy was
        // made.
        EXPECT_EQ(error->function(), kFunction);  // kept, not copied
        EXPECT_EQ(error->line(), 440);
    }
}

TEST(ProcessHelpersTest, CurrentPidAndPriority) {
    EXPECT_EQ(nuvel::GetCurrentPID(), static_cast<int>(getpid()));
    // The system refuses the +-1 under SCHED_OTHER; the call still reports true.
    EXPECT_TRUE(nuvel::ChangeThreadPriority(nuvel::ThreadPriority::High));
    EXPECT_TRUE(nuvel::ChangeThreadPriority(nuvel::ThreadPriority::Low));
    EXPECT_TRUE(nuvel::ChangeThreadPriority(nuvel::ThreadPriority::Normal));
}

}  // namespace
