// The network form of the port enumeration: one probe per address on a small thread pool.

#include <cxxabi.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <memory>
#include <mutex>

#include "MakeZPTPortInfo.h"
#include "PropertyListWriter.h"
#include "ZPTEnumerationInterface.h"
#include "ZPTPluginABI.h"

namespace printerIO {

namespace {

constexpr std::size_t kMaxProbeThreads = 8;

// The ports found so far, in completion order.
struct ProbeResults {
    std::mutex mutex;
    plist::Array ports;  // guarded by mutex
};

plist::ValuePtr Text(const std::string& text) {
    return std::make_shared<plist::Value>(text);
}

// One probe: its own plug-in instance, so probes never share plug-in state.
void ProbeAddress(const std::string& pluginPath, const std::string& address,
                  ProbeResults* results) {
    try {
        ZPTEnumerationInterface search(pluginPath);
        if (!search.IsReady()) {
            return;
        }
        plist::Dict request;
        request["InfoZPTPluginPath"] = Text(pluginPath);
        request["InfoTCPIPAddress"] = Text(address);
        const std::string xml = plist::ToXml(plist::Value(std::move(request)));
        if (search.Execute(ZPT_ENUMERATE_ADDRESS, xml.c_str()) != 0) {
            return;
        }
        plist::ValuePtr result = search.TakeResult();
        const plist::Dict* answer = result != nullptr ? result->AsDict() : nullptr;
        if (answer == nullptr) {
            return;
        }
        plist::Dict port = *answer;
        // The plug-in may report another address than the one that answered.
        port["InfoTCPIPAddress"] = Text(address);
        auto value = std::make_shared<plist::Value>(std::move(port));
        std::lock_guard<std::mutex> lock(results->mutex);
        results->ports.push_back(std::move(value));
    } catch (abi::__forced_unwind&) {
        throw;  // a cancelled thread must unwind
    } catch (...) {
        // A probe that fails gives no port.
    }
}

}  // namespace

MakeZPTPortInfo::MakeZPTPortInfo(const std::string& pluginPath,
                                 const std::vector<std::string>& first,
                                 const std::vector<std::string>& second, PortListCallback callback)
    : callback_(std::move(callback)) {
    if (pluginPath.empty() || (first.empty() && second.empty())) {
        return;
    }
    std::vector<std::string> addresses(first);
    addresses.insert(addresses.end(), second.begin(), second.end());
    ProbeResults results;
    {
        boost::asio::thread_pool pool(std::min(addresses.size(), kMaxProbeThreads));
        for (const std::string& address : addresses) {
            boost::asio::post(pool, [&pluginPath, address, &results] {
                ProbeAddress(pluginPath, address, &results);
            });
        }
        pool.join();
    }
    plist::Dict list;
    {
        std::lock_guard<std::mutex> lock(results.mutex);
        list["InfoPrinterList"] = std::make_shared<plist::Value>(std::move(results.ports));
    }
    list_ = std::make_shared<plist::Value>(std::move(list));
    if (callback_) {
        callback_(list_);
    }
}

}  // namespace printerIO
