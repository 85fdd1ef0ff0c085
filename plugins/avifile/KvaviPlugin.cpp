// Object map of the AVI plug-in DLL.
#include "PluginModule.h"
#include "CKvaviPluginImpl.h"
#include "KvaviResource.h"

static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvaviPluginImpl, IDR_KVAVIPLUGINIMPL, CKvaviPluginImpl),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVAVIPLUGINLib, CLSID_KvaviPluginImpl)
