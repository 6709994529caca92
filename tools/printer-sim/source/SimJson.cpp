/*
 * Parses text in passes that each refuse something the others let through. The nesting is measured
 * on the raw text first, then picojson parses, then the rest of the text must be blank, and last
 * the numbers are checked against the JSON grammar. The caller's value is assigned only after all
 * of them, so a failure leaves it as it was.
 */
#include "SimJson.h"

#include <cstring>
#include <stdexcept>

#include "JsonNesting.h"

namespace printersim {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(const std::string& text) {
    std::size_t i = 0;
    auto digits = [&]() {
        const std::size_t from = i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        return i - from;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    // A leading zero ends the integer part: for "01" the index stops at 1, neither a fraction nor
    // an exponent follows, and the final length test fails.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

// The first number outside strings that JSON would not write; "" when there is none. Numbers
// are cut as picojson reads them: a run of the characters it takes into a number.
std::string FirstNonJsonNumber(const std::string& text) {
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            ++i;
            continue;
        }
        if (c == '-' || IsDigit(c)) {
            std::size_t end = i;
            // strchr also finds the terminating zero of its set, so a NUL character in the text
            // has to be excluded separately or it would count as part of a number.
            while (end < text.size() && std::strchr("0123456789+-.eE", text[end]) != nullptr &&
                   text[end] != '\0') {
                ++end;
            }
            const std::string number = text.substr(i, end - i);
            if (!IsJsonNumber(number)) {
                return number;
            }
            i = end;
            continue;
        }
        ++i;
    }
    return std::string();
}

}  // namespace

bool ParseJson(const std::string& text, picojson::value* value, std::string* error) {
    // Has to come before the parse, which itself recurses once per level.
    if (nuvel::NestsDeeperThan(text.begin(), text.end(), kMaxNesting)) {
        *error = "nested deeper than " + std::to_string(kMaxNesting) + " levels";
        return false;
    }
    picojson::value parsed;
    std::string parseError;
    std::string::const_iterator end;
    try {
        end = picojson::parse(parsed, text.begin(), text.end(), &parseError);
    } catch (const std::exception&) {
        // picojson throws for a number it cannot hold (1e999).
        *error = "a number out of range";
        return false;
    }
    if (!parseError.empty()) {
        *error = "not JSON: " + parseError;
        return false;
    }
    // The iterator form of the parse stops behind the first value, so "{} x" gets this far and is
    // refused here.
    for (auto it = end; it != text.end(); ++it) {
        if (!IsBlank(*it)) {
            *error = "text after the JSON value: " + std::string(it, text.end()).substr(0, 40);
            return false;
        }
    }
    // Runs on text that has already parsed, so its strings are closed; it finds the forms picojson
    // takes and JSON does not, such as "01".
    const std::string number = FirstNonJsonNumber(text);
    if (!number.empty()) {
        *error = "not a JSON number: " + number;
        return false;
    }
    *value = std::move(parsed);
    return true;
}

bool NestsTooDeep(const picojson::value& value) {
    // Counted on the written text, so that values and parsed text are held to the same limit by
    // the same counter.
    const std::string text = value.serialize();
    return nuvel::NestsDeeperThan(text.begin(), text.end(), kMaxNesting);
}

}  // namespace printersim
