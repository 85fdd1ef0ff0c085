// Object map of the KVAQN plug-in DLL.
#include "PluginModule.h"
#include "CKvaqnPluginImpl.h"
#include "CKvaqnGeneralPage.h"
#include "CKvaqnSpatialPage.h"
#include "CKvaqnInputPage.h"
#include "CKvaqnPluginProxy.h"
#include "KvaqnResource.h"

// The proxy is the one singleton entry, because ShowSettings and the general page each create it
// by class id and pass values through it, which works only when both reach the same object.
static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvaqnPluginImpl, IDR_KVAQNPLUGINIMPL, CKvaqnPluginImpl),
    KV_OBJECT_ENTRY(CLSID_KvaqnGeneralPage, IDR_KVAQNGENERALPAGE, CKvaqnGeneralPage),
    KV_OBJECT_ENTRY(CLSID_KvaqnSpatialPage, IDR_KVAQNSPATIALPAGE, CKvaqnSpatialPage),
    KV_OBJECT_ENTRY(CLSID_KvaqnInputPage, IDR_KVAQNINPUTPAGE, CKvaqnInputPage),
    KV_OBJECT_ENTRY_SINGLETON(CLSID_KvaqnPluginProxy, IDR_KVAQNPLUGINPROXY, CKvaqnPluginProxy),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVAQNPLUGINLib, CLSID_KvaqnPluginImpl)
