#pragma once

namespace nuvel {

int GetCurrentPID();

}  // namespace nuvel
