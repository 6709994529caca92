#pragma once

// The sub-commands of the printer-sim tool. Each returns the process exit status (0 success,
// 1 failure, 2 refused arguments; the reason on standard error) and works on the state file at
// `statePath` (absolute).

#include <string>
#include <vector>

#include "SimAttached.h"

namespace printersim {

// init STATE [--serial S] [--kind usb|net|reply] [--valid-banks]
int RunInit(const std::string& statePath, const std::vector<std::string>& options);
// set STATE path=json ...: path is a dotted member path; array elements by number
// ("banks.0.params", "status.code").
int RunSet(const std::string& statePath, const std::vector<std::string>& assignments);
// fault STATE json: appends one fault rule.
int RunFault(const std::string& statePath, const std::vector<std::string>& arguments);
// journal STATE [--clear]: prints the journal, or empties it.
int RunJournal(const std::string& statePath, const std::vector<std::string>& options);
// register STATE [--name N]: the printer's entry in the searched-printer store.
int RunRegister(const std::string& statePath, const std::vector<std::string>& options);
// usb STATE on|off: the printer's device in the USB listing under the root.
int RunUsb(const std::string& statePath, const std::vector<std::string>& arguments);

// attach STATE / detach STATE: the printer in the plug-in's port enumeration (SimAttached.h).
int RunAttach(const std::string& statePath, const std::vector<std::string>& arguments);
int RunDetach(const std::string& statePath, const std::vector<std::string>& arguments);

int Fail(const std::string& reason);
// Refused arguments: the reason, status 2.
int Refuse(const std::string& reason);

}  // namespace printersim
