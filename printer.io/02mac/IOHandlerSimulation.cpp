#include <cstdio>
#include <cstring>
#include <string>

#include "IOHandler.h"
#include "IOPaths.h"
#include "PropertyList.h"

// Simulation mode (port kind 1000): the reply file maps request keys to replies, "Remote" for
// writes and "D4" for control exchanges. It is read again at every call, so an edit between two
// calls is seen, and it is opened without following symlinks: it lies in a world-writable
// folder.

namespace printerIO {

namespace {

// Frozen: reply files are keyed by this form. Each byte as "%02X" of its value taken as a
// signed 8-bit number, so 7F gives "7F" and 80 gives "FFFFFF80".
std::string RequestKey(const uint8_t* bytes, int64_t length) {
    std::string key;
    for (int64_t i = 0; bytes != nullptr && i < length; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%02X",
                      static_cast<unsigned>(static_cast<int>(static_cast<int8_t>(bytes[i]))));
        key += digits;
    }
    return key;
}

// The reply served for a request in one section of the reply file, or null.
plist::ValuePtr FindReply(const char* section, const uint8_t* bytes, int64_t length) {
    plist::ValuePtr root = plist::ReadFile(SimulationReplyPath(), true);
    const plist::Value* replies = plist::Member(root.get(), section);
    if (replies == nullptr || replies->AsDict() == nullptr) {
        return nullptr;
    }
    auto it = replies->AsDict()->find(RequestKey(bytes, length));
    if (it == replies->AsDict()->end() || it->second->AsData() == nullptr) {
        return nullptr;
    }
    return it->second;
}

constexpr int32_t kNothingServed = -43;

}  // namespace

int32_t IOHandler::SimulatedWrite(const uint8_t* bytes, int64_t* length) {
    // Always 0: the entry and exit sequences have no key and must not stop the exchange.
    if (length == nullptr || pendingReply_) {
        return 0;
    }
    try {
        plist::ValuePtr reply = FindReply("Remote", bytes, *length);
        if (reply) {
            pendingReply_ = std::make_unique<std::vector<uint8_t>>(*reply->AsData());
        }
    } catch (const std::exception&) {
        pendingReply_.reset();
    }
    return 0;
}

int32_t IOHandler::SimulatedRead(uint8_t* buffer, int64_t* length) {
    std::unique_ptr<std::vector<uint8_t>> reply = std::move(pendingReply_);
    if (length == nullptr) {
        return -1;
    }
    if (!reply || buffer == nullptr || *length < 0 ||
        reply->size() > static_cast<uint64_t>(*length)) {
        *length = 0;
        return kNothingServed;
    }
    if (!reply->empty()) {
        std::memcpy(buffer, reply->data(), reply->size());
    }
    *length = static_cast<int64_t>(reply->size());
    return 0;
}

int32_t IOHandler::SimulatedControl(NvControlElement* element) {
    if (element == nullptr) {
        return -1;
    }
    try {
        plist::ValuePtr reply = FindReply("D4", element->request, element->requestLength);
        const plist::Data* data = reply ? reply->AsData() : nullptr;
        if (data != nullptr && element->reply != nullptr && element->replyLength >= 0 &&
            data->size() <= static_cast<uint64_t>(element->replyLength)) {
            if (!data->empty()) {
                std::memcpy(element->reply, data->data(), data->size());
            }
            element->replyLength = static_cast<int64_t>(data->size());
            return 0;
        }
    } catch (const std::exception&) {
    }
    element->replyLength = 0;
    return kNothingServed;
}

}  // namespace printerIO
