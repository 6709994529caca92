#pragma once

// Printers attached to the simulated plug-in's port enumeration: one file per state under
// "<NUVEL_ROOT>/printer-sim/attached/", named "sim-<hash of the state path>" (the naming of the
// USB listing) and holding the state path. Written by "printer-sim attach", read by the plug-in.

#include <string>
#include <vector>

namespace printersim {

// "<NUVEL_ROOT>/printer-sim/attached"; "" without NUVEL_ROOT.
std::string AttachedFolder();

// "sim-%08x" of the state path (FNV-1a), never of the serial, which may be anything.
std::string StateFileName(const std::string& statePath);

// The state paths of the attached files, in file-name order; none without NUVEL_ROOT.
std::vector<std::string> AttachedStatePaths();

// The field `key` of a device ID ("MDL" of "MFG:x;MDL:y;" is "y"); "" when absent.
std::string DeviceIdField(const std::string& deviceId, const std::string& key);
// The model of the state's device ID, "RX-K5300W Series" when it names none.
std::string ModelOfState(const std::string& deviceId);

}  // namespace printersim
