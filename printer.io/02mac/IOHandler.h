#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZPTPluginABI.h"

namespace printerIO {

class XPlugin;

// One port of the I/O plug-in: loads the plug-in, takes its port interface, initialises it
// for one printer address and forwards the port calls. Results are plug-in status numbers;
// the port's own refusals are -1. Port kind 1000 is simulation mode: writes, reads and control
// exchanges are answered from the reply file instead of the plug-in.
//
// One thread at a time (the caller holds the printer's I/O mutex). Not copyable.
class IOHandler {
  public:
    // `address` is borrowed: the plug-in copies it during initialisation. A null path leaves
    // the port unusable (never initialised).
    IOHandler(const NvData* address, NvErrorCallback callback, void* callbackContext,
              const char* pluginPath);
    virtual ~IOHandler();

    IOHandler(const IOHandler&) = delete;
    IOHandler& operator=(const IOHandler&) = delete;

    virtual int32_t Open();
    virtual int32_t Close();
    virtual int32_t Cancel();
    virtual int32_t Write(const uint8_t* bytes, int64_t* length);
    virtual int32_t Flush(uint8_t writeThrough);
    virtual int32_t Tab();
    virtual int32_t Read(uint8_t* buffer, int64_t* length);
    // buffer: at least 257 bytes.
    virtual int32_t Status(uint8_t* buffer);
    virtual int32_t GetInfo(NvZPTXInfo* info);
    virtual int32_t Control(NvControlElement* element);
    virtual int32_t IOCTL(int32_t code, void* arg);

    bool IsInitialised() const { return initialised_; }
    bool IsOpen() const { return open_; }

  private:
    bool IsSimulated() const { return info_.portKind == ZPT_PORT_KIND_SIMULATION; }
    const NvPortVtbl* Table() const { return *static_cast<const NvPortVtbl* const*>(port_); }

    // Simulation mode (IOHandlerSimulation.cpp).
    int32_t SimulatedWrite(const uint8_t* bytes, int64_t* length);
    int32_t SimulatedRead(uint8_t* buffer, int64_t* length);
    int32_t SimulatedControl(NvControlElement* element);

    std::unique_ptr<XPlugin> loader_;
    void* port_ = nullptr;  // port interface, one reference owned
    bool initialised_ = false;
    bool open_ = false;
    NvZPTXInfo info_{};  // read once at Open; portKind survives Close
    int64_t mode_ = -1;  // the word control 203 left; 3 routes status through a control exchange
    std::unique_ptr<std::vector<uint8_t>> pendingReply_;  // simulation: served by the next read
};

}  // namespace printerIO
