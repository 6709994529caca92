// Declarative printer commands: a definition is an ordered list of elements given once, in wire
// order, as the arguments of one constructor call. A send definition serialises itself into a
// printerIO::CommandVO (filling its length elements on the way), a reply form matches the bytes of
// an answer element by element and keeps what its named elements took, and a pack joins one send
// definition with the reply forms the printer may answer with, tried in a fixed order.
//
// Threads: nothing here is shared and nothing locks. A definition or pack belongs to one thread at
// a time; the command table builds a fresh pack for every exchange.
//
// Names: every named element carries its name as a pointer to a zero-terminated text that must
// outlive the element (the command table passes string literals). Only the name index copies it.
#ifndef PRINTERLIB_PRCLDEFINEOBJECT_H
#define PRINTERLIB_PRCLDEFINEOBJECT_H

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>
#include <boost/unordered_map.hpp>

#include "CommandVO.h"
#include "PIOErr.h"
#include "Utility.h"

namespace PRCL {

using Bytes = std::vector<unsigned char>;

// Byte constants of the reply forms. SP is one byte, so it becomes a literal byte; CR_LF and SC_FF
// are character arrays, so they become literal texts.
inline constexpr unsigned char SP = 0x20;
inline constexpr char CR_LF[] = "\r\n";
inline constexpr char SC_FF[] = ";\f";

// Outcome of matching an answer against a pack's reply forms. Frozen: the reply forms of a command
// set carry OK, BUSY or NA; the pack adds NOT_DEFINED and FAILED.
enum class ReplyResult : int32_t {
    OK = 0,
    BUSY = 1,
    NA = 2,
    NOT_DEFINED = 1000,
    FAILED = -1,
};

// Log text of a result: "ReplyResult BUSY", "ReplyResult NA", "ReplyResult NOT_DEFINED",
// "ReplyResult FAILED"; OK gives an empty text and any other value "assert".
std::string ReplyResultText(int result);
std::string ReplyResultText(ReplyResult result);

// "Parse error " + ReplyResultText + ". Request: " + Base64 of the request bytes + " Reply: " +
// Base64 of the reply bytes (no padding), the line every caller logs for an unusable answer.
std::string ParseErrorText(ReplyResult result, const printerIO::CommandVO& request,
                           const printerIO::CommandVO& reply);
std::string ParseErrorText(int result, const printerIO::CommandVO& request,
                           const printerIO::CommandVO& reply);

// True when both names are the same pointer (both null included) or both are non-null with the
// same text: an unnamed element matches only another unnamed one.
bool IsSameName(const char* a, const char* b);

class _PrclElementBase {
  public:
    virtual ~_PrclElementBase() = default;
};

// A named element holding one value. Used with T = unsigned char (the named byte) and T = Bytes
// (the base of PrclArray, never placed in a definition by itself).
template <typename T>
class PrclValueElementBase : public _PrclElementBase {
  public:
    explicit PrclValueElementBase(const char* name) : name_(name), value_() {}
    ~PrclValueElementBase() override = default;

    const char* name() const { return name_; }

    virtual std::size_t size() const;
    virtual void Set(const T& value) { value_ = value; }
    virtual void Set(T&& value) { value_ = std::move(value); }
    // Takes the other element's value only when both carry the same name; from itself, nothing.
    virtual void Set(const PrclValueElementBase& other) {
        if (this != &other && IsSameName(name_, other.name_)) {
            value_ = other.value_;
        }
    }
    virtual void Set(PrclValueElementBase&& other) {
        if (this != &other && IsSameName(name_, other.name_)) {
            value_ = std::move(other.value_);
        }
    }
    virtual const T& value() const& { return value_; }
    virtual T value() && { return std::move(value_); }

  protected:
    const char* name_;  // not owned
    T value_;
};

template <>
inline std::size_t PrclValueElementBase<unsigned char>::size() const {
    return 1;
}
template <>
inline std::size_t PrclValueElementBase<Bytes>::size() const {
    return value_.size();
}

using PrclByte = PrclValueElementBase<unsigned char>;

// A named byte array. A fixed array (fixed length N > 0) always holds exactly N bytes: longer input
// is cut, shorter input padded with zero bytes. A variable array (N = 0) holds what it is given.
class PrclArray : public PrclValueElementBase<Bytes> {
  public:
    explicit PrclArray(const char* name, std::size_t fixedLength = 0)
        : PrclValueElementBase<Bytes>(name), fixedLength_(fixedLength) {
        value_.assign(fixedLength_, 0);
    }
    ~PrclArray() override = default;

    std::size_t size() const override { return value_.size(); }
    void Set(const Bytes& value) override;
    void Set(Bytes&& value) override;
    void Set(const PrclValueElementBase<Bytes>& other) override;
    void Set(PrclValueElementBase<Bytes>&& other) override;
    virtual bool is_length_fixed() const { return fixedLength_ != 0; }
    std::size_t fixed_length() const { return fixedLength_; }

    // Stores bytes [first, first + count) of a buffer; a fixed array cuts or pads them.
    void Assign(const unsigned char* first, std::size_t count);

  private:
    void FitToFixedLength();

    std::size_t fixedLength_;  // 0: variable
};

// A length element: two bytes, 00 00 at first. Serialisation fills it with the number of bytes
// that follow it; a reply form reads it as the size of the array after it.
class PrclLength : public PrclArray {
  public:
    explicit PrclLength(const char* name) : PrclArray(name, 2) {}
    ~PrclLength() override = default;
};

// One definition: element list (wire order), name index, attribute.
//
// Element arguments: any integer becomes a literal byte of its low 8 bits (char and unsigned char
// give their value); a character array becomes a literal text of its bytes up to the first zero
// byte (so "" adds no byte: write every 00 as an integer); PrclByte, PrclArray and PrclLength are
// copied with their names. A name used twice throws nuvel::implementation_error ("Printer command
// define error", "Init").
class PrclDefineObjectBase {
  public:
    template <typename... Args>
    explicit PrclDefineObjectBase(const std::bitset<32>& attribute, Args&&... args)
        : attribute_(attribute) {
        elements_.reserve(sizeof...(Args));
        Init(std::forward<Args>(args)...);
    }
    PrclDefineObjectBase(const PrclDefineObjectBase&) = default;
    PrclDefineObjectBase& operator=(const PrclDefineObjectBase&) = default;
    // A moved-from definition holds no elements and an empty name index.
    PrclDefineObjectBase(PrclDefineObjectBase&& other);
    PrclDefineObjectBase& operator=(PrclDefineObjectBase&& other);
    virtual ~PrclDefineObjectBase();

    // Number of bytes the definition serialises to.
    virtual std::size_t size() const;
    virtual const std::bitset<32>& attribute() const { return attribute_; }
    // Writes into every length element the number of bytes after it up to the end (low 16 bits,
    // low byte first); returns the size of the whole command.
    virtual std::size_t SetCommandSize();
    // SetCommandSize when a length element exists, then the serialised bytes with the given type
    // and this definition's attribute. The written lengths stay in the definition.
    virtual printerIO::CommandVO CreateBinaryWithType(printerIO::CommandVO::CmdType type);
    virtual Bytes CreateRawBinary() const;

    // Bytes that one element-list value contributes.
    static std::size_t AnySize(const boost::any& element);

    // Stores a value in the element named like the prototype. Unknown name: PIOErr::Sequence and
    // nothing changes. An element of another kind throws boost::bad_any_cast.
    PIOErr Set(const PrclByte& prototype, unsigned char value);
    PIOErr Set(const PrclArray& prototype, Bytes value);

    // The element-list slot of a name; an unknown name throws nuvel::implementation_error
    // ("Parameter not found", "GetAnyObj").
    boost::any& GetAnyObj(const char* name);
    const boost::any& GetAnyObj(const char* name) const;
    // The element named like the prototype; an element of another kind throws
    // nuvel::implementation_error ("Parameter not found", "GetObj").
    const PrclArray& GetObj(const PrclArray& prototype) const;
    const PrclByte& GetObj(const PrclByte& prototype) const;
    // A copy of the bytes of the array named like the prototype; failures as GetObj.
    Bytes Get(const PrclArray& prototype) const;

    std::size_t ElementCount() const { return elements_.size(); }

  protected:
    bool HasLengthElement() const;
    // Returns the slot position of a name, or false.
    bool FindPosition(const char* name, unsigned int& position) const;

    std::vector<boost::any> elements_;
    boost::unordered_map<std::string, unsigned int> nameIndex_;
    std::bitset<32> attribute_;

  private:
    void Init() {}
    template <typename First, typename... Rest>
    void Init(First&& first, Rest&&... rest) {
        Append(std::forward<First>(first));
        Init(std::forward<Rest>(rest)...);
    }

    template <typename Int, typename = std::enable_if_t<std::is_integral<std::decay_t<Int>>::value>>
    void Append(Int value) {
        elements_.emplace_back(static_cast<unsigned char>(value));
    }
    template <std::size_t N>
    void Append(const char (&text)[N]) {
        std::size_t length = 0;
        while (length < N && text[length] != '\0') {
            ++length;
        }
        elements_.emplace_back(Bytes(text, text + length));
    }
    void Append(const PrclByte& element);
    void Append(const PrclArray& element);
    void Append(const PrclLength& element);
    void IndexName(const char* name);
};

// Send definition of a remote-mode command (command type Remote).
class RemoteDefine : public PrclDefineObjectBase {
  public:
    using PrclDefineObjectBase::PrclDefineObjectBase;
    RemoteDefine(const RemoteDefine&) = default;
    RemoteDefine& operator=(const RemoteDefine&) = default;
    RemoteDefine(RemoteDefine&&) = default;
    RemoteDefine& operator=(RemoteDefine&&) = default;
    ~RemoteDefine() override = default;
    virtual printerIO::CommandVO CreateBinary();
};

// Send definition of a packet-channel command (command type D4).
class D4Define : public PrclDefineObjectBase {
  public:
    using PrclDefineObjectBase::PrclDefineObjectBase;
    D4Define(const D4Define&) = default;
    D4Define& operator=(const D4Define&) = default;
    D4Define(D4Define&&) = default;
    D4Define& operator=(D4Define&&) = default;
    ~D4Define() override = default;
    virtual printerIO::CommandVO CreateBinary();
};

// One reply form with the result it stands for.
class ReplyDefine : public PrclDefineObjectBase {
  public:
    template <typename... Args>
    ReplyDefine(ReplyResult result, const std::bitset<32>& attribute, Args&&... args)
        : PrclDefineObjectBase(attribute, std::forward<Args>(args)...), result_(result) {}
    ReplyDefine(const ReplyDefine&) = default;
    ReplyDefine& operator=(const ReplyDefine&) = default;
    ReplyDefine(ReplyDefine&&) = default;
    ReplyDefine& operator=(ReplyDefine&&) = default;
    ~ReplyDefine() override = default;

    virtual printerIO::CommandVO CreateBinary();
    // True when the answer's bytes match the form. Every named element first returns to its
    // default (named byte 00, fixed array N zero bytes, variable array empty, length 00 00), so
    // elements beyond a short answer never show a value of an earlier answer. Named elements keep
    // what they took also when the match fails part way. Throws nuvel::implementation_error for a
    // form that cannot be matched ("ParseElement").
    virtual bool Parse(const printerIO::CommandVO& reply);
    virtual ReplyResult Result() const { return result_; }

    // Number of form elements the last Parse consumed or took along; below ElementCount() when the
    // answer ended early (or the match failed).
    std::size_t MatchedElements() const { return matchedElements_; }

    // Length-hinted variable array (off by default): the variable array `arrayName`, followed by a
    // literal T, takes exactly n bytes when n + len(T) fit and T follows them; n comes from the
    // earlier fixed 2-byte array `lengthName` (low byte first) or from the named bytes `lowName`
    // and `highName`. Otherwise the array ends at the first T as usual. Lets a value that holds
    // the bytes of T through. Throws nuvel::implementation_error for names that do not fit.
    ReplyDefine& SetLengthHint(const char* arrayName, const char* lengthName);
    ReplyDefine& SetLengthHint(const char* arrayName, const char* lowName, const char* highName);

  private:
    struct LengthHint {
        unsigned int array;
        unsigned int low;
        unsigned int high;  // == low for a 2-byte array source
    };

    void ResetNamedElements();
    // Matches the element at `position` against bytes [cursor, size). Returns the bytes consumed
    // (0 is a mismatch) and sets `taken` to the number of further elements taken along.
    std::size_t ParseElement(std::size_t position, const unsigned char* bytes, std::size_t cursor,
                             std::size_t size, std::size_t& taken);
    bool HintedLength(std::size_t position, std::size_t& length) const;
    unsigned int HintSource(const char* name, bool wantArray) const;

    ReplyResult result_;
    std::size_t matchedElements_ = 0;
    boost::optional<LengthHint> lengthHint_;
};

// One send definition with its reply forms. Copyable and movable: the matched form is kept as a
// position in the pack's own list.
template <typename T>
class PrclPack {
  public:
    template <typename... Replies>
    explicit PrclPack(T&& send, Replies&&... replies) : send_(std::move(send)) {
        replies_.reserve(sizeof...(Replies));
        (replies_.push_back(std::move(replies)), ...);
    }
    PrclPack(const PrclPack&) = default;
    PrclPack& operator=(const PrclPack&) = default;
    // A moved-from pack has no forms and no record.
    PrclPack(PrclPack&& other)
        : send_(std::move(other.send_)),
          replies_(std::move(other.replies_)),
          matched_(other.matched_) {
        other.replies_.clear();
        other.matched_ = boost::none;
    }
    PrclPack& operator=(PrclPack&& other) {
        if (this != &other) {
            send_ = std::move(other.send_);
            replies_ = std::move(other.replies_);
            matched_ = other.matched_;
            other.replies_.clear();
            other.matched_ = boost::none;
        }
        return *this;
    }
    virtual ~PrclPack() {
        // Reply forms last first, then the send definition.
        while (!replies_.empty()) {
            replies_.pop_back();
        }
    }

    virtual T& SendParams() { return send_; }

    // No reply forms: NOT_DEFINED, the record stays. Otherwise the first form that matches is
    // recorded and its result returned; none: the record is cleared and FAILED returned.
    virtual ReplyResult Parse(const printerIO::CommandVO& reply) {
        if (replies_.empty()) {
            return ReplyResult::NOT_DEFINED;
        }
        for (std::size_t i = 0; i < replies_.size(); ++i) {
            if (replies_[i].Parse(reply)) {
                matched_ = i;
                return replies_[i].Result();
            }
        }
        matched_ = boost::none;
        return ReplyResult::FAILED;
    }

    // The matched form, or null. Valid while the pack lives and is not parsed again.
    virtual const ReplyDefine* ResultParams() const {
        return matched_ ? &replies_[*matched_] : nullptr;
    }
    virtual ReplyResult ResultCode() const {
        return matched_ ? replies_[*matched_].Result() : ReplyResult::FAILED;
    }

    std::size_t ReplyCount() const { return replies_.size(); }

  private:
    T send_;
    std::vector<ReplyDefine> replies_;
    boost::optional<std::size_t> matched_;
};

}  // namespace PRCL

#endif  // PRINTERLIB_PRCLDEFINEOBJECT_H
