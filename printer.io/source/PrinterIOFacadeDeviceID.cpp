// The facade's device-ID queries and the spooler file path.
#include <cxxabi.h>

#include <boost/filesystem.hpp>
#include <fstream>

#include "IPrinterLibrary.h"
#include "PrinterIOFacade.h"

namespace printerIO {

namespace {

constexpr uintmax_t kMaxSpoolerFile = 2147483647u;

// The value of the first occurrence of `field` (four bytes, such as "DES:") anywhere in the
// device ID, up to the next ";" or the end. Undecodable bytes become "?".
PIOErr ExtractField(const std::vector<uint8_t>& id, const char* field, nuvel::String* text) {
    constexpr size_t kFieldLength = 4;
    if (text == nullptr) {
        return BadArguments;
    }
    if (id.size() < kFieldLength) {
        return PrinterReply;
    }
    const std::string bytes(id.begin(), id.end());
    const size_t at = bytes.find(field, 0, kFieldLength);
    if (at == std::string::npos || at + kFieldLength == bytes.size()) {
        return PrinterReply;
    }
    const size_t start = at + kFieldLength;
    size_t end = bytes.find(';', start);
    if (end == std::string::npos) {
        end = bytes.size();
    }
    text->Set(bytes.data() + start, bytes.data() + end);
    return OK;
}

}  // namespace

PIOErr PrinterIOFacade::GetDeviceIDString(nuvel::String* text) {
    std::vector<uint8_t> id;
    PIOErr result = library_->GetDeviceIDFull(&id);
    return result != OK ? result : ExtractField(id, "DES:", text);
}

PIOErr PrinterIOFacade::GetDeviceIDString(const nuvel::String& printerName, nuvel::String* text) {
    std::vector<uint8_t> id;
    PIOErr result = IPrinterLibrary::GetDeviceIDFull(printerName, &id);
    return result != OK ? result : ExtractField(id, "DES:", text);
}

PIOErr PrinterIOFacade::GetDeviceRegionString(nuvel::String* text) {
    std::vector<uint8_t> id;
    PIOErr result = library_->GetDeviceIDFull(&id);
    return result != OK ? result : ExtractField(id, "RID:", text);
}

PIOErr PrinterIOFacade::SendSpooler(const std::string& path) {
    try {
        const boost::filesystem::path file(nuvel::UTF8ToSystemString(path));
        boost::system::error_code ec;
        if (!boost::filesystem::exists(file, ec) || ec) {
            return NoFile;
        }
        // Checked before reading: a folder or an error has no size, and a huge file is refused
        // without touching its bytes.
        const uintmax_t size = boost::filesystem::file_size(file, ec);
        if (ec || size == 0) {
            return NoFile;
        }
        if (size > kMaxSpoolerFile) {
            return TooLarge;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        std::ifstream in(file.string(), std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        if (!in || static_cast<uintmax_t>(in.gcount()) != size) {
            return NoFile;
        }
        return library_->SendSpooler(
            CommandVO(std::move(bytes), CommandVO::Spooler, CommandVO::plain));
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return NoFile;
    }
}

}  // namespace printerIO
