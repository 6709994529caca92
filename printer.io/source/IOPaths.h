#pragma once

#include <string>

// Every fixed path of the I/O library, built in one place. Fixed system paths go through
// nuvel::SystemPath, so tests relocate them with NUVEL_ROOT.
namespace printerIO {

// The process's working directory at start-up ("" when it could not be read).
const std::string& CURRENT_DIR();

// CURRENT_DIR + "/ZPTP.plugin", the I/O plug-in bundle; "" when CURRENT_DIR is "", so nothing
// is ever loaded from "/ZPTP.plugin".
const std::string& ZPT_FILEPATH();

// CURRENT_DIR + "/SupportPrinterList.plist" (read by the printer search only); "" when
// CURRENT_DIR is "".
const std::string& SUPPORT_PRINTER_PATH();

// The support folder + "com.nuvel.SearchedPrinterList.plist". Computed on first use: finding
// the support folder ends the process when it is missing.
const std::string& SEARCHED_PRINTER_PATH();

// The simulation-mode reply file "/Users/Shared/PrinterReply.plist" under the root.
std::string SimulationReplyPath();

// The USB device listing "/sys/bus/usb/devices" under the root.
std::string UsbDevicesRoot();

}  // namespace printerIO
