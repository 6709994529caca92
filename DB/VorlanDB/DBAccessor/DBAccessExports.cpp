#include "DBAccessExports.h"

#include "SQLiteAccessor.h"

namespace db {

DBAccessor* ConnectDB(const char* path) {
    DBAccessor* accessor = new SQLiteAccessor();
    if (accessor->Connect(path) != DB_OK) {
        // A failed open still leaves a handle behind; Close releases it.
        accessor->Close();
        delete accessor;
        return nullptr;
    }
    return accessor;
}

void CloseDB(DBAccessor* accessor) {
    if (accessor != nullptr) {
        accessor->Close();
        delete accessor;
    }
}

}  // namespace db
