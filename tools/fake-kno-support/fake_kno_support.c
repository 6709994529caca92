/*
 * A fake connection-address framework. Answers from the map file
 * "$NUVEL_ROOT/fake-kno-support/map" (lines "queue name<TAB>address text") and appends every
 * queue name it is asked for, as its bytes and a newline, to "$NUVEL_ROOT/fake-kno-support/calls",
 * which outlives the unloading of the framework. An unknown name gets null.
 * Built with FAKE_KNO_NO_SYMBOL it exports nothing.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "KNOSupportABI.h"

#ifndef FAKE_KNO_NO_SYMBOL
static int FakePath(char* out, size_t size, const char* file) {
    const char* root = getenv("NUVEL_ROOT");
    if (root == NULL || root[0] == '\0') {
        return 0;
    }
    int written = snprintf(out, size, "%s/fake-kno-support/%s", root, file);
    return written > 0 && (size_t)written < size;
}

static void LogCall(const char* queueName) {
    char path[4096];
    if (!FakePath(path, sizeof(path), "calls")) {
        return;
    }
    FILE* log = fopen(path, "a");
    if (log != NULL) {
        fprintf(log, "%s\n", queueName);
        fclose(log);
    }
}

static uint8_t* LookUp(const char* queueName, int64_t* length) {
    char path[4096];
    if (!FakePath(path, sizeof(path), "map")) {
        return NULL;
    }
    FILE* map = fopen(path, "r");
    if (map == NULL) {
        return NULL;
    }
    uint8_t* answer = NULL;
    char line[8192];
    const size_t nameLength = strlen(queueName);
    while (answer == NULL && fgets(line, sizeof(line), map) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        const char* tab = strchr(line, '\t');
        if (tab == NULL || (size_t)(tab - line) != nameLength ||
            strncmp(line, queueName, nameLength) != 0) {
            continue;
        }
        const size_t addressLength = strlen(tab + 1);
        answer = malloc(addressLength > 0 ? addressLength : 1);
        if (answer != NULL) {
            memcpy(answer, tab + 1, addressLength);
            *length = (int64_t)addressLength;
        }
    }
    fclose(map);
    return answer;
}

__attribute__((visibility("default"))) uint8_t* KNOSupportCreateKNOAddressFromQName(
    const char* queueName, int64_t* length) {
    if (queueName == NULL || length == NULL) {
        return NULL;
    }
    LogCall(queueName);
    return LookUp(queueName, length);
}
#else
__attribute__((visibility("default"))) int FakeKNOSupportWithoutAddressFunction(void) {
    return 0;
}
#endif
