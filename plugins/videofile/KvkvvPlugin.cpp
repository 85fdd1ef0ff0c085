// Object map of the video-file plug-in DLL.
#include "PluginModule.h"
#include "CKvkvvPluginImpl.h"
#include "KvkvvResource.h"

static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvkvvPluginImpl, IDR_KVKVVPLUGINIMPL, CKvkvvPluginImpl),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVKVVPLUGINLib, CLSID_KvkvvPluginImpl)
