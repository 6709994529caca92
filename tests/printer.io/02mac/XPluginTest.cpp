/*
 * Checks how plug-in bundles are loaded, using bundles written to disk for the purpose. MakeBundle
 * turns a BundleSpec into a folder with an Info.plist and a link to the test library, and
 * IOHandler or XPlugin then tries to load it. The library reports back through the state behind
 * Port() and the call journal, which show the factory used, the calls made and the references
 * held. That state is shared, so it is reset before each test. Broken bundles must leave it
 * untouched; good ones must bring its reference counts back to zero.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>

#include "IOHandler.h"
#include "PrinterIOTestSupport.h"
#include "XPlugin.h"

namespace {

namespace fs = boost::filesystem;
using piotest::Port;

// The two UUIDs differ in their last digit alone, so choosing the right factory needs a comparison
// of the full value.
const char* kFirstFactory = "6B1F2A3C-0D4E-4F50-8A61-7B8C9D0E1F21";
const char* kSecondFactory = "6B1F2A3C-0D4E-4F50-8A61-7B8C9D0E1F22";

// The defaults describe a bundle that loads. Each test changes what it needs, so a failure to load
// points at that change.
struct BundleSpec {
    bool infoPlist = true;
    std::string executable = "TestPort";
    bool linkExecutable = true;
    std::string type = ZPT_PLUGIN_TYPE_UUID;
    // Order matters here: the loader takes the first factory listed for the type. The map below
    // just ties each factory to the function name to look up in the library.
    std::vector<std::string> factories = {kFirstFactory, kSecondFactory};
    std::map<std::string, std::string> symbols = {{kFirstFactory, "TestPortFactory"},
                                                  {kSecondFactory, "TestPortSecondFactory"}};
};

// Makes a bundle folder in the test's folder and returns its absolute path.
std::string MakeBundle(const std::string& name, const BundleSpec& spec) {
    const fs::path bundle = fs::current_path() / (name + ".plugin");
    // A bundle left by an earlier run would otherwise keep its old files, and create_symlink
    // throws when the link already exists.
    fs::remove_all(bundle);
    fs::create_directories(bundle / "Contents" / "Linux");
    if (spec.linkExecutable) {
        fs::create_symlink(TEST_PORT_LIBRARY, bundle / "Contents" / "Linux" / spec.executable);
    }
    // Tests that plant something else at this path switch the file off, which leaves the name free
    // while the rest of the bundle stays valid.
    if (spec.infoPlist) {
        std::ofstream out((bundle / "Contents" / "Info.plist").string());
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>CFBundleExecutable</key><string>" << spec.executable << "</string>"
            << "<key>CFPlugInTypes</key><dict><key>" << spec.type << "</key><array>";
        for (const std::string& factory : spec.factories) {
            out << "<string>" << factory << "</string>";
        }
        out << "</array></dict><key>CFPlugInFactories</key><dict>";
        for (const auto& [factory, symbol] : spec.symbols) {
            out << "<key>" << factory << "</key><string>" << symbol << "</string>";
        }
        out << "</dict></dict></plist>\n";
    }
    return bundle.string();
}

class PluginLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { Port()->Reset(); }

    // A failed load is not reported by the constructor. It shows in IsInitialised, in Open
    // answering -1, and in the plug-in's own open never being reached.
    static void ExpectNeverInitialised(const std::string& path, const char* what) {
        const uint8_t address[] = {'a'};
        NvData data{address, 1};
        printerIO::IOHandler port(&data, nullptr, nullptr, path.c_str());
        EXPECT_FALSE(port.IsInitialised()) << what;
        EXPECT_EQ(-1, port.Open()) << what;
        EXPECT_TRUE(piotest::Calls("open").empty()) << what;
    }
};

TEST_F(PluginLoaderTest, BrokenBundlesGiveAPortThatNeverInitialises) {
    BundleSpec noInfo;
    noInfo.infoPlist = false;
    ExpectNeverInitialised(MakeBundle("NoInfo", noInfo), "no Info.plist");

    BundleSpec noExecutable;
    noExecutable.linkExecutable = false;
    ExpectNeverInitialised(MakeBundle("NoExecutable", noExecutable), "no executable");

    BundleSpec otherType;
    otherType.type = "11111111-2222-3333-4444-555555555555";
    ExpectNeverInitialised(MakeBundle("OtherType", otherType), "no factory for the type");

    BundleSpec noSymbol;
    // Both factories are still listed for the type, but the first maps to a function the library
    // lacks and the second has no entry at all.
    noSymbol.symbols = {{kFirstFactory, "NoSuchFactory"}};
    ExpectNeverInitialised(MakeBundle("NoSymbol", noSymbol), "missing factory symbol");

    BundleSpec badUUID;
    badUUID.factories = {"not-a-uuid"};
    ExpectNeverInitialised(MakeBundle("BadUUID", badUUID), "invalid UUID text");

    // The bundle itself is complete and lies in the current folder, so the relative path is the
    // one reason left for the refusal.
    MakeBundle("Relative", BundleSpec{});
    ExpectNeverInitialised("Relative.plugin", "relative path");
    // No instance may stay alive after the failed loads, whichever step they stopped at.
    EXPECT_EQ(0, Port()->instanceRefs);
}

// A FIFO would block the load; a NUL inside a string would abort inside libplist.
TEST_F(PluginLoaderTest, AnInfoPlistThatIsNoListLoadsNothingAtOnce) {
    BundleSpec noInfo;
    noInfo.infoPlist = false;
    const std::string fifo = MakeBundle("Fifo", noInfo);
    ASSERT_EQ(0, ::mkfifo((fifo + "/Contents/Info.plist").c_str(), 0600));
    ExpectNeverInitialised(fifo, "FIFO");
    const std::string folder = MakeBundle("Folder", noInfo);
    fs::create_directories(folder + "/Contents/Info.plist");
    ExpectNeverInitialised(folder, "folder");
    const std::string nul = MakeBundle("Nul", noInfo);
    // The count of 18 keeps the NUL inside the text; a plain C string would stop at it.
    std::ofstream(nul + "/Contents/Info.plist", std::ios::binary)
        << std::string("<string>\0</string>", 18);
    ExpectNeverInitialised(nul, "NUL value");
    EXPECT_EQ(0, Port()->instanceRefs);
}

TEST_F(PluginLoaderTest, FirstListedFactoryIsUsed) {
    {
        // The inner scope destroys this plug-in before the swapped bundle is loaded, so
        // factoryUsed is read for one load at a time.
        printerIO::XPlugin plugin(MakeBundle("Two", BundleSpec{}), ZPT_PLUGIN_TYPE_UUID);
        EXPECT_TRUE(plugin.IsLoaded());
        EXPECT_EQ("TestPortFactory", Port()->factoryUsed);
    }
    BundleSpec swapped;
    // The symbols map is sorted and still writes the first factory first. Getting the second one
    // therefore proves that the list under the type decides, not the factory dictionary.
    swapped.factories = {kSecondFactory, kFirstFactory};
    printerIO::XPlugin plugin(MakeBundle("Swapped", swapped), ZPT_PLUGIN_TYPE_UUID);
    EXPECT_EQ("TestPortSecondFactory", Port()->factoryUsed);
}

TEST_F(PluginLoaderTest, UUIDsCompareAsBytes) {
    BundleSpec lower;
    // Lower-case digits must match the type constant, since both texts are compared by the 16
    // bytes they stand for. Text that is no UUID gives a null interface instead.
    lower.type = "0a4ea960-53b8-11d6-9e3d-003065f95c1e";
    printerIO::XPlugin plugin(MakeBundle("Lower", lower), ZPT_PLUGIN_TYPE_UUID);
    EXPECT_TRUE(plugin.IsLoaded());
    EXPECT_EQ(nullptr, plugin.GetInterface("no uuid"));
}

TEST_F(PluginLoaderTest, IUnknownCarriesExactlyOneReference) {
    {
        printerIO::XPlugin plugin(TEST_PORT_BUNDLE, ZPT_PLUGIN_TYPE_UUID);
        ASSERT_TRUE(plugin.IsLoaded());
        piotest::ClearJournal();
        void* unknown = plugin.GetInterface(ZPT_IUNKNOWN_UUID);
        ASSERT_NE(nullptr, unknown);
        EXPECT_EQ(std::vector<std::string>{"queryInterface"}, piotest::CallNames());
        // One reference belongs to the plug-in object and one to the pointer just returned. The
        // caller has to release its own, which is done through the table that the interface
        // pointer leads to.
        EXPECT_EQ(2, Port()->instanceRefs);
        (*static_cast<const NvUnknownVtbl* const*>(unknown))->release(unknown);

        piotest::ClearJournal();
        void* port = plugin.GetInterface(ZPT_PORT_INTERFACE_UUID);
        ASSERT_NE(nullptr, port);
        // For the port interface the instance is held by an extra reference during the query and
        // let go afterwards, so just the port's own reference is left for the caller to release.
        EXPECT_EQ((std::vector<std::string>{"AddRef", "queryInterface", "Release"}),
                  piotest::CallNames());
        (*static_cast<const NvPortVtbl* const*>(port))->release(port);
    }
    // The plug-in object is gone by now and has dropped its reference. A count above zero would be
    // a leak, and the underflow flag would show a release too many.
    EXPECT_EQ(0, Port()->instanceRefs);
    EXPECT_EQ(0, Port()->portRefs);
    EXPECT_FALSE(Port()->underflow);
}

}  // namespace
