#include "CommandLine.h"

#include <cstdlib>

uint32_t ParseAttributeWord(const char* text) {
    // strtoll saturates where atoll would be undefined, and agrees with it everywhere else.
    return static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text, nullptr, 10)));
}

AgentArguments DecodeArguments(int argc, const char* const* argv) {
    AgentArguments arguments;
    arguments.printerName = nuvel::String::FromURLString(argv[1]);
    arguments.attributes = ParseAttributeWord(argv[2]);
    arguments.identity = argc > 3 ? nuvel::String::FromURLString(argv[3]) : arguments.printerName;
    return arguments;
}
