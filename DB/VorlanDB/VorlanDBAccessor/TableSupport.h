#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DBAccessor.h"

namespace VorlanDB {
namespace detail {

inline db::DBResult BindBytes(db::SQLStatement* statement, int index,
                              const std::vector<uint8_t>& bytes) {
    return statement->BindParamBlob(index, bytes.data(), static_cast<int>(bytes.size()));
}

// The column's bytes, copied; NULL and zero-length values give an empty vector.
inline std::vector<uint8_t> ReadBytes(db::SQLStatement* statement, int index) {
    const void* data = nullptr;
    int size = statement->GetColumnBlob(index, data);
    if (data == nullptr || size <= 0) {
        return std::vector<uint8_t>();
    }
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(begin, begin + size);
}

// Accumulates bind results: the first failure is kept.
class BindCheck {
  public:
    void operator+=(db::DBResult result) {
        if (IsOk() && !db::IsSucceeded(result)) {
            result_ = result;
        }
    }
    bool IsOk() const { return db::IsSucceeded(result_); }

  private:
    db::DBResult result_ = db::DB_OK;
};

}  // namespace detail
}  // namespace VorlanDB
