#pragma once

#include <cstddef>

namespace nuvel {

// Writes all `size` bytes to `fd`, resuming after a short write or EINTR. 0 when every byte
// is written; otherwise the errno of the failed write (EIO for a write that took nothing).
int WriteAll(int fd, const void* data, std::size_t size);

}  // namespace nuvel
