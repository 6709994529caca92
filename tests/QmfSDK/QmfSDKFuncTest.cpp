/*
 * Checks a wrapper that loads a media SDK from a shared library at run time, with a fake library
 * installed where the wrapper looks for it. A case installs one of the fakes or none, calls
 * through the wrapper, and compares the answer codes, the bytes of the filled record and whether
 * the library is still mapped. The install path is shared by the cases, so the fixture removes it
 * after each one.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakeQmfSdk.h"
#include "QmfSDKFunc.h"
#include "SdkBundle.h"
#include "fake_qmf_sdk.h"

namespace fs = boost::filesystem;

namespace {

using Record = std::array<unsigned char, QMF_MEDIA_RECORD_SIZE>;

const char kModel[] = "RX-K5300W Series";

// Copies with memcpy because the record is a plain byte array, where a cast pointer could be
// misaligned. The offset is not checked: offset + sizeof(T) must stay within the record.
template <typename T>
T At(const Record& record, size_t offset) {
    T value;
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

bool IsAllZero(const Record& record) {
    for (unsigned char byte : record) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

class QmfSDKFuncTest : public ::testing::Test {
  protected:
    void TearDown() override { fs::remove_all(qmfsdk::FrameworkPath()); }

    void Install(const char* library) { testsupport::InstallFakeQmfSdk(library); }

    // RTLD_NOLOAD yields a handle only when the library is already resident, so the probe loads
    // nothing. It still takes a reference, and without dlclose the probe itself would keep the
    // library mapped.
    bool IsSdkMapped() {
        void* handle = dlopen(qmfsdk::ExecutablePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) {
            dlclose(handle);
        }
        return handle != nullptr;
    }
};

TEST_F(QmfSDKFuncTest, MissingSdkAnswersNotLoaded) {
    QmfSDKFunc sdk;
    EXPECT_FALSE(sdk.Load());
    Record record{};
    int count = 1;
    EXPECT_EQ(-6, sdk.GetQMFInfo(kModel, FAKE_QMF_MEDIA_GLOSSY, QMF_INFO_TYPE_MEDIA, record.data(),
                                 &count));
    EXPECT_TRUE(IsAllZero(record));
    EXPECT_EQ(-6, sdk.SetQMFFile("x", nullptr));
    char path[16];
    int size = sizeof(path);
    EXPECT_EQ(-6, sdk.GetFilePath(kModel, 1, path, &size));
}

// The failure must not be remembered: the same object loads as soon as the library is there.
TEST_F(QmfSDKFuncTest, FrameworkFolderWithoutExecutableFailsAndRetries) {
    fs::create_directories(qmfsdk::FrameworkPath());
    QmfSDKFunc sdk;
    EXPECT_FALSE(sdk.Load());
    Install("libfake-qmf-sdk.so");
    EXPECT_TRUE(sdk.Load()) << "a failed Load is retried";
}

TEST_F(QmfSDKFuncTest, FakeFillsMediaRecord) {
    Install("libfake-qmf-sdk.so");
    QmfSDKFunc sdk;
    ASSERT_TRUE(sdk.Load());
    Record record{};
    int count = 1;
    ASSERT_EQ(0, sdk.GetQMFInfo(kModel, FAKE_QMF_MEDIA_GLOSSY, QMF_INFO_TYPE_MEDIA, record.data(),
                                &count));
    // The single bytes at 576, 856 and 857 are followed by 4-byte values at the next multiple of
    // four: 580 after 576, 860 after 857.
    EXPECT_STREQ("Fake Glossy Photo Paper", reinterpret_cast<const char*>(record.data() + 96));
    EXPECT_EQ(uint32_t(FAKE_QMF_MEDIA_GLOSSY), At<uint32_t>(record, 560));
    EXPECT_EQ(7u, At<uint32_t>(record, 568));
    EXPECT_EQ(-3, At<int32_t>(record, 572));
    EXPECT_EQ(1, record[576]);
    EXPECT_EQ(12, At<int32_t>(record, 580));
    EXPECT_EQ(5, At<int32_t>(record, 592));
    EXPECT_STREQ("FakeProfile.icc", reinterpret_cast<const char*>(record.data() + 596));
    EXPECT_EQ(1, record[856]);
    EXPECT_EQ(0, record[857]);
    EXPECT_EQ(100, At<int32_t>(record, 860));
    EXPECT_EQ(116, At<int32_t>(record, 924));

    // The arguments reach the SDK unchanged.
    void* self = dlopen(qmfsdk::ExecutablePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, self);
    auto getLast = reinterpret_cast<FakeQmfGetLastCallFunc>(dlsym(self, "FakeQmfGetLastCall"));
    ASSERT_NE(nullptr, getLast);
    FakeQmfLastCall last;
    getLast(&last);
    // Gives back only the reference taken here; sdk keeps its own, so the library stays mapped for
    // the next call.
    dlclose(self);
    EXPECT_STREQ(kModel, last.model);
    EXPECT_EQ(uint32_t(FAKE_QMF_MEDIA_GLOSSY), last.mediaId);
    EXPECT_EQ(1002, last.type);
    // Equal pointers show that the caller's own buffers are passed on, not temporaries copied back
    // afterwards.
    EXPECT_EQ(record.data(), last.buffer);
    EXPECT_EQ(&count, last.count);
    EXPECT_EQ(1, last.countValue);

    Record untouched{};
    EXPECT_EQ(FAKE_QMF_UNKNOWN_RESULT,
              sdk.GetQMFInfo(kModel, 4242, QMF_INFO_TYPE_MEDIA, untouched.data(), &count));
    EXPECT_TRUE(IsAllZero(untouched));
}

// There is no Load call: a fresh object serves GetQMFInfo by itself, unlike a freed one, which
// answers -6 until Load is called again.
TEST_F(QmfSDKFuncTest, LongIccProfileFillsToRecordEnd) {
    Install("libfake-qmf-sdk.so");
    QmfSDKFunc sdk;
    Record record{};
    int count = 1;
    ASSERT_EQ(0, sdk.GetQMFInfo(kModel, FAKE_QMF_MEDIA_LONG_ICC, QMF_INFO_TYPE_MEDIA, record.data(),
                                &count));
    // The text runs through offset 856, where the glossy record has its next field, and leaves no
    // terminator before the record ends.
    for (size_t i = 596; i < record.size(); ++i) {
        ASSERT_NE(0, record[i]) << i;
    }
}

TEST_F(QmfSDKFuncTest, FreeUnloadsAndWrappersAnswerNotLoaded) {
    Install("libfake-qmf-sdk.so");
    {
        QmfSDKFunc sdk;
        ASSERT_TRUE(sdk.Load());
        ASSERT_TRUE(sdk.Load()) << "already loaded";
        EXPECT_TRUE(IsSdkMapped());
        EXPECT_TRUE(sdk.Free());
        EXPECT_FALSE(IsSdkMapped()) << "loaded once, so one Free unloads it";
        Record record{};
        int count = 1;
        char path[16];
        int size = sizeof(path);
        EXPECT_EQ(-6, sdk.GetQMFInfo(kModel, FAKE_QMF_MEDIA_GLOSSY, QMF_INFO_TYPE_MEDIA,
                                     record.data(), &count));
        EXPECT_EQ(-6, sdk.SetQMFFile("x", nullptr));
        EXPECT_EQ(-6, sdk.GetFilePath(kModel, 1, path, &size));
        EXPECT_TRUE(sdk.Free());
        EXPECT_TRUE(sdk.Load()) << "Load after Free builds the state again";
        EXPECT_EQ(0, sdk.GetFilePath(kModel, 1, path, &size));
        EXPECT_STREQ("fake.qmf", path);
    }
    EXPECT_FALSE(IsSdkMapped()) << "the destructor unloads";
}

// This fake lacks two entry points, yet Load succeeds: an absent function is reported by the call
// that needs it.
TEST_F(QmfSDKFuncTest, MissingEntryPointsAnswerNotLoaded) {
    Install("libfake-qmf-sdk-info-only.so");
    QmfSDKFunc sdk;
    ASSERT_TRUE(sdk.Load());
    EXPECT_EQ(-6, sdk.SetQMFFile("x", nullptr));
    char path[16];
    int size = sizeof(path);
    EXPECT_EQ(-6, sdk.GetFilePath(kModel, 1, path, &size));
    Record record{};
    int count = 1;
    EXPECT_EQ(0, sdk.GetQMFInfo(kModel, FAKE_QMF_MEDIA_GLOSSY, QMF_INFO_TYPE_MEDIA, record.data(),
                                &count));
}

}  // namespace
