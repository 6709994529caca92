#pragma once

#include <string>

#include "PropertyList.h"

// Writing property lists (XML form) through libplist. Any thread may call these; nothing is
// shared between calls.
namespace printerIO {
namespace plist {

// The value as XML property-list text; "" when it cannot be written (a null value, or a root
// of Kind::Other). Members and elements of Kind::Other are left out. Integers are written
// unsigned, as they were read.
std::string ToXml(const Value& value);

// Replaces `path` with the XML form of the value: a new temporary file in the same folder
// (mode 0644, synced), then renamed over the path, so a reader sees the old file or the new
// one, never a part. A symlink at `path` is replaced, not followed. False when nothing was
// replaced; no temporary file is left behind.
bool WriteFileAtomic(const std::string& path, const Value& value);

}  // namespace plist
}  // namespace printerIO
