/*
 * Keeps one publisher console and one replier console for the whole process and routes JSON to
 * them. Start builds whichever is absent under the holder's mutex and begins it once the mutex is
 * free. PublishJson and ReplyJson take their own shared_ptr through the getters and push outside
 * that mutex, so a concurrent Delete cannot free a console in use. Before Start and after Delete
 * the pointers are null and messages are dropped silently.
 */
#include "VorlanConsole.h"

#include <boost/thread/lock_guard.hpp>

#include "ZMAgentPublisher.h"
#include "ZMAgentReplier.h"
#include "ZMCommon.h"

namespace Vorlan {

const char* const CONSOLE_END_LINE = "__END__";
const char* const CONSOLE_BINARY_LINE = "__BinaryData__";

namespace {

// The holder: built on first use and never destroyed, so producers on other
// threads can still reach it during process exit.
struct ConsoleHolder {
    boost::mutex mutex;  // guards both pointers
    std::shared_ptr<VorlanConsole::PublisherConsole> publisher;
    std::shared_ptr<VorlanConsole::ReplierConsole> replier;
};

ConsoleHolder& Holder() {
    static ConsoleHolder* const s_holder = new ConsoleHolder();
    return *s_holder;
}

std::shared_ptr<VorlanConsole::PublisherConsole> MakePublisher(const std::string& prefix) {
    // The binary callback is empty, so bytes handed to it go nowhere; text lines go to
    // ZMAgentPublisher. A prefix of "X" names this console "XPublisher".
    return std::make_shared<VorlanConsole::PublisherConsole>(
        [](std::string&& line, std::string&& topic) { ZMAgentPublisher::Publish(line, topic); },
        [](std::vector<uint8_t>&&, std::string&&) {}, [] { ZMAgentPublisher::Quit(); },
        prefix + "Publisher");
}

std::shared_ptr<VorlanConsole::ReplierConsole> MakeReplier(const std::string& prefix) {
    return std::make_shared<VorlanConsole::ReplierConsole>(
        [](std::string&& line, ZMRequestInfo&& address) {
            ZMAgentReplier::Reply(line, address, ZMQ_TIMEOUT{500, 0});
        },
        [](std::vector<uint8_t>&& bytes, ZMRequestInfo&& address) {
            ZMAgentReplier::ReplyBinary(bytes, address, ZMQ_TIMEOUT{500, 0});
        },
        [] { ZMAgentReplier::Quit(); }, prefix + "Replier");
}

}  // namespace

void VorlanConsole::Start(const std::string& prefix) {
    std::shared_ptr<PublisherConsole> newPublisher;
    std::shared_ptr<ReplierConsole> newReplier;
    {
        ConsoleHolder& holder = Holder();
        boost::lock_guard<boost::mutex> lock(holder.mutex);
        if (!holder.publisher) {
            // The local copy is set only when this call built the console, so a second Start
            // begins nothing twice.
            holder.publisher = newPublisher = MakePublisher(prefix);
        }
        if (!holder.replier) {
            holder.replier = newReplier = MakeReplier(prefix);
        }
    }
    // Begin runs with the mutex released, because the mutex is not recursive and code reached from
    // Begin that calls GetPublisher would otherwise deadlock.
    if (newPublisher) {
        newPublisher->Begin();
    }
    if (newReplier) {
        newReplier->Begin();
    }
    nuvel::Logger::GetLogger()->LogTrace(
        "Start", __LINE__,
        nuvel::string_util::JoinString("Vorlan Current 0MQ version is ",
                                       ZMCommon::GetZMQVersionString()));
}

std::shared_ptr<VorlanConsole::PublisherConsole> VorlanConsole::GetPublisher() {
    ConsoleHolder& holder = Holder();
    boost::lock_guard<boost::mutex> lock(holder.mutex);
    return holder.publisher;
}

std::shared_ptr<VorlanConsole::ReplierConsole> VorlanConsole::GetReplier() {
    ConsoleHolder& holder = Holder();
    boost::lock_guard<boost::mutex> lock(holder.mutex);
    return holder.replier;
}

std::string VorlanConsole::MakeTopic(const std::string& eventName, const nuvel::String& identity) {
    // Event "status" with identity "A12" gives the topic "status_A12"; a null or empty identity
    // gives plain "status", without the underscore.
    if (nuvel::String::NullOrEmpty(&identity)) {
        return eventName;
    }
    return nuvel::string_util::JoinString(eventName.c_str(), "_", identity);
}

void VorlanConsole::PublishJson(const std::string& eventName, const nuvel::String& identity,
                                picojson::value&& value) {
    std::shared_ptr<PublisherConsole> publisher = GetPublisher();
    if (publisher) {
        publisher->PushLine_impl(MakeTopic(eventName, identity), value);
    }
}

void VorlanConsole::ReplyJson(ZMRequestInfo&& address, picojson::value&& value) {
    std::shared_ptr<ReplierConsole> replier = GetReplier();
    if (replier) {
        // The address is passed on as an rvalue, so the caller must not use it afterwards; with no
        // replier it is left untouched.
        replier->PushLine_impl(std::move(address), value);
    }
}

void VorlanConsole::Quit() {
    // The replier ends before the publisher, the same order as in Delete. The pointers stay in the
    // holder, so Start builds and begins new consoles only after Delete has run.
    std::shared_ptr<ReplierConsole> replier = GetReplier();
    if (replier) {
        replier->End();
    }
    std::shared_ptr<PublisherConsole> publisher = GetPublisher();
    if (publisher) {
        publisher->End();
    }
}

void VorlanConsole::Delete() {
    std::shared_ptr<PublisherConsole> publisher;
    std::shared_ptr<ReplierConsole> replier;
    {
        ConsoleHolder& holder = Holder();
        boost::lock_guard<boost::mutex> lock(holder.mutex);
        // Swapping with the empty locals leaves null in the holder, so later getters return null
        // and a second Delete has nothing to do.
        replier.swap(holder.replier);
        publisher.swap(holder.publisher);
    }
    // Destroyed outside the holder's lock: a console that is still running
    // waits for its writer here.
    replier.reset();
    publisher.reset();
}

}  // namespace Vorlan
