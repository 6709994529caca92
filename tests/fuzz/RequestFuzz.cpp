// A request text from the broker or standard input, through the request parser's decoding
// (the UTF-8 check, then the envelope). A decoded message must assemble, serialise and decode
// again to the same fields, and a request's reply must decode with the request's type, id,
// identity and arguments.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <picojson.h>

#include "FuzzCheck.h"
#include "VorlanMessageFormat.h"
#include "VorlanRequest.h"
#include "ZMRequestInfo.h"

namespace {

using Vorlan::VorlanMessageFormat;

bool IsUtf8(const std::string& text) {
    try {
        nuvel::String::FromUTF8String(text);
        return true;
    } catch (const std::range_error&) {
        return false;
    }
}

// Assembles, serialises compactly as the consoles do, and decodes into `again`.
bool RoundTrip(VorlanMessageFormat message, VorlanMessageFormat& again) {
    const std::string wire = message.Assemble().serialize();
    return again.Parse(wire);
}

void CheckSameIdentity(const VorlanMessageFormat& a, const VorlanMessageFormat& b) {
    FUZZ_CHECK(a.printerID.serial == b.printerID.serial);
    FUZZ_CHECK(a.printerID.name == b.printerID.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Vorlan::AgentRequestParser parser;
    parser.Enqueue(text, ZMRequestInfo());

    VorlanMessageFormat message;
    ZMRequestInfo address;
    bool stop = false;
    bool parsed = false;
    try {
        parsed = parser.WaitAndParse(message, address, stop);
    } catch (const std::range_error&) {
        FUZZ_CHECK(!IsUtf8(text));
        return 0;
    } catch (const std::overflow_error&) {
        return 0;  // a number beyond the range of a double
    }
    if (stop) {
        FUZZ_CHECK(text == "exit");
        return 0;
    }
    if (!parsed) {
        FUZZ_CHECK(message.kind == Vorlan::MESSAGE_NONE);
        return 0;
    }
    FUZZ_CHECK(message.kind == Vorlan::MESSAGE_REQUEST || message.kind == Vorlan::MESSAGE_REPLY ||
               message.kind == Vorlan::MESSAGE_EVENT);

    const picojson::value assembled = VorlanMessageFormat(message).Assemble();
    if (message.kind == Vorlan::MESSAGE_REPLY && message.id.empty()) {
        FUZZ_CHECK(assembled.get<picojson::object>().empty());
    } else {
        VorlanMessageFormat again;
        FUZZ_CHECK(RoundTrip(message, again));
        FUZZ_CHECK(again.kind == message.kind);
        FUZZ_CHECK(again.type == message.type);
        FUZZ_CHECK(message.id.empty() || again.id == message.id);
        FUZZ_CHECK(picojson::value(again.args) == picojson::value(message.args));
        FUZZ_CHECK(again.result == message.result);
        CheckSameIdentity(again, message);
        if (message.printerID.Empty()) {
            FUZZ_CHECK(picojson::value(again.devices) == picojson::value(message.devices));
        }
    }

    if (message.kind == Vorlan::MESSAGE_REQUEST) {
        VorlanMessageFormat reply;
        picojson::object output = message.args;
        reply.SetReply(message, -101, std::move(output));
        FUZZ_CHECK(reply.kind == Vorlan::MESSAGE_REPLY);
        VorlanMessageFormat decoded;
        if (message.id.empty()) {
            FUZZ_CHECK(reply.Assemble().get<picojson::object>().empty());
        } else {
            FUZZ_CHECK(RoundTrip(reply, decoded));
            FUZZ_CHECK(decoded.kind == Vorlan::MESSAGE_REPLY);
            FUZZ_CHECK(decoded.type == message.type);
            FUZZ_CHECK(decoded.id == message.id);
            FUZZ_CHECK(decoded.result == -101);
            FUZZ_CHECK(picojson::value(decoded.args) == picojson::value(message.args));
            CheckSameIdentity(decoded, message);
        }
    }
    return 0;
}
