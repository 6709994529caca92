#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CommandVO.h"
#include "NVString.h"
#include "PIOErr.h"

namespace printerIO {

// The platform back-end behind PrinterIOFacade: finds the printer's plug-in address in the
// searched-printer store, opens a port of the I/O plug-in and carries every command over it
// (packet channel, remote-mode envelope, or SNMP on network ports). Plug-in statuses become
// PIOErr values here and nowhere else.
//
// Used only inside its facade, under the printer's I/O mutex; no lock of its own. Operations
// that need a port answer -10 (Sequence) without one.
class IPrinterLibrary {
  public:
    explicit IPrinterLibrary(const nuvel::String& name);
    virtual ~IPrinterLibrary();

    IPrinterLibrary(const IPrinterLibrary&) = delete;
    IPrinterLibrary& operator=(const IPrinterLibrary&) = delete;

    // Fresh state for `name`, no port. Returns 0.
    PIOErr Initialize(const nuvel::String& name);
    // Closes and deletes the port and drops the caches; the back-end stays usable (no port).
    PIOErr Terminate();

    // -6 no store entry or address, -4 no plug-in path, -102 the plug-in refused the port (the
    // port object is kept and refuses all traffic).
    PIOErr OpenLibrary();
    PIOErr CloseLibrary();

    // One exchange; `reply` may be null. Packet-channel commands go out unconditionally, all
    // others only while the printer is Wait or Idle.
    PIOErr Send(const CommandVO& command, CommandVO* reply);
    // On 0 the record's bytes hold exactly the status record.
    PIOErr GetStatus(CommandVO* record);
    // Raw data (type Remote) inside the remote-mode envelope; no reply is read.
    PIOErr SendThrough(const CommandVO& data);
    PIOErr SendThroughWithSpooler(const CommandVO& data);
    // The bytes as they are, then a flush; the first failure is returned.
    PIOErr SendSpooler(const CommandVO& data);
    // Sends every command (replies resized to match); returns the first non-zero result.
    PIOErr SendMultiCommands(const std::vector<CommandVO>& commands,
                             std::vector<CommandVO>* replies);

    PIOErr Write(const uint8_t* bytes, int64_t* length);
    PIOErr Flush();
    PIOErr FlushChannel();

    const nuvel::String& Name() const;

    // The full IEEE 1284 device ID: the store's non-empty "InfoDeviceID", else read once per
    // back-end from the port (-101 when that fails; the vector then receives the empty cache).
    PIOErr GetDeviceIDFull(std::vector<uint8_t>* deviceID);
    // The store's "InfoDeviceID" of a name; -101, vector untouched, when missing or empty.
    static PIOErr GetDeviceIDFull(const nuvel::String& name, std::vector<uint8_t>* deviceID);
    // The store's printer name (as filled by OpenLibrary). Returns 0.
    PIOErr GetDeviceIDString(nuvel::String* text);
    // "RID:" up to the next ";", cached.
    PIOErr GetDeviceRegionString(nuvel::String* text);

    // -104 (text untouched) when the store knows no IPv4 address.
    PIOErr GetIPAddressString(nuvel::String* text);
    static PIOErr GetIPAddressString(const nuvel::String& name, nuvel::String* text);

    // A USB printer of the store whose device is present on the bus.
    bool IsPrinterBusy();
    static bool IsPrinterBusy(const nuvel::String& name);

    static void Quit() {}
    static void ClearAllLibCache() {}

  private:
    struct Pimpl;
    struct Pimpl_deleter {
        void operator()(Pimpl* pimpl) const;
    };

    PIOErr SendRecvD4(const CommandVO& command, CommandVO* reply);
    PIOErr SendRecvRemote(const CommandVO& command, CommandVO* reply);
    PIOErr SendRecvSNMP(const CommandVO& command, CommandVO* reply);

    std::unique_ptr<Pimpl, Pimpl_deleter> pimpl_;
};

}  // namespace printerIO
