#pragma once

#include <vector>

#include "ISearchPrinter.h"
#include "PrinterVO.h"

namespace printerIO {

// The search's queue step: for each found printer whose printerName is a key of `models`,
// reads its serial through its stored plug-in address, then gives it the names of the print
// queues of those models that lead to a printer of the same serial. Opens one port per such
// printer and one per queue; nothing without a table, a printer or a plug-in path.
// REQUIRES: the new store snapshot is in place (the addresses are read from it).
void AttachQueueNames(const ISearchPrinter::ModelTable& models, std::vector<PrinterVO>* found);

}  // namespace printerIO
