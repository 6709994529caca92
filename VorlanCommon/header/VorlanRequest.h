#pragma once

// The request path as the agent instantiates it: JSON envelopes with ZeroMQ return
// addresses, parsed on one thread and run by RequestRunner workers.

#include "RequestFunction.h"
#include "RequestParser.h"
#include "RequestRunner.h"
#include "VorlanMessageFormat.h"
#include "ZMRequestInfo.h"

namespace Vorlan {

// A request handler of the agent.
using RequestFunc = RequestFuncOf<VorlanMessageFormat, ZMRequestInfo>;
using AgentRequestRunner = RequestRunner<VorlanMessageFormat, ZMRequestInfo>;
using AgentRequestFuncs = RequestFuncs<AgentRequestRunner&, VorlanMessageFormat, ZMRequestInfo>;
using AgentFuncAndPriority = AgentRequestFuncs::Row;
using AgentRequestParser = RequestParser<VorlanMessageFormat, ZMRequestInfo, AgentRequestRunner>;

}  // namespace Vorlan
