#pragma once

#include <string>

#include "ZPTPluginABI.h"

namespace printerIO {
namespace platform {

// Parses a UUID text ("0A4EA960-53B8-11D6-9E3D-003065F95C1E", any case, braces allowed) into
// its 16 bytes. False, with *out untouched, when the text is no UUID.
bool ParseUUID(const std::string& text, NvUUIDBytes* out);

// Equal as 16 bytes.
bool SameUUID(const NvUUIDBytes& a, const NvUUIDBytes& b);

// Loads the plug-in bundle at `bundlePath` (an absolute folder path, layout in
// ZPTPluginABI.h) and creates one instance of `type` from the first factory listed for it.
// Returns the instance, holding one reference, or null with the reason in *error. The shared
// object stays loaded for the rest of the process.
void* CreatePluginInstance(const std::string& bundlePath, const NvUUIDBytes& type,
                           std::string* error);

}  // namespace platform
}  // namespace printerIO
