#pragma once

#include <string>

namespace printerIO {

// Loads an I/O plug-in bundle, creates one instance of a plug-in type from its first factory
// and hands out interfaces by UUID. Not copyable; one thread at a time.
class XPlugin {
  public:
    // Both texts non-empty, else nothing is loaded. bundlePath must be absolute.
    XPlugin(const char* bundlePath, const char* typeUUID);
    XPlugin(const std::string& bundlePath, const std::string& typeUUID);
    virtual ~XPlugin();

    XPlugin(const XPlugin&) = delete;
    XPlugin& operator=(const XPlugin&) = delete;

    // The interface for `uuid`, carrying one reference that its user gives back through the
    // interface's own release entry; null when nothing is loaded, the text is no UUID or the
    // instance offers no such interface.
    virtual void* GetInterface(const char* uuid);
    virtual void* GetInterface(const std::string& uuid);

    bool IsLoaded() const { return instance_ != nullptr; }

  private:
    void LoadPluginCommon(const std::string& bundlePath, const std::string& typeUUID);

    bool plugin_ = false;       // the bundle's shared object is loaded (never unloaded)
    void* instance_ = nullptr;  // IUnknown-style instance, one reference owned
};

}  // namespace printerIO
