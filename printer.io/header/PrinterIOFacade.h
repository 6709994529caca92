#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/unordered_map.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CommandVO.h"
#include "ISearchPrinter.h"
#include "LockedMapImpl.h"
#include "NVString.h"
#include "PIOErr.h"
#include "PrinterVO.h"

namespace printerIO {

class IPrinterLibrary;

// One open printer for the length of one operation: the only way from the printer library
// to a printer. Construct, Open (check the result), exchange, delete; deletion closes.
//
// While open, the facade holds the printer's I/O mutex (from s_printerLocks), so two
// operations on one printer never exchange commands at the same time, in any thread. The mutex
// is not recursive: a thread that holds an open facade for a printer must not open a second
// one for the same printer. A facade itself is used by one thread at a time. Lock order:
// facade instance mutex -> monitoring semaphore -> this mutex -> short inner locks.
//
// No operation throws. Results are PIOErr values.
class PrinterIOFacade {
  public:
    // Channel selector; only 0 is used, and it is ignored.
    enum Channel : int32_t {
        DefaultChannel = 0,
    };

    using LockTable = nuvel::_LockedMapImpl<
        boost::unordered_map<const std::wstring, boost::shared_ptr<boost::mutex>>,
        const std::wstring, boost::mutex>;
    // Printer name (wide, exact) -> its I/O mutex; entries live for the whole process.
    static LockTable s_printerLocks;

    // Builds the back-end for the name; locks and opens nothing.
    explicit PrinterIOFacade(const nuvel::String& printerName);
    virtual ~PrinterIOFacade();

    PrinterIOFacade(const PrinterIOFacade&) = delete;
    PrinterIOFacade& operator=(const PrinterIOFacade&) = delete;

    // Takes the printer's I/O mutex (waiting as long as needed; kept when already owned), then
    // opens the back-end: 0, or -6 (not in the store), -4 (no plug-in path), -102 (refused).
    // The mutex stays held after a failure, until Close or destruction.
    PIOErr Open(Channel channel = DefaultChannel, void* parameter = nullptr);
    // As Open without waiting: -103, lock left empty and back-end untouched, when another
    // facade holds the mutex.
    PIOErr TryOpen(Channel channel = DefaultChannel, void* parameter = nullptr);
    // Closes the back-end's port, then releases the mutex when held. Returns 0.
    PIOErr Close(Channel channel = DefaultChannel);

    // One command exchange; `reply` may be null.
    PIOErr Send(const CommandVO& command, CommandVO* reply);
    // Raw data inside the remote-mode envelope, no reply.
    PIOErr SendThrough(const CommandVO& data, bool spooler);
    // Sends every command; `replies` is resized to match. The first failure is returned.
    PIOErr SendMultiCommands(const std::vector<CommandVO>& commands,
                             std::vector<CommandVO>* replies);
    // The whole content of a file (UTF-8 path): -4 missing, empty, a folder or unreadable;
    // -20 above 2147483647 bytes (never read).
    PIOErr SendSpooler(const std::string& path);
    // On 0 the record's bytes hold the printer's status record.
    PIOErr GetStatus(CommandVO* status);

    // The "DES:" field of the open printer's device ID; -10 when not open, -101 when absent.
    PIOErr GetDeviceIDString(nuvel::String* text);
    // The same from the searched-printer store only; opens nothing.
    static PIOErr GetDeviceIDString(const nuvel::String& printerName, nuvel::String* text);
    // The "RID:" field of the open printer's device ID.
    PIOErr GetDeviceRegionString(nuvel::String* text);

    // The IPv4 address from the store and the plug-in; -104 when there is none.
    PIOErr GetIPAddressString(nuvel::String* text);
    static PIOErr GetIPAddressString(const nuvel::String& printerName, nuvel::String* text);

    // True for a USB printer of the store that is present on the bus. Needs no open port.
    bool IsBusy();
    static bool IsBusy(const nuvel::String& printerName);

    static void Quit();
    static void ClearAllLibCache();

    // The printer search (ISearchPrinter::Search); any thread, searches never overlap.
    static PIOErr SearchPrinters(const SearchPrintersCallback& callback,
                                 const std::vector<std::string>& first,
                                 const std::vector<std::string>& second, bool targeted);
    // A search of the local ports only (no addresses, not targeted); on OK the found list is
    // swapped into `printers`, which is untouched otherwise.
    static PIOErr SearchPrinters(std::vector<PrinterVO>& printers);
    // Replaces the model-name table of the search's queue step. Must not run during a search.
    static void SetSearchPrintersModelName(std::unordered_map<std::string, std::string>&& models);

  private:
    // REQUIRES: lock_ owns the mutex.
    PIOErr OpenLibraryLocked();

    boost::unique_lock<boost::mutex> lock_;     // empty until Open; then owns the I/O mutex
    std::unique_ptr<IPrinterLibrary> library_;  // the back-end for this printer
};

}  // namespace printerIO
