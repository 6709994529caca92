#include "VorlanDBAccessor.h"

#include <mutex>

#include "DBAccessExports.h"

namespace VorlanDB {

namespace {
std::mutex s_path_mutex;
std::string s_DB_FILE;  // guarded by s_path_mutex
}  // namespace

void VorlanDBAccessor::SetFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_path_mutex);
    s_DB_FILE = path;
}

std::string VorlanDBAccessor::GetFilePath() {
    std::lock_guard<std::mutex> lock(s_path_mutex);
    return s_DB_FILE;
}

VorlanDBAccessor::VorlanDBAccessor(const char* path) : path_(path ? path : GetFilePath()) {}

VorlanDBAccessor::~VorlanDBAccessor() {
    if (database_ != nullptr) {
        if (inTransaction_) {
            database_->Rollback();
            inTransaction_ = false;
        }
        db::CloseDB(database_);
        database_ = nullptr;
    }
}

bool VorlanDBAccessor::ConnectIfNeeded() {
    if (database_ == nullptr) {
        database_ = db::ConnectDB(path_.c_str());
    }
    return database_ != nullptr;
}

bool VorlanDBAccessor::CreateStatement(const char* sql, db::SQLStatement*& statement) {
    statement = nullptr;
    if (!ConnectIfNeeded()) {
        return false;
    }
    return database_->PrepareStatement(sql, statement) == db::DB_OK;
}

void VorlanDBAccessor::CloseStatement(db::SQLStatement*& statement) {
    if (database_ != nullptr) {
        database_->CloseStatement(statement);
    }
}

bool VorlanDBAccessor::BeginTransaction() {
    if (inTransaction_) {
        // A second BEGIN would fail and, clearing the flag, lose the outer writes.
        return false;
    }
    if (!ConnectIfNeeded()) {
        return false;
    }
    inTransaction_ = database_->BeginTransaction() == db::DB_OK;
    return inTransaction_;
}

bool VorlanDBAccessor::Commit() {
    if (database_ == nullptr || !inTransaction_) {
        return false;
    }
    inTransaction_ = false;
    if (database_->Commit() == db::DB_OK) {
        return true;
    }
    // A COMMIT refused (for example by a reader's lock) leaves the transaction open;
    // end it now rather than losing it silently at close. Its failure is already logged.
    database_->Rollback();
    return false;
}

void VorlanDBAccessor::Rollback() {
    if (database_ == nullptr || !inTransaction_) {
        return;
    }
    database_->Rollback();
    inTransaction_ = false;
}

}  // namespace VorlanDB
