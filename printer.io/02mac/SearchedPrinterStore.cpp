/*
 * Holds the searched-printer store as one shared, immutable property-list tree and answers lookups
 * from it. The first lookup loads the file unless a search has already supplied a store; after
 * that only a replacement changes the pointer. Each lookup takes its own copy of the pointer,
 * finds the entry by name and checks the type of every member it uses, so malformed data reads as
 * absent. The address lookup tries several sources in turn and can answer from the name's text
 * alone.
 */
#include "SearchedPrinterStore.h"

#include <memory>
#include <mutex>

#include "IOPaths.h"
#include "Logger.h"
#include "PropertyListWriter.h"
#include "Utility.h"

namespace printerIO {
namespace store {

namespace {

std::mutex s_storeMutex;  // guards s_store (the pointer, not the immutable tree)
plist::ValuePtr s_store;  // guarded by s_storeMutex
// Used up by whichever comes first, the load from the file or a replacement, so the file is read
// at most once.
std::once_flag s_storeLoaded;

// One empty dictionary is shared by all callers, which works because the tree is const.
plist::ValuePtr EmptyStore() {
    static const plist::ValuePtr empty = std::make_shared<const plist::Value>(plist::Dict{});
    return empty;
}

// Everything stored in s_store passes through here, which is what lets readers use the snapshot
// without a null check.
plist::ValuePtr AsStore(plist::ValuePtr value) {
    return value && value->AsDict() != nullptr ? value : EmptyStore();
}

// The entry of a name, or null when it is missing or no dictionary.
const plist::Value* Entry(const plist::ValuePtr& snapshot, const std::string& name) {
    const plist::Value* entry = plist::Member(snapshot.get(), name);
    return entry != nullptr && entry->AsDict() != nullptr ? entry : nullptr;
}

const std::string* StringMember(const plist::Value* entry, const char* key) {
    const plist::Value* value = plist::Member(entry, key);
    return value != nullptr ? value->AsString() : nullptr;
}

const plist::Data* DataMember(const plist::Value* entry, const char* key) {
    const plist::Value* value = plist::Member(entry, key);
    return value != nullptr ? value->AsData() : nullptr;
}

bool IsUSBEntry(const plist::Value* entry) {
    const plist::Value* kind = plist::Member(entry, "InfoIOXType");
    return kind != nullptr && kind->IsNumberOne();
}

// What makes a read store unusable, or "" (a missing store is no fault: nothing was searched).
std::string StoreProblem(const plist::ValuePtr& loaded, const std::string& failure) {
    if (!loaded) {
        return failure == "missing" ? "" : failure;
    }
    if (loaded->AsDict() == nullptr) {
        return "not a dictionary";
    }
    // One bad entry makes the whole store count as a problem for the log, but LoadStore still
    // keeps the tree: AsStore looks at the top level only, and Entry later turns away just the bad
    // entry.
    for (const auto& [key, entry] : *loaded->AsDict()) {
        if (entry->AsDict() == nullptr) {
            return "entry not a dictionary: " + key;
        }
    }
    return "";
}

plist::ValuePtr LoadStore() {
    std::string failure;
    plist::ValuePtr loaded = plist::ReadFile(SEARCHED_PRINTER_PATH(), false, &failure);
    const std::string problem = StoreProblem(loaded, failure);
    if (!problem.empty()) {
        nuvel::Logger::GetLogger()->LogTrace(
            "AllPrintersInfo", __LINE__,
            nuvel::string_util::JoinString("searched-printer store unreadable: ", problem));
    }
    return AsStore(std::move(loaded));
}

}  // namespace

plist::ValuePtr AllPrintersInfo() {
    std::call_once(s_storeLoaded, [] {
        plist::ValuePtr loaded = LoadStore();
        // The lock covers only the pointer assignment; the file has been read and parsed before it
        // is taken.
        std::lock_guard<std::mutex> lock(s_storeMutex);
        if (!s_store) {
            s_store = std::move(loaded);
        }
    });
    std::lock_guard<std::mutex> lock(s_storeMutex);
    return s_store;
}

void ReplaceAllPrintersInfo(plist::ValuePtr store) {
    plist::ValuePtr replacement = AsStore(std::move(store));
    // If a load is already running in another thread, this waits for it to finish, so the
    // assignment below comes last and the new store wins.
    std::call_once(s_storeLoaded, [] {});  // a replaced store is never overwritten by the file
    std::lock_guard<std::mutex> lock(s_storeMutex);
    s_store = std::move(replacement);
}

bool SaveAllPrintersInfo(plist::ValuePtr store) {
    // Normalised here as well as in ReplaceAllPrintersInfo, because the write below dereferences
    // the pointer and must save the same tree that readers see.
    plist::ValuePtr replacement = AsStore(std::move(store));
    ReplaceAllPrintersInfo(replacement);
    return plist::WriteFileAtomic(SEARCHED_PRINTER_PATH(), *replacement);
}

bool CopyPrinterAddress(const std::string& name, std::vector<uint8_t>* address,
                        std::string* printerName) {
    // The local copy of the pointer owns the tree, so the raw entry and data pointers below stay
    // valid even if a search replaces the store in the meantime.
    plist::ValuePtr snapshot = AllPrintersInfo();
    const plist::Value* entry = Entry(snapshot, name);
    const plist::Data* data = DataMember(entry, "InfoAddress");
    if (data == nullptr || address == nullptr) {
        return false;
    }
    *address = *data;
    // The name is optional: an entry without it still succeeds and leaves *printerName as it was,
    // so a caller that needs it should clear it first.
    const std::string* storeName = StringMember(entry, "InfoPrinterName");
    if (printerName != nullptr && storeName != nullptr) {
        *printerName = *storeName;
    }
    return true;
}

bool IsUSBPrinter(const std::string& name) {
    plist::ValuePtr snapshot = AllPrintersInfo();
    return IsUSBEntry(Entry(snapshot, name));
}

bool GetDeviceIDFull(const std::string& name, std::string* deviceID) {
    plist::ValuePtr snapshot = AllPrintersInfo();
    const std::string* id = StringMember(Entry(snapshot, name), "InfoDeviceID");
    if (id == nullptr || deviceID == nullptr) {
        return false;
    }
    *deviceID = *id;
    return true;
}

bool GetIPAddress(const std::string& name, std::string* address) {
    if (address == nullptr) {
        return false;
    }
    plist::ValuePtr snapshot = AllPrintersInfo();
    const plist::Value* entry = Entry(snapshot, name);
    std::string answer;
    bool found = false;
    if (!IsUSBEntry(entry)) {
        // The cheap text check goes first; the plug-in is asked only when the name has no IPv4
        // prefix, because that means loading it.
        found = GetIPAddressFromPrinterName(name, &answer);
        if (!found) {
            const plist::Data* plugInAddress = DataMember(entry, "InfoAddress");
            found =
                plugInAddress != nullptr && GetIPAddressFromPrinterAddress(plugInAddress, &answer);
        }
    }
    // Reached by USB entries directly and by others once both earlier sources have failed.
    if (!found) {
        const std::string* tcpip = StringMember(entry, "InfoTCPIPAddress");
        if (tcpip != nullptr && !tcpip->empty()) {
            answer = *tcpip;
            found = true;
        }
    }
    // The plug-in lookup may report success, so the text itself is tested too before the caller's
    // string is touched.
    if (!found || answer.empty()) {
        return false;
    }
    *address = answer;
    return true;
}

bool GetLibPath(std::string* path) {
    if (path == nullptr) {
        return false;
    }
    *path = ZPT_FILEPATH();
    return !path->empty();
}

bool GetIPAddressFromPrinterName(const std::string& name, std::string* address) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos || address == nullptr) {
        return false;
    }
    const std::string ip = name.substr(0, colon);
    int parts = 0;
    size_t digits = 0;
    unsigned value = 0;
    // Runs one step past the end and treats that step as a final dot, so the last part is closed
    // by the same code as the others.
    for (size_t i = 0; i <= ip.size(); ++i) {
        const char c = i < ip.size() ? ip[i] : '.';
        if (c == '.') {
            // Empty parts and parts over 255 are refused; at most three digits, so no overflow.
            if (digits == 0 || value > 255 || ++parts > 4) {
                return false;
            }
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            // For "256" the value grows 2, 25, 256 and is refused at the next dot; a fourth digit
            // fails the digit limit and ends in the refusal below. Leading zeros are accepted, and
            // the text is handed back as written.
            value = value * 10 + static_cast<unsigned>(c - '0');
            ++digits;
        } else {
            return false;
        }
    }
    // Too many parts are refused inside the loop, so this catches too few, as in "1.2.3".
    if (parts != 4) {
        return false;
    }
    *address = ip;
    return true;
}

}  // namespace store
}  // namespace printerIO
