#pragma once

#include <string>

namespace printerIO {

// The path of the resource NAME.TYPE of the main bundle: the folder of the running executable.
// "" when there is no such regular file.
std::string MainBundleResourcePath(const std::string& name, const std::string& type);

}  // namespace printerIO
