/*
 * KNOSupportABI.h: the binary interface of the connection-address framework, which turns a
 * print-queue name into an I/O plug-in address.
 *
 * Plain C, shared by the agent (printer.io) and the framework. Layout: the folder
 * "/Library/Printers/NUVEL/KNOSupport/KNOSupport.framework" holding the ELF shared object
 * "KNOSupport", loaded RTLD_NOW|RTLD_LOCAL and unloaded when its user goes.
 */
#ifndef NUVEL_KNO_SUPPORT_ABI_H
#define NUVEL_KNO_SUPPORT_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KNO_SUPPORT_CREATE_ADDRESS_SYMBOL "KNOSupportCreateKNOAddressFromQName"

/* New plug-in address for a print-queue name (NUL-terminated UTF-8): malloc'ed bytes that the
 * caller frees with free(), their count in *length; null for none. */
uint8_t* KNOSupportCreateKNOAddressFromQName(const char* queueName, int64_t* length);

typedef uint8_t* (*KNOSupportCreateKNOAddressFromQNameFn)(const char* queueName, int64_t* length);

#ifdef __cplusplus
}
#endif

#endif /* NUVEL_KNO_SUPPORT_ABI_H */
