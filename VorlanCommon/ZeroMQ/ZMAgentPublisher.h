#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>

#include "ZMAgentBase.h"

// The process-wide notification endpoint: one PUB socket connected to the
// broker's notification port. Each notification is four frames: topic,
// agency text, sequence number in decimal, body.
//
// Used by the publisher console's writer thread only; Quit runs after that
// thread has ended.
class ZMAgentPublisher : public ZMAgentBase {
  public:
    // The singleton, built on first use; a constructor that throws leaves it
    // unbuilt and the next call tries again.
    static ZMAgentPublisher& GetInstance();

    // 0 when all four frames were handed to ZeroMQ, -1 otherwise (empty topic,
    // no socket, refused send). zmq::error_t leaves the call.
    static int Publish(const std::string& body, const std::string& topic);

    // Closes the socket for good; later Publish calls give -1.
    static void Quit();

    // The sequence number after `sequence`: one more, and 0 after INT32_MAX.
    static int32_t NextSequence(int32_t sequence);

    // 36 lower-case characters, groups of 8-4-4-4-12 in stored byte order.
    static std::string AgencyText(const boost::uuids::uuid& agency);

    // Reads the agency identity and connects. Throws zmq::error_t.
    ZMAgentPublisher();

    void create_socket() override;

    // A connection dropped since the last call makes a new socket first.
    bool agent_publish(const std::string& topic, const std::string& body);

  private:
    int32_t sequence_ = 0;  // sequence frame of the next notification
};
