#pragma once

#include <cstdint>
#include <string>

#include <picojson.h>

#include "PrinterID.h"

namespace Vorlan {

// Kinds of a message; the values are those of `VorlanMessageFormat::kind`.
enum MessageKind : int32_t {
    MESSAGE_NONE = 0,
    MESSAGE_REQUEST = 1,
    MESSAGE_REPLY = 2,
    MESSAGE_EVENT = 3,
};

// One JSON envelope exchanged with the broker, in decoded form: a request received, the
// reply that answers it, or an event published. Frozen wire form:
//   {"request":{"args":{},"device":{"printerID":{...}}|"devices":[],"id":"","type":""}}
//   {"reply":{"args":{},"id":"","printerID":{...},"result":0,"type":""}}
//   {"event":{"args":{},"device":{...}|"devices":[],"id":"","type":""}}
// A message belongs to one thread at a time and is handed on by move. Decoding never logs.
class VorlanMessageFormat {
  public:
    int32_t kind = MESSAGE_NONE;   // which of the three members the document holds
    std::string type;              // "type"
    PrinterID printerID;           // "device"."printerID" (request, event) or "printerID" (reply)
    picojson::object deviceExtra;  // further members of an event's "device"; never decoded
    picojson::array devices;       // "devices", written when printerID is empty
    picojson::object args;         // "args"
    int32_t result = 0;            // "result" of a reply
    std::string id;                // "id"; a reply carries its request's id

    VorlanMessageFormat() = default;
    // Decoded as Parse of an object does; a failure leaves what was read, with kind none.
    explicit VorlanMessageFormat(const picojson::object& document);
    VorlanMessageFormat(VorlanMessageFormat&&) = default;
    VorlanMessageFormat& operator=(VorlanMessageFormat&&) = default;
    VorlanMessageFormat(const VorlanMessageFormat&) = default;
    VorlanMessageFormat& operator=(const VorlanMessageFormat&) = default;
    virtual ~VorlanMessageFormat() = default;

    // Decodes one JSON text (leading white space skipped, trailing text ignored). False for
    // an empty text, a syntax error, a value that is not an object, nesting deeper than
    // MAX_NESTING, or an object holding no decodable kind. The message is not cleared first
    // and a failed step keeps what it stored; kind is set only on success. A number beyond
    // the double range throws std::overflow_error with an empty text.
    bool Parse(const std::string& text);
    // Request, else reply, else event.
    bool Parse(const picojson::object& document);
    bool ParseRequest(const picojson::object& document);
    bool ParseReply(const picojson::object& document);
    bool ParseEvent(const picojson::object& document);

    // The document of this message by kind; kind none, or a reply without id, gives {}.
    // A request or event without id gets a new random UUID, which is kept.
    picojson::value Assemble();
    picojson::object AssembleRequest();
    picojson::object AssembleReply();
    picojson::object AssembleEvent();
    // Inserts `value` under `name` when the name is not present yet; always true.
    bool AssembleValue(picojson::object& target, const std::string& name,
                       const picojson::object& value);

    // Turns this message into the reply of `request` (only when it is a request).
    void SetReply(const VorlanMessageFormat& request, int resultCode, picojson::object&& output);
    void SetReply(const VorlanMessageFormat& request, int resultCode);
    // Turns this message into an event with an empty id (Assemble gives it a new one).
    // deviceExtra members are set afterwards.
    void SetEvent(const std::string& eventType, const PrinterID& identity,
                  picojson::object&& content);
    void SetName(const nuvel::String& name);
    void SetSerial(const nuvel::String& serial);
    // Clears every field back to kind none.
    void Init();

    // Deepest nesting of arrays and objects that Parse accepts: the parser recurses once
    // per level, so a deeper text from the peer could exhaust the parser thread's stack.
    static constexpr int MAX_NESTING = 100;

  private:
    bool ParseDevice(const picojson::object& body);
    // The fields of every kind, in the order they are read: "type", the kind's own fields
    // (`kindFields`), "args" and "id"; without "id" the id is `missingId`, or the parse fails
    // when that is null. A failure leaves what was read.
    template <class KindFields>
    bool ParseEnvelopeFields(const picojson::object& body, KindFields kindFields,
                             const char* missingId);
    void AssembleDevice(picojson::object& body, bool withExtra) const;
    const std::string& IdForSending();
};

}  // namespace Vorlan
