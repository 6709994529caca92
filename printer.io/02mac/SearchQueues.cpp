/*
 * Pairs printers that a search has found with the print queues that lead to them, using the serial
 * number as the common key. The printers' serials are read first, through their stored addresses;
 * the queues are enumerated and opened only if at least one serial came back. The two sides are
 * then joined through a map from serial to queue names, and the names are written into the
 * caller's records. A printer without a match keeps the queueNames it came with.
 */
#include "SearchQueues.h"

#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "EnumPrinters.h"
#include "IOPaths.h"
#include "SearchedPrinterStore.h"
#include "SerialFromAddress.h"

namespace printerIO {

namespace {

// Queue names by the serial of the printer each queue leads to, one port open per queue.
std::map<std::string, std::vector<std::string>> QueuesBySerial(
    const std::set<std::string>& series) {
    std::map<std::string, std::vector<std::string>> queues;
    EnumPrinters enumerator(series, ZPT_FILEPATH());
    for (const ::PrinterInfo& queue : enumerator.printers()) {
        std::string serial;
        if (GetSerialIDFromAddr(queue.zptAddr(), &serial)) {
            // Two queues to one printer answer the same serial and so gather in one list; a queue
            // whose port gives no serial is left out.
            queues[serial].push_back(queue.queueName());
        }
    }
    return queues;
}

}  // namespace

void AttachQueueNames(const ISearchPrinter::ModelTable& models, std::vector<PrinterVO>* found) {
    if (models.empty() || found == nullptr || found->empty()) {
        return;
    }
    std::vector<std::pair<size_t, std::string>> serials;
    for (size_t i = 0; i < found->size(); ++i) {
        try {
            const PrinterVO& printer = (*found)[i];
            if (models.count(printer.printerName.ToUTF8String()) == 0) {
                continue;
            }
            std::vector<uint8_t> address;
            std::string serial;
            if (store::CopyPrinterAddress(printer.targetName.ToUTF8String(), &address, nullptr) &&
                GetSerialIDFromAddr(address, &serial)) {
                // The index ties a serial to its record, since skipped printers leave the two
                // vectors with different lengths.
                serials.emplace_back(i, serial);
            }
        } catch (const std::range_error&) {
            // a name that is no text has no queue
        }
    }
    if (serials.empty() || ZPT_FILEPATH().empty()) {
        return;
    }
    std::set<std::string> series;
    for (const auto& [name, unused] : models) {
        series.insert(name);
    }
    const std::map<std::string, std::vector<std::string>> queues = QueuesBySerial(series);
    for (const auto& [index, serial] : serials) {
        auto it = queues.find(serial);
        if (it != queues.end() && !it->second.empty()) {
            (*found)[index].queueNames = it->second;
        }
    }
}

}  // namespace printerIO
