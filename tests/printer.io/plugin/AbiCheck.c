/* Compiles the plug-in interface header as C: a plug-in may be written in plain C. */
#include "ZPTPluginABI.h"

int TestPort_AbiCheck(void) {
    return (int)sizeof(NvPortVtbl);
}
