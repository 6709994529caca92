// Run by StartDirGoneTest inside a removed directory (GoogleTest cannot start there). Exit
// status 0 when every check holds, else the number of the first that failed.
#include "IOPaths.h"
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
    return 0;
}
