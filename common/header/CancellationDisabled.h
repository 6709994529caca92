#pragma once

#include <pthread.h>

namespace nuvel {

// Keeps thread cancellation off for one scope: a forced unwind must not start inside a
// write that has to finish, or inside a destructor, where it would end the process.
class CancellationDisabled {
  public:
    CancellationDisabled() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
    ~CancellationDisabled() { pthread_setcancelstate(old_, nullptr); }
    CancellationDisabled(const CancellationDisabled&) = delete;
    CancellationDisabled& operator=(const CancellationDisabled&) = delete;

  private:
    int old_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace nuvel
