// Object map of the monochrome frame-grabber plug-in DLL.
#include "PluginModule.h"
#include "CKvmonPluginImpl.h"
#include "KvmonResource.h"

static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvmonPluginImpl, IDR_KVMONPLUGINIMPL, CKvmonPluginImpl),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVAFGMONPLUGINLib, CLSID_KvmonPluginImpl)
