#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Timestamp.h"
#include "VorlanDBAccessor.h"

namespace VorlanDB {

// The host's media-setting files, selected through a QueryCondition.
class QmfInfoTable : public VorlanDBAccessor {
  public:
    // Columns of qmf_files in select order (frozen: order entries refer to these numbers).
    enum Column : int {
        ID = 1,
        SERIES = 2,
        DATA_TYPE = 3,
        NAME = 4,
        TEXT_DATA = 5,
        QMF_TIMESTAMP = 6,
        PUBLISH = 7,
        SERIAL = 8,
        MANUFACTURER = 9,
        MEDIA_NAME = 10,
        BASE_MEDIA = 11,
        INFO_FLG = 12,
        STATUS = 13,
        REGISTERED_AT = 14,
    };

    // Stored in "status"; the host defines the meaning of the values.
    enum Status : int {
        STATUS_NONE = 0,
    };

    struct Data {
        int64_t id = 0;
        std::string series;
        std::string data_type;
        std::string name;
        std::string text_data;
        int64_t qmf_timestamp = 0;
        std::string publish;
        std::string serial;
        std::string manufacturer;
        std::string media_name;
        int base_media = 0;
        int info_flg = 0;
        int status = STATUS_NONE;
        db::Timestamp registered_at;
    };

    // A selection on qmf_files. Values are always bound; operators, directions and
    // columns outside the known sets make the statement builders refuse the condition.
    class QueryCondition {
      public:
        struct Condition {
            Column column;
            std::string textValue;
            int intValue = 0;
            int64_t int64Value = 0;
            db::Timestamp timestampValue;
            std::string op;  // "=", "==", "!=", "<>", "<", "<=", ">", ">=", "LIKE"
        };

        virtual ~QueryCondition() = default;

        // Fills the 64-bit and the int slot.
        void addCondition(Column column, uint32_t value, const std::string& op);
        void addCondition(Column column, const std::string& value, const std::string& op);
        void addCondition(Column column, const char* value, const std::string& op) {
            addCondition(column, std::string(value), op);
        }
        void addCondition(Column column, const db::Timestamp& value, const std::string& op);
        // `direction`: "", "ASC" or "DESC".
        void addOrder(int column, const std::string& direction);
        // limit <= 0: no limit.
        void setLimit(int64_t limit, int64_t offset);

        // Each returns false (text empty) when an entry is refused.
        bool getConditionStatement(std::string& text) const;
        bool getOrderStatement(std::string& text) const;
        void getLimitStatement(std::string& text) const;
        db::DBResult bindParams(db::SQLStatement* statement) const;

      private:
        std::vector<Condition> conditions_;
        std::vector<std::pair<int, std::string>> orders_;  // column number, direction
        int64_t limit_ = 0;
        int64_t offset_ = 0;
    };

    explicit QmfInfoTable(const char* path = nullptr) : VorlanDBAccessor(path) {}

    virtual bool add(const Data& data);
    // Number of rows, or -1 on failure.
    virtual int count();
    virtual int count(const QueryCondition& condition);
    virtual bool get(uint32_t id, const std::string& series, Data& data);
    virtual bool get(std::vector<Data>& records);
    virtual bool get(const QueryCondition& condition, std::vector<Data>& records);
    virtual bool get(std::vector<std::unique_ptr<Data>>& records);
    virtual bool get(const QueryCondition& condition, std::vector<std::unique_ptr<Data>>& records);
    virtual bool updateStatus(uint32_t id, const std::string& series, Status status);
    // Reads the current row by column name.
    virtual void setData(db::SQLStatement* statement, Data& data);

  private:
    template <typename Sink>
    bool Select(const QueryCondition& condition, Sink&& append, size_t* reserve);
};

}  // namespace VorlanDB
