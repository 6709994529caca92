#pragma once

// A connection to the print scheduler named by libcups (CUPS_SERVER, else the machine's own).
// Always an explicit connection: the default one would also list printers discovered by
// DNS-SD, which are no print queues, and send multicast queries to find them.

typedef struct _http_s http_t;

namespace printerIO {

class CupsSession {
  public:
    CupsSession();
    ~CupsSession();
    CupsSession(const CupsSession&) = delete;
    CupsSession& operator=(const CupsSession&) = delete;

    // Null when the scheduler could not be reached.
    http_t* get() const { return http_; }

  private:
    http_t* http_ = nullptr;
};

}  // namespace printerIO
