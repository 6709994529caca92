/*
 * Gives callers one object per printer that joins a port library with a mutex chosen by printer
 * name. Open waits for the mutex and TryOpen gives up at once; both then open the port, and Close
 * undoes the two in reverse order. The send and query methods here go straight to the library
 * without looking at the lock, so holding the printer is up to the caller's Open and Close.
 */
#include "PrinterIOFacade.h"

#include "IPrinterLibrary.h"
#include "Logger.h"
#include "Utility.h"

namespace printerIO {

// One table for the process, keyed by the printer name as wide text.
PrinterIOFacade::LockTable PrinterIOFacade::s_printerLocks;

PrinterIOFacade::PrinterIOFacade(const nuvel::String& printerName)
    : library_(std::make_unique<IPrinterLibrary>(printerName)) {}

PrinterIOFacade::~PrinterIOFacade() {
    Close(DefaultChannel);
}

PIOErr PrinterIOFacade::Open(Channel /*channel*/, void* /*parameter*/) {
    // A second Open keeps the mutex it owns: locking an owned unique_lock again would throw.
    if (!lock_.owns_lock()) {
        boost::shared_ptr<boost::mutex> mutex =
            s_printerLocks.Get<boost::mutex>(static_cast<std::wstring>(library_->Name()));
        if (!mutex) {
            return BadMemory;
        }
        // The lock keeps a plain pointer to the mutex and the local shared_ptr ends with this
        // block, so the table has to keep the mutex alive.
        lock_ = boost::unique_lock<boost::mutex>(*mutex);
    }
    return OpenLibraryLocked();
}

PIOErr PrinterIOFacade::TryOpen(Channel /*channel*/, void* /*parameter*/) {
    if (!lock_.owns_lock()) {
        boost::shared_ptr<boost::mutex> mutex =
            s_printerLocks.Get<boost::mutex>(static_cast<std::wstring>(library_->Name()));
        if (!mutex) {
            return BadMemory;
        }
        // Tried on a local lock, so a busy printer leaves lock_ as it was.
        boost::unique_lock<boost::mutex> attempt(*mutex, boost::try_to_lock);
        if (!attempt.owns_lock()) {
            return PrinterBusy;
        }
        lock_ = std::move(attempt);
    }
    return OpenLibraryLocked();
}

// Called with the mutex held. A failed open does not release it: the mutex stays owned until Close
// or the destructor, and a repeated Open then only retries the port.
PIOErr PrinterIOFacade::OpenLibraryLocked() {
    try {
        return library_->OpenLibrary();
    } catch (const std::exception& e) {
        nuvel::Logger::GetLogger()->LogTrace("Open", __LINE__,
                                             nuvel::string_util::JoinString("error: ", e.what()));
        return Fatal;
    }
}

PIOErr PrinterIOFacade::Close(Channel /*channel*/) {
    // The port goes first, then the mutex, so the next holder finds the port closed.
    library_->CloseLibrary();
    // Unlocking a unique_lock that owns nothing throws, and Close also runs from the destructor of
    // a facade that was not opened.
    if (lock_.owns_lock()) {
        lock_.unlock();
    }
    lock_ = boost::unique_lock<boost::mutex>();
    return OK;
}

PIOErr PrinterIOFacade::Send(const CommandVO& command, CommandVO* reply) {
    return library_->Send(command, reply);
}

PIOErr PrinterIOFacade::SendThrough(const CommandVO& data, bool spooler) {
    return spooler ? library_->SendThroughWithSpooler(data) : library_->SendThrough(data);
}

PIOErr PrinterIOFacade::SendMultiCommands(const std::vector<CommandVO>& commands,
                                          std::vector<CommandVO>* replies) {
    return library_->SendMultiCommands(commands, replies);
}

PIOErr PrinterIOFacade::GetStatus(CommandVO* status) {
    return library_->GetStatus(status);
}

PIOErr PrinterIOFacade::GetIPAddressString(nuvel::String* text) {
    return library_->GetIPAddressString(text);
}

PIOErr PrinterIOFacade::GetIPAddressString(const nuvel::String& printerName, nuvel::String* text) {
    return IPrinterLibrary::GetIPAddressString(printerName, text);
}

bool PrinterIOFacade::IsBusy() {
    return library_->IsPrinterBusy();
}

bool PrinterIOFacade::IsBusy(const nuvel::String& printerName) {
    return IPrinterLibrary::IsPrinterBusy(printerName);
}

void PrinterIOFacade::Quit() {
    IPrinterLibrary::Quit();
}

void PrinterIOFacade::ClearAllLibCache() {
    IPrinterLibrary::ClearAllLibCache();
}

}  // namespace printerIO
