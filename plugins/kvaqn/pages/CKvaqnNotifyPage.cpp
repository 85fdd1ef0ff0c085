/*
 * Connects a page to the property notifications of COM objects through one sink, and builds the
 * path of the page's help file. The sink is created with the page as its owner; AdviseSink records
 * each successful connection, and UnadviseSink or FinalRelease ends it with the recorded cookie.
 * Both look-ups compare IUnknown identities.
 */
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
    std::vector<Connection> connections;
    // Emptying the member first means that a call back into the page during Unadvise cannot change
    // the vector being walked.
    connections.swap(m_connections);
    for (Connection& c : connections) c.point->Unadvise(c.cookie);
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
    // COM gives one IUnknown pointer per object, so two different interfaces of the same object
    // match here.
    for (const Connection& c : m_connections)
        if (c.object.Get() == identity.Get()) return S_OK;
    ComPtr<IConnectionPointContainer> container;
    hr = identity.As(IID_IConnectionPointContainer, container);
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(IID_IPropertyNotifySink, point.Put());
    if (SUCCEEDED(hr) && !point) hr = E_POINTER;
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) hr = point->Advise(static_cast<IPropertyNotifySink*>(m_sink.Get()), &cookie);
    if (FAILED(hr)) return hr;
    m_connections.push_back({identity, point, cookie});
    return S_OK;
}

HRESULT CKvaqnNotifyPage::UnadviseSink(IUnknown* object)
{
    if (!object) return S_FALSE;
    ComPtr<IUnknown> identity;
    if (FAILED(object->QueryInterface(IID_IUnknown, identity.PutVoid()))) return S_FALSE;
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->object.Get() != identity.Get()) continue;
        // The entry is erased before the outside call, so it is forgotten even when Unadvise
        // fails.
        ComPtr<IConnectionPoint> point = std::move(it->point);
        const DWORD cookie = it->cookie;
        m_connections.erase(it);
        return point->Unadvise(cookie);
    }
    return S_FALSE;
}

std::string CKvaqnNotifyPage::HelpFile() const
{
    if (!m_helpPath[0]) {
        char dir[MAX_PATH] = {};
        UINT n = GetSystemDirectoryA(dir, MAX_PATH);
        // With a short buffer the call returns the size it needs, which is no valid index; the
        // path then starts at "\Help\".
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
