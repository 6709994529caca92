// Run by StartDirGoneTest inside a removed directory (GoogleTest cannot start there). Exit
// status 0 when every check holds, else the number of the first that failed.
#include <cstdlib>
#include <string>

#include "IOPaths.h"
#include "ISearchPrinter.h"
#include "PrinterIOFacade.h"

int main() {
    if (!printerIO::CURRENT_DIR().empty()) {
        return 1;
    }
    if (!printerIO::ZPT_FILEPATH().empty()) {
        return 2;
    }
    printerIO::PrinterIOFacade facade(nuvel::String("P"));
    if (facade.Open() != NoFile) {
        return 3;
    }
    nuvel::String text;
    if (facade.GetIPAddressString(&text) != PrinterNotSupported) {
        return 4;  // no plug-in to ask for the address
    }
    if (!printerIO::SUPPORT_PRINTER_PATH().empty()) {
        return 5;  // never "/SupportPrinterList.plist"
    }
    // A search broadcasts LNDP: only inside the private network.
    const char* netns = std::getenv("NUVEL_IN_NETNS");
    if (netns != nullptr && std::string(netns) == "1") {
        int calls = 0;
        auto callback = [&calls](std::vector<printerIO::PrinterVO>&&) { ++calls; };
        if (printerIO::ISearchPrinter::Search(callback, {}, {}, false) != NoFile || calls != 0) {
            return 6;
        }
    }
    return 0;
}
