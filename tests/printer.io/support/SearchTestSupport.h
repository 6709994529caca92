#pragma once

// Helpers of the printer-search tests: port dictionaries as plug-in XML, the supported-model
// list, the store read back by python's plistlib, and one search call.

#include <boost/filesystem.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "ISearchPrinter.h"
#include "LndpResponder.h"
#include "PaddedBase64.h"
#include "PrinterIOTestSupport.h"

namespace searchtest {

namespace fs = boost::filesystem;

struct Port {
    std::string target;
    std::string name;
    int kind = -1;                  // -1: no "InfoIOXType"
    std::string deviceID = "\x01";  // "\x01": none
    std::string tcpip = "\x01";
    std::string address = "addr";  // "InfoAddress" bytes
};

inline std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    }
    return out;
}

inline std::string PortXml(const Port& p) {
    std::string xml = "<dict><key>InfoTargetName</key><string>" + Escape(p.target) +
                      "</string><key>InfoPrinterName</key><string>" + Escape(p.name) +
                      "</string><key>InfoAddress</key><data>" +
                      testsupport::PaddedBase64(p.address) + "</data>";
    if (p.kind >= 0) {
        xml += "<key>InfoIOXType</key><integer>" + std::to_string(p.kind) + "</integer>";
    }
    if (p.deviceID != "\x01") {
        xml += "<key>InfoDeviceID</key><string>" + Escape(p.deviceID) + "</string>";
    }
    if (p.tcpip != "\x01") {
        xml += "<key>InfoTCPIPAddress</key><string>" + Escape(p.tcpip) + "</string>";
    }
    return xml + "</dict>";
}

// The list dictionary of operation 2 or 10.
inline std::string ListXml(const std::vector<Port>& ports) {
    std::string xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>InfoPrinterList</key><array>";
    for (const Port& p : ports) {
        xml += PortXml(p);
    }
    return xml + "</array></dict></plist>";
}

// One port dictionary (operation 4).
inline std::string PortAnswer(const Port& p) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + PortXml(p) + "</plist>";
}

inline std::string SupportListPath() {
    return (fs::current_path() / "SupportPrinterList.plist").string();
}

inline void WriteSupportList() {
    ASSERT_EQ(
        0, piotest::WritePlistWithPython(SupportListPath(), R"({"SupportModels": ["RX-K5300W"]})"));
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a python check over the store file: `check` sees `s` (the loaded dictionary) and must
// exit non-zero on failure.
inline int CheckStoreWithPython(const std::string& check) {
    return piotest::RunPython(
        "import plistlib, sys\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    s = plistlib.load(f)\n" +
            check,
        {piotest::StorePath()});
}

struct Outcome {
    PIOErr result = Fatal;
    int callbacks = 0;
    std::vector<printerIO::PrinterVO> found;
};

inline Outcome Search(const std::vector<std::string>& first, const std::vector<std::string>& second,
                      bool targeted) {
    Outcome outcome;
    outcome.result = printerIO::ISearchPrinter::Search(
        [&outcome](std::vector<printerIO::PrinterVO>&& found) {
            ++outcome.callbacks;
            outcome.found = std::move(found);
        },
        first, second, targeted);
    return outcome;
}

inline const printerIO::PrinterVO* Find(const Outcome& outcome, const std::string& key) {
    for (const printerIO::PrinterVO& p : outcome.found) {
        if (p.targetName.ToUTF8String() == key) {
            return &p;
        }
    }
    return nullptr;
}

inline size_t Count(const Outcome& outcome, const std::string& key) {
    size_t n = 0;
    for (const printerIO::PrinterVO& p : outcome.found) {
        n += p.targetName.ToUTF8String() == key ? 1 : 0;
    }
    return n;
}

// The responder answers every request from 192.0.2.20 at once, so a search that stops its
// discovery early does not wait out a whole receive.
inline testsupport::LndpReply QuickReply() {
    return {"192.0.2.20", 100,
            testsupport::LndpReplyDatagram(testsupport::LndpMac("AABBCCDDEEFF"))};
}

inline bool AddSourceAddresses(const std::vector<std::string>& ips) {
    for (const std::string& ip : ips) {
        if (!testsupport::AddSourceAddress(ip)) {
            return false;
        }
    }
    return true;
}

}  // namespace searchtest
