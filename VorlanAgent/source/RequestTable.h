#pragma once

#include "VorlanAgent.h"
#include "VorlanRequest.h"

// The agent's request table: every request name with its handler on `agent`, its priority
// and its runner. "GetStatus" and "GetAttributes" run on `statusRunner`, all others on
// `mainRunner`; "exit" is the empty handler that stops `mainRunner` for good.
Vorlan::AgentRequestFuncs MakeRequestTable(VorlanAgent& agent,
                                           Vorlan::AgentRequestRunner& mainRunner,
                                           Vorlan::AgentRequestRunner& statusRunner);
