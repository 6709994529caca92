#pragma once

#include "DBAccessor.h"

namespace db {

// A new connection to the existing database file at `path`, or null. Release it with CloseDB.
DBAccessor* ConnectDB(const char* path);
// Closes and deletes `accessor`; null is accepted.
void CloseDB(DBAccessor* accessor);

}  // namespace db
