#include "IOPaths.h"

#include <unistd.h>

#include <climits>

#include "SystemRoot.h"
#include "VorlanPaths.h"

namespace printerIO {

namespace {

std::string ReadWorkingDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string();
}

// Captures the start directory during static initialisation, before main can chdir.
// getcwd cannot end the process, so this is safe before main.
const bool s_startDirCaptured = !CURRENT_DIR().empty();

}  // namespace

const std::string& CURRENT_DIR() {
    static const std::string dir = ReadWorkingDirectory();
    return dir;
}

const std::string& ZPT_FILEPATH() {
    static const std::string path = CURRENT_DIR().empty() ? "" : CURRENT_DIR() + "/ZPTP.plugin";
    return path;
}

const std::string& SUPPORT_PRINTER_PATH() {
    // Never "/SupportPrinterList.plist" when the start directory is unknown.
    static const std::string path =
        CURRENT_DIR().empty() ? "" : CURRENT_DIR() + "/SupportPrinterList.plist";
    return path;
}

const std::string& SEARCHED_PRINTER_PATH() {
    static const std::string path =
        (Vorlan::GetWorkingPath() / "com.nuvel.SearchedPrinterList.plist").string();
    return path;
}

std::string SimulationReplyPath() {
    return nuvel::SystemPath("/Users/Shared/PrinterReply.plist");
}

std::string UsbDevicesRoot() {
    return nuvel::SystemPath("/sys/bus/usb/devices");
}

}  // namespace printerIO
