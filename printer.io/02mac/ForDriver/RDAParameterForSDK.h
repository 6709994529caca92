#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "PropertyList.h"

namespace printerIO {

// The driver parameter list "RDAInfo.plist" of the main bundle (the executable's folder): pop-up
// button entries and the supported models with their "DeviceID", "MediaCategory" and
// "InkDutyRange". Every lookup answers null (nothing) when a step finds nothing; texts compare
// exactly and the last matching model wins.
//
// Thread-safe: `parameter` is read and replaced whole under the instance's mutex.
class RDAParameterForSDK {
  public:
    // The process-wide instance. Without the resource it is made without a parameter
    // dictionary; a resource that is no dictionary, or an empty one, gives null and stores
    // nothing, so the next call tries again.
    static std::shared_ptr<RDAParameterForSDK> sharedManager();

    plist::ValuePtr getDownLoadView() const;
    plist::ValuePtr getPopupButtonInfos() const;
    plist::ValuePtr getPopupButtonInfo(const std::string& key) const;
    // The "RegionPopupButton" entries with "ID" of every "PopupButton_Region_Living" entry set
    // to the locale's country code; the changed list is stored back into `parameter`.
    plist::ValuePtr getRegionPopupButton();
    plist::ValuePtr getVendorPopupButton() const;
    plist::ValuePtr getTypePopupButton() const;
    plist::ValuePtr getModels() const;
    // "Name" of the first "MediaCategory" entry whose "Param" is categoryID, in the last model
    // whose "DeviceID" is deviceID. Empty arguments count as missing.
    std::optional<std::string> getMediaCategoryNameKey(const std::string& deviceID,
                                                       const std::string& categoryID) const;
    // "InkDutyRange" of the last model whose "DeviceID" is deviceID.
    plist::ValuePtr getInkDutyRange(const std::string& deviceID) const;

    plist::ValuePtr parameter() const;
    void setParameter(plist::ValuePtr parameter);

  private:
    bool Init();

    mutable std::mutex mutex_;
    plist::ValuePtr parameter_;  // guarded by mutex_; a dictionary or null
};

}  // namespace printerIO
