// Object map of the Camera Link frame-grabber plug-in DLL.
#include "PluginModule.h"
#include "CKvclnPluginImpl.h"
#include "CKvclnPluginProxy.h"
#include "CKvclnGeneralPage.h"
#include "KvclnResource.h"

// The proxy is the singleton entry: plug-in and page each create it by class id and must meet in
// one object, or values set by one would not reach the other.
static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvclnPluginImpl, IDR_KVCLNPLUGINIMPL, CKvclnPluginImpl),
    KV_OBJECT_ENTRY_SINGLETON(CLSID_KvclnPluginProxy, IDR_KVCLNPLUGINPROXY, CKvclnPluginProxy),
    KV_OBJECT_ENTRY(CLSID_KvclnGeneralPage, IDR_KVCLNGENERALPAGE, CKvclnGeneralPage),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVAFGCLNPLUGINLib, CLSID_KvclnPluginImpl)
