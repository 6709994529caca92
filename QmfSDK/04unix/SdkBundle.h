#pragma once

#include <string>

// Stand-in for the platform's bundle loading: the SDK framework folder and its executable
// under the system root, loaded with dlopen, entry points found with dlsym.
namespace qmfsdk {

// The SDK framework folder ("no bundle" when it is missing).
std::string FrameworkPath();
// The SDK executable inside the framework.
std::string ExecutablePath();

// Handle of the loaded executable, or null when there is no bundle or it cannot be loaded.
void* OpenBundle();
// Address of the entry point `name`, or null.
void* LookUp(void* bundle, const char* name);
void CloseBundle(void* bundle);

}  // namespace qmfsdk
