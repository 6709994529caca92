#include "ZMRequestInfo.h"

#include "ZMCommon.h"

namespace {

// A fresh message with a copy of the bytes: message_t::copy may share the buffer,
// and a shared buffer would tie two threads' return addresses together.
zmq::message_t DeepCopy(const zmq::message_t& source) {
    return zmq::message_t(source.data(), source.size());
}

}  // namespace

ZMRequestInfo::ZMRequestInfo() = default;

ZMRequestInfo::ZMRequestInfo(const std::string& identity, const std::string& envelope1,
                             const std::string& envelope2)
    : identity_(ZMCommon::String2Msg(identity)),
      envelope1_(ZMCommon::String2Msg(envelope1)),
      envelope2_(ZMCommon::String2Msg(envelope2)) {}

ZMRequestInfo::ZMRequestInfo(const ZMRequestInfo& other)
    : identity_(DeepCopy(other.identity_)),
      envelope1_(DeepCopy(other.envelope1_)),
      envelope2_(DeepCopy(other.envelope2_)) {}

ZMRequestInfo::ZMRequestInfo(ZMRequestInfo&& other)
    : identity_(std::move(other.identity_)),
      envelope1_(std::move(other.envelope1_)),
      envelope2_(std::move(other.envelope2_)) {}

ZMRequestInfo& ZMRequestInfo::operator=(ZMRequestInfo&& other) {
    if (this != &other) {
        identity_.move(other.identity_);
        envelope1_.move(other.envelope1_);
        envelope2_.move(other.envelope2_);
    }
    return *this;
}

ZMRequestInfo ZMRequestInfo::Copy() const {
    return ZMRequestInfo(*this);
}
