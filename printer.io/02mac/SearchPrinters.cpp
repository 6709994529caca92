/*
 * Runs one printer search at a time and reports the printers through a callback. Search takes the
 * search lock and hands the work to a SearchRun, which starts the LNDP discovery in the background
 * while the plug-in lists local and network ports. The replies are then matched with the stored
 * hardware addresses to find printers that moved, and the ports become store entries and found
 * printers side by side. Entries of the earlier store are merged last, since they are judged
 * against the new ones; then the store is saved and queue names are attached. The callback runs
 * only after an OK result.
 */
#include <cxxabi.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "IOPaths.h"
#include "ISearchPrinter.h"
#include "LNDPSearch.h"
#include "Logger.h"
#include "MakeZPTPortInfo.h"
#include "PropertyList.h"
#include "SearchDiscovery.h"
#include "SearchQueues.h"
#include "SearchedPrinterStore.h"
#include "Utility.h"

// The search (ISearchPrinter::Search): enumerate ports, follow moved network printers by their
// hardware address, build the new store and the found list, then attach print queues.

namespace printerIO {

namespace {

using plist::Data;
using plist::Dict;
using plist::Value;
using plist::ValuePtr;

// Frozen: keys of the searched-printer store.
constexpr char kAddressMap[] = "QWAgencyInfoIP_MACAddress";
constexpr char kAgentID[] = "QWAgencyInfoPrinterAgentID";
constexpr char kAttributes[] = "QWAgencyInfoPrinterAttributes";
constexpr char kTargetName[] = "InfoTargetName";
constexpr char kPrinterName[] = "InfoPrinterName";
constexpr char kTCPIPAddress[] = "InfoTCPIPAddress";

constexpr int kDiscoverySeconds = 5;

ValuePtr Make(std::string text) {
    return std::make_shared<const Value>(std::move(text));
}

ValuePtr MakeUnsigned(uint64_t number) {
    return std::make_shared<const Value>(Value::Integer{number});
}

std::string Text(const Dict& dict, const char* key) {
    auto it = dict.find(key);
    const std::string* text = it != dict.end() ? it->second->AsString() : nullptr;
    return text != nullptr ? *text : "";
}

bool Has(const Dict& dict, const char* key) {
    return dict.find(key) != dict.end();
}

// An integer member up to `max`; 0 when absent, not an integer or out of range.
uint64_t Number(const Dict& dict, const char* key, uint64_t max) {
    auto it = dict.find(key);
    const Value::Integer* number = it != dict.end() ? it->second->AsInteger() : nullptr;
    return number != nullptr && number->bits <= max ? number->bits : 0;
}

// Gives a reference into `value`, which must outlive it. The static empty dictionary stands in for
// null or a value of another kind, so callers can iterate without a test.
const Dict& DictOf(const Value* value) {
    static const Dict empty;
    return value != nullptr && value->AsDict() != nullptr ? *value->AsDict() : empty;
}

// At most 8 bytes, little-endian; missing bytes count as 0.
uint64_t LittleEndian(const Data* bytes) {
    // Byte i lands in the bits from 8 * i up, so 01 02 gives 0x0201 = 513. Null gives 0, which
    // HardwareNumber treats as no address.
    uint64_t number = 0;
    for (size_t i = 0; bytes != nullptr && i < bytes->size() && i < 8; ++i) {
        number |= static_cast<uint64_t>((*bytes)[i]) << (8 * i);
    }
    return number;
}

const Data* Find(const std::map<std::string, Data>& macs, const std::string& ip) {
    auto it = macs.find(ip);
    return it != macs.end() ? &it->second : nullptr;
}

// Null also when the entry is there but is not data, so such a stored address counts as unknown.
const Data* Find(const Dict& map, const std::string& ip) {
    auto it = map.find(ip);
    return it != map.end() ? it->second->AsData() : nullptr;
}

// A command part ("CMD:...") of the device ID that lists "GENNV".
bool DeclaresGENNV(const std::string& deviceID) {
    for (const std::string& part : nuvel::Split(deviceID, ";")) {
        // The search starts after the four characters of "CMD:". An absent or empty ID gives
        // false, which adds attribute 0x20 to a port of kind 1 in BuildEntries.
        if (part.compare(0, 4, "CMD:") == 0 && part.find("GENNV", 4) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void Log(int line, const std::string& text) {
    nuvel::Logger::GetLogger()->LogTrace("Search", line, text);
}

// One search's work from step 3 on, under the search lock. The discovery results and the
// LNDP driver belong to the caller, so the worker is joined before the results go.
class SearchRun {
  public:
    SearchRun(const std::vector<std::string>& first, const std::vector<std::string>& second,
              bool targeted, SearchDiscovery* discovered, std::unique_ptr<LNDPSearch>* lndp)
        : first_(first),
          second_(second),
          targeted_(targeted),
          discovered_(discovered),
          lndp_(lndp) {}

    PIOErr Run(std::vector<PrinterVO>* found) {
        StartDiscovery();
        ValuePtr models = SUPPORT_PRINTER_PATH().empty()
                              ? nullptr
                              : plist::ReadFile(SUPPORT_PRINTER_PATH(), false);
        if (!models || models->AsDict() == nullptr) {
            lndp_->reset();  // asks the discovery to stop and waits for it
            return NoFile;
        }
        EnumeratePorts(*models->AsDict());
        // `oldStore` and `macMap` below refer into this value, so it is held until the end of the
        // run.
        const ValuePtr old = store::AllPrintersInfo();
        const Dict& oldStore = DictOf(old.get());
        const Dict& macMap = DictOf(plist::Member(old.get(), kAddressMap));
        // Must come before BuildEntries: it adds the ports of moved printers to ports_ and fills
        // replies_, which HardwareNumber reads.
        FollowHardwareAddresses(macMap);

        Dict fresh;
        std::set<std::string> identities;
        BuildEntries(macMap, &fresh, &identities, found);
        fresh[kAddressMap] = std::make_shared<const Value>(NewAddressMap(macMap));
        KeepEarlierEntries(oldStore, &fresh, &identities, found);

        // A failed write is only logged: the search still returns OK with the printers it found.
        if (!store::SaveAllPrintersInfo(std::make_shared<const Value>(std::move(fresh)))) {
            Log(__LINE__,
                nuvel::string_util::JoinString("store write failed: ", SEARCHED_PRINTER_PATH()));
        }
        AttachQueueNames(ISearchPrinter::GetSupportModels(), found);
        return OK;
    }

  private:
    void StartDiscovery() {
        *lndp_ = std::make_unique<LNDPSearch>();
        // The worker's callback captures this pointer rather than `this`, since the discovery
        // results live in Search and outlast the run.
        SearchDiscovery* discovered = discovered_;
        (*lndp_)->start_async(
            [discovered](const std::string& from, const LNDPDefine::LNDPPacket& packet) {
                return discovered->Record(from, packet);
            },
            kDiscoverySeconds);
    }

    PortListCallback Collector() {
        // Capturing `this` works because MakeZPTPortInfo calls back inside its constructor, before
        // the run can end. Each call appends, so the ports of several enumerations add up in
        // ports_.
        return [this](const ValuePtr& list) {
            const Value* ports = plist::Member(list.get(), "InfoPrinterList");
            if (ports != nullptr && ports->AsArray() != nullptr) {
                ports_.insert(ports_.end(), ports->AsArray()->begin(), ports->AsArray()->end());
            }
        };
    }

    void EnumeratePorts(const Dict& models) {
        Dict withPath = models;
        withPath["InfoZPTPluginPath"] = Make(ZPT_FILEPATH());
        MakeZPTPortInfo local(std::make_shared<const Value>(std::move(withPath)), Collector());
        if (!first_.empty() || !second_.empty()) {
            MakeZPTPortInfo network(ZPT_FILEPATH(), first_, second_, Collector());
        }
    }

    // Network printers whose address changed are probed again where their hardware address
    // answered LNDP. Only with a stored address map; otherwise the discovery is cut short.
    void FollowHardwareAddresses(const Dict& macMap) {
        if (macMap.empty()) {
            (*lndp_)->quit();
            replies_ = discovered_->Replies();
            return;
        }
        (*lndp_)->wait_quit();
        replies_ = discovered_->Replies();
        std::set<std::string> candidates;
        std::vector<Data> wanted;
        // A targeted search looks only for the hardware addresses stored for `first_`; a full one
        // looks for all stored ones and also probes the stored addresses again.
        if (targeted_) {
            for (const std::string& address : first_) {
                if (const Data* mac = Find(macMap, address)) {
                    wanted.push_back(*mac);
                }
            }
        } else {
            for (const auto& [address, mac] : macMap) {
                candidates.insert(address);
                if (mac->AsData() != nullptr) {
                    wanted.push_back(*mac->AsData());
                }
            }
        }
        for (const Data& mac : wanted) {
            // One answering address per hardware address is enough: the first match in address
            // order is taken.
            for (const auto& [address, bytes] : replies_) {
                if (bytes == mac) {
                    candidates.insert(address);
                    break;
                }
            }
        }
        for (const std::string& address : first_) {
            // EnumeratePorts has already probed these. Example: the map has address A with
            // hardware address M, and M now answers at B; a targeted search for A probes only B
            // here.
            candidates.erase(address);
        }
        if (!candidates.empty()) {
            MakeZPTPortInfo moved(ZPT_FILEPATH(),
                                  std::vector<std::string>(candidates.begin(), candidates.end()),
                                  {}, Collector());
        }
    }

    // The hardware address of an IPv4 address, as a number: the discovery first, then the map.
    uint64_t HardwareNumber(const Dict& macMap, const std::string& ip) {
        // A fresh reply outranks the map, because the address may have passed to another device
        // since it was stored.
        const uint64_t number = LittleEndian(Find(replies_, ip));
        return number != 0 ? number : LittleEndian(Find(macMap, ip));
    }

    void BuildEntries(const Dict& macMap, Dict* fresh, std::set<std::string>* identities,
                      std::vector<PrinterVO>* found) {
        for (const ValuePtr& port : ports_) {
            if (!port || port->AsDict() == nullptr) {
                continue;
            }
            Dict entry = *port->AsDict();
            const std::string name = Text(entry, kPrinterName);
            const std::string target = Text(entry, kTargetName);
            // Built from the plug-in's own target and name before both are overwritten below:
            // target T and name N give the key T:N and the printer name "NUVEL N".
            const std::string key = target + ":" + name;
            // The first port of a key wins: an address may be probed twice (a moved printer's
            // old address, or a duplicate in the list).
            if (fresh->count(key) != 0) {
                continue;
            }
            entry[kTargetName] = Make(key);
            entry[kPrinterName] = Make("NUVEL " + name);
            const uint64_t kind = Number(entry, "InfoIOXType", INT32_MAX);
            if (kind == 4) {
                std::string ip = Text(entry, kTCPIPAddress);
                // Three sources in turn: the port's own address, one derived from the target name,
                // then one from the InfoAddress bytes. If all of them fail, no hardware identity
                // is formed.
                if (ip.empty() && !store::GetIPAddressFromPrinterName(target, &ip)) {
                    auto address = entry.find("InfoAddress");
                    if (address != entry.end()) {
                        store::GetIPAddressFromPrinterAddress(address->second->AsData(), &ip);
                    }
                }
                if (!ip.empty()) {
                    entry[kTCPIPAddress] = Make(ip);
                    const uint64_t number = HardwareNumber(macMap, ip);
                    if (number != 0) {
                        char hex[32];
                        // For the bytes 00 11 22 33 44 55 and the name N the identity is
                        // 554433221100:N; the last byte comes first and leading zeros are not
                        // printed. The port's address is no part of it, so it stays the same after
                        // a move.
                        std::snprintf(hex, sizeof(hex), "%llx",
                                      static_cast<unsigned long long>(number));
                        entry[kAgentID] = Make(std::string(hex) + ":" + name);
                    }
                }
            }
            // With no hardware address known, the key serves as the identity, unless the plug-in's
            // answer already carried one.
            if (!Has(entry, kAgentID)) {
                entry[kAgentID] = Make(key);
            }
            // Kind 4 gives 0x8 | 0x1 = 0x9. Kind 1 gives 0xa, or 0x8 | 0x2 | 0x20 = 0x2a when
            // GENNV is not declared. Other kinds keep 0x8.
            uint32_t attributes = 0x8;
            if (kind == 4) {
                attributes |= 0x1;
            } else if (kind == 1) {
                attributes |= 0x2;
                if (!DeclaresGENNV(Text(entry, "InfoDeviceID"))) {
                    attributes |= 0x20;
                }
            }
            entry[kAttributes] = MakeUnsigned(attributes);
            const std::string identity = Text(entry, kAgentID);
            found->emplace_back(nuvel::String(key), nuvel::String("NUVEL " + name),
                                std::vector<std::string>(), attributes, false,
                                nuvel::String(Text(entry, kTCPIPAddress)), nuvel::String(identity));
            identities->insert(identity);
            (*fresh)[key] = std::make_shared<const Value>(std::move(entry));
        }
    }

    // Builds the address map to store. A targeted search keeps only `first_`, prefers a reply to
    // the stored value and leaves out addresses known to neither. A full search keeps the old map
    // as it is and adds only those addresses of `first_` that it lacked and that answered.
    Dict NewAddressMap(const Dict& macMap) {
        Dict map;
        if (targeted_) {
            for (const std::string& address : first_) {
                if (const Data* mac = Find(replies_, address)) {
                    map[address] = std::make_shared<const Value>(*mac);
                } else if (Find(macMap, address) != nullptr) {
                    map[address] = macMap.at(address);
                }
            }
            return map;
        }
        map = macMap;
        for (const std::string& address : first_) {
            const Data* mac = Find(replies_, address);
            if (map.count(address) == 0 && mac != nullptr) {
                map[address] = std::make_shared<const Value>(*mac);
            }
        }
        return map;
    }

    // A printer found again keeps a stored address it now lacks; one not found again is kept
    // (not targeted) unless a found printer carries its identity.
    void KeepEarlierEntries(const Dict& oldStore, Dict* fresh, std::set<std::string>* identities,
                            std::vector<PrinterVO>* found) {
        for (const auto& [key, value] : oldStore) {
            if (key == kAddressMap || value->AsDict() == nullptr) {
                continue;
            }
            const Dict& old = *value->AsDict();
            auto now = fresh->find(key);
            if (now != fresh->end()) {
                const std::string ip = Text(old, kTCPIPAddress);
                if (!Has(*now->second->AsDict(), kTCPIPAddress) && !ip.empty()) {
                    // Values are shared and const, so the entry is copied, completed and put back
                    // rather than changed in place.
                    Dict completed = *now->second->AsDict();
                    completed[kTCPIPAddress] = Make(ip);
                    now->second = std::make_shared<const Value>(std::move(completed));
                }
                continue;
            }
            // A targeted search does not carry over printers it did not find, so they drop out of
            // the saved store.
            if (targeted_) {
                continue;
            }
            const std::string stored = Text(old, kAgentID);
            const std::string identity = stored.empty() ? key : stored;
            // Catches a moved printer: when it was stored as T1:N and is now found as T2:N with
            // the same hardware identity, the old entry is dropped, so it is not listed twice.
            if (identities->count(identity) != 0) {
                continue;
            }
            (*fresh)[key] = value;
            found->emplace_back(nuvel::String(key), nuvel::String(Text(old, kPrinterName)),
                                std::vector<std::string>(),
                                static_cast<uint32_t>(Number(old, kAttributes, UINT32_MAX)), false,
                                nuvel::String(Text(old, kTCPIPAddress)), nuvel::String(identity));
            identities->insert(identity);
        }
    }

    const std::vector<std::string>& first_;
    const std::vector<std::string>& second_;
    const bool targeted_;
    SearchDiscovery* discovered_;
    std::unique_ptr<LNDPSearch>* lndp_;
    std::vector<ValuePtr> ports_;          // every port dictionary, in enumeration order
    std::map<std::string, Data> replies_;  // the discovery's replies, once it has ended
};

}  // namespace

PIOErr ISearchPrinter::Search(const SearchPrintersCallback& callback,
                              const std::vector<std::string>& first,
                              const std::vector<std::string>& second, bool targeted) {
    if (!callback) {
        return BadArguments;
    }
    // Held until return, the callback included. The mutex is not recursive, so the callback must
    // not start another search on the same thread.
    std::lock_guard<std::mutex> lock(s_searchlock);
    std::vector<PrinterVO> found;
    SearchDiscovery discovered;  // outlives the LNDP worker
    std::unique_ptr<LNDPSearch> lndp;
    PIOErr result = Fatal;
    try {
        result = SearchRun(first, second, targeted, &discovered, &lndp).Run(&found);
    } catch (abi::__forced_unwind&) {
        // Thread cancellation unwinds as this exception; if the catch-all below took it without
        // rethrowing, the process would be ended.
        throw;
    } catch (const std::exception& e) {
        Log(__LINE__, nuvel::string_util::JoinString("error: ", e.what()));
        return Fatal;
    } catch (...) {
        Log(__LINE__, "unknown error occurred.");
        return Fatal;
    }
    // This is outside the try block: an exception thrown by the callback goes to the caller of
    // Search and is not turned into Fatal.
    if (result == OK) {
        callback(std::move(found));
    }
    return result;
}

}  // namespace printerIO
