/*
 * Publishes four-frame notifications over a single PUB socket shared by the whole process. Publish
 * goes through the singleton to agent_publish, which first replaces a dropped connection and then
 * sends the frames in order, each but the last marked as having a successor. The agency text is
 * kept in info_ and the running number in sequence_, so both outlive a change of socket.
 */
#include "ZMAgentPublisher.h"

#include <boost/uuid/uuid_io.hpp>

#include <chrono>
#include <limits>
#include <thread>

#include "AgencyUuid.h"
#include "LockedMapImpl.h"
#include "Logger.h"
#include "ZMCommon.h"
#include "ZMQ_Context.h"

ZMAgentPublisher& ZMAgentPublisher::GetInstance() {
    static ZMAgentPublisher s_agent;
    return s_agent;
}

int ZMAgentPublisher::Publish(const std::string& body, const std::string& topic) {
    return GetInstance().agent_publish(topic, body) ? 0 : -1;
}

void ZMAgentPublisher::Quit() {
    GetInstance().close_socket();
}

int32_t ZMAgentPublisher::NextSequence(int32_t sequence) {
    // Comparing before adding avoids signed overflow, which is undefined: 2147483647 is followed
    // by 0.
    return sequence == std::numeric_limits<int32_t>::max() ? 0 : sequence + 1;
}

std::string ZMAgentPublisher::AgencyText(const boost::uuids::uuid& agency) {
    return boost::uuids::to_string(agency);
}

ZMAgentPublisher::ZMAgentPublisher() {
    // The identity holds the agency text that agent_publish sends as the second frame.
    info_.GetIdentity() = ZMCommon::String2Msg(AgencyText(Vorlan::GetAgencyUuid()));
    create_socket();
}

void ZMAgentPublisher::create_socket() {
    if (socket_) {
        return;
    }
    socket_ = nuvel::make_shared_p<ZMSocket>(ZMQ_Context::get_context(), ZMQ_PUB);
    // Set before connect, because ZeroMQ applies this option only to connections made afterwards.
    socket_->set(zmq::sockopt::maxmsgsize, ZMCommon::MAX_SUBSCRIPTION_BYTES);
    socket_->connect(ZMCommon::PUBLISH_IP);
    socket_->SetConnected(true);
    socket_->set(zmq::sockopt::linger, 0);
    socket_->WatchConnection();
    // A PUB socket drops messages while it knows of no subscriber, so the pause gives the
    // connection time to come up before the first notification.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

bool ZMAgentPublisher::agent_publish(const std::string& topic, const std::string& body) {
    // Returning here without a socket also keeps a publisher closed by Quit from reaching the
    // reconnect below.
    if (!socket_ || topic.empty()) {
        return false;
    }
    if (socket_->ConnectionDropped()) {
        // ZeroMQ gives up on a peer that failed the handshake; a new socket tries again.
        nuvel::Logger::GetLogger()->LogTrace(
            "agent_publish", __LINE__,
            "agent publisher: connection to the broker lost, connecting again");
        // The close has to come first, since create_socket returns at once while socket_ is set.
        close_socket();
        create_socket();
    }
    zmq::message_t topicFrame(topic.data(), topic.size());
    if (!SendFrame(topicFrame, zmq::send_flags::sndmore)) {
        return false;
    }
    zmq::message_t agencyFrame(info_.GetIdentity().data(), info_.GetIdentity().size());
    if (!SendFrame(agencyFrame, zmq::send_flags::sndmore)) {
        return false;
    }
    const std::string sequenceText = std::to_string(sequence_);
    zmq::message_t sequenceFrame(sequenceText.data(), sequenceText.size());
    if (!SendFrame(sequenceFrame, zmq::send_flags::sndmore)) {
        return false;
    }
    // The number advances as soon as its own frame is accepted. A refusal before this point leaves
    // it for the next call; a refused body still uses it up.
    sequence_ = NextSequence(sequence_);
    zmq::message_t bodyFrame(body.data(), body.size());
    return SendFrame(bodyFrame, zmq::send_flags::none);
}
