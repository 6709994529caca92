#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PropertyList.h"

// One print-queue port as EnumPrinters gives it. A plain value, in the global namespace (not
// PrinterLib::PrinterInfo). Not synchronised.
class PrinterInfo {
  public:
    PrinterInfo() = default;
    PrinterInfo(std::string series, std::string queue, printerIO::plist::Data zptAddr)
        : series_(std::move(series)), queueName_(std::move(queue)), zptAddr_(std::move(zptAddr)) {}
    virtual ~PrinterInfo() = default;
    PrinterInfo(const PrinterInfo&) = default;
    PrinterInfo(PrinterInfo&&) = default;
    PrinterInfo& operator=(const PrinterInfo&) = default;
    PrinterInfo& operator=(PrinterInfo&&) = default;

    const std::string& series() const { return series_; }
    void setSeries(std::string value) { series_ = std::move(value); }
    const std::string& queueName() const { return queueName_; }
    void setQueueName(std::string value) { queueName_ = std::move(value); }
    const std::string& serialNo() const { return serialNo_; }
    void setSerialNo(std::string value) { serialNo_ = std::move(value); }
    const printerIO::plist::Data& zptAddr() const { return zptAddr_; }
    void setZptAddr(printerIO::plist::Data value) { zptAddr_ = std::move(value); }

  private:
    std::string series_;              // model name of the queue's PPD ("InfoPrinterName")
    std::string queueName_;           // "InfoTargetName"
    std::string serialNo_;            // never set by the system
    printerIO::plist::Data zptAddr_;  // plug-in address ("InfoAddress")
};

namespace printerIO {

// The print-queue ports of a model set, enumerated once (ZPTPortMaker) and cached; an empty
// answer is not cached. One thread at a time.
class EnumPrinters {
  public:
    EnumPrinters(std::set<std::string> series, std::string zptPath)
        : series_(std::move(series)), zptPath_(std::move(zptPath)) {}

    const std::vector<::PrinterInfo>& printers();

  private:
    std::set<std::string> series_;
    std::string zptPath_;
    std::vector<::PrinterInfo> founds_;
};

}  // namespace printerIO
