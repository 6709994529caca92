#pragma once

#include <string>

namespace nofollow {

// One safe path component: non-empty, not "." or "..", no "/" and no NUL. A name from outside
// (a key, a model name) is used as a file name only when it passes.
bool IsSafeComponent(const std::string& text);

}  // namespace nofollow
