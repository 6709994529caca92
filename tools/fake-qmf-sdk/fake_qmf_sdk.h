#ifndef FAKE_QMF_SDK_H
#define FAKE_QMF_SDK_H

#include <stdint.h>

/* Test double of the media-setting SDK. Media records follow the layout the printer
 * library reads (928 bytes, native little-endian numbers). */

enum {
    FAKE_QMF_MEDIA_GLOSSY = 1001,    /* every field set */
    FAKE_QMF_MEDIA_LONG_ICC = 1002,  /* "IccProfile" runs without NUL to byte 927 */
    FAKE_QMF_UNKNOWN_RESULT = 1,     /* GetQMFInfo of an unknown media ID */
    FAKE_QMF_BAD_REQUEST_RESULT = 2, /* count != 1 or type != 1002 */
};

/* Arguments of the last GetQMFInfo call. */
typedef struct FakeQmfLastCall {
    char model[128];
    uint32_t mediaId;
    int type;
    void* buffer;
    int* count;
    int countValue;
    int calls;
} FakeQmfLastCall;

typedef void (*FakeQmfGetLastCallFunc)(FakeQmfLastCall* out);

#endif
