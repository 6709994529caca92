/*
 * Turns the port maker's property list into PrinterInfo values on the first call and answers later
 * calls from founds_.
 */
#include "EnumPrinters.h"

#include "ZPTPortMaker.h"

namespace printerIO {

namespace {

std::string TextMember(const plist::ValuePtr& port, const char* key) {
    const plist::Value* member = plist::Member(port.get(), key);
    const std::string* text = member != nullptr ? member->AsString() : nullptr;
    return text != nullptr ? *text : std::string();
}

}  // namespace

// The reference points at founds_, so it is valid only while this object lives. After an empty
// answer the next call enumerates again.
const std::vector<::PrinterInfo>& EnumPrinters::printers() {
    if (!founds_.empty()) {
        return founds_;
    }
    ZPTPortMaker maker(zptPath_, series_, nullptr);
    const plist::Value* ports = plist::Member(maker.GetList().get(), "InfoPrinterList");
    if (const plist::Array* list = ports != nullptr ? ports->AsArray() : nullptr) {
        for (const plist::ValuePtr& port : *list) {
            const plist::Value* address = plist::Member(port.get(), "InfoAddress");
            const plist::Data* bytes = address != nullptr ? address->AsData() : nullptr;
            // A port with a missing name or address is still listed, with an empty text or empty
            // data in that place.
            founds_.emplace_back(TextMember(port, "InfoPrinterName"),
                                 TextMember(port, "InfoTargetName"),
                                 bytes != nullptr ? *bytes : plist::Data());
        }
    }
    return founds_;
}

}  // namespace printerIO
