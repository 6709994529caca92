#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PropertyList.h"

// Read-side lookups in the searched-printer store, the property list that the printer search
// writes: printer name -> entry dictionary. Names are UTF-8.
//
// The store is read once per process, on first use (missing or unreadable: empty), and held as
// an immutable snapshot; lookups copy the snapshot pointer under a small mutex, so any thread
// may call them. Only the search replaces the snapshot, whole.
namespace printerIO {
namespace store {

// The current snapshot: a dictionary value, never null.
plist::ValuePtr AllPrintersInfo();

// Replaces the snapshot (the search, after writing the store). A null or non-dictionary value
// becomes an empty store.
void ReplaceAllPrintersInfo(plist::ValuePtr store);

// Replaces the snapshot, then writes it to SEARCHED_PRINTER_PATH atomically (a temporary file
// in the support folder, mode 0644, renamed over the store; a symlink there is replaced, never
// followed). True when the file was written; the snapshot is replaced either way.
bool SaveAllPrintersInfo(plist::ValuePtr store);

// "InfoAddress" (data) of the entry; *printerName (when given) set to "InfoPrinterName" when
// the entry has one. False, outputs untouched, without entry or address.
bool CopyPrinterAddress(const std::string& name, std::vector<uint8_t>* address,
                        std::string* printerName);

// The entry's "InfoIOXType" is the number 1.
bool IsUSBPrinter(const std::string& name);

// "InfoDeviceID" of the entry; an empty string counts as found.
bool GetDeviceIDFull(const std::string& name, std::string* deviceID);

// The printer's IPv4 address text: for USB entries only "InfoTCPIPAddress"; otherwise the
// name's IPv4 prefix, then the plug-in's address information, then "InfoTCPIPAddress". True
// only for a non-empty text; *address untouched otherwise.
bool GetIPAddress(const std::string& name, std::string* address);

// ZPT_FILEPATH; true when it is not empty (the bundle itself is not checked).
bool GetLibPath(std::string* path);

// The IPv4 address before the first ":" of a printer name: exactly four parts of 1-3 digits,
// each at most 255.
bool GetIPAddressFromPrinterName(const std::string& name, std::string* address);

// Asks the plug-in's address-information interface (execute operation 7) for the IPv4 address
// of a plug-in address. Loads the plug-in; may be slow; takes no lock.
bool GetIPAddressFromPrinterAddress(const std::vector<uint8_t>* plugInAddress,
                                    std::string* address);

}  // namespace store
}  // namespace printerIO
