// What the tests of the monochrome plug-in's own pages share: the stand-in
// control created in the test's apartment and opened, the single page proxy,
// a page object created by CLSID and activated in a visible window with a
// recording site, and an object that answers the value lists differently.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <olectl.h>
#include <string>
#include <vector>
#include "ActivePage.h"
#include "ComEnvironment.h"
#include "GeneralPageValues.h"
#include "GrabSim.h"
#include "../axgrabber/MonoFixture.h"
#include "GrabberControls.h"
#include "KvmonPlugin.h"
#include "ModalDriver.h"
#include "PluginHost.h"
#include "RecordingPageSite.h"
#include "SourcePlugin.h"
#include "TestWindow.h"

namespace pages {

// {DF6CC2A9-CA0F-46ED-B6E0-07C311638A77}
const CLSID kProxyClsid = {0xDF6CC2A9, 0xCA0F, 0x46ED, {0xB6, 0xE0, 0x07, 0xC3, 0x11, 0x63, 0x8A, 0x77}};
// {F0221E21-5804-4C7E-AFF2-20C371308BE5}
const IID kProxyIid = {0xF0221E21, 0x5804, 0x4C7E, {0xAF, 0xF2, 0x20, 0xC3, 0x71, 0x30, 0x8B, 0xE5}};
// {D19FC576-6D72-4480-8941-F898E4AD438E}
const CLSID kGeneralPageClsid = {0xD19FC576, 0x6D72, 0x4480, {0x89, 0x41, 0xF8, 0x98, 0xE4, 0xAD, 0x43, 0x8E}};
// {ACD1A0E5-BB13-4EA7-B6E7-39EA5584F0CE}
const CLSID kInputPageClsid = {0xACD1A0E5, 0xBB13, 0x4EA7, {0xB6, 0xE7, 0x39, 0xEA, 0x55, 0x84, 0xF0, 0xCE}};
using mono::CLSID_Kvmon;

const DWORD kDirty = PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE;
const char kQuestion[] = " Would you like to see additional help?";

inline ComPtr<IKVGenPageProps> Proxy()
{
    ComPtr<IKVGenPageProps> p;
    EXPECT_EQ(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kProxyIid, p.PutVoid()), S_OK);
    return p;
}

// The proxy's four values.
using ProxyValues = host::GeneralPageValues;

inline void PutProxy(const ProxyValues& v)
{
    ComPtr<IKVGenPageProps> p = Proxy();
    ASSERT_TRUE(p);
    host::PutGeneralPageValues(p.Get(), v);
}

inline ProxyValues GetProxy()
{
    ComPtr<IKVGenPageProps> p = Proxy();
    return p ? host::GetGeneralPageValues(p.Get()) : ProxyValues{-1, -1, -1, -1};
}

using mono::TakeLog;

// Only the property writes of a log.
inline std::vector<std::string> Puts(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.compare(0, 4, "Put:") == 0) out.push_back(l);
    return out;
}

// The stand-in monochrome control, made in this apartment like the frame's
// object, with its first board open unless told otherwise.
struct StandinControl {
    ComPtr<IMonoGrabberControl> control;
    explicit StandinControl(bool open = true)
    {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(L"KVFGCTLS.KVAFGMON", &clsid), S_OK);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMonoGrabberControl,
                                   control.PutVoid()),
                  S_OK);
        if (open && control) {
            Bstr board(L"MonoBoard-0");
            EXPECT_EQ(control->Open(board.Get()), S_OK);
        }
        TakeLog();
    }
    IUnknown* Unknown() const { return control.Get(); }
};

// An object that is the control in every respect but its value lists: names
// is what GetValueNames answers for every property (copied each time).
class ValueListOverride : public IPropertyValueList {
public:
    ValueListOverride(IUnknown* control, VARIANT names) : m_control(control), m_names(names) {}
    ~ValueListOverride() { VariantClear(&m_names); }
    ValueListOverride(const ValueListOverride&) = delete;
    ValueListOverride& operator=(const ValueListOverride&) = delete;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IPropertyValueList)) {
            *out = static_cast<IPropertyValueList*>(this);
            AddRef();
            return S_OK;
        }
        return m_control->QueryInterface(iid, out);
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(InterlockedDecrement(&m_ref)); }
    STDMETHOD(GetRange)(long, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(GetValueNames)(long, VARIANT* names) override
    {
        VariantInit(names);
        return VariantCopy(names, &m_names);
    }

private:
    LONG m_ref = 0;
    IUnknown* m_control;
    VARIANT m_names;
};

// A SAFEARRAY of texts with the given lower bound.
inline VARIANT Names(const std::vector<const wchar_t*>& names, LONG lower = 0)
{
    SAFEARRAYBOUND b = {static_cast<ULONG>(names.size()), lower};
    SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 1, &b);
    for (size_t i = 0; i < names.size(); ++i) {
        LONG at = lower + static_cast<LONG>(i);
        Bstr s(names[i]);
        SafeArrayPutElement(a, &at, s.Get());
    }
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_ARRAY | VT_BSTR;
    V_ARRAY(&v) = a;
    return v;
}

using host::ActivePage;

inline INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The size the dialog manager gives a dialog of the plug-in's template.
inline SIZE TemplatePixels(UINT dialogId, HWND parent)
{
    SIZE s = {0, 0};
    HMODULE module = GetModuleHandleA("KvmonPlugin.dll");
    if (!module) return s;
    HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(dialogId), parent, &PlainDialogProc, 0);
    if (!dlg) return s;
    RECT r;
    GetClientRect(dlg, &r);
    DestroyWindow(dlg);
    s.cx = r.right;
    s.cy = r.bottom;
    return s;
}

// The pixel rectangle of a control placed at x, y with width and height in
// dialog units (given as left, top, right, bottom): the dialog manager maps
// the position and the size each on its own.
inline RECT UnitsToPixels(HWND dlg, RECT units)
{
    MapDialogRect(dlg, &units);
    return {units.left, units.top, units.left + units.right, units.top + units.bottom};
}

inline RECT ChildRect(HWND dlg, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A control of a template: its text (null: not checked) and its place in
// dialog units (x, y, width, height as left, top, right, bottom).
struct Placed {
    int id;
    const char* text;
    RECT units;
    bool combo;  // a closed drop-down list is shorter than its template
};

inline void CheckPlacement(const ActivePage& page, const std::vector<Placed>& controls)
{
    for (const Placed& c : controls) {
        SCOPED_TRACE(c.id);
        if (c.text) {
            EXPECT_EQ(page.Text(c.id), c.text);
        }
        RECT want = UnitsToPixels(page.dlg, c.units);
        RECT got = ChildRect(page.dlg, c.id);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right, want.right);
        if (!c.combo) {
            EXPECT_EQ(got.bottom, want.bottom);
        }
    }
}

}  // namespace pages
