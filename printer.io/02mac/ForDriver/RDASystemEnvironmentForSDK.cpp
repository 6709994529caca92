/*
 * Derives a language and a country code from the locale variables and shares them through one
 * lazily built instance. sharedManager publishes a new object only after its Init succeeded; from
 * then on the environment is not consulted again, and the setters change the codes for every
 * holder of the instance.
 */
#include "RDASystemEnvironmentForSDK.h"

#include <cstdlib>

namespace printerIO {

namespace {

std::mutex s_sharedMutex;
std::shared_ptr<RDASystemEnvironmentForSDK> s_shared;  // guarded by s_sharedMutex

std::string LocaleName() {
    // The first non-empty value wins even if it names no country: LC_ALL=C hides LANG=de_DE, and
    // Init then fails.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return std::string();
}

}  // namespace

std::shared_ptr<RDASystemEnvironmentForSDK> RDASystemEnvironmentForSDK::sharedManager() {
    std::lock_guard<std::mutex> lock(s_sharedMutex);
    if (!s_shared) {
        auto made = std::make_shared<RDASystemEnvironmentForSDK>();
        if (made->Init()) {
            s_shared = std::move(made);
        }
    }
    return s_shared;
}

bool RDASystemEnvironmentForSDK::Init() {
    std::string name = LocaleName();
    // Drops codeset and modifier: "de_DE.UTF-8" becomes "de_DE". With neither present the search
    // gives npos and the whole name stays.
    name = name.substr(0, name.find_first_of(".@"));
    const std::string::size_type underscore = name.find('_');
    // Both halves must be non-empty, so "C", "_US" and "en_" are all refused.
    if (underscore == std::string::npos || underscore == 0 || underscore + 1 == name.size()) {
        return false;
    }
    // Taken while sharedManager holds s_sharedMutex. No method here takes the two in the opposite
    // order, which keeps them free of deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    languageCode_ = name.substr(0, underscore);
    countryCode_ = name.substr(underscore + 1);
    return true;
}

std::string RDASystemEnvironmentForSDK::countryCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return countryCode_;
}

void RDASystemEnvironmentForSDK::setCountryCode(const std::string& code) {
    std::lock_guard<std::mutex> lock(mutex_);
    countryCode_ = code;
}

std::string RDASystemEnvironmentForSDK::languageCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return languageCode_;
}

void RDASystemEnvironmentForSDK::setLanguageCode(const std::string& code) {
    std::lock_guard<std::mutex> lock(mutex_);
    languageCode_ = code;
}

}  // namespace printerIO
