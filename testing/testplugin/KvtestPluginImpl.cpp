/*
 * Implements a plug-in with a single fixed device whose only state here is the m_open flag.
 * OpenDevice sets the flag, CloseDevice clears it, and get_DeviceCaps answers only while it is
 * set. Each interface method ends in Succeeded or in Finish with a status taken from m_ids. The
 * object map at the end registers the plug-in and its property page with the module.
 */
#include "KvtestPluginImpl.h"
#include "KvtestResource.h"
#include "KvtestPage.h"
#include "PluginModule.h"

namespace {
const StatusIds kIds = {
    200, 201, 202, 203, 204, 205,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    E_NOTIMPL,
};
const wchar_t kDeviceName[] = L"Test Device";
}

KvtestPluginImpl::KvtestPluginImpl() : PluginFrame(kIds) {}

HRESULT KvtestPluginImpl::FinalConstruct()
{
    ResetToSuccessText();
    return S_OK;
}

STDMETHODIMP KvtestPluginImpl::Initialize(long) { return Succeeded(); }
STDMETHODIMP KvtestPluginImpl::Uninitialize(long) { return Succeeded(); }

STDMETHODIMP KvtestPluginImpl::get_FamilyName(BSTR* name)
{
    if (!name) return Finish(m_ids.nullPointer);
    *name = SysAllocString(L"Test Devices");
    return Succeeded();
}

STDMETHODIMP KvtestPluginImpl::get_DeviceCount(long* count)
{
    if (!count) return Finish(m_ids.nullPointer);
    *count = 1;
    return Succeeded();
}

STDMETHODIMP KvtestPluginImpl::GetDeviceName(BSTR* name, long index)
{
    if (!name) return Finish(m_ids.nullPointer);
    // The device count is 1, so 0 is the only valid index.
    if (index != 0) return Finish(m_ids.badDeviceId);
    *name = SysAllocString(kDeviceName);
    return Succeeded();
}

STDMETHODIMP KvtestPluginImpl::OpenDevice(BSTR name)
{
    // Tested before the name, so a second open reports alreadyOpen even when its name is null or
    // wrong.
    if (m_open) return Finish(m_ids.alreadyOpen);
    if (!name || lstrcmpW(name, kDeviceName) != 0) return Finish(m_ids.badDeviceId);
    m_open = true;
    return Succeeded();
}

STDMETHODIMP KvtestPluginImpl::CloseDevice()
{
    if (!m_open) return Finish(m_ids.notOpen);
    m_open = false;
    return Succeeded();
}

STDMETHODIMP KvtestPluginImpl::get_DeviceCaps(long* caps)
{
    // The open state is tested first: a null pointer on a closed device gives notOpen, not
    // nullPointer.
    if (!m_open) return Finish(m_ids.notOpen);
    if (!caps) return Finish(m_ids.nullPointer);
    *caps = DEVCAP_IMAGE_SOURCE;
    return Succeeded();
}

static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvtestPluginImpl, IDR_KVTESTPLUGINIMPL, KvtestPluginImpl),
    KV_OBJECT_ENTRY(CLSID_KvtestPage, IDR_KVTESTPAGE, KvtestPage),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVTESTPLUGINLib, CLSID_KvtestPluginImpl)
