#pragma once

#include <string>

#include "DBAccessor.h"

namespace VorlanDB {

// Base of the table classes. Each object owns one connection, opened on first use and
// kept until destruction; an object belongs to the one thread that uses it.
class VorlanDBAccessor {
  public:
    // The process-wide database path used by objects built without one. Set it before
    // the objects that need it are created (the path is copied at construction).
    static void SetFilePath(const std::string& path);
    static std::string GetFilePath();

    // `path` null: the process-wide path.
    explicit VorlanDBAccessor(const char* path = nullptr);
    VorlanDBAccessor(const VorlanDBAccessor&) = delete;
    VorlanDBAccessor& operator=(const VorlanDBAccessor&) = delete;
    // Rolls back an open transaction, then closes the connection.
    virtual ~VorlanDBAccessor();

    // Connects when needed and prepares `sql`; on failure `statement` is null and the
    // next call tries to connect again.
    virtual bool CreateStatement(const char* sql, db::SQLStatement*& statement);
    virtual void CloseStatement(db::SQLStatement*& statement);
    // False when a transaction is already open (it is kept) or none could be begun.
    virtual bool BeginTransaction();
    // False when no transaction was open or COMMIT failed; a failed COMMIT is rolled back.
    virtual bool Commit();
    // Ends an open transaction; nothing happens when none is open.
    virtual void Rollback();

  protected:
    bool ConnectIfNeeded();

    std::string path_;                    // copied at construction
    db::DBAccessor* database_ = nullptr;  // owned; null until first needed
    bool inTransaction_ = false;
};

}  // namespace VorlanDB
