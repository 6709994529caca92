/* Written in C on purpose: C++ inline statics become GNU-unique symbols, which make glibc
 * keep the library loaded after dlclose. */
#include "fake_qmf_sdk.h"

#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum { RECORD_SIZE = 928, INFO_TYPE_MEDIA = 1002 };

static FakeQmfLastCall s_last;

static void PutU32(unsigned char* record, int offset, uint32_t value) {
    memcpy(record + offset, &value, sizeof(value));
}

static void PutI32(unsigned char* record, int offset, int32_t value) {
    memcpy(record + offset, &value, sizeof(value));
}

/* Writes only the fields set here; the other bytes of the record keep what the caller's buffer
   held. */
static void FillGlossy(unsigned char* record) {
    strcpy((char*)record + 96, "Fake Glossy Photo Paper");
    PutU32(record, 560, FAKE_QMF_MEDIA_GLOSSY);
    PutU32(record, 568, 7);
    PutI32(record, 572, -3);
    record[576] = 1;
    PutI32(record, 580, 12);
    PutI32(record, 584, 34);
    PutI32(record, 588, 2);
    PutI32(record, 592, 5);
    strcpy((char*)record + 596, "FakeProfile.icc");
    record[856] = 1;
    record[857] = 0;
    /* Finishes exactly at the record's end: i = 16 puts 116 at offset 924, which fills bytes 924
       to 927. */
    for (int i = 0; i < 17; ++i) {
        /* 860 .. 924: MultiDutyFactorColor .. WindingUpTension as 100, 101, ... */
        PutI32(record, 860 + 4 * i, 100 + i);
    }
}

/* Starts from the glossy record, then changes the media ID and overwrites bytes 596 to 927 with
   'I', so the profile name has no terminator and the values from 856 on are replaced too. */
static void FillLongIcc(unsigned char* record) {
    FillGlossy(record);
    PutU32(record, 560, FAKE_QMF_MEDIA_LONG_ICC);
    memset(record + 596, 'I', RECORD_SIZE - 596);
}

EXPORT int GetQMFInfo(const char* model, uint32_t mediaId, int type, void* buffer, int* count) {
    /* The count is carried across the memset, which clears the previous call's arguments.
       Recording comes before the checks, so FakeQmfGetLastCall also reports rejected requests. */
    int calls = s_last.calls;
    memset(&s_last, 0, sizeof(s_last));
    s_last.calls = calls + 1;
    if (model != NULL) {
        /* The last byte stays zero from the memset, so a model of 128 or more characters is cut to
           127 and still terminated. */
        strncpy(s_last.model, model, sizeof(s_last.model) - 1);
    }
    s_last.mediaId = mediaId;
    s_last.type = type;
    s_last.buffer = buffer;
    s_last.count = count;
    s_last.countValue = count ? *count : -1;

    if (count == NULL || *count != 1 || type != INFO_TYPE_MEDIA || buffer == NULL) {
        return FAKE_QMF_BAD_REQUEST_RESULT;
    }
    switch (mediaId) {
        case FAKE_QMF_MEDIA_GLOSSY:
            FillGlossy((unsigned char*)buffer);
            return 0;
        case FAKE_QMF_MEDIA_LONG_ICC:
            FillLongIcc((unsigned char*)buffer);
            return 0;
        default:
            return FAKE_QMF_UNKNOWN_RESULT;
    }
}

EXPORT void FakeQmfGetLastCall(FakeQmfLastCall* out) {
    if (out != NULL) {
        *out = s_last;
    }
}

#ifndef FAKE_QMF_INFO_ONLY
EXPORT int SetQMFFile(const char* path, void* info) {
    (void)info;
    return path != NULL ? 0 : 1;
}

EXPORT int GetFilePath(const char* model, uint32_t id, char* buffer, int* size) {
    (void)model;
    (void)id;
    /* The name takes 8 characters plus the NUL, hence 9; the size handed back leaves out the NUL. */
    if (buffer == NULL || size == NULL || *size < 9) {
        return 1;
    }
    strcpy(buffer, "fake.qmf");
    *size = 8;
    return 0;
}
#endif
