#include "PropertyList.h"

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

// Largest input handed to libplist (its length parameter is 32-bit); stores and reply files
// are far smaller.
constexpr size_t kMaxPlistBytes = 64u * 1024u * 1024u;

ValuePtr Convert(plist_t node, int depth);

std::string TakeString(char* text) {
    std::string result = text != nullptr ? text : "";
    free(text);  // libplist allocates with malloc
    return result;
}

ValuePtr ConvertDict(plist_t node, int depth) {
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
        if (child == nullptr) {
            free(key);
            break;
        }
        std::string name = TakeString(key);
        ValuePtr value = Convert(child, depth + 1);
        if (value) {
            dict.emplace(std::move(name), std::move(value));
        }
    }
    free(it);
    return std::make_shared<const Value>(std::move(dict));
}

ValuePtr Convert(plist_t node, int depth) {
    if (node == nullptr || depth > 64) {
        return nullptr;
    }
    switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return ConvertDict(node, depth);
        case PLIST_ARRAY: {
            Array array;
            uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                ValuePtr value = Convert(plist_array_get_item(node, i), depth + 1);
                array.push_back(value ? value : std::make_shared<const Value>());
            }
            return std::make_shared<const Value>(std::move(array));
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            return std::make_shared<const Value>(TakeString(text));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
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
        default:
            return std::make_shared<const Value>();
    }
}

}  // namespace

bool Value::IsNumberOne() const {
    if (const Integer* integer = AsInteger()) {
        return integer->bits == 1;
    }
    if (const double* real = AsReal()) {
        return *real == 1.0;
    }
    return false;
}

const Value* Member(const Value* dict, const std::string& key) {
    const Dict* members = dict != nullptr ? dict->AsDict() : nullptr;
    if (members == nullptr) {
        return nullptr;
    }
    auto it = members->find(key);
    return it != members->end() ? it->second.get() : nullptr;
}

ValuePtr ParseBytes(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length == 0 || length > kMaxPlistBytes) {
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length), &root);
    if (root == nullptr) {
        return nullptr;
    }
    ValuePtr value = Convert(root, 0);
    plist_free(root);
    return value;
}

ValuePtr ReadFile(const std::string& path, bool noFollow) {
    int flags = O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              static_cast<uint64_t>(st.st_size) <= kMaxPlistBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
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
        bytes.resize(done);
    }
    ::close(fd);
    return ok ? ParseBytes(bytes.data(), bytes.size()) : nullptr;
}

}  // namespace plist
}  // namespace printerIO
