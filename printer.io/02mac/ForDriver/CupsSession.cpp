/*
 * Opens a scheduler connection in the constructor and closes it in the destructor, so a pointer
 * from get() must not outlive the session.
 */
#include "CupsSession.h"

#include <cups/cups.h>

namespace printerIO {

namespace {
constexpr int kConnectTimeoutMs = 5000;
}  // namespace

CupsSession::CupsSession()
    : http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kConnectTimeoutMs, nullptr)) {}

CupsSession::~CupsSession() {
    if (http_ != nullptr) {
        httpClose(http_);
    }
}

}  // namespace printerIO
