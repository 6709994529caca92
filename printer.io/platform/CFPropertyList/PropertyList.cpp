/*
 * Reads property lists into immutable Value trees. ReadFile opens and loads a regular file,
 * ParseBytes runs the pre-check and hands the bytes to libplist, and Convert copies the resulting
 * nodes recursively before the libplist tree is freed. A Refusal passed down the recursion lets
 * one bad string void the whole list. Failures come back as null, with a reason for callers that
 * gave a string.
 */
#include "PropertyList.h"

#include "PropertyListScan.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace printerIO {
namespace plist {

namespace {

// Largest input handed to libplist; the store of a large site is a few hundred kilobytes.
constexpr size_t kMaxPlistBytes = 4u * 1024u * 1024u;

// Set when a node holds what the reader refuses (a NUL inside a string): the whole list is
// then no property list.
struct Refusal {
    bool refused = false;
};

// Declared ahead because Convert and ConvertDict call each other, one level of `depth` per
// container.
ValuePtr Convert(plist_t node, int depth, Refusal* refusal);

// Takes over a malloc'ed string from libplist: copies it, then frees it. Null becomes an empty
// string.
std::string TakeString(char* text) {
    std::string result = text != nullptr ? text : "";
    free(text);  // libplist allocates with malloc
    return result;
}

ValuePtr ConvertDict(plist_t node, int depth, Refusal* refusal) {
    Dict dict;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (it == nullptr) {
        return nullptr;
    }
    for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, it, &key, &child);
        // A null child marks the end of the iteration. The key is released here too, since
        // TakeString is not reached.
        if (child == nullptr) {
            free(key);
            break;
        }
        std::string name = TakeString(key);
        ValuePtr value = Convert(child, depth + 1, refusal);
        // A member that could not be converted is left out, unlike in an array. emplace keeps the
        // first value should a key come twice.
        if (value) {
            dict.emplace(std::move(name), std::move(value));
        }
    }
    // The iterator is a plain malloc block owned by the caller, so free is enough.
    free(it);
    return std::make_shared<const Value>(std::move(dict));
}

ValuePtr Convert(plist_t node, int depth, Refusal* refusal) {
    // The root has depth 0. Once a refusal is set, the remaining siblings return at once, as the
    // result will be thrown away by ParseBytes.
    if (node == nullptr || depth > 64 || refusal->refused) {
        return nullptr;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return ConvertDict(node, depth, refusal);
        case PLIST_ARRAY: {
            Array array;
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                ValuePtr value = Convert(plist_array_get_item(node, i), depth + 1, refusal);
                // An element without a value becomes a Kind::Other node, so that the elements
                // after it keep their index and no array slot holds null.
                array.push_back(value ? value : std::make_shared<const Value>());
            }
            return std::make_shared<const Value>(std::move(array));
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            // The length-aware getter: plist_get_string_val asserts on an inner NUL.
            uint64_t length = 0;
            // The pointer still belongs to the node, so it is copied and not freed, in contrast to
            // the data getter below.
            const char* text = plist_get_string_ptr(node, &length);
            std::string value = text != nullptr ? std::string(text, length) : "";
            if (value.find('\0') != std::string::npos) {
                refusal->refused = true;
                return nullptr;
            }
            return std::make_shared<const Value>(std::move(value));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // With null bytes the length is ignored and the range is empty.
            Data data(bytes, bytes + (bytes != nullptr ? length : 0));
            free(bytes);
            return std::make_shared<const Value>(std::move(data));
        }
        case PLIST_UINT: {
            uint64_t bits = 0;
            plist_get_uint_val(node, &bits);
            return std::make_shared<const Value>(Value::Integer{bits});
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return std::make_shared<const Value>(real);
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return std::make_shared<const Value>(flag != 0);
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            return std::make_shared<const Value>(Value::Date{seconds, microseconds});
        }
        default:
            return std::make_shared<const Value>();
    }
}

}  // namespace

// A boolean true is not a number here: it has its own kind and gives false.
bool Value::IsNumberOne() const {
    if (const Integer* integer = AsInteger()) {
        return integer->bits == 1;
    }
    if (const double* real = AsReal()) {
        return *real == 1.0;
    }
    return false;
}

// Accepts null so that lookups can be nested without a test in between: a missing outer dictionary
// simply gives null again. The pointer is borrowed and valid only while the tree that holds it is
// alive.
const Value* Member(const Value* dict, const std::string& key) {
    const Dict* members = dict != nullptr ? dict->AsDict() : nullptr;
    if (members == nullptr) {
        return nullptr;
    }
    auto it = members->find(key);
    return it != members->end() ? it->second.get() : nullptr;
}

ValuePtr ParseBytes(const uint8_t* bytes, size_t length) {
    return ParseBytes(bytes, length, nullptr);
}

ValuePtr ParseBytes(const uint8_t* bytes, size_t length, std::string* failure) {
    std::string reason;
    if (bytes == nullptr || length == 0) {
        reason = "empty";
    } else if (length > kMaxPlistBytes) {
        // The size limit also keeps the length within the uint32_t that plist_from_memory takes.
        reason = "larger than 4 MiB";
    } else if (IsSafeToParse(bytes, length, &reason)) {
        plist_t root = nullptr;
        plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length),
                          &root);
        if (root != nullptr) {
            Refusal refusal;
            ValuePtr value = Convert(root, 0, &refusal);
            // Convert has copied everything by now, so the libplist tree can go before the result
            // is examined.
            plist_free(root);
            // The flag has to be tested besides the value: a refusal deep inside still leaves a
            // non-null root, with the offending member merely absent.
            if (value && !refusal.refused) {
                return value;
            }
            reason = refusal.refused ? "NUL character in a string" : "unsupported root";
        } else {
            reason = "syntax";
        }
    }
    if (failure != nullptr) {
        *failure = "not a property list (" + reason + ")";
    }
    return nullptr;
}

ValuePtr ReadFile(const std::string& path, bool noFollow) {
    return ReadFile(path, noFollow, nullptr);
}

ValuePtr ReadFile(const std::string& path, bool noFollow, std::string* failure) {
    std::string ignored;
    // Lets the code below store a reason without testing for null each time.
    std::string& why = failure != nullptr ? *failure : ignored;
    // Non-blocking, so a FIFO planted at the path never stalls the open; fstat then refuses it.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // Saved before the assignment to the string, which might change errno. ELOOP is what open
        // reports for a symlink under O_NOFOLLOW, ENOTDIR for a path that runs through something
        // other than a folder.
        const int error = errno;
        why = error == ENOENT    ? "missing"
              : error == ELOOP   ? "a symlink"
              : error == ENOTDIR ? "missing"
                                 : "unreadable";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    why = ok ? "" : "not a regular file";
    // The sign is tested first, so the cast to unsigned never sees a negative size.
    if (ok && (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kMaxPlistBytes)) {
        ok = false;
        why = st.st_size <= 0 ? "empty" : "larger than 4 MiB";
    }
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // read may deliver less than asked for, so it is repeated until the size from fstat is
        // reached, the file ends or an error occurs. An interrupted call is simply retried.
        while (done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        // A file that shrank after fstat ends early; cutting the buffer keeps the zero-filled rest
        // from the parser.
        bytes.resize(done);
    }
    ::close(fd);
    return ok ? ParseBytes(bytes.data(), bytes.size(), failure) : nullptr;
}

}  // namespace plist
}  // namespace printerIO
