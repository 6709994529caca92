#pragma once

#include <cstdint>
#include <vector>

#include "IStatusReply.h"
#include "StatusRecordBuilder.h"

namespace nuvel_test {

using Bytes = std::vector<uint8_t>;

// A full record ("@BDC ST2\r\n" + length + body) around raw body bytes.
inline Bytes RecordOf(const Bytes& body) {
    return StatusRecordBuilder().AppendRaw(body).Build();
}

// Fills `reply` from a record built around `body`; false when the reply refused it.
inline bool FillBody(PrinterLib::IStatusReply& reply, const Bytes& body,
                     PIOErr result = PIOErr::OK) {
    const Bytes record = RecordOf(body);
    return reply.SetReply(record.data(), record.size(), result);
}

inline bool Fill(PrinterLib::IStatusReply& reply, const StatusRecordBuilder& builder,
                 PIOErr result = PIOErr::OK) {
    const Bytes record = builder.Build();
    return reply.SetReply(record.data(), record.size(), result);
}

inline Bytes BodyOf(const PrinterLib::IStatusReply& reply) {
    const uint8_t* p = reply.GetPtr();
    return p == nullptr ? Bytes() : Bytes(p, p + reply.GetSize());
}

}  // namespace nuvel_test
