/*
 * Loads a property-list file into a tree of shared values and answers lookups by walking it from
 * the top. Most getters take the current root under the mutex and walk it after unlocking. This
 * works because the code here never edits a stored tree: getRegionPopupButton builds new
 * containers along the changed path and swaps the root, so a caller with an older value keeps it
 * intact.
 */
#include "RDAParameterForSDK.h"

#include "MainBundle.h"
#include "RDASystemEnvironmentForSDK.h"

namespace printerIO {

namespace {

std::mutex s_sharedMutex;
std::shared_ptr<RDAParameterForSDK> s_shared;  // guarded by s_sharedMutex

const char kDownloadView[] = "DownloadView";
const char kPopupButtonInfo[] = "PopupButtonInfo";
const char kRegionPopupButton[] = "RegionPopupButton";
const char kRegionLiving[] = "PopupButton_Region_Living";

// The member `key` of a dictionary value, or null.
plist::ValuePtr MemberOf(const plist::ValuePtr& dict, const std::string& key) {
    // Null or a non-dictionary gives null, so calls can be chained without checks between them.
    const plist::Dict* members = dict != nullptr ? dict->AsDict() : nullptr;
    if (members == nullptr) {
        return nullptr;
    }
    auto it = members->find(key);
    return it != members->end() ? it->second : nullptr;
}

// A member that is missing or is no string compares as false, even against an empty text.
bool TextMemberIs(const plist::ValuePtr& dict, const std::string& key, const std::string& text) {
    plist::ValuePtr member = MemberOf(dict, key);
    const std::string* value = member != nullptr ? member->AsString() : nullptr;
    return value != nullptr && *value == text;
}

// A copy of `dict` with `key` set to `value`; a non-dictionary becomes a new dictionary.
plist::ValuePtr WithMember(const plist::ValuePtr& dict, const std::string& key,
                           plist::ValuePtr value) {
    // Copies one level only: the other members remain shared with the old dictionary, which is
    // left unchanged for those who still hold it.
    plist::Dict members;
    if (dict != nullptr && dict->AsDict() != nullptr) {
        members = *dict->AsDict();
    }
    members[key] = std::move(value);
    return std::make_shared<plist::Value>(std::move(members));
}

}  // namespace

std::shared_ptr<RDAParameterForSDK> RDAParameterForSDK::sharedManager() {
    std::lock_guard<std::mutex> lock(s_sharedMutex);
    if (!s_shared) {
        // Built and filled under the shared mutex, so no other thread gets the instance before its
        // parameter is set.
        auto made = std::make_shared<RDAParameterForSDK>();
        if (made->Init()) {
            s_shared = std::move(made);
        }
    }
    return s_shared;
}

bool RDAParameterForSDK::Init() {
    const std::string path = MainBundleResourcePath("RDAInfo", "plist");
    if (path.empty()) {
        // Counts as success, so the instance is kept and a file that appears later is not picked
        // up by it.
        return true;
    }
    plist::ValuePtr parameter = plist::ReadFile(path, false);
    const plist::Dict* dict = parameter != nullptr ? parameter->AsDict() : nullptr;
    if (dict == nullptr || dict->empty()) {
        return false;
    }
    setParameter(std::move(parameter));
    return true;
}

plist::ValuePtr RDAParameterForSDK::parameter() const {
    // The returned pointer keeps this tree alive even if setParameter replaces it a moment later.
    std::lock_guard<std::mutex> lock(mutex_);
    return parameter_;
}

void RDAParameterForSDK::setParameter(plist::ValuePtr parameter) {
    std::lock_guard<std::mutex> lock(mutex_);
    parameter_ = std::move(parameter);
}

plist::ValuePtr RDAParameterForSDK::getDownLoadView() const {
    return MemberOf(parameter(), kDownloadView);
}

plist::ValuePtr RDAParameterForSDK::getPopupButtonInfos() const {
    return MemberOf(getDownLoadView(), kPopupButtonInfo);
}

plist::ValuePtr RDAParameterForSDK::getPopupButtonInfo(const std::string& key) const {
    return MemberOf(getPopupButtonInfos(), key);
}

plist::ValuePtr RDAParameterForSDK::getRegionPopupButton() {
    // Taken before the instance's mutex: the two locks never nest the other way.
    std::shared_ptr<RDASystemEnvironmentForSDK> environment =
        RDASystemEnvironmentForSDK::sharedManager();
    const std::string country = environment != nullptr ? environment->countryCode() : "";

    // Held from reading parameter_ to storing the new root; otherwise a setParameter call in
    // between would be overwritten by a tree built from the old one.
    std::lock_guard<std::mutex> lock(mutex_);
    // Walks parameter_ directly because parameter() and the getters built on it would lock mutex_
    // again, and std::mutex is not recursive.
    plist::ValuePtr view = MemberOf(parameter_, kDownloadView);
    plist::ValuePtr infos = MemberOf(view, kPopupButtonInfo);
    plist::ValuePtr entries = MemberOf(infos, kRegionPopupButton);
    const plist::Array* list = entries != nullptr ? entries->AsArray() : nullptr;
    // Without a list or a country code the stored value is returned as it is, which may be null.
    if (list == nullptr || country.empty()) {
        return entries;
    }
    plist::Array changed;
    bool anyChange = false;
    for (const plist::ValuePtr& entry : *list) {
        // With country "FR", a living-region entry whose ID is "US" or missing is replaced by a
        // copy with "FR". One that already has "FR", and entries with other names, are shared as
        // they are.
        if (TextMemberIs(entry, "name", kRegionLiving) && !TextMemberIs(entry, "ID", country)) {
            changed.push_back(WithMember(entry, "ID", std::make_shared<plist::Value>(country)));
            anyChange = true;
        } else {
            changed.push_back(entry);
        }
    }
    // A repeated call for the same country ends here, with no new tree and no store.
    if (!anyChange) {
        return entries;
    }
    auto newEntries = std::make_shared<plist::Value>(std::move(changed));
    // Rebuilt from the inside out: the list goes into the button infos, these into the view, and
    // the view into the root. Siblings at each level are carried over.
    parameter_ = WithMember(
        parameter_, kDownloadView,
        WithMember(view, kPopupButtonInfo, WithMember(infos, kRegionPopupButton, newEntries)));
    return newEntries;
}

plist::ValuePtr RDAParameterForSDK::getVendorPopupButton() const {
    return getPopupButtonInfo("VendorPopupButton");
}

plist::ValuePtr RDAParameterForSDK::getTypePopupButton() const {
    return getPopupButtonInfo("TypePopupButton");
}

plist::ValuePtr RDAParameterForSDK::getModels() const {
    return MemberOf(parameter(), "Model");
}

std::optional<std::string> RDAParameterForSDK::getMediaCategoryNameKey(
    const std::string& deviceID, const std::string& categoryID) const {
    if (deviceID.empty() || categoryID.empty()) {
        return std::nullopt;
    }
    plist::ValuePtr models = getModels();
    const plist::Array* list = models != nullptr ? models->AsArray() : nullptr;
    if (list == nullptr) {
        return std::nullopt;
    }
    // The loop goes on after a match, so a later model with the same DeviceID overrides an earlier
    // one. A later match that has no such category or no text name leaves the earlier answer in
    // place.
    std::optional<std::string> answer;
    for (const plist::ValuePtr& model : *list) {
        if (!TextMemberIs(model, "DeviceID", deviceID)) {
            continue;
        }
        plist::ValuePtr categories = MemberOf(model, "MediaCategory");
        const plist::Array* entries = categories != nullptr ? categories->AsArray() : nullptr;
        if (entries == nullptr) {
            continue;
        }
        for (const plist::ValuePtr& entry : *entries) {
            if (TextMemberIs(entry, "Param", categoryID)) {
                plist::ValuePtr name = MemberOf(entry, "Name");
                if (name != nullptr && name->AsString() != nullptr) {
                    answer = *name->AsString();
                }
                // Ends the search in this model even when the entry had no usable name; a second
                // entry with the same Param is not tried.
                break;
            }
        }
    }
    return answer;
}

plist::ValuePtr RDAParameterForSDK::getInkDutyRange(const std::string& deviceID) const {
    if (deviceID.empty()) {
        return nullptr;
    }
    plist::ValuePtr models = getModels();
    const plist::Array* list = models != nullptr ? models->AsArray() : nullptr;
    if (list == nullptr) {
        return nullptr;
    }
    plist::ValuePtr answer;
    for (const plist::ValuePtr& model : *list) {
        if (TextMemberIs(model, "DeviceID", deviceID)) {
            // Assigned for each match, unlike the name lookup above: if two models share the
            // DeviceID and the second has no range, the answer is null.
            answer = MemberOf(model, "InkDutyRange");
        }
    }
    return answer;
}

}  // namespace printerIO
