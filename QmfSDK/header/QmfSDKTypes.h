#pragma once

#include <stdint.h>

// Types exchanged with the media-setting SDK (the host product's bundle). The SDK owns
// their meaning; only what the printer library uses is named here.
#ifdef __cplusplus
extern "C" {
#endif

// Record handed to SetQMFFile; its layout belongs to the SDK.
typedef struct QMF_INFO_1 QMF_INFO_1;

// Kind of information asked of GetQMFInfo.
typedef enum QMF_INFO_TYPE {
    QMF_INFO_TYPE_MEDIA = 1002,  // one media record of QMF_MEDIA_RECORD_SIZE bytes
} QMF_INFO_TYPE;

enum { QMF_MEDIA_RECORD_SIZE = 928 };

typedef int (*SetQMFFileFunc)(const char* path, QMF_INFO_1* info);
typedef int (*GetQMFInfoFunc)(const char* model, uint32_t mediaId, QMF_INFO_TYPE type, void* buffer,
                              int* count);
typedef int (*GetFilePathFunc)(const char* model, uint32_t id, char* buffer, int* size);

#ifdef __cplusplus
}
#endif
