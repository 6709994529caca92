#pragma once

// Answers of the simulated printer to packet-channel requests (one control exchange each),
// byte for byte as the served model's command set expects them.

#include <picojson.h>

#include <functional>

#include "SimValues.h"

namespace printersim {

using StateChange = std::function<bool(picojson::object&)>;

struct PacketAnswer {
    Bytes reply;
    StateChange change;  // empty: the request changes nothing
};

// The answer to `request` from `state`. The status request (kStatusRequest) is not answered
// here: the port builds the record, since it also counts cleaning reads.
PacketAnswer AnswerPacket(const Bytes& request, const picojson::object& state);

bool IsStatusRequest(const Bytes& request);

// The number of custom banks and the size of one bank record.
constexpr int kBankCount = 30;
constexpr std::size_t kBankRecordSize = 9;
// Offset of the change counter and of the in-use flag in a bank record.
constexpr std::size_t kBankCounterOffset = 7;
constexpr std::size_t kBankInUseOffset = 8;

}  // namespace printersim
