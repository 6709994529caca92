/*
 * Converts between JSON envelopes and a message object that is a request, a reply or an event.
 * Parse tries the three forms in turn; each fills the shared fields and sets kind last, so the
 * fields are meaningful only after Parse has returned true. Assemble goes the other way and
 * chooses the form by kind. SetReply and SetEvent clear the object through Init before filling it
 * as a new outgoing message.
 */
#include "VorlanMessageFormat.h"

#include "JsonNesting.h"
#include "TruncateTowardZero.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace Vorlan {

namespace {

// Null stands for both a missing member and one of the wrong type, so callers treat the two alike.
// The pointer leads into object and is valid only while that member exists.
template <class T>
const T* Member(const picojson::object& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->second.is<T>()) {
        return nullptr;
    }
    return &it->second.get<T>();
}

// A reply's "result" truncated toward zero; outside the 32-bit range it is BadArguments.
int32_t ResultFromNumber(double number) {
    // 3.9 gives 3 and -3.9 gives -3, while 3000000000 does not fit and gives -1.
    int32_t result = -1;
    return nuvel::TruncateTowardZero(number, result) ? result : -1;
}

std::string NewMessageId() {
    // Each call seeds its own generator, so threads share no generator state; the cost falls only
    // on messages sent without an id.
    boost::uuids::random_generator_mt19937 generate;
    return boost::uuids::to_string(generate());
}

}  // namespace

// The result of Parse is dropped here; Parse changes kind only on success, so kind shows the
// outcome.
VorlanMessageFormat::VorlanMessageFormat(const picojson::object& document) {
    Parse(document);
}

bool VorlanMessageFormat::Parse(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    // Checked before parsing because picojson recurses for each nested level, and very deep input
    // could exhaust the stack.
    if (nuvel::NestsDeeperThan(text.begin(), text.end(), MAX_NESTING)) {
        return false;
    }
    picojson::value value;
    std::string error;
    picojson::parse(value, text.begin(), text.end(), &error);
    if (!error.empty() || !value.is<picojson::object>()) {
        return false;
    }
    return Parse(value.get<picojson::object>());
}

bool VorlanMessageFormat::Parse(const picojson::object& document) {
    // The first form that parses wins. A document holding both "request" and "reply" is a request
    // if that part is complete; otherwise the reply is tried.
    return ParseRequest(document) || ParseReply(document) || ParseEvent(document);
}

bool VorlanMessageFormat::ParseDevice(const picojson::object& body) {
    const picojson::object* device = Member<picojson::object>(body, "device");
    // A usable "device" takes precedence, and "devices" is then not looked at. The list is copied
    // as it stands, without checking its elements.
    if (device != nullptr && printerID.FromJson(*device)) {
        return true;
    }
    const picojson::array* list = Member<picojson::array>(body, "devices");
    if (list != nullptr) {
        devices = *list;
        return true;
    }
    return false;
}

// Reads the members common to the three envelopes. kindFields runs once the type is stored and can
// reject the message by returning false. missingId is the id to use when none is given; null makes
// the id compulsory.
template <class KindFields>
bool VorlanMessageFormat::ParseEnvelopeFields(const picojson::object& body, KindFields kindFields,
                                              const char* missingId) {
    const std::string* name = Member<std::string>(body, "type");
    if (name == nullptr) {
        return false;
    }
    type = *name;
    if (!kindFields()) {
        return false;
    }
    const picojson::object* arguments = Member<picojson::object>(body, "args");
    if (arguments == nullptr) {
        return false;
    }
    args = *arguments;
    const std::string* messageId = Member<std::string>(body, "id");
    if (messageId == nullptr && missingId == nullptr) {
        return false;
    }
    // missingId cannot be null when it is used, since that case returned above. An id that is
    // present but empty stays empty.
    id = messageId != nullptr ? *messageId : missingId;
    return true;
}

bool VorlanMessageFormat::ParseRequest(const picojson::object& document) {
    const picojson::object* body = Member<picojson::object>(document, "request");
    if (body == nullptr) {
        return false;
    }
    const bool parsed = ParseEnvelopeFields(
        *body,
        [&] {
            ParseDevice(*body);  // a request may name no device at all
            return true;
        },
        "-");
    if (!parsed) {
        return false;
    }
    kind = MESSAGE_REQUEST;
    return true;
}

bool VorlanMessageFormat::ParseReply(const picojson::object& document) {
    const picojson::object* body = Member<picojson::object>(document, "reply");
    if (body == nullptr) {
        return false;
    }
    const bool parsed = ParseEnvelopeFields(
        *body,
        [&] {
            // A reply carries the printer's identity directly in its body, not under "device",
            // matching what AssembleReply writes.
            if (!printerID.FromJson(*body)) {
                return false;
            }
            const double* code = Member<double>(*body, "result");
            if (code == nullptr) {
                return false;
            }
            result = ResultFromNumber(*code);
            return true;
        },
        nullptr);
    if (!parsed) {
        return false;
    }
    kind = MESSAGE_REPLY;
    return true;
}

bool VorlanMessageFormat::ParseEvent(const picojson::object& document) {
    const picojson::object* body = Member<picojson::object>(document, "event");
    if (body == nullptr) {
        return false;
    }
    // Unlike a request, an event is refused when it names neither a device nor a device list.
    if (!ParseEnvelopeFields(
            *body, [&] { return ParseDevice(*body); }, nullptr)) {
        return false;
    }
    kind = MESSAGE_EVENT;
    return true;
}

picojson::value VorlanMessageFormat::Assemble() {
    switch (kind) {
        case MESSAGE_EVENT:
            return picojson::value(AssembleEvent());
        case MESSAGE_REPLY:
            return picojson::value(AssembleReply());
        case MESSAGE_REQUEST:
            return picojson::value(AssembleRequest());
        default:
            return picojson::value(picojson::object());
    }
}

bool VorlanMessageFormat::AssembleValue(picojson::object& target, const std::string& name,
                                        const picojson::object& value) {
    // insert does not replace: if the target already has a member of this name, the old value
    // stays, and the result is still true.
    target.insert(std::make_pair(name, picojson::value(value)));
    return true;
}

const std::string& VorlanMessageFormat::IdForSending() {
    // The new id is stored, so assembling the same message again sends the same id. This is why
    // Assemble cannot be const.
    if (id.empty()) {
        id = NewMessageId();
    }
    return id;
}

void VorlanMessageFormat::AssembleDevice(picojson::object& body, bool withExtra) const {
    // Without an identity the list form is written, even as an empty array.
    if (printerID.Empty()) {
        body.insert(std::make_pair("devices", picojson::value(devices)));
        return;
    }
    picojson::object device = printerID.ToJson();
    if (withExtra) {
        for (const auto& member : deviceExtra) {
            // Assignment lets an extra member override an identity member of the same name.
            device[member.first] = member.second;
        }
    }
    body.insert(std::make_pair("device", picojson::value(std::move(device))));
}

picojson::object VorlanMessageFormat::AssembleRequest() {
    picojson::object body;
    body.insert(std::make_pair("type", picojson::value(type)));
    // Extra device members are left out of requests; only events carry them.
    AssembleDevice(body, false);
    AssembleValue(body, "args", args);
    body.insert(std::make_pair("id", picojson::value(IdForSending())));
    picojson::object document;
    AssembleValue(document, "request", body);
    return document;
}

picojson::object VorlanMessageFormat::AssembleReply() {
    picojson::object document;
    // A reply without an id yields an empty document. A fresh id would not help, as it could not
    // be matched to the request.
    if (id.empty()) {
        return document;
    }
    picojson::object body = printerID.ToJson();
    body.insert(std::make_pair("type", picojson::value(type)));
    AssembleValue(body, "args", args);
    body.insert(std::make_pair("id", picojson::value(id)));
    // picojson holds numbers as double, which represents each 32-bit integer exactly.
    body.insert(std::make_pair("result", picojson::value(static_cast<double>(result))));
    AssembleValue(document, "reply", body);
    return document;
}

picojson::object VorlanMessageFormat::AssembleEvent() {
    picojson::object body;
    body.insert(std::make_pair("type", picojson::value(type)));
    AssembleDevice(body, true);
    AssembleValue(body, "args", args);
    body.insert(std::make_pair("id", picojson::value(IdForSending())));
    picojson::object document;
    AssembleValue(document, "event", body);
    return document;
}

void VorlanMessageFormat::SetReply(const VorlanMessageFormat& request, int resultCode,
                                   picojson::object&& output) {
    // For anything but a request this object and output both stay untouched.
    if (request.kind != MESSAGE_REQUEST) {
        return;
    }
    // request must be a different object from this one, because Init clears the very fields that
    // are copied below.
    Init();
    type = request.type;
    printerID.serial = request.printerID.serial;
    printerID.name = request.printerID.name;
    deviceExtra = request.deviceExtra;
    id = request.id;
    args = std::move(output);
    result = resultCode;
    kind = MESSAGE_REPLY;
}

void VorlanMessageFormat::SetReply(const VorlanMessageFormat& request, int resultCode) {
    SetReply(request, resultCode, picojson::object());
}

void VorlanMessageFormat::SetEvent(const std::string& eventType, const PrinterID& identity,
                                   picojson::object&& content) {
    Init();
    kind = MESSAGE_EVENT;
    type = eventType;
    printerID.serial = identity.serial;
    printerID.name = identity.name;
    args = std::move(content);
    // With an empty id, the first Assemble creates one and keeps it.
    id.clear();
}

void VorlanMessageFormat::SetName(const nuvel::String& name) {
    printerID.name = name;
}

void VorlanMessageFormat::SetSerial(const nuvel::String& serial) {
    printerID.serial = serial;
}

void VorlanMessageFormat::Init() {
    kind = MESSAGE_NONE;
    type.clear();
    printerID = PrinterID();
    deviceExtra.clear();
    devices.clear();
    args.clear();
    result = 0;
    id.clear();
}

}  // namespace Vorlan
