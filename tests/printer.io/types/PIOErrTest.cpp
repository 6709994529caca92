/*
 * Pins the error codes to their numbers, their printed names and their mapping from plug-in status
 * numbers. Two tables drive the loops: one pairs a code's number with its text, the other a status
 * with the code it must become. Names go through the stream operator and statuses through
 * PIOErrFromPluginStatus, and the loops add the number to a failure message.
 */
#include "PIOErr.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

namespace {

// The cast accepts numbers that have no enumerator, because the enum's underlying type is fixed at
// int32_t; the test for unnamed values relies on that.
std::string Printed(int32_t value) {
    std::ostringstream os;
    os << static_cast<PIOErr>(value);
    return os.str();
}

struct NameCase {
    int32_t value;
    const char* printed;
};

// The log texts and the wire values of every named code.
const NameCase kNames[] = {
    {0, "PIOErr::OK"},
    {101, "PIOErr::PrinterUnnecessary"},
    {-1, "PIOErr::BadArguments"},
    {-2, "PIOErr::BadMemory"},
    {-3, "PIOErr::OutOfRange"},
    {-4, "PIOErr::NoFile"},
    {-5, "PIOErr::FileAlreadyExists"},
    {-6, "PIOErr::NotOpen"},
    {-7, "PIOErr::EOFErr"},
    {-8, "PIOErr::PermissionDenied"},
    {-9, "PIOErr::Timeout"},
    {-10, "PIOErr::Sequence"},
    {-11, "PIOErr::ServerBusy"},
    {-12, "PIOErr::BadCommand"},
    {-13, "PIOErr::NoData"},
    {-14, "PIOErr::WriteFile"},
    {-15, "PIOErr::InvalidFormat"},
    {-16, "PIOErr::Shutdown"},
    {-17, "PIOErr::NotFound"},
    {-18, "PIOErr::CommunicationErr"},
    {-19, "PIOErr::AlreadyInUse"},
    {-20, "PIOErr::TooLarge"},
    {-21, "PIOErr::InsufficientFreeSpace"},
    {-101, "PIOErr::PrinterReply"},
    {-102, "PIOErr::PrinterOffline"},
    {-103, "PIOErr::PrinterBusy"},
    {-104, "PIOErr::PrinterNotSupported"},
    {-105, "PIOErr::PrinterNotExists"},
    {-106, "PIOErr::PrinterModeInvalid"},
    {-10000, "PIOErr::NotImplemented"},
    {-100000, "PIOErr::Fatal"},
};

TEST(PIOErrTest, EveryNamedValuePrintsItsName) {
    for (const auto& c : kNames) {
        EXPECT_EQ(Printed(c.value), c.printed) << "value " << c.value;
    }
}

TEST(PIOErrTest, UnnamedValuesPrintImplementationError) {
    // Gaps beside named codes: -22 follows -21, -100 and -107 lie just outside -101 to -106, and
    // -9999 is one short of -10000.
    for (int32_t value : {1, -22, -100, -107, -9999}) {
        EXPECT_EQ(Printed(value), "Implementation error") << "value " << value;
    }
}

TEST(PIOErrTest, OutputHasNoLineEndAndKeepsStreamGood) {
    std::ostringstream os;
    os << "[" << PIOErr::OK << "][" << static_cast<PIOErr>(7) << "]";
    EXPECT_EQ(os.str(), "[PIOErr::OK][Implementation error]");
    EXPECT_TRUE(os.good());
}

TEST(PIOErrTest, UnderlyingTypeIsSigned32Bit) {
    // Checked while compiling, so a changed type stops the build before a test runs.
    static_assert(std::is_same<std::underlying_type<PIOErr>::type, int32_t>::value, "");
    EXPECT_EQ(static_cast<int32_t>(PIOErr::Fatal), -100000);
}

struct MapCase {
    int32_t status;
    PIOErr expected;
};

// A status is not a code, even where the numbers agree: -20 is TooLarge as a code but becomes
// FileAlreadyExists as a status, and -5 is FileAlreadyExists as a code but becomes Fatal. A plain
// cast would fail here.
const MapCase kPluginStatus[] = {
    {0, OK},
    {1, PrinterBusy},
    {-20, FileAlreadyExists},
    {-1301, FileAlreadyExists},
    {-65, PrinterOffline},
    {-50, BadArguments},
    {-19, NoFile},
    {-43, NoFile},
    {-23, NotOpen},
    {-28, NotOpen},
    {2, Fatal},
    {-1, Fatal},  // the port's own refusal is not a plug-in status
    {-5, Fatal},
    {INT32_MIN, Fatal},
    {INT32_MAX, Fatal},
};

TEST(PIOErrTest, PluginStatusMapsThroughTheTable) {
    for (const auto& c : kPluginStatus) {
        EXPECT_EQ(printerIO::PIOErrFromPluginStatus(c.status), c.expected) << "status " << c.status;
    }
}

}  // namespace
