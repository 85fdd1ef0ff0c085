#include "CKvaqnNotifyPage.h"
#include <cstring>

CKvaqnNotifyPage::CKvaqnNotifyPage(const PageResources& res, const ErrorBoxStyle& errorBox)
    : CKvaqnPage(res, errorBox)
{
    m_sink.Attach(CPageNotifySink::Create(this));
}

CKvaqnNotifyPage::~CKvaqnNotifyPage()
{
    FinalRelease();
}

void CKvaqnNotifyPage::FinalRelease()
{
    CKvaqnPage::FinalRelease();
    UnadviseSink(m_adviseObject.Get());
    if (m_sink) m_sink->SetOwner(nullptr);
    m_sink.Reset();
}

HRESULT CKvaqnNotifyPage::AdviseSink(IUnknown* object)
{
    if (!object) return E_POINTER;
    if (!m_sink) return E_OUTOFMEMORY;
    ComPtr<IUnknown> identity;
    HRESULT hr = object->QueryInterface(IID_IUnknown, identity.PutVoid());
    if (FAILED(hr)) return hr;
    if (m_connection && identity.Get() == m_adviseObject.Get()) return S_OK;
    UnadviseSink(m_adviseObject.Get());
    ComPtr<IConnectionPointContainer> container;
    hr = identity.As(IID_IConnectionPointContainer, container);
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(IID_IPropertyNotifySink, point.Put());
    if (SUCCEEDED(hr) && !point) hr = E_POINTER;
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) hr = point->Advise(static_cast<IPropertyNotifySink*>(m_sink.Get()), &cookie);
    if (FAILED(hr)) return hr;
    m_connection = point;
    m_adviseObject = identity;
    m_cookie = cookie;
    return S_OK;
}

HRESULT CKvaqnNotifyPage::UnadviseSink(IUnknown* object)
{
    if (!m_connection) return S_FALSE;
    if (object && object != m_adviseObject.Get()) {
        ComPtr<IUnknown> identity;
        if (FAILED(object->QueryInterface(IID_IUnknown, identity.PutVoid())) ||
            identity.Get() != m_adviseObject.Get())
            return S_FALSE;
    }
    ComPtr<IConnectionPoint> point = std::move(m_connection);
    HRESULT hr = point->Unadvise(m_cookie);
    m_cookie = 0;
    m_adviseObject.Reset();
    return hr;
}

std::string CKvaqnNotifyPage::HelpFile() const
{
    if (!m_helpPath[0]) {
        char dir[MAX_PATH] = {};
        UINT n = GetSystemDirectoryA(dir, MAX_PATH);
        if (n >= MAX_PATH) n = 0;
        dir[n] = 0;
        std::string path = std::string(dir) + "\\Help\\" + CKvaqnPage::HelpFile();
        lstrcpynA(m_helpPath, path.c_str(), sizeof(m_helpPath));
    }
    return m_helpPath;
}

STDMETHODIMP CKvaqnNotifyPage::Help(LPCOLESTR)
{
    CallWinHelp(HelpFile(), HELP_CONTEXT, m_res.helpContext);
    return S_OK;
}

bool CKvaqnNotifyPage::OnHelpMessage(const HELPINFO* info)
{
    if (info) CallWinHelp(HelpFile(), HELP_CONTEXT, info->dwContextId);
    return true;
}
