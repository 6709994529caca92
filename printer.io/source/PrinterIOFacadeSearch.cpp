/*
 * Forwards searches and model names to static functions of ISearchPrinter and returns the search's
 * result code unchanged.
 */
#include "ISearchPrinter.h"
#include "PrinterIOFacade.h"

// The printer-search entry points of the facade; the search itself is ISearchPrinter's.
namespace printerIO {

PIOErr PrinterIOFacade::SearchPrinters(const SearchPrintersCallback& callback,
                                       const std::vector<std::string>& first,
                                       const std::vector<std::string>& second, bool targeted) {
    return ISearchPrinter::Search(callback, first, second, targeted);
}

PIOErr PrinterIOFacade::SearchPrinters(std::vector<PrinterVO>& printers) {
    // The callback fills this local list, which reaches the caller only on OK, so a failed search
    // leaves the caller's vector as it was. If the callback ran twice, the later list would win.
    std::vector<PrinterVO> found;
    const PIOErr result = ISearchPrinter::Search(
        [&found](std::vector<PrinterVO>&& list) { found = std::move(list); }, {}, {}, false);
    if (result == OK) {
        printers.swap(found);
    }
    return result;
}

void PrinterIOFacade::SetSearchPrintersModelName(
    std::unordered_map<std::string, std::string>&& models) {
    ISearchPrinter::SetSupportModels(std::move(models));
}

}  // namespace printerIO
