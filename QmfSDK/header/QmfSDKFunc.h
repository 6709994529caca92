#pragma once

#include <cstdint>

#include "QmfSDKTypes.h"

// Loads the media-setting SDK of the host product and forwards to its three entry points.
// Every wrapper answers kNotLoaded when the SDK or the entry point is not available.
// An object is used by one thread at a time.
class QmfSDKFunc {
  public:
    static constexpr int kNotLoaded = -6;

    // Tries to load the SDK once.
    QmfSDKFunc();
    QmfSDKFunc(const QmfSDKFunc&) = delete;
    QmfSDKFunc& operator=(const QmfSDKFunc&) = delete;
    // Unloads the SDK (as Free).
    virtual ~QmfSDKFunc();

    // True when the SDK is loaded (also when it was loaded before); may be retried.
    virtual bool Load();
    // Unloads the SDK and drops the private state; always true.
    virtual bool Free();

    int SetQMFFile(const char* path, QMF_INFO_1* info);
    int GetQMFInfo(const char* model, uint32_t mediaId, QMF_INFO_TYPE type, void* buffer,
                   int* count);
    int GetFilePath(const char* model, uint32_t id, char* buffer, int* size);

  private:
    class Pimpl;  // the loaded bundle and its entry points

    Pimpl* pimpl_ = nullptr;  // owned; null when freed
};
