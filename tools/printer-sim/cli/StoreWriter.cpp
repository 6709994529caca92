// register: merges the printer's entry into the searched-printer store, the way the printer
// search writes it.

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "CliCommands.h"
#include "SimState.h"
#include "SimValues.h"
#include "SystemRoot.h"

namespace printersim {

namespace {

// Must end in a slash: MakeFolders relies on it to make the last folder, and the store name is
// appended directly.
const char kSupportFolder[] = "/Library/Application Support/Nuvel/Nuvel QuayWorks/";
const char kStoreName[] = "com.nuvel.SearchedPrinterList.plist";

// Makes only the folders that are followed by a slash: "/a/b/" gives "/a" and "/a/b", but "/a/b"
// would give "/a" alone.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// The store's dictionary; a new one when the file is missing. Null for a file that is no
// dictionary, which is left alone.
plist_t ReadStore(const std::string& path, bool* missing) {
    std::ifstream in(path, std::ios::binary);
    *missing = !in;
    if (!in) {
        return plist_new_dict();
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file is treated like a new store, not as a file with the wrong content.
    if (bytes.empty()) {
        return plist_new_dict();
    }
    // Stays null when the bytes cannot be parsed, so such a file is reported to the caller in the
    // same way as one with another root type.
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (root != nullptr && plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return nullptr;
    }
    return root;
}

bool WriteStore(const std::string& path, plist_t root) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    if (xml == nullptr) {
        return false;
    }
    // Placed beside the store, so the rename stays within one folder and replaces the old file in
    // a single step; a reader sees either the old or the new list.
    const std::string temporary = path + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(xml, length);
        written = static_cast<bool>(out);
    }
    std::free(xml);
    // On either failure the temporary file is removed and the store keeps its former content.
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int RunRegister(const std::string& statePath, const std::vector<std::string>& options) {
    picojson::object state;
    std::string error;
    if (!StateFile(statePath).Load(&state, &error)) {
        return Fail(error);
    }
    const std::string* serialText = StringMember(state, "serial");
    const std::string* idText = StringMember(state, "deviceID");
    const std::string serial = serialText != nullptr ? *serialText : "";
    const std::string deviceId = idText != nullptr ? *idText : "";
    const std::string model = ModelOfState(deviceId);
    // The default name joins serial and model with a colon. It is also the entry's key in the
    // store, so registering under the same name again replaces that entry.
    std::string name = serial + ":" + model;
    // Stops one short of the end, so there is always a following argument to read. If "--name"
    // occurs more than once, the last one counts.
    for (std::size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] == "--name") {
            name = options[i + 1];
        }
    }
    // Only port kind 1 is written as USB; any other kind takes the network form, with type 4 and
    // no device ID.
    const bool usb = IntegerMember(state, "portKind", 0, 65535, 0) == 1;
    // The same form of address that the port enumeration hands out, so an entry of the store and
    // an enumerated port lead to the same state file.
    const std::string address = "sim:" + statePath;

    const std::string folder = nuvel::SystemPath(kSupportFolder);
    const std::string store = folder + kStoreName;
    if (!MakeFolders(folder)) {
        return Fail("cannot make " + folder);
    }
    // The same lock for every writer of this tool, so merges of parallel runs are not lost.
    int lockFd = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Waits until other holders are done. The lock is on a file of its own because WriteStore
    // replaces the store by renaming: a lock on the store would stay with the replaced file and no
    // longer keep out the next run.
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) {
        if (lockFd >= 0) {
            ::close(lockFd);
        }
        return Fail("cannot lock " + store);
    }
    bool missing = false;
    plist_t root = ReadStore(store, &missing);
    if (root == nullptr) {
        ::close(lockFd);
        return Fail(store + " holds no dictionary; left as it is");
    }
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "InfoTargetName", plist_new_string(name.c_str()));
    plist_dict_set_item(entry, "InfoPrinterName", plist_new_string(("NUVEL " + model).c_str()));
    // The address is stored as raw bytes, not as a string, and without a terminating zero.
    plist_dict_set_item(entry, "InfoAddress",
                        plist_new_data(address.data(), static_cast<uint64_t>(address.size())));
    plist_dict_set_item(entry, "InfoIOXType", plist_new_uint(usb ? 1 : 4));
    if (usb) {
        plist_dict_set_item(entry, "InfoDeviceID", plist_new_string(deviceId.c_str()));
    }
    plist_dict_set_item(entry, "QWAgencyInfoPrinterAttributes", plist_new_uint(usb ? 10 : 9));
    plist_dict_set_item(entry, "QWAgencyInfoPrinterAgentID", plist_new_string(name.c_str()));
    // The dictionary takes over the entry, as the entry did its values, so freeing the root below
    // frees them all. Entries under other names are kept.
    plist_dict_set_item(root, name.c_str(), entry);
    // Reading, merging and renaming all happen before the descriptor is closed, which is what ends
    // the lock.
    const bool written = WriteStore(store, root);
    plist_free(root);
    ::close(lockFd);
    return written ? 0 : Fail("cannot write " + store);
}

}  // namespace printersim
