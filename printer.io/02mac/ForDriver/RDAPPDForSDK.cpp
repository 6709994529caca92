// The PPD calls of libcups are deprecated, but they are the interface the driver gives.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "RDAPPDForSDK.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <stdexcept>

#include "CupsSession.h"
#include "NVString.h"
#include "RDAParameterForSDK.h"

namespace printerIO {

namespace {

// Covers only the creation and handing out of the shared pointer; the properties have a mutex of
// their own in the instance.
std::mutex s_sharedMutex;
std::shared_ptr<RDAPPDForSDK> s_shared;  // guarded by s_sharedMutex

// The converted text is thrown away: the conversion runs only for the range_error it raises on
// malformed bytes.
bool IsUTF8(const std::string& text) {
    try {
        nuvel::String::FromUTF8String(text);
        return true;
    } catch (const std::range_error&) {
        return false;
    }
}

// Lets unique_ptr close the PPD on every way out of readWithPrinterID.
struct PPDClose {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

}  // namespace

std::shared_ptr<RDAPPDForSDK> RDAPPDForSDK::sharedManager() {
    std::lock_guard<std::mutex> lock(s_sharedMutex);
    if (!s_shared) {
        s_shared = std::make_shared<RDAPPDForSDK>();
    }
    return s_shared;
}

std::optional<std::string> RDAPPDForSDK::getAttributeValue(ppd_file_s* ppd, const char* name,
                                                           const char* spec) const {
    if (ppd == nullptr || name == nullptr) {
        return std::nullopt;
    }
    // A null spec matches the first attribute with this name, whatever its spec is.
    ppd_attr_t* attribute = ppdFindAttr(ppd, name, spec);
    if (attribute == nullptr || attribute->value == nullptr) {
        return std::nullopt;
    }
    // Copied because the attribute's text belongs to the open PPD and is gone after ppdClose.
    std::string value = attribute->value;
    if (!IsUTF8(value)) {
        return std::nullopt;
    }
    return value;
}

bool RDAPPDForSDK::isMatchDeviceID(ppd_file_s* ppd) const {
    const std::optional<std::string> model = getAttributeValue(ppd, "ModelName", nullptr);
    if (!model) {
        return false;
    }
    // A null manager or a missing model list counts as no match, not as an error.
    std::shared_ptr<RDAParameterForSDK> parameters = RDAParameterForSDK::sharedManager();
    plist::ValuePtr models = parameters != nullptr ? parameters->getModels() : nullptr;
    const plist::Array* list = models != nullptr ? models->AsArray() : nullptr;
    if (list == nullptr) {
        return false;
    }
    for (const plist::ValuePtr& entry : *list) {
        const plist::Value* deviceID = plist::Member(entry.get(), "DeviceID");
        const std::string* text = deviceID != nullptr ? deviceID->AsString() : nullptr;
        // A case-sensitive substring test: "X100" is found in "ABC X100 series", but "x100" is
        // not. An empty DeviceID would match any model name, since find then returns 0.
        if (text != nullptr && model->find(*text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool RDAPPDForSDK::isCorrespondingDock(ppd_file_s* ppd) const {
    // Asked first, so a queue marked "True" is accepted without the parameter list. Other
    // spellings, such as "true", fall through to the model test.
    const std::optional<std::string> tool = getAttributeValue(ppd, "NVIJCustomMediaTool", nullptr);
    if (tool && *tool == "True") {
        return true;
    }
    return isMatchDeviceID(ppd);
}

bool RDAPPDForSDK::readWithPrinterID(const std::string& queueID, http_t* session) {
    // Declared at function level so that a connection opened here stays open until the PPD has
    // been fetched; a session passed in is never closed here.
    std::optional<CupsSession> own;
    if (session == nullptr) {
        own.emplace();
        session = own->get();
        if (session == nullptr) {
            return false;
        }
    }
    // The zero time and the empty name tell libcups that there is no cached copy, so it creates a
    // temporary file and writes its name into the buffer. With a real time the answer could be
    // "not modified", which the test below would treat as a failure.
    time_t modified = 0;
    char file[1024] = "";
    if (cupsGetPPD3(session, queueID.c_str(), &modified, file, sizeof(file)) != HTTP_STATUS_OK) {
        return false;
    }
    // The fetched copy is the caller's: read it, then remove it.
    std::unique_ptr<ppd_file_t, PPDClose> ppd(ppdOpenFile(file));
    ::unlink(file);
    if (!ppd) {
        return false;
    }
    // The three values are read while the PPD is open and before the first setter runs. An absent
    // attribute is stored as nothing, so the model name or product of the previous queue does not
    // linger. Each setter locks separately, so a reader on another thread can see values of two
    // queues mixed.
    const bool corresponding = isCorrespondingDock(ppd.get());
    std::optional<std::string> model = getAttributeValue(ppd.get(), "ModelName", nullptr);
    std::optional<std::string> product = getAttributeValue(ppd.get(), "Product", nullptr);
    setCorrespondence(corresponding);
    setModelName(std::move(model));
    setProduct(std::move(product));
    return true;
}

bool RDAPPDForSDK::correspondence() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return correspondence_;
}

void RDAPPDForSDK::setCorrespondence(bool value) {
    std::lock_guard<std::mutex> lock(mutex_);
    correspondence_ = value;
}

bool RDAPPDForSDK::airPrintQueue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return airPrintQueue_;
}

void RDAPPDForSDK::setAirPrintQueue(bool value) {
    std::lock_guard<std::mutex> lock(mutex_);
    airPrintQueue_ = value;
}

// Returns a copy made under the lock, so the caller holds no reference into a value that a setter
// may replace.
std::optional<std::string> RDAPPDForSDK::modelName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return modelName_;
}

void RDAPPDForSDK::setModelName(std::optional<std::string> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    modelName_ = std::move(value);
}

std::optional<std::string> RDAPPDForSDK::product() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return product_;
}

void RDAPPDForSDK::setProduct(std::optional<std::string> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    product_ = std::move(value);
}

}  // namespace printerIO
