#pragma once

#include <zmq.hpp>

#include <string>

// The return address of one request: the frames a reply must carry back.
//
// identity:  the agent's socket identity on the channel the request came in on
//            (the publisher keeps its agency text here instead);
// envelope1: first routing frame the broker put in front of the request;
// envelope2: second routing frame, sent back unchanged like the first.
//
// A value is handed between threads by moving or deep copying, never shared.
// There is no copy assignment: copies are made with the copy constructor or
// Copy, which re-create every frame from its bytes.
class ZMRequestInfo {
  public:
    // Three empty frames. Throws zmq::error_t when a message cannot be made.
    ZMRequestInfo();
    ZMRequestInfo(const std::string& identity, const std::string& envelope1,
                  const std::string& envelope2);
    ZMRequestInfo(const ZMRequestInfo& other);
    // The source is left with three empty frames.
    ZMRequestInfo(ZMRequestInfo&& other);
    ZMRequestInfo& operator=(ZMRequestInfo&& other);
    ZMRequestInfo& operator=(const ZMRequestInfo&) = delete;
    ~ZMRequestInfo() = default;

    // A deep copy: new messages holding copies of the bytes.
    ZMRequestInfo Copy() const;

    zmq::message_t& GetIdentity() { return identity_; }
    zmq::message_t& GetEnvelope1() { return envelope1_; }
    zmq::message_t& GetEnvelope2() { return envelope2_; }
    const zmq::message_t& GetIdentity() const { return identity_; }
    const zmq::message_t& GetEnvelope1() const { return envelope1_; }
    const zmq::message_t& GetEnvelope2() const { return envelope2_; }

  private:
    zmq::message_t identity_;
    zmq::message_t envelope1_;
    zmq::message_t envelope2_;
};
