#pragma once

#include <string>

namespace Vorlan {

// The model name without a leading "NUVEL " (exact case); other names unchanged.
std::string FormatModelID(const std::string& modelName);

// The installed standard-media name for a model identifier (without the maker prefix).
std::string ReplaceNotPreparedQMFModel(const std::string& modelID);

// Whether the model identifier (without the maker prefix) is a solo-support model.
bool IsSoloSupportModel(const std::string& modelID);

}  // namespace Vorlan
