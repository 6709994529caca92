/*
 * Serializes Value trees to XML and stores them on disk. ToNode builds a libplist tree
 * recursively, ToXml renders it to text, and WriteFileAtomic puts that text into a temporary file
 * and renames it over the target. Readers thus see either the old file or the complete new one.
 */
#include "PropertyListWriter.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace printerIO {
namespace plist {

namespace {

struct NodeFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

// A new libplist node for the value, or null for Kind::Other. The reader limits nesting, so
// the recursion stays shallow for everything read back from a file.
plist_t ToNode(const Value& value) {
    switch (value.GetKind()) {
        case Value::Kind::Dict: {
            plist_t dict = plist_new_dict();
            for (const auto& [key, member] : *value.AsDict()) {
                plist_t child = member ? ToNode(*member) : nullptr;
                if (child != nullptr) {
                    // The dictionary takes ownership of the child, as the array does below, so
                    // freeing the root later frees the whole tree.
                    plist_dict_set_item(dict, key.c_str(), child);
                }
            }
            return dict;
        }
        case Value::Kind::Array: {
            plist_t array = plist_new_array();
            for (const ValuePtr& element : *value.AsArray()) {
                plist_t child = element ? ToNode(*element) : nullptr;
                // Elements without a node are skipped, so the later ones move up: [a, Other, b] is
                // written as [a, b].
                if (child != nullptr) {
                    plist_array_append_item(array, child);
                }
            }
            return array;
        }
        case Value::Kind::String:
            // c_str ends at the first NUL; strings that came through the reader contain none.
            return plist_new_string(value.AsString()->c_str());
        case Value::Kind::Data: {
            const Data& data = *value.AsData();
            return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
        }
        case Value::Kind::Integer:
            return plist_new_uint(value.AsInteger()->bits);
        case Value::Kind::Real:
            return plist_new_real(*value.AsReal());
        case Value::Kind::Bool:
            return plist_new_bool(*value.AsBool() ? 1 : 0);
        case Value::Kind::Date:
            return plist_new_date(value.AsDate()->seconds, value.AsDate()->microseconds);
        case Value::Kind::Other:
            break;
    }
    return nullptr;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, as retrying without progress could loop forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string ToXml(const Value& value) {
    Node root(ToNode(value));
    // Only a Kind::Other root gets here by its kind; the empty text is what WriteFileAtomic takes
    // as failure.
    if (!root) {
        return "";
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string text = xml != nullptr ? std::string(xml, length) : "";
    // The text was allocated by libplist and is returned through its own release function, after
    // the copy.
    plist_to_xml_free(xml);
    return text;
}

bool WriteFileAtomic(const std::string& path, const Value& value) {
    const std::string xml = ToXml(value);
    const size_t slash = path.rfind('/');
    // A path ending in a slash names no file. These checks come before anything is created, so
    // nothing needs removing.
    if (xml.empty() || path.empty() || slash == path.size() - 1) {
        return false;
    }
    // The temporary file goes into the target's folder because rename cannot cross file systems.
    // "/a/b.plist" gives the template "/a/.b.plist.XXXXXX".
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // mkstemp makes a new file (O_EXCL): nothing planted under the temporary name is followed.
    std::vector<char> temp(folder.begin(), folder.end());
    const std::string suffix = "." + name + ".XXXXXX";
    temp.insert(temp.end(), suffix.begin(), suffix.end());
    temp.push_back('\0');
    // Overwrites the X characters in place, hence the writable, NUL-terminated buffer.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Agents of other users read the store.
    bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, xml) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failure; its own error counts as a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    // rename replaces a symlink at the path itself, never its target.
    ok = ok && ::rename(temp.data(), path.c_str()) == 0;
    // After a successful rename the temporary name no longer exists, so it is removed only on
    // failure.
    if (!ok) {
        ::unlink(temp.data());
    }
    return ok;
}

}  // namespace plist
}  // namespace printerIO
