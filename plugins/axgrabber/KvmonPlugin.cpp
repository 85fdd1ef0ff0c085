// Object map of the monochrome frame-grabber plug-in DLL.
#include "PluginModule.h"
#include "CKvmonPluginImpl.h"
#include "CKvmonPluginProxy.h"
#include "CKvmonGeneralPage.h"
#include "CKvmonInputPage.h"
#include "KvmonResource.h"

// The proxy has to stay a singleton entry, since ShowSettings and the pages share its values. Both
// page classes are listed because the property frame creates them from the class ids in
// kSettingsPages.
static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvmonPluginImpl, IDR_KVMONPLUGINIMPL, CKvmonPluginImpl),
    KV_OBJECT_ENTRY_SINGLETON(CLSID_KvmonPluginProxy, IDR_KVMONPLUGINPROXY, CKvmonPluginProxy),
    KV_OBJECT_ENTRY(CLSID_KvmonGeneralPage, IDR_KVMONGENERALPAGE, CKvmonGeneralPage),
    KV_OBJECT_ENTRY(CLSID_KvmonInputPage, IDR_KVMONINPUTPAGE, CKvmonInputPage),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVAFGMONPLUGINLib, CLSID_KvmonPluginImpl)
