/*
 * Decides, without recursion, whether property-list bytes may go to libplist. IsSafeToParse picks
 * the scan by the "bplist00" prefix. The XML scan looks only at tags and tracks how deep array and
 * dict elements nest. The binary scan first validates the trailer, whose sizes and table position
 * all later reads depend on, then walks the object graph from the top object, checking each object
 * it reaches and adding up nesting and expanded size on the way back. The first problem found ends
 * the scan with a reason.
 */
#include "PropertyListScan.h"

#include <cstring>
#include <utility>
#include <vector>

namespace printerIO {
namespace plist {

namespace {

// Returns false so that a caller can store the reason and fail in one statement.
bool Refuse(std::string* reason, const char* why) {
    if (reason != nullptr) {
        *reason = why;
    }
    return false;
}

bool StartsWith(const uint8_t* at, const uint8_t* end, const char* text) {
    const size_t n = std::strlen(text);
    // The length is compared first, so memcmp never reads past `end`.
    return static_cast<size_t>(end - at) >= n && std::memcmp(at, text, n) == 0;
}

// The first `text` at or after `at`, or end.
const uint8_t* Find(const uint8_t* at, const uint8_t* end, const char* text) {
    const size_t n = std::strlen(text);
    for (; at != end && static_cast<size_t>(end - at) >= n; ++at) {
        if (std::memcmp(at, text, n) == 0) {
            return at;
        }
    }
    return end;
}

// Ends a tag name at a slash as well as at white space, so "<array/>" and "<dict >" give "array"
// and "dict".
bool IsNameChar(uint8_t c) {
    return c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

bool ScanXml(const uint8_t* bytes, size_t length, std::string* reason) {
    if (std::memchr(bytes, 0, length) != nullptr) {
        return Refuse(reason, "NUL byte in XML text");
    }
    const uint8_t* end = bytes + length;
    int depth = 0;
    for (const uint8_t* at = bytes; at != end;) {
        at = static_cast<const uint8_t*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
        if (at == nullptr) {
            break;
        }
        // Comments, CDATA sections, declarations and processing instructions hold no elements.
        const char* closer = nullptr;
        if (StartsWith(at, end, "<!--")) {
            closer = "-->";
        } else if (StartsWith(at, end, "<![CDATA[")) {
            closer = "]]>";
        } else if (StartsWith(at, end, "<?")) {
            closer = "?>";
        } else if (StartsWith(at, end, "<!")) {
            closer = ">";
        }
        if (closer != nullptr) {
            // Stops at the closer itself; the next memchr goes on from there to the following '<'.
            // Without a closer the position becomes `end` and the loop finishes. Tags inside the
            // skipped part therefore never count as nesting.
            at = Find(at + 2, end, closer);
            continue;
        }
        const bool closing = at + 1 != end && at[1] == '/';
        const uint8_t* name = at + (closing ? 2 : 1);
        const uint8_t* nameEnd = name;
        while (nameEnd != end && IsNameChar(*nameEnd)) {
            ++nameEnd;
        }
        const uint8_t* tagEnd = static_cast<const uint8_t*>(
            std::memchr(nameEnd, '>', static_cast<size_t>(end - nameEnd)));
        if (tagEnd == nullptr) {
            break;  // an open tag is libplist's to refuse
        }
        const std::string tag(name, nameEnd);
        if (tag == "array" || tag == "dict") {
            if (closing) {
                --depth;
            } else if (tagEnd[-1] != '/' && ++depth > kMaxNesting) {
                return Refuse(reason, "nesting deeper than 64");
            }
        }
        at = tagEnd + 1;
    }
    return true;
}

// Reader of one binary property list, "bplist00" with its 32-byte trailer.
class BinaryScan {
  public:
    BinaryScan(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    bool Run(std::string* reason) {
        if (!ReadTrailer()) {
            return Refuse(reason, "damaged binary trailer");
        }
        return Walk(reason);
    }

  private:
    // Objects more than this, counted as libplist copies them out, are refused.
    static constexpr uint64_t kMaxNodes = 1u << 22;

    // Big-endian read of `width` bytes: 01 2C gives 1 * 256 + 44 = 300. There is no bounds check
    // here, so callers must have established the range; a width up to 8 fits the result.
    uint64_t ReadBE(size_t at, size_t width) const {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value = (value << 8) | bytes_[at + i];
        }
        return value;
    }

    bool ReadTrailer() {
        // The 8-byte header and the trailer must both fit; this also keeps the subtraction below
        // from wrapping.
        if (length_ < 8 + 32) {
            return false;
        }
        const size_t trailer = length_ - 32;
        offsetSize_ = bytes_[trailer + 6];
        refSize_ = bytes_[trailer + 7];
        objects_ = ReadBE(trailer + 8, 8);
        top_ = ReadBE(trailer + 16, 8);
        const uint64_t table = ReadBE(trailer + 24, 8);
        // The order matters: the sizes are checked before the division and table <= trailer before
        // the subtraction. Dividing avoids the overflow that objects_ * offsetSize_ could have.
        // With the trailer at 100, the table at 80 and 2-byte offsets, at most (100 - 80) / 2 = 10
        // objects are accepted.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objects_ == 0 ||
            top_ >= objects_ || table < 8 || table > trailer ||
            objects_ > (trailer - table) / offsetSize_) {
            return false;
        }
        table_ = static_cast<size_t>(table);
        objectsEnd_ = trailer;
        return true;
    }

    // Start of object `index`, or 0 when its offset lies outside the object area.
    size_t Offset(uint64_t index) const {
        const uint64_t at = ReadBE(table_ + static_cast<size_t>(index) * offsetSize_, offsetSize_);
        return at >= 8 && at < objectsEnd_ ? static_cast<size_t>(at) : 0;
    }

    // True when `count` bytes from `at` end before the trailer. Written as a subtraction, since at
    // + count could wrap for a huge count taken from the input.
    bool Has(size_t at, uint64_t count) const {
        return at <= objectsEnd_ && count <= objectsEnd_ - at;
    }

    // The object's element count and where its body starts (after an extended count).
    bool Count(size_t at, uint64_t* count, size_t* body) const {
        const uint8_t low = bytes_[at] & 0x0F;
        if (low != 0x0F) {
            *count = low;
            *body = at + 1;
            return true;
        }
        // A low nibble of 15 says that an integer object with the real count follows. For AF 11 01
        // 2C the second byte gives a width of 1 << 1 = 2, the count is 0x012C = 300 and the body
        // starts at at + 4.
        if (!Has(at + 1, 1) || (bytes_[at + 1] & 0xF0) != 0x10) {
            return false;
        }
        const size_t width = size_t{1} << (bytes_[at + 1] & 0x0F);
        // The nibble allows widths up to 1 << 15, while ReadBE can hold only 8 bytes.
        if (width > 8 || !Has(at + 2, width)) {
            return false;
        }
        *count = ReadBE(at + 2, width);
        *body = at + 2 + width;
        return true;
    }

    // Checks the object's own bytes; *refs and *refCount locate its references (none: 0).
    bool Object(size_t at, size_t* refs, uint64_t* refCount, const char** why) const {
        *refCount = 0;
        *why = "object out of range";
        const uint8_t kind = bytes_[at] >> 4;
        uint64_t count = 0;
        size_t body = 0;
        switch (kind) {
            case 0x0:
                return true;
            case 0x1:
            case 0x2:
                // The low nibble is an exponent: 0x13 is followed by 1 << 3 = 8 bytes, and 16
                // bytes is the most allowed.
                return (bytes_[at] & 0x0F) <= 4 && Has(at + 1, uint64_t{1} << (bytes_[at] & 0x0F));
            case 0x3:
                return Has(at + 1, 8);
            case 0x8:
                return Has(at + 1, (bytes_[at] & 0x0F) + 1u);
            case 0x4:
                return Count(at, &count, &body) && Has(body, count);
            case 0x5:
                if (!Count(at, &count, &body) || !Has(body, count)) {
                    return false;
                }
                *why = "NUL character in a string";
                return std::memchr(bytes_ + body, 0, static_cast<size_t>(count)) == nullptr;
            case 0x6:
                // The count is limited before it is doubled, so count * 2 cannot wrap.
                if (!Count(at, &count, &body) || count > objectsEnd_ / 2 || !Has(body, count * 2)) {
                    return false;
                }
                *why = "NUL character in a string";
                for (uint64_t i = 0; i < count; ++i) {
                    // Characters are two bytes wide, and only a pair of zeros is a NUL; the 00 41
                    // of an "A" passes.
                    if (bytes_[body + 2 * i] == 0 && bytes_[body + 2 * i + 1] == 0) {
                        return false;
                    }
                }
                return true;
            case 0xA:
            case 0xC:
            case 0xD: {
                if (!Count(at, &count, &body)) {
                    return false;
                }
                // A dictionary has one reference for each key and one for each value, so 3 entries
                // make 6 references. Should the doubling wrap, the test of `count` below fails
                // before `total` is used.
                const uint64_t total = kind == 0xD ? count * 2 : count;
                if (count > objectsEnd_ || !Has(body, total * refSize_)) {
                    return false;
                }
                *refs = body;
                *refCount = total;
                return true;
            }
            default:
                *why = "unknown object type";
                return false;
        }
    }

    // Depth-first over the object graph with an explicit stack. Each object is checked once;
    // its height and copied-out size are kept, so shared objects cost nothing more.
    bool Walk(std::string* reason) {
        enum : uint8_t { kNew, kOpen, kDone };
        // objects_ is bounded by the size of the offset table, so these tables grow with the input
        // and not with a number merely claimed in the trailer.
        std::vector<uint8_t> state(static_cast<size_t>(objects_), kNew);
        std::vector<uint8_t> height(static_cast<size_t>(objects_), 0);
        std::vector<uint64_t> nodes(static_cast<size_t>(objects_), 0);
        struct Frame {
            uint64_t index;
            size_t refs;
            uint64_t refCount;
            uint64_t next;
        };
        std::vector<Frame> stack;
        // Checks an object and puts it on the stack. A container starts with height 1 and a scalar
        // with 0, and each counts itself as one node.
        auto open = [&](uint64_t index) -> bool {
            const size_t at = Offset(index);
            if (at == 0) {
                return Refuse(reason, "object offset out of range");
            }
            Frame frame{index, 0, 0, 0};
            const char* why = nullptr;
            if (!Object(at, &frame.refs, &frame.refCount, &why)) {
                return Refuse(reason, why);
            }
            const uint8_t kind = bytes_[at] >> 4;
            state[index] = kOpen;
            height[index] = kind == 0xA || kind == 0xC || kind == 0xD ? 1 : 0;
            nodes[index] = 1;
            stack.push_back(frame);
            return true;
        };
        // A finished child counts toward its parent's height and size.
        auto fold = [&](uint64_t parent, uint64_t child) -> bool {
            if (height[child] + 1 > height[parent]) {
                height[parent] = static_cast<uint8_t>(height[child] + 1);
            }
            // Added once per reference, so a shared object counts as often as it would be copied.
            // If each array names the one below it twice, the sizes run 1, 3, 7 and so on; the
            // 22nd array would reach 8388607, above the limit of 4194304, although the file stays
            // tiny.
            nodes[parent] += nodes[child];
            if (height[parent] > kMaxNesting) {
                return Refuse(reason, "nesting deeper than 64");
            }
            if (nodes[parent] > kMaxNodes) {
                return Refuse(reason, "too many objects");
            }
            return true;
        };
        if (!open(top_)) {
            return false;
        }
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.refCount) {
                const uint64_t done = frame.index;  // `frame` dies with pop_back
                state[done] = kDone;
                stack.pop_back();
                if (!stack.empty() && !fold(stack.back().index, done)) {
                    return false;
                }
                continue;
            }
            const uint64_t child = ReadBE(frame.refs + frame.next * refSize_, refSize_);
            // Advanced before open is called, because its push_back may move the frames and leave
            // `frame` dangling. The parent's index is copied below for the same reason.
            ++frame.next;
            if (child >= objects_) {
                return Refuse(reason, "reference out of range");
            }
            const uint64_t parent = frame.index;
            // An open object is still on the stack, hence an ancestor of this one or the object
            // itself.
            if (state[child] == kOpen) {
                return Refuse(reason, "reference cycle");
            }
            // Already checked through another reference, so only its stored height and size are
            // added and its children are not walked again.
            if (state[child] == kDone) {
                if (!fold(parent, child)) {
                    return false;
                }
                continue;
            }
            // Only containers lie below the top, so this many frames is too deep a nesting.
            if (stack.size() > static_cast<size_t>(kMaxNesting)) {
                return Refuse(reason, "nesting deeper than 64");
            }
            if (!open(child)) {
                return false;
            }
        }
        return true;
    }

    const uint8_t* bytes_;
    size_t length_;
    size_t offsetSize_ = 0;
    size_t refSize_ = 0;
    uint64_t objects_ = 0;
    uint64_t top_ = 0;
    size_t table_ = 0;       // start of the offset table
    size_t objectsEnd_ = 0;  // start of the trailer
};

}  // namespace

bool IsSafeToParse(const uint8_t* bytes, size_t length, std::string* reason) {
    if (bytes == nullptr || length == 0) {
        return Refuse(reason, "empty");
    }
    if (length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0) {
        return BinaryScan(bytes, length).Run(reason);
    }
    return ScanXml(bytes, length, reason);
}

}  // namespace plist
}  // namespace printerIO
