// The page site the frame gives each of its pages: status changes go to the
// frame with the page's index. Owned by the frame's page entry; references
// are not counted.
#pragma once
#include <windows.h>
#include <ocidl.h>

class CPropFrameEx;

class CPropFrameExSite : public IPropertyPageSite {
public:
    CPropFrameExSite(long index, CPropFrameEx* frame, LCID locale)
        : m_index(index), m_frame(frame), m_locale(locale) {}
    virtual ~CPropFrameExSite() = default;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(OnStatusChange)(DWORD flags) override;
    STDMETHOD(GetLocaleID)(LCID* locale) override;
    STDMETHOD(GetPageContainer)(IUnknown** out) override;
    STDMETHOD(TranslateAccelerator)(MSG* msg) override;

private:
    long m_index;
    CPropFrameEx* m_frame;
    LCID m_locale;
};
