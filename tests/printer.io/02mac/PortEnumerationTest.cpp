// Port enumeration through the simulated printer's plug-in: local ports (operation 2), network
// probes (operation 4) and the whole list (operation 10), against attached printer states.

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MakeZPTPortInfo.h"
#include "SimPrinterFixture.h"

namespace {

using printerIO::MakeZPTPortInfo;
using printerIO::plist::Value;
using printerIO::plist::ValuePtr;
using simtest::Sim;

// Checks how MakeZPTPortInfo lists ports, using simulated printers whose state lives in JSON
// files. A test creates and attaches printers with Sim commands, then constructs a
// MakeZPTPortInfo; the constructor does the enumeration, and its callback has stored the list in a
// Calls object by the time the checks run. Results are read from that list, and the printers'
// journals show what reached the plug-in. Attached printers persist on disk between tests, so
// SetUp removes them first.
std::string PluginPath() {
    return simtest::BinDir() + "/ZPTP.plugin";
}

// The path is absolute, built from the current directory, so it stays valid whatever directory a
// reader of it runs in.
std::string State(const std::string& name) {
    return (boost::filesystem::current_path() / (name + ".json")).string();
}

std::string TextOf(const Value* value) {
    const std::string* text = value != nullptr ? value->AsString() : nullptr;
    return text != nullptr ? *text : "<none>";
}

// Null means that the list has no "InfoPrinterList" array, which is how a failed enumeration
// looks. An enumeration that ran but found nothing gives an empty array.
const printerIO::plist::Array* Ports(const ValuePtr& list) {
    const Value* ports = printerIO::plist::Member(list.get(), "InfoPrinterList");
    return ports != nullptr ? ports->AsArray() : nullptr;
}

// The journal records plug-in input as hex, so a search term has to be converted the same way.
std::string HexOf(const std::string& text) {
    return simtest::ToHexForTest(simtest::Bytes(text.begin(), text.end()));
}

// Records every callback.
struct Calls {
    // Counted separately from the list, so that a missing or repeated callback is noticed.
    int count = 0;
    ValuePtr list;
    // The returned function holds a pointer to this object, so the Calls must outlive its use by
    // MakeZPTPortInfo.
    printerIO::PortListCallback Callback() {
        return [this](const ValuePtr& l) {
            ++count;
            list = l;
        };
    }
};

class PortEnumerationTest : public ::testing::Test {
  protected:
    void SetUp() override { boost::filesystem::remove_all("printer-sim/attached"); }

    // `ipv4` is the address at which the printer is found, `reported` the one it claims for
    // itself. Attaching comes last, so a printer becomes visible only when fully set up. An ASSERT
    // failing in here ends only this helper, not the calling test.
    void MakeNetwork(const std::string& name, const std::string& ipv4,
                     const std::string& reported = "") {
        ASSERT_EQ(0, Sim({"init", State(name), "--serial", name, "--kind", "net"}));
        // The inner quotes are part of the value, which is passed as a JSON string.
        ASSERT_EQ(0, Sim({"set", State(name), "ipv4=\"" + ipv4 + "\""}));
        if (!reported.empty()) {
            ASSERT_EQ(0, Sim({"set", State(name), "reportedIPv4=\"" + reported + "\""}));
        }
        ASSERT_EQ(0, Sim({"attach", State(name)}));
    }

    // Without a target name the printer is listed under its serial, as "USB2" is in
    // LocalPortsTable.
    void MakeUsb(const std::string& name, const std::string& target = "") {
        ASSERT_EQ(0, Sim({"init", State(name), "--serial", name, "--kind", "usb"}));
        if (!target.empty()) {
            ASSERT_EQ(0, Sim({"set", State(name), "targetName=\"" + target + "\""}));
        }
        ASSERT_EQ(0, Sim({"attach", State(name)}));
    }

    // Builds the dictionary that the local-port constructor takes: the plug-in path and one
    // supported model, whose name is expected back as "InfoPrinterName".
    static ValuePtr Models(const std::string& path) {
        printerIO::plist::Dict dict;
        dict["InfoZPTPluginPath"] = std::make_shared<Value>(path);
        dict["SupportModels"] = std::make_shared<Value>(
            printerIO::plist::Array{std::make_shared<Value>(std::string("RX-K5300W Series"))});
        return std::make_shared<Value>(std::move(dict));
    }
};

TEST_F(PortEnumerationTest, NetworkProbesRunInParallelAndCarryTheProbedAddress) {
    // NET1 reports a different address from the one probed, so the result shows which of the two
    // is used.
    MakeNetwork("NET1", "192.0.2.21", "10.9.9.9");
    MakeNetwork("NET2", "192.0.2.22");
    MakeNetwork("NET3", "192.0.2.23");
    ASSERT_EQ(0, Sim({"fault", State("NET1"), R"({"on":"execute","code":4,"delayMs":1000})"}));
    ASSERT_EQ(0, Sim({"fault", State("NET2"), R"({"on":"execute","code":4,"delayMs":1000})"}));
    // One failing probe must drop only its own printer and leave the other two in the list.
    ASSERT_EQ(0, Sim({"fault", State("NET3"), R"({"on":"execute","code":4,"status":-65})"}));

    Calls calls;
    const auto start = std::chrono::steady_clock::now();
    {
        MakeZPTPortInfo info(PluginPath(), {"192.0.2.21", "192.0.2.22"}, {"192.0.2.23"},
                             calls.Callback());
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(1, calls.count);
    const auto* ports = Ports(calls.list);
    ASSERT_NE(nullptr, ports);
    // A set is used because parallel probes may finish in either order.
    std::set<std::string> seen;
    for (const ValuePtr& port : *ports) {
        seen.insert(TextOf(printerIO::plist::Member(port.get(), "InfoTargetName")) + "@" +
                    TextOf(printerIO::plist::Member(port.get(), "InfoTCPIPAddress")));
        const Value* kind = printerIO::plist::Member(port.get(), "InfoIOXType");
        ASSERT_NE(nullptr, kind);
        ASSERT_NE(nullptr, kind->AsInteger());
        // 4 is the port kind that stands for a network port.
        EXPECT_EQ(4u, kind->AsInteger()->bits);
    }
    EXPECT_EQ((std::set<std::string>{"192.0.2.21@192.0.2.21", "192.0.2.22@192.0.2.22"}), seen);
    // Two probes of 1 s each: in sequence they would take at least 2 s.
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

TEST_F(PortEnumerationTest, NoAddressMeansNoProbeAndNoCallback) {
    MakeNetwork("NET1", "192.0.2.21");
    // Removes the lines written while the printer was set up, so that a "factory" line found below
    // can only come from the constructor.
    ASSERT_EQ(0, Sim({"journal", State("NET1"), "--clear"}));
    Calls calls;
    MakeZPTPortInfo info(PluginPath(), {}, {}, calls.Callback());
    EXPECT_EQ(0, calls.count);
    EXPECT_EQ(nullptr, info.GetList());
    for (const auto& line : simtest::Journal(State("NET1"))) {
        // No "factory" call means that the plug-in was not even asked for an interface.
        EXPECT_NE("factory", simtest::Call(line));
    }
    // An empty plug-in path stops the work just as empty address lists do, even with an address to
    // probe.
    MakeZPTPortInfo noPath("", {"192.0.2.21"}, {}, calls.Callback());
    EXPECT_EQ(0, calls.count);
}

// Separates input that cannot start an enumeration, which gives no callback, from an enumeration
// that fails, which calls back with an empty dictionary.
TEST_F(PortEnumerationTest, LocalPortsTable) {
    MakeUsb("USB1", "lan-usb-1");
    MakeUsb("USB2");
    MakeNetwork("NET1", "192.0.2.21");  // not a local port

    struct Case {
        const char* name;
        ValuePtr models;
        bool callback;
        std::set<std::string> targets;
    };
    printerIO::plist::Dict noPath;
    // The dictionary is otherwise present, so this case depends on the missing path alone.
    noPath["SupportModels"] = std::make_shared<Value>(printerIO::plist::Array{});
    const Case cases[] = {
        {"no dictionary", nullptr, false, {}},
        {"no path", std::make_shared<Value>(noPath), false, {}},
        {"missing bundle", Models(simtest::BinDir() + "/Missing.plugin"), true, {}},
        {"success", Models(PluginPath()), true, {"lan-usb-1", "USB2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        MakeZPTPortInfo info(c.models, calls.Callback());
        ASSERT_EQ(c.callback ? 1 : 0, calls.count);
        if (!c.callback) {
            continue;
        }
        ASSERT_NE(nullptr, calls.list);
        ASSERT_NE(nullptr, calls.list->AsDict());
        std::set<std::string> targets;
        if (const auto* ports = Ports(calls.list)) {
            for (const ValuePtr& port : *ports) {
                targets.insert(TextOf(printerIO::plist::Member(port.get(), "InfoTargetName")));
                EXPECT_EQ("RX-K5300W Series",
                          TextOf(printerIO::plist::Member(port.get(), "InfoPrinterName")));
            }
        } else {
            // Reached by the missing bundle: the list exists but has no entries, not even an empty
            // "InfoPrinterList".
            EXPECT_TRUE(calls.list->AsDict()->empty());
        }
        EXPECT_EQ(c.targets, targets);
        // Compares pointers: GetList must return the very object that the callback received.
        EXPECT_EQ(calls.list, info.GetList());
    }

    // The plug-in received the dictionary as XML, plug-in path included.
    // (The interface journals to the first attached state it met.)
    bool sawPath = false;
    for (const char* name : {"USB1", "USB2"}) {
        for (const auto& line : simtest::Journal(State(name))) {
            if (simtest::Call(line) == "execute" && simtest::Field(line, "code") == "2") {
                // The match is accumulated over both printers, since either journal may hold the
                // call.
                sawPath = sawPath || simtest::Field(line, "in").find(HexOf("InfoZPTPluginPath")) !=
                                         std::string::npos;
            }
        }
    }
    EXPECT_TRUE(sawPath);

    // A failing plug-in still calls back, with an empty list.
    ASSERT_EQ(0, Sim({"fault", State("USB1"), R"({"on":"execute","code":2,"status":-1})"}));
    Calls failed;
    // The callback must come even though the plug-in fails with -1, or a caller waiting for it
    // would never be told.
    MakeZPTPortInfo info(Models(PluginPath()), failed.Callback());
    ASSERT_EQ(1, failed.count);
    ASSERT_NE(nullptr, failed.list);
    EXPECT_TRUE(failed.list->AsDict()->empty());
}

TEST_F(PortEnumerationTest, WholeListPassesTheRecordAndAnswersAfterTwoSeconds) {
    MakeUsb("USB1");
    MakeNetwork("NET1", "192.0.2.21");
    Calls calls;
    const auto start = std::chrono::steady_clock::now();
    MakeZPTPortInfo info(PluginPath(), calls.Callback());
    // This form waits at least two seconds before it answers, so the lower bound is part of the
    // expected behaviour.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(1, calls.count);
    const auto* ports = Ports(calls.list);
    ASSERT_NE(nullptr, ports);
    // Unlike the local enumeration, this list holds both the USB and the network printer.
    EXPECT_EQ(2u, ports->size());

    std::string record;
    // The call is journaled with only one of the printers, so both journals are searched.
    for (const char* name : {"USB1", "NET1"}) {
        for (const auto& line : simtest::Journal(State(name))) {
            if (simtest::Call(line) == "execute" && simtest::Field(line, "code") == "10") {
                record = simtest::Field(line, "record");
            }
        }
    }
    picojson::value parsed;
    // picojson::parse returns an error text, which is empty on success. If no call with code 10
    // was found, the record is still empty and the test stops here.
    ASSERT_TRUE(picojson::parse(parsed, record).empty()) << record;
    picojson::object fields = parsed.get<picojson::object>();
    EXPECT_EQ("9.00", fields["version1"].get<std::string>());
    EXPECT_EQ("11.00", fields["version2"].get<std::string>());
    EXPECT_EQ(0, fields["zero1"].get<double>());
    EXPECT_EQ(1, fields["one"].get<double>());
    // The field is an array, so its serialized text is compared in one step.
    EXPECT_EQ("[0,0,0,0]", fields["zero2"].serialize());
    EXPECT_EQ(PluginPath(), fields["pluginPath"].get<std::string>());
    EXPECT_EQ(0, fields["zero3"].get<double>());
}

TEST_F(PortEnumerationTest, AnAddressNobodyHasGivesNoPort) {
    MakeNetwork("NET1", "192.0.2.21");
    Calls calls;
    MakeZPTPortInfo info(PluginPath(), {"192.0.2.99"}, {}, calls.Callback());
    ASSERT_EQ(1, calls.count);
    // The probe ran and found nothing, so the array must be there but empty, in contrast to the
    // empty dictionary of a failed plug-in.
    ASSERT_NE(nullptr, Ports(calls.list));
    EXPECT_TRUE(Ports(calls.list)->empty());
}

TEST_F(PortEnumerationTest, DetachedOrWithoutRootNothingIsEnumerated) {
    MakeUsb("USB1");
    MakeUsb("USB2");
    ASSERT_EQ(0, Sim({"detach", State("USB2")}));
    ASSERT_EQ(0, Sim({"detach", State("USB2")}));  // detaching twice is no error
    Calls calls;
    { MakeZPTPortInfo info(Models(PluginPath()), calls.Callback()); }
    ASSERT_NE(nullptr, Ports(calls.list));
    // The size is asserted before front() is used, which needs a non-empty array.
    ASSERT_EQ(1u, Ports(calls.list)->size());
    EXPECT_EQ("USB1",
              TextOf(printerIO::plist::Member(Ports(calls.list)->front().get(), "InfoTargetName")));

    // The plug-in finds attached printers only under a relocated root.
    const std::string root = std::getenv("NUVEL_ROOT");
    ::unsetenv("NUVEL_ROOT");
    Calls rootless;
    { MakeZPTPortInfo info(Models(PluginPath()), rootless.Callback()); }
    ::setenv("NUVEL_ROOT", root.c_str(), 1);
    // NUVEL_ROOT is put back before these checks because a failing ASSERT leaves the test at once
    // and would keep later tests without a root.
    ASSERT_NE(nullptr, Ports(rootless.list));
    EXPECT_TRUE(Ports(rootless.list)->empty());
}

}  // namespace
