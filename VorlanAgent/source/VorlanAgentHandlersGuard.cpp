// The guard every table handler runs inside: an exception from below would otherwise leave
// an acknowledged request unanswered for good.

#include <cxxabi.h>

#include <new>
#include <stdexcept>

#include "ExceptionText.h"
#include "Logger.h"
#include "VorlanAgent.h"
#include "VorlanAgentHandlersRules.h"

using VorlanAgentHandlers::ResultText;

PIOErr VorlanAgent::Guard(const char* operation, Message&& request, ZMRequestInfo&& address,
                          const GuardedBody& body) {
    // Shared with the body by reference, so its value survives the unwinding and tells the catch
    // block whether an answer is still owed.
    bool replied = false;
    try {
        return body(request, address, replied);
    } catch (abi::__forced_unwind&) {
        // This is how glibc unwinds a cancelled thread; swallowing it in the catch-all below would
        // abort the process.
        throw;
    } catch (...) {
        nuvel::Logger::GetLogger()->LogTrace(operation, __LINE__, Vorlan::CurrentExceptionText());
        const PIOErr result = CurrentExceptionCode();
        if (!replied) {
            // The body may have thrown before it set the name itself.
            request.SetName(printerName_);
            Reply(request, std::move(address), result);
        }
        nuvel::Logger::GetLogger()->LogTrace(operation, __LINE__, ResultText(request.type, result));
        return result;
    }
}

PIOErr VorlanAgent::CurrentExceptionCode() {
    try {
        // Rethrows the current exception to sort it by type; with none active this would terminate
        // the process.
        throw;
    } catch (long code) {
        // Catch clauses do not convert numbers: a thrown long lands here, a thrown int falls
        // through to Fatal.
        return static_cast<PIOErr>(code);
    } catch (PIOErr code) {
        return code;
    } catch (const std::invalid_argument&) {
        return PIOErr::BadArguments;
    } catch (const std::out_of_range&) {
        return PIOErr::BadArguments;
    } catch (const std::runtime_error&) {
        return PIOErr::BadArguments;  // picojson's type errors among them
    } catch (const std::bad_alloc&) {
        return PIOErr::BadMemory;
    } catch (...) {
        return PIOErr::Fatal;  // nuvel::implementation_error and anything unknown
    }
}
