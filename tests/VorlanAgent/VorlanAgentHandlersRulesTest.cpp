// The pure rules of the request handlers: the code an escaping exception is answered with,
// and the code of an expired request.

#include <gtest/gtest.h>
#include <picojson.h>

#include <cmath>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImplementationError.h"
#include "VorlanAgent.h"
#include "VorlanAgentHandlersRules.h"

namespace {

// Asks for the code inside the catch block, because CurrentExceptionCode takes no argument and
// needs the exception to be the current one. OK means that nothing was thrown, which no row
// expects.
PIOErr CodeOf(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (...) {
        return VorlanAgent::CurrentExceptionCode();
    }
    return PIOErr::OK;
}

struct Thrown {
    const char* what;
    std::function<void()> thrower;
    PIOErr expected;
};

// invalid_argument and out_of_range derive from logic_error, yet they map to BadArguments while a
// plain logic_error is Fatal, so a handler for the base class must not come first. A thrown long
// keeps its number as the code, such as -105 for PrinterNotExists; a thrown int does not.
TEST(VorlanAgentHandlersRulesTest, EscapingExceptionsMapToTheirCodes) {
    const std::vector<Thrown> cases = {
        {"invalid_argument", [] { throw std::invalid_argument("x"); }, PIOErr::BadArguments},
        {"out_of_range", [] { throw std::out_of_range("x"); }, PIOErr::BadArguments},
        {"runtime_error", [] { throw std::runtime_error("x"); }, PIOErr::BadArguments},
        {"range_error", [] { throw std::range_error("x"); }, PIOErr::BadArguments},
        {"picojson type error",
         [] {
             picojson::value number(1.0);
             (void)number.get<std::string>();
         },
         PIOErr::BadArguments},
        {"bad_alloc", [] { throw std::bad_alloc(); }, PIOErr::BadMemory},
        {"long -2", [] { throw -2L; }, PIOErr::BadMemory},
        {"long -105", [] { throw -105L; }, PIOErr::PrinterNotExists},
        {"PIOErr -103", [] { throw PIOErr::PrinterBusy; }, PIOErr::PrinterBusy},
        {"implementation_error",
         [] { throw nuvel::implementation_error("Printer command define error"); }, PIOErr::Fatal},
        {"int", [] { throw 5; }, PIOErr::Fatal},
        {"logic_error", [] { throw std::logic_error("x"); }, PIOErr::Fatal},
        {"bad_function_call", [] { std::function<void()>()(); }, PIOErr::Fatal},
    };
    for (const Thrown& c : cases) {
        EXPECT_EQ(CodeOf(c.thrower), c.expected) << c.what;
    }
}

// Takes any JSON value, so that the cases can also store a number or null where a text is
// expected.
picojson::object StatusWord(const picojson::value& word) {
    picojson::object status;
    status["status"] = word;
    return status;
}

// A null pointer stands for a cache that could not be locked, and the answer is then Timeout
// whatever the status holds, as the third row shows. Otherwise ServerBusy needs a text equal to
// "Updating", case included; an absent member, a number and null all end as Timeout.
TEST(VorlanAgentHandlersRulesTest, TimeoutIsServerBusyOnlyWhileTheStatusSaysUpdating) {
    struct Case {
        const char* what;
        bool busy;  // the cache mutex could not be taken
        picojson::object status;
        PIOErr expected;
    };
    const std::vector<Case> cases = {
        {"empty cache", false, {}, PIOErr::Timeout},
        {"Updating", false, StatusWord(picojson::value("Updating")), PIOErr::ServerBusy},
        {"Updating, mutex busy", true, StatusWord(picojson::value("Updating")), PIOErr::Timeout},
        {"lower case", false, StatusWord(picojson::value("updating")), PIOErr::Timeout},
        {"Ready", false, StatusWord(picojson::value("Ready")), PIOErr::Timeout},
        {"number", false, StatusWord(picojson::value(5.0)), PIOErr::Timeout},
        {"null", false, StatusWord(picojson::value()), PIOErr::Timeout},
        {"other member only", false, {{"statusRaw", picojson::value(4.0)}}, PIOErr::Timeout},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VorlanAgentHandlers::TimeoutCode(c.busy ? nullptr : &c.status), c.expected)
            << c.what;
    }
}

}  // namespace
