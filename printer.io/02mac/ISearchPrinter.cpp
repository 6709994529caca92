/*
 * Holds the state that searches share: the lock that lets one search run at a time, and the
 * supported-model table, which is replaced or copied whole under its own mutex, so no reference to
 * it gets out.
 */
#include "ISearchPrinter.h"

#include "IOPaths.h"

namespace printerIO {

std::mutex ISearchPrinter::s_searchlock;
std::mutex ISearchPrinter::s_supportModelsLock;
ISearchPrinter::ModelTable ISearchPrinter::s_supportModels;

nuvel::String ISearchPrinter::GetLibraryPath() {
    return nuvel::String(ZPT_FILEPATH());
}

void ISearchPrinter::SetSupportModels(ModelTable&& models) {
    ModelTable replaced;
    {
        std::lock_guard<std::mutex> lock(s_supportModelsLock);
        replaced.swap(s_supportModels);
        s_supportModels = std::move(models);
    }
    // The old table is freed outside the lock.
}

ISearchPrinter::ModelTable ISearchPrinter::GetSupportModels() {
    std::lock_guard<std::mutex> lock(s_supportModelsLock);
    return s_supportModels;
}

}  // namespace printerIO
