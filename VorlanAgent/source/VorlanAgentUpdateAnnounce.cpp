// The UDP announcements of media-bank changes. Each runs on a detached thread of its own with
// its own copies and its own sender, touches no agent state, and never reports a failure.

#include <cxxabi.h>

#include <string>
#include <utility>

#include "UDPSender.h"
#include "VorlanAgent.h"
#include "VorlanAgentUpdateRules.h"

namespace {

constexpr unsigned int kAnnouncePort = 30559;

// A fresh sender per text: a long-lived one would arm one more timer wait with every send.
void Broadcast(const std::string& text) {
    Vorlan::UDPSender sender;
    sender.publish(text, kAnnouncePort);
}

}  // namespace

void VorlanAgent::PublishUpdateCurrentBankNum(std::string serial, picojson::object currentMedia) {
    try {
        std::string text;
        if (Vorlan::update_rules::CurrentBankText(serial, currentMedia, text)) {
            Broadcast(text);
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

void VorlanAgent::PublishUpdateMedia(std::string serial, picojson::object media) {
    try {
        std::string text;
        if (Vorlan::update_rules::UpdatedMediaText(serial, media, text)) {
            Broadcast(text);
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}
