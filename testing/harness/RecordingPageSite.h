// A property-page site for driving pages directly, as a property frame would:
// it records every status change a page reports.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <vector>

class RecordingPageSite : public IPropertyPageSite {
public:
    RecordingPageSite() = default;
    RecordingPageSite(const RecordingPageSite&) = delete;
    RecordingPageSite& operator=(const RecordingPageSite&) = delete;

    // Flags of every OnStatusChange, in order.
    const std::vector<DWORD>& StatusChanges() const { return m_changes; }
    void Clear() { m_changes.clear(); }
    // References others hold (the test owns the object itself).
    LONG References() const { return m_ref; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(InterlockedDecrement(&m_ref)); }

    STDMETHOD(OnStatusChange)(DWORD flags) override
    {
        m_changes.push_back(flags);
        return S_OK;
    }
    STDMETHOD(GetLocaleID)(LCID* locale) override
    {
        if (!locale) return E_POINTER;
        *locale = LOCALE_SYSTEM_DEFAULT;
        return S_OK;
    }
    STDMETHOD(GetPageContainer)(IUnknown** out) override
    {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHOD(TranslateAccelerator)(MSG*) override { return S_FALSE; }

private:
    LONG m_ref = 0;
    std::vector<DWORD> m_changes;
};
