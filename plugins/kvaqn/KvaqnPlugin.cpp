// Object map of the KVAQN plug-in DLL.
#include "PluginModule.h"
#include "CKvaqnPluginImpl.h"
#include "CKvaqnInputPage.h"
#include "KvaqnResource.h"

static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvaqnPluginImpl, IDR_KVAQNPLUGINIMPL, CKvaqnPluginImpl),
    KV_OBJECT_ENTRY(CLSID_KvaqnInputPage, IDR_KVAQNINPUTPAGE, CKvaqnInputPage),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVAQNPLUGINLib, CLSID_KvaqnPluginImpl)
