// The standard-media file that MediaDock, another product, places for a model: written to a
// private folder and read through the real accessor. Its bank range must hold what it says:
// no media outside min..max, and each media inside it carries its bank number and the
// read-only mark.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <picojson.h>

#include "FuzzCheck.h"
#include "StandardMediaAccessor.h"
#include "VorlanDataKey.h"

namespace {

// A folder of this process, removed by nobody: the run's files stay small.
const std::string& BaseFolder() {
    static const std::string base = [] {
        char folder[] = "/tmp/nuvel-fuzz-media-XXXXXX";
        FUZZ_CHECK(mkdtemp(folder) != nullptr);
        const std::string made = folder;
        FUZZ_CHECK(mkdir((made + "/StandardMedia").c_str(), 0700) == 0);
        return made;
    }();
    return base;
}

void WriteWhole(const std::string& path, const uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteWhole(BaseFolder() + "/StandardMedia/K53.dat", data, size);
    StandardMediaAccessor accessor(BaseFolder(), "K53", "EU");
    int32_t first = 0;
    int32_t last = 0;
    try {
        first = accessor.GetMinBank();
        last = accessor.GetMaxBank();
    } catch (const std::runtime_error&) {
        return 0;  // a model object without a usable range: the gathering logs it
    }
    // The banks of the range (at most the 50 genuine ones) and one on each side of it. Every
    // call reads the file again while no read has succeeded, so the calls stay few.
    const int64_t from = std::max<int64_t>(first, 31);
    const int64_t to = std::min<int64_t>(last, 80);
    std::vector<int64_t> banks{int64_t{first} - 1, int64_t{last} + 1};
    for (int64_t bank = from; bank <= to; ++bank) {
        banks.push_back(bank);
    }
    for (const int64_t bank : banks) {
        if (bank < INT32_MIN || bank > INT32_MAX) {
            continue;
        }
        const picojson::object media = accessor.GetMedia(static_cast<int32_t>(bank));
        if (bank < first || bank > last) {
            FUZZ_CHECK(media.empty());
            continue;
        }
        if (media.empty()) {
            continue;
        }
        FUZZ_CHECK(media.count(PrinterLib::KEY_MEDIA_NO) == 1);
        const auto readonly = media.find(PrinterLib::KEY_READONLY);
        FUZZ_CHECK(readonly != media.end() && readonly->second.is<bool>() &&
                   readonly->second.get<bool>());
    }
    return 0;
}
