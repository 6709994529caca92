#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/random_generator.hpp>

#include "AgencyUuid.h"
#include "Logger.h"
#include "Utility.h"
#include "VorlanPaths.h"
#include "WriteAll.h"

namespace Vorlan {

namespace {

const char kAgencyFile[] = "AgencyUuid.dat";

// Stores the identity through a fresh temporary file that is synced and then renamed onto
// the identity file, so a crash never leaves a short file (which would change the identity
// at the next start). Any failure removes the temporary file; nothing is reported.
void StoreIdentity(const boost::filesystem::path& folder, const boost::filesystem::path& file,
                   const boost::uuids::uuid& id) {
    boost::system::error_code ec;
    const boost::filesystem::path temp =
        folder / boost::filesystem::unique_path(".AgencyUuid-%%%%-%%%%-%%%%.tmp", ec);
    if (ec) {
        return;
    }
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return;
    }
    bool ok = nuvel::WriteAll(fd, id.data, id.size()) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) == 0) {
        return;
    }
    ::unlink(temp.c_str());
}

}  // namespace

boost::uuids::uuid GetAgencyUuid() {
    // Nil means that nothing has been read or made yet; unguarded, see the header.
    static boost::uuids::uuid s_agency = boost::uuids::nil_uuid();
    try {
        const boost::filesystem::path folder = GetWorkingPath();
        const boost::filesystem::path file = folder / kAgencyFile;
        if (!s_agency.is_nil()) {
            return s_agency;
        }
        if (boost::filesystem::exists(file) &&
            boost::filesystem::file_size(file) >= s_agency.size()) {
            std::ifstream in(file.string(), std::ios::binary);
            boost::uuids::uuid read = boost::uuids::nil_uuid();
            if (in.read(reinterpret_cast<char*>(read.data),
                        static_cast<std::streamsize>(read.size()))) {
                s_agency = read;
            }
            return s_agency;
        }
        boost::uuids::random_generator_mt19937 generate;
        s_agency = generate();
        StoreIdentity(folder, file, s_agency);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        nuvel::Logger::GetLogger()->LogTrace(
            "GetAgencyUuid", __LINE__,
            nuvel::string_util::JoinString("agency uuid generate error: ", e.what()));
    } catch (...) {
        nuvel::Logger::GetLogger()->LogTrace("GetAgencyUuid", __LINE__,
                                             "agency uuid generate error");
    }
    return s_agency;
}

}  // namespace Vorlan
