#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace printerIO {
namespace plist {

class Value;
using ValuePtr = std::shared_ptr<const Value>;
using Dict = std::map<std::string, ValuePtr>;
using Array = std::vector<ValuePtr>;
using Data = std::vector<uint8_t>;

// One node of a property list, converted from libplist at once so that no plist_t is ever
// shared. Immutable after construction; safe to read from any thread.
class Value {
  public:
    enum class Kind { Other, Dict, Array, String, Data, Integer, Real, Bool, Date };
    struct Integer {
        uint64_t bits;  // libplist hands integers out unsigned: -1 reads as 2^64-1
    };
    // Seconds and microseconds since 2001-01-01 00:00:00 UTC, as libplist keeps them.
    struct Date {
        int32_t seconds;
        int32_t microseconds;
    };

    Value() = default;
    explicit Value(Dict dict) : kind_(Kind::Dict), dict_(std::move(dict)) {}
    explicit Value(Array array) : kind_(Kind::Array), array_(std::move(array)) {}
    explicit Value(std::string text) : kind_(Kind::String), string_(std::move(text)) {}
    explicit Value(Data data) : kind_(Kind::Data), data_(std::move(data)) {}
    explicit Value(Integer integer) : kind_(Kind::Integer), integer_(integer) {}
    explicit Value(double real) : kind_(Kind::Real), real_(real) {}
    explicit Value(bool flag) : kind_(Kind::Bool), bool_(flag) {}
    explicit Value(Date date) : kind_(Kind::Date), date_(date) {}

    Kind GetKind() const { return kind_; }
    // Each accessor answers null when the node is of another type.
    const Dict* AsDict() const { return kind_ == Kind::Dict ? &dict_ : nullptr; }
    const Array* AsArray() const { return kind_ == Kind::Array ? &array_ : nullptr; }
    const std::string* AsString() const { return kind_ == Kind::String ? &string_ : nullptr; }
    const Data* AsData() const { return kind_ == Kind::Data ? &data_ : nullptr; }
    const Integer* AsInteger() const { return kind_ == Kind::Integer ? &integer_ : nullptr; }
    const double* AsReal() const { return kind_ == Kind::Real ? &real_ : nullptr; }
    const bool* AsBool() const { return kind_ == Kind::Bool ? &bool_ : nullptr; }
    const Date* AsDate() const { return kind_ == Kind::Date ? &date_ : nullptr; }

    // True for an <integer> of value 1 or a <real> of value 1.0; a string is no number.
    bool IsNumberOne() const;

  private:
    Kind kind_ = Kind::Other;
    Dict dict_;
    Array array_;
    std::string string_;
    Data data_;
    Integer integer_{0};
    double real_ = 0;
    bool bool_ = false;
    Date date_{0, 0};
};

// The member `key` of a dictionary node, or null (no node, not a dictionary, no member).
const Value* Member(const Value* dict, const std::string& key);

// Parses XML or binary property-list bytes; null when they are not a property list. Input
// above 4 MiB, nested deeper than 64, or holding a NUL inside a string or key is refused before
// libplist sees it. On null, *failure (when given) says why: "not a property list (...)".
ValuePtr ParseBytes(const uint8_t* bytes, size_t length);
ValuePtr ParseBytes(const uint8_t* bytes, size_t length, std::string* failure);

// Reads and parses a file; null when it is missing, unreadable, not a regular file (a FIFO or
// a folder answers at once) or no property list. With noFollow a symlink at `path` is refused
// (for files in world-writable folders). On null, *failure (when given) is one of "missing",
// "a symlink", "unreadable", "not a regular file", "empty", "larger than 4 MiB" or
// "not a property list (...)".
ValuePtr ReadFile(const std::string& path, bool noFollow);
ValuePtr ReadFile(const std::string& path, bool noFollow, std::string* failure);

}  // namespace plist
}  // namespace printerIO
