#pragma once

#include <cstdint>

namespace db {

// Result of every operation that reaches the database. Bit 15 set marks a failure; these
// values are the layer's own and never change meaning.
typedef uint16_t DBResult;

enum : DBResult {
    DB_OK = 0,
    DB_ROW = 1,
    DB_DONE = 2,
    DB_ERROR = 0x8001,
    DB_CANTOPEN = 0x8002,
    DB_NO_STATEMENT = 0x8003,
    DB_CONSTRAINT = 0x8004,
    DB_PERM = 0x8005,
    DB_AUTH = 0x8006,
    DB_NOMEM = 0x8008,
    DB_OTHER = 0x8009,
};

// True when `result` reports success (bit 15 clear).
inline bool IsSucceeded(DBResult result) {
    return static_cast<int16_t>(result) >= 0;
}

}  // namespace db
