/*
 * Exercises the record kept for one printer: a registry that shares one object per serial, text
 * fields with a combined copy, a typed cache and a status pointer. The registry tests go through
 * static calls whose state outlives a test, so they use serials of their own. The fixture tests
 * each start from a fresh object, and what they store is read back through the getters or the
 * copies. The last test has several threads share one object to check that status and cache can be
 * read while they are being replaced.
 */
#include "PrinterInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "StatusReplyK53.h"
#include "StatusReplyTestUtil.h"

using PrinterLib::PrinterInfo;
using PrinterLib::StatusReply;
using namespace nuvel_test;

namespace {

class PrinterInfoTest : public ::testing::Test {
  protected:
    PrinterInfo info_{"X123"};
};

TEST(PrinterInfoRegistryTest, SameSerialSamePointer) {
    // The first request for a serial creates the entry and later ones return the same object, so
    // the comparison below is of pointers, not of contents.
    const PrinterInfo::Ptr a = PrinterInfo::GetPointer("REG-1");
    const PrinterInfo::Ptr b = PrinterInfo::GetPointer("REG-1");
    const PrinterInfo::Ptr c = PrinterInfo::GetPointer("REG-2");
    // Both pointers must be non-null for the checks to mean anything: a null c would also differ
    // from a.
    ASSERT_TRUE(a);
    ASSERT_TRUE(c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ("REG-1", a->GetSerial().ToUTF8String());
}

TEST(PrinterInfoRegistryTest, RemovedInfoLivesOnWithHolder) {
    const PrinterInfo::Ptr a = PrinterInfo::GetPointer("REG-3");
    a->SetIP(nuvel::String("192.0.2.7"));
    // Remove drops the registry's hold only. The object stays alive through a, which still reads
    // and owns its values.
    PrinterInfo::Remove("REG-3");
    EXPECT_EQ("192.0.2.7", a->GetIP().ToUTF8String());
    // This lookup builds a new, blank object. Because a is still held, its address cannot be
    // reused, so the pointers cannot match by accident.
    const PrinterInfo::Ptr b = PrinterInfo::GetPointer("REG-3");
    EXPECT_NE(a, b);
    EXPECT_EQ("", b->GetIP().ToUTF8String());
}

TEST_F(PrinterInfoTest, NewInfo) {
    EXPECT_EQ("X123", info_.GetSerial().ToUTF8String());
    EXPECT_EQ("", info_.GetModelName().ToUTF8String());
    // A new info already carries a status object, not enabled and with result Sequence, so a
    // reader can tell "nothing received yet" without a null check.
    ASSERT_TRUE(info_.GetStatus());
    EXPECT_FALSE(info_.GetStatus()->IsEnable());
    EXPECT_EQ(PIOErr::Sequence, info_.GetStatus()->GetResultCode());
    PrinterInfo unnamed("");
    EXPECT_EQ("", unnamed.GetSerial().ToUTF8String());
}

TEST_F(PrinterInfoTest, ValuesAndCopy) {
    // Each field gets a different text, so a setter, getter or copy that mixed up two of them,
    // such as IP and masterIP, would fail.
    info_.SetModelName(nuvel::String("NUVEL RX-K5300W Series"));
    info_.SetIP(nuvel::String("192.0.2.10"));
    info_.SetIPv6(nuvel::String("2001:db8::1"));
    info_.SetRegionID(nuvel::String("0A"));
    info_.SetMasterIP(nuvel::String("192.0.2.1"));
    info_.SetMasterIPv6(nuvel::String("2001:db8::2"));
    info_.SetFirmVersion(nuvel::String("1.02"));
    info_.SetFriendlyName(nuvel::String("Left"));
    const PrinterLib::PrinterInfoValue value = info_.CopyValue();
    EXPECT_EQ("X123", value.serial.ToUTF8String());
    EXPECT_EQ("NUVEL RX-K5300W Series", value.modelName.ToUTF8String());
    EXPECT_EQ("192.0.2.10", value.IP.ToUTF8String());
    EXPECT_EQ("2001:db8::1", value.IPv6.ToUTF8String());
    EXPECT_EQ("0A", value.regionID.ToUTF8String());
    EXPECT_EQ("192.0.2.1", value.masterIP.ToUTF8String());
    EXPECT_EQ("2001:db8::2", value.masterIPv6.ToUTF8String());
    EXPECT_EQ("1.02", value.firmVersion.ToUTF8String());
    EXPECT_EQ("Left", value.friendlyName.ToUTF8String());
    EXPECT_EQ("1.02", info_.GetFirmVersion().ToUTF8String());
    EXPECT_EQ("Left", info_.GetFriendlyName().ToUTF8String());
    EXPECT_EQ("2001:db8::2", info_.GetMasterIPv6().ToUTF8String());
    EXPECT_EQ("192.0.2.1", info_.GetMasterIP().ToUTF8String());
    EXPECT_EQ("0A", info_.GetRegionID().ToUTF8String());
    EXPECT_EQ("2001:db8::1", info_.GetIPv6().ToUTF8String());
}

// CopyCache reports neither a missing key nor a wrong kind; it returns 0.0, an empty string or an
// empty container. A caller therefore cannot tell a stored 0.0 from an absent number.
TEST_F(PrinterInfoTest, CopyCacheKinds) {
    info_.SetCache("s", std::string("text"));
    info_.SetCache("n", 2.5);
    picojson::object object;
    object["a"] = picojson::value(1.0);
    info_.SetCache("o", object);
    std::vector<picojson::value> array{picojson::value(true)};
    info_.SetCache("a", array);

    // Each key read as each kind: the own kind gives the value, any other the empty one.
    EXPECT_EQ("text", info_.CopyCache<std::string>("s"));
    EXPECT_EQ(0.0, info_.CopyCache<double>("s"));
    EXPECT_TRUE(info_.CopyCache<picojson::object>("s").empty());
    EXPECT_TRUE(info_.CopyCache<std::vector<picojson::value>>("s").empty());
    EXPECT_EQ(2.5, info_.CopyCache<double>("n"));
    EXPECT_EQ("", info_.CopyCache<std::string>("n"));
    EXPECT_EQ(1u, info_.CopyCache<picojson::object>("o").size());
    EXPECT_TRUE(info_.CopyCache<std::vector<picojson::value>>("o").empty());
    EXPECT_EQ(1u, info_.CopyCache<std::vector<picojson::value>>("a").size());
    EXPECT_TRUE(info_.CopyCache<picojson::object>("a").empty());
    EXPECT_TRUE(info_.CopyCache<picojson::object>("missing").empty());
    EXPECT_EQ(0.0, info_.CopyCache<double>("missing"));
    EXPECT_EQ("", info_.CopyCache<std::string>("missing"));
    EXPECT_TRUE(info_.CopyCache<std::vector<picojson::value>>("missing").empty());
}

// The containers are passed without std::move and still come back empty, so a caller that needs
// the contents afterwards has to copy them first.
TEST_F(PrinterInfoTest, SetCacheMovesContainersIn) {
    picojson::object object;
    object["a"] = picojson::value(1.0);
    info_.SetCache("o", object);
    EXPECT_TRUE(object.empty());
    std::vector<picojson::value> array{picojson::value(1.0), picojson::value(2.0)};
    info_.SetCache("a", array);
    EXPECT_TRUE(array.empty());
    // A copy taken out is independent of the cache.
    picojson::object copy = info_.CopyCache<picojson::object>("o");
    copy["b"] = picojson::value(2.0);
    EXPECT_EQ(1u, info_.CopyCache<picojson::object>("o").size());
    // Strings behave differently from containers: the argument is const here and keeps its text.
    const std::string text = "keep";
    info_.SetCache("s", text);
    EXPECT_EQ("keep", text);
}

TEST_F(PrinterInfoTest, SetCacheReplacesAnyKind) {
    info_.SetCache("k", std::string("text"));
    // The kind is replaced along with the value: once 3.0 is stored, the old text can no longer be
    // read under the key.
    info_.SetCache("k", 3.0);
    EXPECT_EQ(3.0, info_.CopyCache<double>("k"));
    EXPECT_EQ("", info_.CopyCache<std::string>("k"));
}

TEST_F(PrinterInfoTest, NonFiniteNumberKeepsOldValue) {
    info_.SetCache("n", 1.0);
    // picojson refuses to build a number from NaN or infinity and throws. The old entry must not
    // be touched before that happens, so 1.0 is still there afterwards.
    EXPECT_THROW(info_.SetCache("n", std::numeric_limits<double>::quiet_NaN()),
                 std::overflow_error);
    EXPECT_THROW(info_.SetCache("n", std::numeric_limits<double>::infinity()), std::overflow_error);
    EXPECT_EQ(1.0, info_.CopyCache<double>("n"));
    EXPECT_THROW(info_.SetCache("fresh", std::numeric_limits<double>::quiet_NaN()),
                 std::overflow_error);
    EXPECT_TRUE(info_.CopyCache<std::string>("fresh").empty());
}

TEST_F(PrinterInfoTest, ClearAllKeepsSerialOnly) {
    info_.SetModelName(nuvel::String("M"));
    info_.SetFriendlyName(nuvel::String("F"));
    info_.SetCache("n", 1.0);
    auto reply = boost::make_shared<StatusReply>();
    // An enabled status is needed first; otherwise the disabled one found after ClearAll would
    // prove nothing.
    ASSERT_TRUE(Fill(*reply, StatusRecordBuilder().Status(4)));
    info_.SetStatus(reply);
    ASSERT_TRUE(info_.GetStatus()->IsEnable());

    info_.ClearAll();
    const PrinterLib::PrinterInfoValue value = info_.CopyValue();
    EXPECT_EQ("X123", value.serial.ToUTF8String());
    EXPECT_EQ("", value.modelName.ToUTF8String());
    EXPECT_EQ("", value.friendlyName.ToUTF8String());
    EXPECT_EQ(0.0, info_.CopyCache<double>("n"));
    ASSERT_TRUE(info_.GetStatus());
    EXPECT_FALSE(info_.GetStatus()->IsEnable());
    // ClearAll puts another object in place instead of resetting the old one, so whoever still
    // holds the earlier reply sees no change in it.
    EXPECT_NE(reply.get(), info_.GetStatus().get());
}

TEST_F(PrinterInfoTest, SetStatusNeverLeavesItEmpty) {
    auto reply = boost::make_shared<const StatusReply>();
    info_.SetStatus(reply);
    EXPECT_EQ(reply, info_.GetStatus());
    // A null pointer is swapped for a real object, which keeps the rule that GetStatus can be
    // dereferenced.
    info_.SetStatus(PrinterInfo::StatusPtr());
    ASSERT_TRUE(info_.GetStatus());
    EXPECT_NE(reply, info_.GetStatus());
}

// Readers and a writer of the status pointer at once (meant for ThreadSanitizer as well).
TEST_F(PrinterInfoTest, ConcurrentStatusReadersAndWriter) {
    // Both are atomic because the readers use them while this thread does; info_ is the object
    // under test and has to do its own locking.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const PrinterInfo::StatusPtr status = info_.GetStatus();
                if (status) {
                    // Shared const readers also fill the lazy members at once.
                    status->GetStatus4UI();
                    status->GetWarning();
                    ++reads;
                }
                // This read runs against the SetCache calls below, so the cache is tested for
                // concurrent use as well as the status.
                info_.CopyCache<double>("n");
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        // Every round publishes a new reply and never alters one already handed over, so a reader
        // may go on using the older object it holds.
        auto reply = boost::make_shared<StatusReply>();
        ASSERT_TRUE(Fill(*reply, StatusRecordBuilder().Status(i % 20).Field(0x04, {0x10})));
        info_.SetStatus(reply);
        info_.SetCache("n", i);
    }
    // Let the readers see the last reply before stopping (bounded wait).
    for (int i = 0; i < 10000 && reads.load() < 100; ++i) {
        // The wait ends at 100 counted reads or after 10000 yields, whichever comes first, so slow
        // readers cannot hang the test.
        std::this_thread::yield();
    }
    // This has to come before the joins: the readers loop until they see it, and join would
    // otherwise never return.
    stop = true;
    for (std::thread& t : readers) {
        t.join();
    }
    // With the readers gone, the last round decides the result: i = 299 gives status 299 % 20 = 19
    // and the cached number 299.0.
    EXPECT_TRUE(info_.GetStatus()->IsEnable());
    EXPECT_EQ(299.0, info_.CopyCache<double>("n"));
}

}  // namespace
