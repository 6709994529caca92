#pragma once

// The state file of one simulated printer: a JSON object (layout below), shared by the plug-in
// and the printer-sim tool. Every access holds flock on STATE + ".lock" (shared to read,
// exclusive to change), and every change replaces the file by a renamed temporary copy, so a
// reader in another process never sees half a file.
//
// Members (all optional except where the plug-in needs them; integers are range-checked; the
// list that `printer-sim set` checks is in SimStateMembers.cpp):
//   serial          text, status field 40
//   portKind        1 (USB), 4 (network, SNMP carriage) or 1000 (agent-side simulation)
//   mode            answered to control 203
//   ipv4            text, answered by the address-information interface (op 7)
//   deviceID        IEEE 1284 device ID text (control 8, "di")
//   status          {"code": status byte, "fields": [[code, data hex], ...]} in record order
//   errors          [error code, ...] ("ex0140")
//   firmware        version text; firmwareHeader: whether "vi" answers with the reply header
//   clock           the last time set ("ti"), "YYYY-MM-DD hh:mm:ss"
//   banks           30 x {"record": 9 bytes hex, "params": hex}
//   printerInfo     hex, the printer-information file ("ex0136_10")
//   statusSheet     {category number as text: data hex} ("ss")
//   cleaningReads   status reads that report Cleaning after a cleaning command
//   cleaningLeft    how many of those are still to come
//   community       SNMP community
//   faults          fault rules (SimFaults.h)
//   journal         path of the call journal, normally STATE + ".journal"
//   targetName      "InfoTargetName" of a USB port in the enumeration (else the serial)
//   reportedIPv4    "InfoTCPIPAddress" the enumeration reports for a network port (else ipv4)
//   hardwareAddress 12 hex digits, answered by the test's discovery responder

#include <picojson.h>

#include <functional>
#include <string>

namespace printersim {

class StateFile {
  public:
    explicit StateFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    // Reads and parses the file (ParseJson). False with the reason in *error (the object is
    // untouched): missing or unreadable file, text that is no JSON object; errno is then ENOENT
    // exactly when the file is missing. A missing file leaves no lock file behind.
    bool Load(picojson::object* state, std::string* error) const;
    // Writes the object as the whole new file. Refused, the file untouched, when the object
    // nests deeper than a load accepts.
    bool Save(const picojson::object& state, std::string* error) const;
    // Reads the current file, applies `change` and writes the result back, all under one
    // exclusive lock; `change` answering false, or a result that Save refuses, leaves the file
    // as it was. A missing file is an error, with no lock file left. On success *after (when
    // given) holds the new content.
    bool Mutate(const std::function<bool(picojson::object&)>& change, picojson::object* after,
                std::string* error) const;

  private:
    bool ExistsNoLock(std::string* error) const;
    bool LoadNoLock(picojson::object* state, std::string* error) const;
    bool SaveNoLock(const picojson::object& state, std::string* error) const;

    std::string path_;
};

// The complete state of a printer of the served model, as "printer-sim init" writes it.
// `kind` is 1, 4 or 1000. The journal lies beside the state file.
picojson::object DefaultState(const std::string& statePath, const std::string& serial, int kind);

// 30 banks in use, each with a complete custom-media parameter list (every id the agent reads,
// "MediaName" "Custom NN", "MediaID" 5000 + NN) and change counter 1: "init --valid-banks".
picojson::array ValidBanks();

}  // namespace printersim
