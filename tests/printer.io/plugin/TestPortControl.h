#pragma once

// The scripted test port plug-in and the tests share this state: the tests set the script,
// the plug-in answers from it and journals every call. Both sides live in one process and are
// built by one compiler, so C++ types may cross here (never across the real plug-in ABI).

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct TestPortCall {
    std::string call;         // entry name: "open", "write", "control", ...
    std::string port;         // the port's printer address (text of the init record's bytes)
    int32_t code = 0;         // control code or execute operation
    std::vector<uint8_t> in;  // bytes passed in
    int64_t number = 0;       // capacity, length, flag or 64-bit control value
    int32_t status = 0;       // what the plug-in answered
};

struct TestPortInit {
    std::vector<uint8_t> address;
    bool zeroWords = false;
    bool hasCallback = false;
    void* context = nullptr;
    std::string pluginPath;
};

struct TestPortScript {
    uint16_t portKind = 1;
    int32_t mode = 4;                     // written for control 203
    std::vector<uint8_t> statusBuffer;    // written by status (at most 257 bytes)
    std::vector<uint8_t> readReply;       // answered by read
    std::vector<uint8_t> controlReply;    // answered by controlExchange and control 6
    std::vector<uint8_t> deviceID;        // answered by control 8
    int64_t replyLengthOverride = -1000;  // when not -1000: the length reported back
    std::string addressInfoResult;        // XML answered by address-info execute(7)
    int statusDelayMs = 0;                // status takes this long (lock tests)
    // Enumeration interface: result XML of operation 2, of operation 4 per probed address
    // (no entry: status -65) and of operation 10; each execute takes enumerationDelayMs.
    // Statuses are queued under "enumerate:2", "enumerate:4", "enumerate:10".
    std::string localPorts;
    std::map<std::string, std::string> addressPorts;
    std::string allPorts;
    int enumerationDelayMs = 0;
    // Status answered per entry ("open", "control:203", "controlExchange", ...): queued values
    // first, then the fixed one, else 0.
    std::map<std::string, std::deque<int32_t>> queued;
    std::map<std::string, int32_t> fixed;
};

struct TestPortControl {
    std::mutex mutex;  // guards everything below
    TestPortScript script;
    std::vector<TestPortCall> journal;
    std::vector<TestPortInit> inits;
    // Enumeration inputs: the XML text of operations 2 and 4, in call order.
    std::vector<std::string> enumerationInputs;
    // Operation 10's record: version1, version2, then the fields joined as "0,1,0,0,0,0,PATH,0".
    std::vector<std::string> portListRecords;
    std::string factoryUsed;
    int instanceRefs = 0;  // live references on instances
    int portRefs = 0;      // live references on port interfaces
    bool underflow = false;
    std::map<std::string, int> openPorts;  // open ports per printer address
    int mostOpenPorts = 0;                 // the highest count any address reached

    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        script = TestPortScript{};
        journal.clear();
        inits.clear();
        enumerationInputs.clear();
        portListRecords.clear();
        factoryUsed.clear();
        instanceRefs = 0;
        portRefs = 0;
        underflow = false;
        openPorts.clear();
        mostOpenPorts = 0;
    }
};

extern "C" TestPortControl* TestPort_Control();
