#pragma once

// Stopping a thread that may not end on request: a bounded join, then cancellation, and the
// care a cancelled thread needs afterwards.
//
// Objects that outlive main: a cancelled thread may still be unwinding, or parked mid-call,
// when main returns, so whatever such a thread can reach is never destroyed: the trace log
// (Logger::GetLogger), the console holder (VorlanConsole), the reply-socket cache
// (ZMAgentReplier::Sockets), the ZeroMQ context (ZMQ_Context) and the parked handles below.
// The other statics (the publisher's agent, the printer lock table, the printer information
// registry, the cached support paths, the statement-log path) are destroyed at exit. That is
// safe with parked threads because those objects are reached only from request handlers, and
// a cancelled worker leaves its handler at the first cancellation point (a wait or a read)
// after ForcedJoin gives up, well before the process ends; from there on it runs only its own
// frames' destructors and the trace log.

#include "UnwoundStack.h"

namespace boost {
class thread;
}

namespace nuvel {

// Waits (steady clock) at most `seconds` for the thread to end and joins it;
// otherwise cancels it with pthread_cancel and returns without joining, so the
// object stays joinable and the thread may still be unwinding. Thread bodies must
// rethrow abi::__forced_unwind. Call from the owning thread only.
void ForcedJoin(boost::thread& thread, int seconds);

// Keeps the handle of a cancelled thread for the life of the process. A cancelled boost
// thread still reads its thread data while it exits; detaching or destroying the handle
// would free that data under it.
void ParkCancelledThread(boost::thread&& thread);

}  // namespace nuvel
