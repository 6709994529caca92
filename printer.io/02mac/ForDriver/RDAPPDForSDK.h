#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

typedef struct _http_s http_t;
struct ppd_file_s;

namespace printerIO {

// Reads a print queue's PPD file: whether it belongs to a supported model, its model name and
// product. The properties describe the last PPD read; the queue lister reads them right after
// each read, so reads come from one thread at a time (the printer search's lock). Each property
// on its own is read and written under the instance's mutex.
class RDAPPDForSDK {
  public:
    // The process-wide instance (never null).
    static std::shared_ptr<RDAPPDForSDK> sharedManager();

    // The value of the attribute (name, spec) of an open PPD as UTF-8 text; nothing without a
    // PPD or name, when it has no such attribute, or when the value is not valid UTF-8.
    std::optional<std::string> getAttributeValue(ppd_file_s* ppd, const char* name,
                                                 const char* spec) const;
    // "ModelName" contains the "DeviceID" of some model of the driver parameter list.
    bool isMatchDeviceID(ppd_file_s* ppd) const;
    // "NVIJCustomMediaTool" is exactly "True", or else isMatchDeviceID.
    bool isCorrespondingDock(ppd_file_s* ppd) const;
    // Fetches the queue's PPD from the scheduler of `session` (null: a connection of its own),
    // reads it and removes the fetched copy. On failure the properties keep their values.
    bool readWithPrinterID(const std::string& queueID, http_t* session = nullptr);

    bool correspondence() const;
    void setCorrespondence(bool value);
    bool airPrintQueue() const;
    void setAirPrintQueue(bool value);
    std::optional<std::string> modelName() const;
    void setModelName(std::optional<std::string> value);
    std::optional<std::string> product() const;
    void setProduct(std::optional<std::string> value);

  private:
    mutable std::mutex mutex_;
    bool correspondence_ = false;           // guarded by mutex_
    bool airPrintQueue_ = false;            // guarded by mutex_; never set by the system
    std::optional<std::string> modelName_;  // guarded by mutex_; "ModelName"
    std::optional<std::string> product_;    // guarded by mutex_; "Product"
};

}  // namespace printerIO
