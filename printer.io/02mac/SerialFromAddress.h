#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The printer's serial number through its plug-in port, for the search's queue step.
namespace printerIO {

// The error callback the search gives the plug-in port. Returns 0 and touches nothing; the
// plug-in may call it on its own threads.
struct ZPTErrorCallback {
    static int32_t callbackError(void* context, int32_t code, const char* text);
};

// Opens a port for the plug-in address (ZPT_FILEPATH), reads its status record and answers the
// value of field 0x40, else of field 0x1F, as UTF-8 text. False, *serial untouched, when there
// is no plug-in path or address, the port does not open (a busy port among them), the status
// fails, no header "@BDC ST2\r\n" starts at offsets 0-245 of the 257 status bytes, no field lies
// within the body, or the value is empty or not valid UTF-8. Takes no lock: the plug-in keeps
// other processes off a port that is in use.
bool GetSerialIDFromAddr(const std::vector<uint8_t>& address, std::string* serial);

// The serial field of a status buffer (the part of GetSerialIDFromAddr after the port read).
bool SerialFromStatus(const uint8_t* status, size_t size, std::string* serial);

}  // namespace printerIO
