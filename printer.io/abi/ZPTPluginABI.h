/*
 * ZPTPluginABI.h: the binary interface between the agent and an I/O plug-in bundle.
 *
 * Plain C, shared by the agent (printer.io) and every plug-in (tools/printer-sim). Frozen: a
 * plug-in built against one version must load in the agent of the next.
 *
 * Bundle layout (a folder, normally "ZPTP.plugin" in the agent's start directory):
 *
 *   ZPTP.plugin/Contents/Info.plist              property list (XML or binary), a dictionary:
 *     "CFBundleExecutable"  string   file name of the shared object in Contents/Linux/
 *     "CFPlugInTypes"       dict     type UUID text -> array of factory UUID texts; the first
 *                                    element is the factory that gets instantiated
 *     "CFPlugInFactories"   dict     factory UUID text -> name of the exported factory symbol
 *   ZPTP.plugin/Contents/Linux/<CFBundleExecutable>
 *                                                ELF shared object, loaded RTLD_NOW|RTLD_LOCAL
 *
 * UUID texts are compared as their 16 bytes, so letter case and braces do not matter. The
 * agent never dlcloses a plug-in: it may call back from its own threads.
 *
 * Objects: the factory returns the instance, an object whose first word points at an
 * NvUnknownVtbl (IUnknown layout, one reference held by the caller). queryInterface hands out
 * the interfaces below with one reference each; an interface is an object whose first word
 * points at its table, and every entry takes the interface pointer as first argument. The
 * holder of an interface gives its reference back through the table's release entry.
 *
 * Rules for both sides:
 *   - No C++ exception crosses this interface in either direction.
 *   - Every status is a plug-in status number: 0 success, 1 busy, -20/-1301 already exists,
 *     -65 offline, -50 bad argument, -19/-43 no file, -23/-28 not open, anything else fatal.
 *   - Pointers passed in (NvData, requests, texts) are borrowed for the one call; a plug-in that
 *     needs them later copies them.
 *   - Dictionaries cross as NUL-terminated XML property-list text. A result handed out by a
 *     search interface stays owned by the plug-in until freeResult.
 *   - The error callback may run on any thread of the plug-in.
 */
#ifndef NUVEL_ZPT_PLUGIN_ABI_H
#define NUVEL_ZPT_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Plug-in identifiers. */
#define ZPT_PLUGIN_TYPE_UUID "0A4EA960-53B8-11D6-9E3D-003065F95C1E"    /* type instantiated */
#define ZPT_PORT_INTERFACE_UUID "0AEBC5D8-53B8-11D6-8667-003065F95C1E" /* NvPortVtbl */
#define ZPT_ADDRESS_INFO_INTERFACE_UUID "AA40FA4A-54F3-11D6-B856-003065F95C1E" /* NvSearchVtbl */
#define ZPT_ENUMERATION_INTERFACE_UUID "0CEE25C8-9C4C-11D6-89F9-003065F95C1E"  /* NvSearchVtbl */
#define ZPT_IUNKNOWN_UUID "00000000-0000-0000-C000-000000000046"

/* execute operations */
#define ZPT_EXECUTE_INIT 2         /* port: in = const NvInitRecord* */
#define ZPT_EXECUTE_ADDRESS_INFO 7 /* address-info: in = NvAddressInfoRecord* */

/* port-enumeration interface (ZPT_ENUMERATION_INTERFACE_UUID). For 2 and 4 `in` is
 * NUL-terminated XML property-list text; every result is fetched with getResult (XML text,
 * owned by the plug-in until freeResult). Operation 7 keeps its record convention. */
#define ZPT_ENUMERATE_LOCAL_PORTS 2 /* in: supported-model dict with "InfoZPTPluginPath" */
#define ZPT_ENUMERATE_ADDRESS 4     /* in: {"InfoZPTPluginPath","InfoTCPIPAddress"}: one port */
#define ZPT_ENUMERATE_ALL_PORTS 10  /* in: const NvPortListRecord*; result read 2 s later */

/* control codes (port entry 6) */
#define ZPT_CONTROL_SNMP 6 /* arg = NvControlElement*: request = SNMP message, reply = response */
/* arg = NvControlElement*: request = buffer, requestLength = capacity in, length out */
#define ZPT_CONTROL_DEVICE_ID 8
#define ZPT_CONTROL_SET_MODE 115 /* arg = int64_t* holding 3 */
#define ZPT_CONTROL_GET_MODE 203 /* arg = int32_t*, plug-in writes the mode */

/* port kinds (NvZPTXInfo.portKind) */
#define ZPT_PORT_KIND_USB 1
#define ZPT_PORT_KIND_NETWORK 4       /* SNMP carriage is used */
#define ZPT_PORT_KIND_SIMULATION 1000 /* the agent answers from its reply file */

typedef struct {
    uint8_t b[16];
} NvUUIDBytes;

/* Stands in for CFDataRef; borrowed for one call. */
typedef struct {
    const uint8_t* bytes;
    int64_t length;
} NvData;

/* One control exchange. replyLength: capacity on entry, bytes written on return. */
typedef struct {
    const uint8_t* request;
    int64_t requestLength;
    uint8_t* reply;
    int64_t replyLength;
} NvControlElement;

/* Port information; only portKind is read by the agent. */
typedef struct {
    uint16_t portKind;
    uint8_t rest[28];
} NvZPTXInfo;

typedef int32_t (*NvErrorCallback)(void* context, int32_t status, const char* text);

/* execute(ZPT_EXECUTE_INIT): the port's printer address and how to report errors. */
typedef struct {
    const NvData* address;
    void* zero1;
    void* zero2;
    NvErrorCallback callback;
    void* context;
    const char* pluginPath; /* NUL-terminated UTF-8 */
} NvInitRecord;

/* execute(ZPT_EXECUTE_ADDRESS_INFO): the plug-in fills result (XML plist text, owned by the
 * plug-in until freeResult). */
typedef struct {
    const NvData* address;
    void* zero1;
    void* zero2;
    const char* result;
} NvAddressInfoRecord;

/* execute(ZPT_ENUMERATE_ALL_PORTS): the port-list record. */
typedef struct {
    const char* version1;   /* "9.00"  */
    const char* version2;   /* "11.00" */
    int32_t zero1;          /* 0 */
    int32_t one;            /* 1 */
    void* zero2[4];         /* 0, 0, 0, 0 */
    const char* pluginPath; /* UTF-8 */
    int32_t zero3;          /* 0 */
} NvPortListRecord;         /* offsets 0, 8, 16, 20, 24, 56, 64; size 72 */

/* Port interface table, entries 0-14. */
typedef struct {
    void* reserved0; /* entry 0: never called */
    void (*release)(void* self);
    int32_t (*execute)(void* self, int32_t op, const void* in);
    void (*terminate)(void* self);
    int32_t (*open)(void* self);
    void (*close)(void* self);
    int32_t (*control)(void* self, int32_t code, void* arg);
    int32_t (*cancel)(void* self);
    int32_t (*write)(void* self, const uint8_t* bytes, int64_t* len);
    int32_t (*flush)(void* self, uint8_t writeThrough);
    int32_t (*tab)(void* self);
    int32_t (*status)(void* self, uint8_t* buf /* >= 257 bytes; no length is passed */);
    int32_t (*read)(void* self, uint8_t* buf, int64_t* len);
    int32_t (*controlExchange)(void* self, NvControlElement* element);
    int32_t (*information)(void* self, NvZPTXInfo* info);
} NvPortVtbl;

/* Address-information and port-enumeration interface table. */
typedef struct {
    void* reserved0;
    void (*release)(void* self);
    int32_t (*execute)(void* self, int32_t op, const void* in);
    void (*freeResult)(void* self);
    const char* (*getResult)(void* self);
} NvSearchVtbl;

/* The instance made by the factory: IUnknown layout. */
typedef struct {
    void* reserved0;
    int32_t (*queryInterface)(void* self, const NvUUIDBytes* iid, void** out);
    uint32_t (*addRef)(void* self);
    uint32_t (*release)(void* self);
} NvUnknownVtbl;

/* The symbol named in "CFPlugInFactories". allocator is always null; type is the plug-in type.
 * Returns the instance with one reference, or null. */
typedef void* (*NvPlugInFactory)(void* allocator, const NvUUIDBytes* type);

#ifdef __cplusplus
#define ZPT_ABI_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZPT_ABI_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

ZPT_ABI_ASSERT(sizeof(void*) == 8, "the plug-in ABI is defined for 64-bit targets");
ZPT_ABI_ASSERT(sizeof(NvUUIDBytes) == 16, "NvUUIDBytes");
ZPT_ABI_ASSERT(sizeof(NvData) == 16, "NvData");
ZPT_ABI_ASSERT(offsetof(NvData, length) == 8, "NvData.length");
ZPT_ABI_ASSERT(sizeof(NvControlElement) == 32, "NvControlElement");
ZPT_ABI_ASSERT(offsetof(NvControlElement, requestLength) == 8, "NvControlElement.requestLength");
ZPT_ABI_ASSERT(offsetof(NvControlElement, reply) == 16, "NvControlElement.reply");
ZPT_ABI_ASSERT(offsetof(NvControlElement, replyLength) == 24, "NvControlElement.replyLength");
ZPT_ABI_ASSERT(sizeof(NvZPTXInfo) == 30, "NvZPTXInfo");
ZPT_ABI_ASSERT(offsetof(NvZPTXInfo, rest) == 2, "NvZPTXInfo.rest");
ZPT_ABI_ASSERT(sizeof(NvInitRecord) == 48, "NvInitRecord");
ZPT_ABI_ASSERT(offsetof(NvInitRecord, zero1) == 8, "NvInitRecord.zero1");
ZPT_ABI_ASSERT(offsetof(NvInitRecord, zero2) == 16, "NvInitRecord.zero2");
ZPT_ABI_ASSERT(offsetof(NvInitRecord, callback) == 24, "NvInitRecord.callback");
ZPT_ABI_ASSERT(offsetof(NvInitRecord, context) == 32, "NvInitRecord.context");
ZPT_ABI_ASSERT(offsetof(NvInitRecord, pluginPath) == 40, "NvInitRecord.pluginPath");
ZPT_ABI_ASSERT(sizeof(NvAddressInfoRecord) == 32, "NvAddressInfoRecord");
ZPT_ABI_ASSERT(offsetof(NvAddressInfoRecord, result) == 24, "NvAddressInfoRecord.result");
ZPT_ABI_ASSERT(sizeof(NvPortListRecord) == 72, "NvPortListRecord");
ZPT_ABI_ASSERT(offsetof(NvPortListRecord, version1) == 0, "NvPortListRecord.version1");
ZPT_ABI_ASSERT(offsetof(NvPortListRecord, version2) == 8, "NvPortListRecord.version2");
ZPT_ABI_ASSERT(offsetof(NvPortListRecord, zero1) == 16, "NvPortListRecord.zero1");
ZPT_ABI_ASSERT(offsetof(NvPortListRecord, one) == 20, "NvPortListRecord.one");
ZPT_ABI_ASSERT(offsetof(NvPortListRecord, zero2) == 24, "NvPortListRecord.zero2");
ZPT_ABI_ASSERT(offsetof(NvPortListRecord, pluginPath) == 56, "NvPortListRecord.pluginPath");
ZPT_ABI_ASSERT(offsetof(NvPortListRecord, zero3) == 64, "NvPortListRecord.zero3");
ZPT_ABI_ASSERT(sizeof(NvPortVtbl) == 15 * 8, "NvPortVtbl");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, release) == 1 * 8, "NvPortVtbl.release");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, execute) == 2 * 8, "NvPortVtbl.execute");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, terminate) == 3 * 8, "NvPortVtbl.terminate");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, open) == 4 * 8, "NvPortVtbl.open");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, close) == 5 * 8, "NvPortVtbl.close");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, control) == 6 * 8, "NvPortVtbl.control");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, cancel) == 7 * 8, "NvPortVtbl.cancel");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, write) == 8 * 8, "NvPortVtbl.write");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, flush) == 9 * 8, "NvPortVtbl.flush");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, tab) == 10 * 8, "NvPortVtbl.tab");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, status) == 11 * 8, "NvPortVtbl.status");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, read) == 12 * 8, "NvPortVtbl.read");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, controlExchange) == 13 * 8, "NvPortVtbl.controlExchange");
ZPT_ABI_ASSERT(offsetof(NvPortVtbl, information) == 14 * 8, "NvPortVtbl.information");
ZPT_ABI_ASSERT(sizeof(NvSearchVtbl) == 5 * 8, "NvSearchVtbl");
ZPT_ABI_ASSERT(offsetof(NvSearchVtbl, execute) == 2 * 8, "NvSearchVtbl.execute");
ZPT_ABI_ASSERT(offsetof(NvSearchVtbl, freeResult) == 3 * 8, "NvSearchVtbl.freeResult");
ZPT_ABI_ASSERT(offsetof(NvSearchVtbl, getResult) == 4 * 8, "NvSearchVtbl.getResult");
ZPT_ABI_ASSERT(sizeof(NvUnknownVtbl) == 4 * 8, "NvUnknownVtbl");
ZPT_ABI_ASSERT(offsetof(NvUnknownVtbl, queryInterface) == 1 * 8, "NvUnknownVtbl.queryInterface");
ZPT_ABI_ASSERT(offsetof(NvUnknownVtbl, addRef) == 2 * 8, "NvUnknownVtbl.addRef");
ZPT_ABI_ASSERT(offsetof(NvUnknownVtbl, release) == 3 * 8, "NvUnknownVtbl.release");

#undef ZPT_ABI_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* NUVEL_ZPT_PLUGIN_ABI_H */
