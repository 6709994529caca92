/*
 * Builds binary printer commands from an ordered list of elements and reads replies through the
 * same kind of list. An element is a literal byte, literal bytes, or a named byte, array or length
 * held in a boost::any, and an index maps names to list positions. For a command, Append fixes the
 * layout, Set fills values by name, and CreateBinary computes the lengths before joining the
 * bytes. For a reply, Parse clears old values and walks list and bytes together, after which Get
 * reads the result. An unusable definition throws nuvel::implementation_error; a reply that does
 * not fit makes Parse return false.
 */
#include "PrclDefineObject.h"

#include <algorithm>
#include <cstring>

namespace PRCL {

namespace {

const char kDefineError[] = "Printer command define error";
const char kParameterNotFound[] = "Parameter not found";

const unsigned char* BytesOf(const printerIO::CommandVO& command, std::size_t& size) {
    const Bytes& bytes = command.GetBytes();
    size = bytes.size();
    return bytes.data();
}

// A literal byte or literal text that ends a variable array, seen as a byte range.
bool LiteralAt(const boost::any& element, const unsigned char*& literal, std::size_t& length) {
    // The returned pointer refers into the element itself, so it holds only while that element
    // stays unchanged. The any_cast matches the exact stored type, so a named element is never
    // taken for a literal.
    if (const unsigned char* byte = boost::any_cast<unsigned char>(&element)) {
        literal = byte;
        length = 1;
        return true;
    }
    if (const Bytes* text = boost::any_cast<Bytes>(&element)) {
        literal = text->data();
        length = text->size();
        return true;
    }
    return false;
}

}  // namespace

// Takes a plain int so that a number outside the enum still gets a text, which is "assert". OK
// gives an empty string.
std::string ReplyResultText(int result) {
    switch (result) {
        case static_cast<int>(ReplyResult::OK):
            return std::string();
        case static_cast<int>(ReplyResult::BUSY):
            return "ReplyResult BUSY";
        case static_cast<int>(ReplyResult::NA):
            return "ReplyResult NA";
        case static_cast<int>(ReplyResult::NOT_DEFINED):
            return "ReplyResult NOT_DEFINED";
        case static_cast<int>(ReplyResult::FAILED):
            return "ReplyResult FAILED";
        default:
            return "assert";
    }
}

std::string ReplyResultText(ReplyResult result) {
    return ReplyResultText(static_cast<int>(result));
}

std::string ParseErrorText(ReplyResult result, const printerIO::CommandVO& request,
                           const printerIO::CommandVO& reply) {
    return ParseErrorText(static_cast<int>(result), request, reply);
}

// Both messages go in as Base64 because their bytes need not be printable. With NA the text starts
// "Parse error ReplyResult NA. Request: ".
std::string ParseErrorText(int result, const printerIO::CommandVO& request,
                           const printerIO::CommandVO& reply) {
    return "Parse error " + ReplyResultText(result) +
           ". Request: " + nuvel::EncodeToBase64(request.GetBytes(), 0, nullptr, false) +
           " Reply: " + nuvel::EncodeToBase64(reply.GetBytes(), 0, nullptr, false);
}

// Two null names count as equal through the pointer test, and one null name never equals a real
// one, so strcmp is not reached with null.
bool IsSameName(const char* a, const char* b) {
    if (a == b) {
        return true;
    }
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// ---- PrclArray -------------------------------------------------------------------------------

void PrclArray::FitToFixedLength() {
    // A fixedLength_ of 0 marks a variable array, which keeps whatever length it is given.
    if (fixedLength_ != 0) {
        value_.resize(fixedLength_, 0);
    }
}

// A fixed array cuts surplus bytes and pads missing ones with zeros: with length 4, the input 01
// 02 becomes 01 02 00 00 and six bytes lose their last two. A null pointer is fine with a count of
// 0, which ResetNamedElements uses to clear.
void PrclArray::Assign(const unsigned char* first, std::size_t count) {
    if (fixedLength_ != 0) {
        const std::size_t kept = std::min(count, fixedLength_);
        value_.assign(first, first + kept);
        value_.resize(fixedLength_, 0);
    } else {
        value_.assign(first, first + count);
    }
}

void PrclArray::Set(const Bytes& value) {
    // Assign would otherwise copy the vector from its own storage, which vector::assign does not
    // allow.
    if (&value == &value_) {
        return;
    }
    Assign(value.data(), value.size());
}

void PrclArray::Set(Bytes&& value) {
    if (&value == &value_) {
        return;
    }
    // The move takes over the whole buffer whatever its length, so the fixed length has to be
    // restored afterwards.
    value_ = std::move(value);
    FitToFixedLength();
}

// The value is taken over only when both names match; with different names the call leaves this
// array unchanged and reports nothing.
void PrclArray::Set(const PrclValueElementBase<Bytes>& other) {
    if (this == &other || !IsSameName(name_, other.name())) {
        return;
    }
    Set(other.value());
}

void PrclArray::Set(PrclValueElementBase<Bytes>&& other) {
    if (this == &other || !IsSameName(name_, other.name())) {
        return;
    }
    Set(std::move(other).value());
}

// ---- PrclDefineObjectBase --------------------------------------------------------------------

PrclDefineObjectBase::PrclDefineObjectBase(PrclDefineObjectBase&& other)
    : elements_(std::move(other.elements_)),
      nameIndex_(std::move(other.nameIndex_)),
      attribute_(other.attribute_) {
    // A moved-from container is only "valid but unspecified": empty both on purpose.
    other.elements_.clear();
    // The index holds positions into elements_, so the two must be emptied together; a leftover
    // name would point past the end of an empty list.
    other.nameIndex_.clear();
}

PrclDefineObjectBase& PrclDefineObjectBase::operator=(PrclDefineObjectBase&& other) {
    if (this != &other) {
        elements_ = std::move(other.elements_);
        nameIndex_ = std::move(other.nameIndex_);
        attribute_ = other.attribute_;
        other.elements_.clear();
        other.nameIndex_.clear();
    }
    return *this;
}

// Elements are destroyed from last to first, the reverse of the order in which they were appended.
PrclDefineObjectBase::~PrclDefineObjectBase() {
    nameIndex_.clear();
    while (!elements_.empty()) {
        elements_.pop_back();
    }
}

// Must run right after the element is added, since it records the last position. A null name is
// stored as the empty string, so a definition can hold one unnamed element at most; a second one
// throws like any other duplicate.
void PrclDefineObjectBase::IndexName(const char* name) {
    const unsigned int position = static_cast<unsigned int>(elements_.size() - 1);
    if (!nameIndex_.emplace(name != nullptr ? name : "", position).second) {
        throw nuvel::implementation_error(kDefineError, "Init", __LINE__);
    }
}

void PrclDefineObjectBase::Append(const PrclByte& element) {
    elements_.emplace_back(element);
    IndexName(element.name());
}

void PrclDefineObjectBase::Append(const PrclArray& element) {
    elements_.emplace_back(element);
    IndexName(element.name());
}

void PrclDefineObjectBase::Append(const PrclLength& element) {
    elements_.emplace_back(element);
    IndexName(element.name());
}

// Gives the number of bytes an element contributes to the message. It must know the same types as
// CreateRawBinary, or the computed lengths would differ from the bytes written; an empty or
// unknown element counts as 0 and writes nothing there.
std::size_t PrclDefineObjectBase::AnySize(const boost::any& element) {
    if (element.empty()) {
        return 0;
    }
    const std::type_info& type = element.type();
    if (type == typeid(unsigned char)) {
        return 1;
    }
    if (type == typeid(Bytes)) {
        return boost::any_cast<const Bytes&>(element).size();
    }
    if (type == typeid(PrclByte)) {
        return 1;
    }
    if (type == typeid(PrclArray)) {
        return boost::any_cast<const PrclArray&>(element).size();
    }
    if (type == typeid(PrclLength)) {
        return boost::any_cast<const PrclLength&>(element).size();
    }
    return 0;
}

std::size_t PrclDefineObjectBase::size() const {
    std::size_t total = 0;
    for (const boost::any& element : elements_) {
        total += AnySize(element);
    }
    return total;
}

bool PrclDefineObjectBase::HasLengthElement() const {
    return std::any_of(elements_.begin(), elements_.end(), [](const boost::any& element) {
        return element.type() == typeid(PrclLength);
    });
}

// Walks from the back so that count holds the bytes behind the current element whenever a length
// is met. A length therefore covers everything after it but not itself, and an earlier length also
// counts the later ones. The return value is the size of the whole message.
std::size_t PrclDefineObjectBase::SetCommandSize() {
    std::size_t count = 0;
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (PrclLength* length = boost::any_cast<PrclLength>(&*it)) {
            // Only the low 16 bits travel; larger payloads are refused by the callers.
            Bytes bytes(length->size(), 0);
            for (std::size_t i = 0; i < bytes.size() && i < sizeof(count); ++i) {
                // Least significant byte first: 300 bytes of payload are 0x012C, so a two-byte
                // length holds 2C 01.
                bytes[i] = static_cast<unsigned char>(count >> (8 * i));
            }
            length->Set(std::move(bytes));
        }
        // Added after the length was stored, which keeps a length element out of its own count.
        count += AnySize(*it);
    }
    return count;
}

Bytes PrclDefineObjectBase::CreateRawBinary() const {
    Bytes out;
    // size() uses the same per-type sizes as the loop below, so the buffer is allocated once.
    out.reserve(size());
    for (const boost::any& element : elements_) {
        if (element.empty()) {
            continue;
        }
        const std::type_info& type = element.type();
        if (type == typeid(unsigned char)) {
            out.push_back(boost::any_cast<unsigned char>(element));
        } else if (type == typeid(Bytes)) {
            const Bytes& text = boost::any_cast<const Bytes&>(element);
            out.insert(out.end(), text.begin(), text.end());
        } else if (type == typeid(PrclByte)) {
            out.push_back(boost::any_cast<const PrclByte&>(element).value());
        } else if (type == typeid(PrclArray)) {
            const Bytes& bytes = boost::any_cast<const PrclArray&>(element).value();
            out.insert(out.end(), bytes.begin(), bytes.end());
        } else if (type == typeid(PrclLength)) {
            const Bytes& bytes = boost::any_cast<const PrclLength&>(element).value();
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}

printerIO::CommandVO PrclDefineObjectBase::CreateBinaryWithType(
    printerIO::CommandVO::CmdType type) {
    if (HasLengthElement()) {
        // Lengths are refreshed on each build because Set may have changed the size of a variable
        // array since the last one. This writes into the elements, which is why the method is not
        // const.
        SetCommandSize();
    }
    return printerIO::CommandVO(CreateRawBinary(), type, attribute_);
}

// Null looks up the empty name, matching what IndexName stores. On failure position is left
// untouched.
bool PrclDefineObjectBase::FindPosition(const char* name, unsigned int& position) const {
    auto it = nameIndex_.find(std::string(name != nullptr ? name : ""));
    if (it == nameIndex_.end()) {
        return false;
    }
    position = it->second;
    return true;
}

// The prototype only lends its name; the value goes into this object's own element. An unknown
// name returns Sequence, but a name that belongs to an element of another type makes any_cast
// throw.
PIOErr PrclDefineObjectBase::Set(const PrclByte& prototype, unsigned char value) {
    unsigned int position = 0;
    if (!FindPosition(prototype.name(), position)) {
        return PIOErr::Sequence;
    }
    boost::any_cast<PrclByte&>(elements_[position]).Set(value);
    return PIOErr::OK;
}

PIOErr PrclDefineObjectBase::Set(const PrclArray& prototype, Bytes value) {
    unsigned int position = 0;
    if (!FindPosition(prototype.name(), position)) {
        return PIOErr::Sequence;
    }
    // The element's own Set applies the fixed length, so a value of the wrong size is cut or
    // zero-padded instead of being refused.
    boost::any_cast<PrclArray&>(elements_[position]).Set(std::move(value));
    return PIOErr::OK;
}

boost::any& PrclDefineObjectBase::GetAnyObj(const char* name) {
    unsigned int position = 0;
    if (!FindPosition(name, position)) {
        throw nuvel::implementation_error(kParameterNotFound, "GetAnyObj", __LINE__);
    }
    return elements_[position];
}

const boost::any& PrclDefineObjectBase::GetAnyObj(const char* name) const {
    unsigned int position = 0;
    if (!FindPosition(name, position)) {
        throw nuvel::implementation_error(kParameterNotFound, "GetAnyObj", __LINE__);
    }
    return elements_[position];
}

const PrclArray& PrclDefineObjectBase::GetObj(const PrclArray& prototype) const {
    // The pointer form of any_cast gives null on a type mismatch, so a wrong type ends in the same
    // exception as an unknown name.
    const PrclArray* element = boost::any_cast<PrclArray>(&GetAnyObj(prototype.name()));
    if (element == nullptr) {
        throw nuvel::implementation_error(kParameterNotFound, "GetObj", __LINE__);
    }
    return *element;
}

const PrclByte& PrclDefineObjectBase::GetObj(const PrclByte& prototype) const {
    const PrclByte* element = boost::any_cast<PrclByte>(&GetAnyObj(prototype.name()));
    if (element == nullptr) {
        throw nuvel::implementation_error(kParameterNotFound, "GetObj", __LINE__);
    }
    return *element;
}

Bytes PrclDefineObjectBase::Get(const PrclArray& prototype) const {
    return GetObj(prototype).value();
}

printerIO::CommandVO RemoteDefine::CreateBinary() {
    return CreateBinaryWithType(printerIO::CommandVO::Remote);
}

printerIO::CommandVO D4Define::CreateBinary() {
    return CreateBinaryWithType(printerIO::CommandVO::D4);
}

// ---- ReplyDefine -----------------------------------------------------------------------------

printerIO::CommandVO ReplyDefine::CreateBinary() {
    return CreateBinaryWithType(printerIO::CommandVO::Reply);
}

// Clears what an earlier Parse stored, so elements a shorter reply never reaches do not show old
// data. Fixed arrays become zeros of full length and variable ones become empty; literals belong
// to the definition and stay as they are.
void ReplyDefine::ResetNamedElements() {
    for (boost::any& element : elements_) {
        if (PrclByte* byte = boost::any_cast<PrclByte>(&element)) {
            byte->Set(static_cast<unsigned char>(0));
        } else if (PrclArray* array = boost::any_cast<PrclArray>(&element)) {
            array->Assign(nullptr, 0);
        } else if (PrclLength* length = boost::any_cast<PrclLength>(&element)) {
            length->Assign(nullptr, 0);
        }
    }
}

// Checks that a name can supply a length: either an array fixed at exactly two bytes, or a single
// named byte when wantArray is false. The two-byte rule is what lets HintedLength read bytes[0]
// and bytes[1] without a test.
unsigned int ReplyDefine::HintSource(const char* name, bool wantArray) const {
    unsigned int position = 0;
    if (!FindPosition(name, position)) {
        throw nuvel::implementation_error(kDefineError, "SetLengthHint", __LINE__);
    }
    const boost::any& element = elements_[position];
    if (wantArray) {
        const PrclArray* array = boost::any_cast<PrclArray>(&element);
        if (array == nullptr || array->fixed_length() != 2) {
            throw nuvel::implementation_error(kDefineError, "SetLengthHint", __LINE__);
        }
    } else if (element.type() != typeid(PrclByte)) {
        throw nuvel::implementation_error(kDefineError, "SetLengthHint", __LINE__);
    }
    return position;
}

// Giving the same name for both halves selects the form in which one two-byte array holds the
// length.
ReplyDefine& ReplyDefine::SetLengthHint(const char* arrayName, const char* lengthName) {
    return SetLengthHint(arrayName, lengthName, lengthName);
}

// Ties a variable array to a length found earlier in the reply, so that terminator bytes inside
// the payload do not end it early. Only one hint is kept per definition; a later call replaces it.
ReplyDefine& ReplyDefine::SetLengthHint(const char* arrayName, const char* lowName,
                                        const char* highName) {
    const bool fromArray = lowName == highName || IsSameName(lowName, highName);
    const unsigned int low = HintSource(lowName, fromArray);
    const unsigned int high = fromArray ? low : HintSource(highName, false);

    unsigned int array = 0;
    if (!FindPosition(arrayName, array)) {
        throw nuvel::implementation_error(kDefineError, "SetLengthHint", __LINE__);
    }
    const PrclArray* target = boost::any_cast<PrclArray>(&elements_[array]);
    const unsigned char* literal = nullptr;
    std::size_t literalLength = 0;
    // The hint only makes sense for a variable array that a literal ends and whose length source
    // has been matched before it.
    if (target == nullptr || target->is_length_fixed() || array + 1 >= elements_.size() ||
        !LiteralAt(elements_[array + 1], literal, literalLength) || low >= array || high >= array) {
        throw nuvel::implementation_error(kDefineError, "SetLengthHint", __LINE__);
    }
    // Equal low and high positions mark the two-byte array form. Separate bytes cannot collide
    // with that, because different names have different positions.
    lengthHint_ = LengthHint{array, low, high};
    return *this;
}

// Returns false when there is no hint for this element. Both forms are little-endian: the bytes 10
// 01 give 16 + 256 * 1 = 272.
bool ReplyDefine::HintedLength(std::size_t position, std::size_t& length) const {
    if (!lengthHint_ || lengthHint_->array != position) {
        return false;
    }
    const boost::any& low = elements_[lengthHint_->low];
    if (lengthHint_->low == lengthHint_->high) {
        const Bytes& bytes = boost::any_cast<const PrclArray&>(low).value();
        length = bytes[0] + 256u * bytes[1];
    } else {
        const boost::any& high = elements_[lengthHint_->high];
        length = boost::any_cast<const PrclByte&>(low).value() +
                 256u * boost::any_cast<const PrclByte&>(high).value();
    }
    return true;
}

// Matches one element at the cursor and returns the bytes consumed, with 0 meaning no match. taken
// reports how many following elements were consumed along with it, so Parse can skip them.
std::size_t ReplyDefine::ParseElement(std::size_t position, const unsigned char* bytes,
                                      std::size_t cursor, std::size_t size, std::size_t& taken) {
    taken = 0;
    // Parse calls this only while cursor is below size, so at least one byte can be read at the
    // cursor.
    const std::size_t remaining = size - cursor;  // >= 1
    const unsigned char* at = bytes + cursor;
    boost::any& element = elements_[position];
    const std::type_info& type = element.type();

    if (type == typeid(unsigned char)) {
        return *at == boost::any_cast<unsigned char>(element) ? 1 : 0;
    }
    if (type == typeid(Bytes)) {
        const Bytes& text = boost::any_cast<const Bytes&>(element);
        // An empty literal is refused because it would consume nothing, and 0 already stands for a
        // mismatch. The size test must come before std::equal, which would otherwise read past the
        // reply.
        if (text.empty() || remaining < text.size() || !std::equal(text.begin(), text.end(), at)) {
            return 0;
        }
        return text.size();
    }
    if (type == typeid(PrclByte)) {
        boost::any_cast<PrclByte&>(element).Set(*at);
        return 1;
    }
    if (type == typeid(PrclArray)) {
        PrclArray& array = boost::any_cast<PrclArray&>(element);
        if (array.is_length_fixed()) {
            const std::size_t n = array.size();
            if (remaining < n) {
                return 0;
            }
            array.Assign(at, n);
            return n;
        }
        // With nothing behind it to mark its end, a variable array in last place takes all
        // remaining bytes.
        if (position + 1 == elements_.size()) {
            array.Assign(at, remaining);
            return remaining;
        }
        const unsigned char* literal = nullptr;
        std::size_t literalLength = 0;
        // The end of a variable array elsewhere is found through the literal after it, so another
        // kind of neighbour is an error in the definition, not in the reply.
        if (!LiteralAt(elements_[position + 1], literal, literalLength)) {
            throw nuvel::implementation_error(kDefineError, "ParseElement", __LINE__);
        }
        // The terminating literal is consumed together with the array.
        taken = 1;
        std::size_t hinted = 0;
        // The hint counts only if the literal really stands right behind the hinted bytes;
        // otherwise the search below decides. Testing hinted <= remaining first keeps the
        // subtraction from wrapping. With 6 bytes left, a hint of 5 and a one-byte literal, the
        // check reads at[5] and all 6 bytes are consumed.
        if (HintedLength(position, hinted) && literalLength != 0 && hinted <= remaining &&
            literalLength <= remaining - hinted &&
            std::equal(literal, literal + literalLength, at + hinted)) {
            array.Assign(at, hinted);
            return hinted + literalLength;
        }
        if (literalLength == 0) {
            return 0;  // an empty literal never matches
        }
        const unsigned char* end = at + remaining;
        const unsigned char* found = std::search(at, end, literal, literal + literalLength);
        if (found == end) {
            // The terminator is missing: the array takes the rest and the form still matches.
            array.Assign(at, remaining);
            return remaining;
        }
        // The first occurrence ends the array. For 41 42 0D with the literal 0D, the array gets
        // two bytes and three are consumed.
        const std::size_t before = static_cast<std::size_t>(found - at);
        array.Assign(at, before);
        return before + literalLength;
    }
    if (type == typeid(PrclLength)) {
        PrclLength& length = boost::any_cast<PrclLength&>(element);
        if (!length.is_length_fixed()) {
            throw nuvel::implementation_error(kDefineError, "ParseElement", __LINE__);
        }
        // A length element has to be followed directly by the named array it measures, since both
        // are filled in this one step.
        if (position + 1 == elements_.size() ||
            elements_[position + 1].type() != typeid(PrclArray)) {
            throw nuvel::implementation_error(kDefineError, "ParseElement", __LINE__);
        }
        if (remaining < 2) {
            return 0;
        }
        // Little-endian, as SetCommandSize writes it. The bytes 03 00 41 42 43 give n = 3, put 41
        // 42 43 in the array and consume 5; with only two bytes after the length the element does
        // not match.
        const std::size_t n = at[0] + 256u * at[1];
        if (remaining - 2 < n) {
            return 0;
        }
        length.Assign(at, 2);
        boost::any_cast<PrclArray&>(elements_[position + 1]).Assign(at + 2, n);
        taken = 1;
        return 2 + n;
    }
    return 0;
}

// Stops when either the elements or the reply bytes run out, and both count as success. True
// therefore does not mean that the whole form was seen; matchedElements_ tells how far the match
// went. An empty reply returns false after the old values have been cleared.
bool ReplyDefine::Parse(const printerIO::CommandVO& reply) {
    ResetNamedElements();
    matchedElements_ = 0;
    std::size_t size = 0;
    const unsigned char* bytes = BytesOf(reply, size);
    if (size == 0) {
        return false;
    }
    std::size_t position = 0;
    std::size_t cursor = 0;
    while (position < elements_.size() && cursor < size) {
        std::size_t taken = 0;
        const std::size_t consumed = ParseElement(position, bytes, cursor, size, taken);
        if (consumed == 0) {
            // position is the index of the element that failed, which equals the number of
            // elements matched before it.
            matchedElements_ = position;
            return false;
        }
        cursor += consumed;
        // One for this element plus those it took along, such as a terminator or the array behind
        // a length.
        position += 1 + taken;
    }
    matchedElements_ = position;
    return true;
}

}  // namespace PRCL
