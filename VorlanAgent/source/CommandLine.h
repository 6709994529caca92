#pragma once

#include <cstdint>
#include <string>

#include "NVString.h"

// The agent's three identifying values, decoded from its command line.
struct AgentArguments {
    nuvel::String printerName;  // argument 1, URL form
    uint32_t attributes = 0;    // argument 2
    nuvel::String identity;     // argument 3, URL form; the printer name when absent
};

// The attribute word: a decimal number as strtoll reads it (leading blanks, a sign, digits;
// 0 without digits, saturated beyond the 64-bit range), cut to its low 32 bits.
uint32_t ParseAttributeWord(const char* text);

// Decodes argv[1..3]. REQUIRES: argc >= 3 (program name and two arguments). Throws
// std::range_error when a name or the identity is not UTF-8 once URL-decoded.
AgentArguments DecodeArguments(int argc, const char* const* argv);
