// The printer-information download: the block read in chunks with "ex0136_10" into a new file,
// followed by its trailer.

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "CancellationDisabled.h"
#include "ExceptionText.h"
#include "Logger.h"
#include "NVString.h"
#include "PrclCommandSetK53.h"
#include "PrinterIOFacade.h"
#include "PrinterInfo.h"
#include "Utility.h"
#include "VorlanDataKey.h"
#include "VorlanSequence.h"
#include "VorlanSequenceUtil.h"

namespace PrinterLib {

namespace {

using nuvel::string_util::JoinString;

// Requested chunk length (elements "mL", "mH").
constexpr unsigned char kChunkLength = 254;

void Log(int line, const std::string& text) {
    nuvel::Logger::GetLogger()->LogTrace("GatherPrinterInfo", line, text);
}

uint32_t LittleEndian(const PRCL::Bytes& bytes) {
    uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// The file this call created. Closed on every path; removed unless the download completed, so
// no block without its trailer is left to look like a whole one (and a retry to the same path
// is not refused). It was created exclusively, so it is this call's own.
class DownloadFile {
  public:
    DownloadFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~DownloadFile() {
        // close is a cancellation point: a forced unwind inside a destructor ends the process.
        nuvel::CancellationDisabled noCancel;
        ::close(fd_);
        if (!complete_) {
            ::unlink(path_.c_str());
        }
    }
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    bool Write(const unsigned char* bytes, std::size_t count) {
        while (count > 0) {
            const ssize_t written = ::write(fd_, bytes, count);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }
    void SetComplete() { complete_ = true; }

  private:
    std::string path_;
    int fd_;
    bool complete_ = false;
};

// Reads the chunks into `file`; the result of the download.
PIOErr Download(printerIO::PrinterIOFacade& io, PRCL::PrclCommandSpec& spec, DownloadFile& file) {
    // One pack for every chunk: each Parse starts from cleared elements, so an answer that
    // ends early never shows the previous chunk's data.
    auto pack = spec.ex0136_10();
    auto& send = pack.SendParams();
    send.Set(PRCL::PrclByte("mL"), kChunkLength);
    send.Set(PRCL::PrclByte("mH"), 0);
    const char* const offsetNames[] = {"n1", "n2", "n3", "n4"};
    uint64_t written = 0;
    for (;;) {
        for (int i = 0; i < 4; ++i) {
            send.Set(PRCL::PrclByte(offsetNames[i]),
                     static_cast<unsigned char>((written >> (8 * i)) & 0xFF));
        }
        const printerIO::CommandVO command = send.CreateBinary();
        printerIO::CommandVO reply;
        const PIOErr sent = io.Send(command, &reply);
        if (sent != PIOErr::OK) {
            Log(__LINE__, JoinString("error ", sent));
            return sent;
        }
        const PRCL::ReplyResult matched = pack.Parse(reply);
        if (matched != PRCL::ReplyResult::OK) {
            Log(__LINE__, JoinString("error ", PRCL::ReplyResultText(matched)));
            return PIOErr::PrinterReply;
        }
        const PRCL::ReplyDefine* form = pack.ResultParams();
        const uint32_t total = LittleEndian(form->Get(PRCL::PrclArray("s1-4")));
        const uint32_t offset = LittleEndian(form->Get(PRCL::PrclArray("o1-4")));
        const uint32_t length = LittleEndian(form->Get(PRCL::PrclArray("ndLndH")));
        // Form 1 has no terminator: "d" is the rest of the answer.
        const PRCL::Bytes& data = form->GetObj(PRCL::PrclArray("d")).value();
        if (offset != written) {
            return PIOErr::Sequence;
        }
        if (length == 0 && written < total) {
            // No progress: asking again would loop for ever.
            return PIOErr::Sequence;
        }
        const std::size_t received = std::min<std::size_t>(length, data.size());
        if (!file.Write(data.data(), received)) {
            return PIOErr::WriteFile;
        }
        if (received < length) {
            return PIOErr::PrinterReply;
        }
        written += length;
        if (written >= total) {
            return PIOErr::OK;
        }
    }
}

}  // namespace

PIOErr VorlanSequence::GatherPrinterInfo(printerIO::PrinterIOFacade& io, PrinterInfo& /*info*/,
                                         PRCL::PrclCommandSpec& spec, const picojson::object& args,
                                         picojson::object& /*out*/) {
    const auto it = args.find(KEY_FILE_PATH);
    if (it == args.end() || !it->second.is<std::string>()) {
        return PIOErr::BadArguments;
    }
    // The host chooses where the file goes; the path is used as given.
    const std::string path = nuvel::UTF8ToSystemString(it->second.get<std::string>());
    struct stat existing;
    if (::lstat(path.c_str(), &existing) == 0) {
        return PIOErr::FileAlreadyExists;
    }
    // Created exclusively and without following a link, so nothing that appeared after the
    // check above is overwritten or reached through. No cancellation between the creation and
    // the guard that owns the file: a cancelled open may still have created it.
    int fd = -1;
    int error = 0;
    {
        nuvel::CancellationDisabled noCancel;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        error = errno;
    }
    if (fd < 0) {
        return error == EEXIST || error == ELOOP ? PIOErr::FileAlreadyExists : PIOErr::NotOpen;
    }
    DownloadFile file(path, fd);
    PIOErr result = PIOErr::OK;
    try {
        result = Download(io, spec, file);
        if (result == PIOErr::OK) {
            const std::vector<uint8_t> trailer = VorlanSequenceUtil::FillPrinterInfo();
            if (file.Write(trailer.data(), trailer.size())) {
                file.SetComplete();
            } else {
                result = PIOErr::WriteFile;
            }
        }
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) {
        Log(__LINE__, Vorlan::CurrentExceptionText());
    }
    return result;
}

}  // namespace PrinterLib
