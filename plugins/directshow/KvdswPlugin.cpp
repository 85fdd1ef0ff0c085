// Object map of the DirectShow capture plug-in DLL.
#include "PluginModule.h"
#include "CKvdswPluginImpl.h"
#include "CKvdswGeneralPage.h"
#include "KvdswResource.h"

static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvdswPluginImpl, IDR_KVDSWPLUGINIMPL, CKvdswPluginImpl),
    KV_OBJECT_ENTRY(CLSID_KvdswGeneralPage, IDR_KVDSWGENERALPAGE, CKvdswGeneralPage),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVDSWPLUGINLib, CLSID_KvdswPluginImpl)
