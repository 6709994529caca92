// The simulated printer's plug-in interface called directly, as a foreign caller would: the
// factory, reference counts, address checks and the edges of the port entries.

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "SimPrinterFixture.h"
#include "XPlugin.h"
#include "ZPTPluginABI.h"

namespace simtest {
namespace {

NvUUIDBytes Uuid(const char* text) {
    NvUUIDBytes out{};
    // Counts hex digits, not characters, so hyphens do not shift the position. Digit n belongs to
    // byte n / 2, high half first: for "5A" the byte becomes 50 and then 5A.
    int n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '-') {
            continue;
        }
        const int digit = std::stoi(std::string(1, *p), nullptr, 16);
        out.b[n / 2] = static_cast<uint8_t>(n % 2 == 0 ? digit << 4 : out.b[n / 2] | digit);
        ++n;
    }
    return out;
}

// An instance begins with a pointer to its function table, so the table is found by reading the
// first pointer of the object. The cast is unchecked: the caller must pass an object of the
// matching interface.
const NvUnknownVtbl* Unknown(void* instance) {
    return *static_cast<const NvUnknownVtbl* const*>(instance);
}

const NvPortVtbl* Port(void* port) {
    return *static_cast<const NvPortVtbl* const*>(port);
}

// Every test gets a new instance from SetUp holding one reference. There is no TearDown, so each
// test has to release the instance and its ports itself.
class SimPluginAbiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, Sim({"init", StatePath()}));
        ASSERT_EQ(0, Sim({"journal", StatePath(), "--clear"}));
        // Static, so the library is loaded once per process and stays loaded. Function tables and
        // the factory address therefore remain valid across all tests.
        static void* handle = ::dlopen((BinDir() + "/ZPTP.plugin/Contents/Linux/ZPTP").c_str(),
                                       RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle) << ::dlerror();
        factory_ = reinterpret_cast<NvPlugInFactory>(::dlsym(handle, "NvSimPrinterFactory"));
        ASSERT_NE(nullptr, factory_);
        const NvUUIDBytes type = Uuid(ZPT_PLUGIN_TYPE_UUID);
        instance_ = factory_(nullptr, &type);
        ASSERT_NE(nullptr, instance_);
    }

    // A port of the instance initialised for `address`; its execute status in *status.
    void* InitPort(const std::string& address, int32_t* status) {
        const NvUUIDBytes iid = Uuid(ZPT_PORT_INTERFACE_UUID);
        void* port = nullptr;
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(0, Unknown(instance_)->queryInterface(instance_, &iid, &port));
        // Only points into the address string without copying it, so the string has to outlive the
        // execute call below.
        NvData data{reinterpret_cast<const uint8_t*>(address.data()),
                    static_cast<int64_t>(address.size())};
        // The bundle path does not exist on purpose: initialising must depend on the address
        // alone.
        NvInitRecord init{&data, nullptr, nullptr, nullptr, nullptr, "/nowhere/ZPTP.plugin"};
        *status = Port(port)->execute(port, ZPT_EXECUTE_INIT, &init);
        // The port is returned even when execute reports an error, so the caller always has one to
        // release.
        return port;
    }

    NvPlugInFactory factory_ = nullptr;
    void* instance_ = nullptr;
};

TEST_F(SimPluginAbiTest, FactoryRefusesAnotherType) {
    // A well-formed identifier that belongs to the port interface; the factory must compare the
    // value and not just accept any type.
    const NvUUIDBytes other = Uuid(ZPT_PORT_INTERFACE_UUID);
    EXPECT_EQ(nullptr, factory_(nullptr, &other));
    Unknown(instance_)->release(instance_);
}

TEST_F(SimPluginAbiTest, ReferenceCountsAreRealAndUnderflowIsFlagged) {
    int32_t status = -1;
    void* port = InitPort("sim:" + StatePath(), &status);
    ASSERT_EQ(0, status);
    const NvUUIDBytes unknown = Uuid(ZPT_IUNKNOWN_UUID);
    void* self = nullptr;
    // Asking for the base interface gives the same object and adds a reference, so the instance
    // now stands at 2. The releases below return 1 and then 0. The port does not appear in these
    // numbers, as it has a count of its own.
    ASSERT_EQ(0, Unknown(instance_)->queryInterface(instance_, &unknown, &self));
    EXPECT_EQ(instance_, self);
    EXPECT_EQ(1u, Unknown(instance_)->release(instance_));
    EXPECT_EQ(0u, Unknown(instance_)->release(instance_));
    // The result must stay at 0 and not wrap round to a huge unsigned number; the journal records
    // the extra call as an underflow.
    EXPECT_EQ(0u, Unknown(instance_)->release(instance_));  // one too many
    Port(port)->release(port);
    int frees = 0;
    bool underflow = false;
    for (const picojson::object& line : Journal()) {
        frees += Call(line) == "free" ? 1 : 0;
        underflow =
            underflow || (Call(line) == "instanceRelease" && Field(line, "error") == "underflow");
    }
    // One free for the instance and one for the port. The release beyond zero must not add a
    // third.
    EXPECT_EQ(2, frees);
    EXPECT_TRUE(underflow);
}

TEST_F(SimPluginAbiTest, OnlySimAddressesInitialise) {
    int32_t status = 0;
    void* relative = InitPort("sim:relative.json", &status);
    EXPECT_EQ(-50, status);
    void* other = InitPort("usb:1234", &status);
    EXPECT_EQ(-50, status);
    // A port whose initialisation failed stays unusable and refuses to open with the same status,
    // yet it still has to be released.
    EXPECT_EQ(-50, Port(other)->open(other));
    Port(relative)->release(relative);
    Port(other)->release(other);
    Unknown(instance_)->release(instance_);
}

TEST_F(SimPluginAbiTest, PortEntriesCheckTheirArguments) {
    int32_t status = -1;
    void* port = InitPort("sim:" + StatePath(), &status);
    ASSERT_EQ(0, status);
    uint8_t buffer[300] = {};
    // Goes in as the buffer's capacity and comes back as the number of bytes read.
    int64_t length = sizeof(buffer);
    EXPECT_EQ(-28, Port(port)->read(port, buffer, &length));  // not open
    ASSERT_EQ(0, Port(port)->open(port));
    // Nothing queued: length 0.
    EXPECT_EQ(0, Port(port)->read(port, buffer, &length));
    EXPECT_EQ(0, length);
    // replyLength works both ways as well: 99 is the capacity on entry, and an empty request must
    // bring it down to 0.
    NvControlElement empty{nullptr, 0, buffer, 99};
    EXPECT_EQ(0, Port(port)->controlExchange(port, &empty));
    EXPECT_EQ(0, empty.replyLength);
    const uint8_t vi[] = {0x76, 0x69, 0x01, 0x00, 0x00};
    // With room for only 4 bytes the answer is cut off, yet the call still succeeds, so a caller
    // cannot tell from the status that something is missing.
    NvControlElement small{vi, sizeof(vi), buffer, 4};
    EXPECT_EQ(0, Port(port)->controlExchange(port, &small));
    EXPECT_EQ(4, small.replyLength);  // never above the capacity
    NvControlElement negative{vi, sizeof(vi), buffer, -1};
    EXPECT_EQ(-50, Port(port)->controlExchange(port, &negative));
    EXPECT_EQ(-50, Port(port)->controlExchange(port, nullptr));
    EXPECT_EQ(-50, Port(port)->control(port, 999, nullptr));
    NvControlElement snmp{vi, sizeof(vi), buffer, sizeof(buffer)};
    EXPECT_EQ(-50, Port(port)->control(port, ZPT_CONTROL_SNMP, &snmp));  // USB port
    NvZPTXInfo info;
    // Filling the record with FF first makes sure that the zero found in rest was written by the
    // call and was not there by chance.
    std::memset(&info, 0xFF, sizeof(info));
    EXPECT_EQ(0, Port(port)->information(port, &info));
    EXPECT_EQ(1, info.portKind);
    EXPECT_EQ(0, info.rest[0]);
    Port(port)->close(port);
    Port(port)->terminate(port);
    Port(port)->release(port);
    Unknown(instance_)->release(instance_);
}

TEST_F(SimPluginAbiTest, EnumerationAnswersNoOperation) {
    const NvUUIDBytes iid = Uuid(ZPT_ENUMERATION_INTERFACE_UUID);
    void* search = nullptr;
    ASSERT_EQ(0, Unknown(instance_)->queryInterface(instance_, &iid, &search));
    const NvSearchVtbl* table = *static_cast<const NvSearchVtbl* const*>(search);
    for (int op : {2, 4, 10}) {
        EXPECT_EQ(-50, table->execute(search, op, nullptr));
    }
    // The refused operations must not leave a result behind for the caller to pick up.
    EXPECT_EQ(nullptr, table->getResult(search));
    table->release(search);
    Unknown(instance_)->release(instance_);
}

TEST_F(SimPluginAbiTest, LoaderIUnknownCarriesOneReferenceByTheSimulatorsCount) {
    // A port meets the state first, so the lines of a stateless instance have a journal.
    int32_t status = -1;
    void* port = InitPort("sim:" + StatePath(), &status);
    ASSERT_EQ(0, status);
    Port(port)->release(port);
    Unknown(instance_)->release(instance_);
    // Drops the lines of the helper port and instance, so the list compared below holds only the
    // loader's calls.
    ASSERT_EQ(0, Sim({"journal", StatePath(), "--clear"}));
    {
        printerIO::XPlugin plugin(BinDir() + "/ZPTP.plugin", ZPT_PLUGIN_TYPE_UUID);
        ASSERT_TRUE(plugin.IsLoaded());
        void* unknown = plugin.GetInterface(ZPT_IUNKNOWN_UUID);
        ASSERT_NE(nullptr, unknown);
        // The factory gives one reference and GetInterface adds one. Releasing the test's own
        // leaves 1, which the loader gives back when the block ends.
        EXPECT_EQ(1u, Unknown(unknown)->release(unknown)) << "the loader still holds its own";
    }
    std::vector<std::string> calls;
    for (const picojson::object& line : Journal()) {
        EXPECT_EQ("", Field(line, "error")) << Call(line);
        calls.push_back(Call(line));
    }
    // The journal is read after the loader is destroyed, so its final release and the free are
    // included. The first instanceRelease is the test's, the second the loader's; a missing or
    // extra reference would change this list.
    EXPECT_EQ((std::vector<std::string>{"factory", "queryInterface", "addRef", "instanceRelease",
                                        "instanceRelease", "free"}),
              calls);
}

}  // namespace
}  // namespace simtest
