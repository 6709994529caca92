#include "StandardMediaAccessor.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <boost/filesystem/exception.hpp>

#include "CancellationDisabled.h"
#include "JsonNesting.h"
#include "SafePathComponent.h"
#include "TruncateTowardZero.h"
#include "VorlanDataKey.h"
#include "VorlanMessageFormat.h"

namespace {

// One "/" between two parts, none after an empty left part or one ending in "/".
std::string Join(const std::string& left, const std::string& right) {
    if (left.empty() || left.back() == '/') {
        return left + right;
    }
    return left + "/" + right;
}

// True when something exists at `path`; false for ENOENT and ENOTDIR; throws otherwise.
bool Exists(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        return true;
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
        return false;
    }
    throw boost::filesystem::filesystem_error(
        "standard-media file status", path,
        boost::system::error_code(error, boost::system::system_category()));
}

// The file's bytes; what cannot be opened or read (a folder too) reads as empty.
std::string ReadWhole(const std::string& path) {
    std::string text;
    // A cancellation between open and close would leak the descriptor; a local read is short.
    const nuvel::CancellationDisabled noCancel;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                text.clear();
            }
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The member `name`; a missing one is a type error like a mistyped one (std::runtime_error).
const picojson::value& Member(const picojson::object& object, const std::string& name) {
    const auto it = object.find(name);
    if (it == object.end()) {
        throw std::runtime_error("standard-media member \"" + name + "\" missing");
    }
    return it->second;
}

int32_t Bound(const picojson::object& model, const char* name) {
    int32_t bound = 0;
    if (!nuvel::TruncateTowardZero(Member(model, name).get<double>(), bound)) {
        throw std::runtime_error(std::string("standard-media \"") + name + "\" out of range");
    }
    return bound;
}

}  // namespace

StandardMediaAccessor::StandardMediaAccessor(const nuvel::String& baseFolder,
                                             const nuvel::String& modelID,
                                             const nuvel::String& regionID)
    : modelID_(nuvel::ToByteString(static_cast<std::wstring>(modelID), "?")),
      regionID_(nuvel::ToByteString(static_cast<std::wstring>(regionID), "?")) {
    const std::string fileName = modelID_ + ".dat";
    // The identifier may come from the printer's device ID: never let it leave the folder.
    usable_ = nofollow::IsSafeComponent(modelID_) && nofollow::IsSafeComponent(fileName);
    if (!usable_) {
        return;
    }
    const std::string base = nuvel::ToByteString(static_cast<std::wstring>(baseFolder), "?");
    std::string path = Join(Join(base, "StandardMedia"), fileName);
    if (!Exists(path)) {
        path = Join(base, "StandardMedia_1.dat");
    }
    filePath_ = nuvel::String(path);
}

void StandardMediaAccessor::Init() {
    if (!usable_ || !document_.empty()) {
        return;
    }
    const std::string path = nuvel::ToByteString(static_cast<std::wstring>(filePath_), "?");
    if (!Exists(path)) {
        return;
    }
    const std::string text = ReadWhole(path);
    // picojson recurses per level: a file nested deeper than any message would overflow the
    // stack, so it reads as invalid.
    if (nuvel::NestsDeeperThan(text.begin(), text.end(),
                               Vorlan::VorlanMessageFormat::MAX_NESTING)) {
        return;
    }
    picojson::value root;
    std::string error;
    // One value from the beginning; text after it is not examined.
    picojson::parse(root, text.begin(), text.end(), &error);
    if (!error.empty() || !root.is<picojson::object>() || root.get<picojson::object>().empty()) {
        return;
    }
    document_ = root.get<picojson::object>();
    // The document stays kept even when the model object below turns out unusable.
    const picojson::object& model = Member(document_, modelID_).get<picojson::object>();
    minBank_ = Bound(model, "min");
    maxBank_ = Bound(model, "max");
}

int32_t StandardMediaAccessor::GetMinBank() {
    Init();
    return minBank_;
}

int32_t StandardMediaAccessor::GetMaxBank() {
    Init();
    return maxBank_;
}

picojson::object StandardMediaAccessor::GetMedia(int32_t bank) {
    Init();
    picojson::object answer;
    if (document_.empty() || bank < minBank_ || bank > maxBank_) {
        return answer;
    }
    try {
        const picojson::object& model = document_.at(modelID_).get<picojson::object>();
        picojson::object bankCopy = model.at(std::to_string(bank)).get<picojson::object>();
        answer[PrinterLib::KEY_READONLY] = picojson::value(true);
        const picojson::object region =
            bankCopy.at("region").get<picojson::object>().at(regionID_).get<picojson::object>();
        bankCopy.erase("region");
        answer.insert(bankCopy.begin(), bankCopy.end());
        answer.insert(region.begin(), region.end());
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // A missing or mistyped bank, "region" or region entry: the answer stays as it is.
    }
    if (answer.find(PrinterLib::KEY_MEDIA_NO) == answer.end()) {
        answer[PrinterLib::KEY_MEDIA_NO] = picojson::value(static_cast<double>(bank));
        answer[PrinterLib::KEY_READONLY] = picojson::value(true);
    }
    return answer;
}
