#pragma once

// Fixed facts and small tools shared by the whole agent: the support folders, the agency
// identity, model-name helpers and JSON helpers.
//
// Threads: every function may be called from any thread, except GetAgencyUuid, whose kept
// value is not guarded (its one caller is the publisher's construction).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <picojson.h>
#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

namespace Vorlan {

// The host product's support folder (trailing "/" kept), under the system root.
// Checked on every call, following links; anything found there counts as present.
// Missing: writes "<path> does not exists." to standard error, logs it and ends the
// process with status -1 (255), whatever the calling thread. Any other failure of the
// status query throws boost::filesystem::filesystem_error.
boost::filesystem::path GetWorkingPath();

// The media-setting installer's support folder (trailing "/" kept). Missing: the same
// two texts as GetWorkingPath, then an empty path. Other query failures throw.
boost::filesystem::path GetDockWorkingPath();

// Support folder + "library", created with its parents on first use (rwx added for all
// on a folder created here). A failure is logged and the path is returned all the same.
// Computed once per process.
boost::filesystem::path GetLibraryPath();

// Support folder + "temp", created like the library folder. A failure is logged and ends
// the process with status -1. Computed once per process.
boost::filesystem::path GetTemporaryPath();

// The agency identity kept in "AgencyUuid.dat" of the support folder (16 raw bytes).
// Nil until a call succeeds; a missing or short file gets a new random UUID, written
// through a temporary file and a rename. Not thread-safe.
boost::uuids::uuid GetAgencyUuid();

// The path's text (UTF-8 on this platform: an unchanged copy).
std::string ToSystemString(const boost::filesystem::path& path);
std::string ToUTF8String(const boost::filesystem::path& path);

// `text` cut between UTF-8 characters so that the kept prefix and `suffix` fit in `limit`
// bytes; a text within the limit is returned unchanged, without the suffix. A NUL byte
// ends the text. A suffix longer than the limit leaves no room: the result is the suffix.
std::string ResizeUTF8String(const std::string& text, uint32_t limit, const std::string& suffix);

// The model name without a leading "NUVEL " (exact case); other names unchanged.
std::string FormatModelID(const std::string& modelName);

// The installed standard-media name for a model identifier (without the maker prefix).
std::string ReplaceNotPreparedQMFModel(const std::string& modelID);

// Whether the model identifier (without the maker prefix) is a solo-support model.
bool IsSoloSupportModel(const std::string& modelID);

// null, "", [] and {} are empty; booleans and numbers never are.
bool IsEmptyJson(const picojson::value& value);

// Deep equality; numbers are equal when they agree to one decimal (rounded tenfold).
bool CompareJsonVal(const picojson::value& a, const picojson::value& b);
bool CompareJsonObj(const picojson::object& a, const picojson::object& b);
bool CompareJsonAry(const picojson::array& a, const picojson::array& b);

// Sets `name` to a JSON number. NaN or infinity throws std::overflow_error("") and leaves
// the object unchanged.
void SetJson(picojson::object& object, const std::string& name, double number);

// Sets `name` to a JSON string holding the literal up to its first NUL.
template <std::size_t N>
void SetJson(picojson::object& object, const std::string& name, const char (&literal)[N]) {
    picojson::value value{std::string(literal)};
    object[name] = std::move(value);
}

// The member `name` read as T, or null when it is missing. Built for bool: null, false,
// 0 and "" read false; true, other numbers, non-empty strings, arrays and objects true.
template <class T>
const T* GetJson(const picojson::object& object, const std::string& name);

template <>
const bool* GetJson<bool>(const picojson::object& object, const std::string& name);

}  // namespace Vorlan
