#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace printerIO {

// The locale of the process as the driver readers see it: language and country codes, taken
// from the first non-empty of LC_ALL, LC_MESSAGES and LANG ("ll_CC[.codeset][@mod]").
// Thread-safe: the codes are read and written under the instance's mutex.
class RDASystemEnvironmentForSDK {
  public:
    // The process-wide instance; null when the locale names no language and country ("C",
    // "POSIX", no "_CC"). Nothing is stored then, so the next call tries again.
    static std::shared_ptr<RDASystemEnvironmentForSDK> sharedManager();

    std::string countryCode() const;
    void setCountryCode(const std::string& code);
    std::string languageCode() const;
    void setLanguageCode(const std::string& code);

  private:
    bool Init();

    mutable std::mutex mutex_;
    std::string countryCode_;   // guarded by mutex_
    std::string languageCode_;  // guarded by mutex_
};

}  // namespace printerIO
