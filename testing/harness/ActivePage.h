// A property page driven as a property frame would: created by CLSID (or
// given), with a recording site and its objects, activated in a visible test
// window and shown; with helpers that read and work its dialog's controls.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <ocidl.h>
#include <string>
#include <vector>
#include "ComPtr.h"
#include "ModalDriver.h"
#include "RecordingPageSite.h"
#include "TestWindow.h"

namespace host {

struct ActivePage {
    ComPtr<IPropertyPage> page;
    RecordingPageSite site;
    TestWindow window{800, 600};
    HWND dlg = nullptr;
    HRESULT activated = E_FAIL;

    ActivePage(REFCLSID clsid, std::vector<IUnknown*> objects)
    {
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()), S_OK);
        if (!page) return;
        page->SetPageSite(&site);
        page->SetObjects(static_cast<ULONG>(objects.size()), objects.empty() ? nullptr : objects.data());
        RECT r = {0, 0, 760, 560};
        activated = page->Activate(window.Handle(), &r, TRUE);
        dlg = GetWindow(window.Handle(), GW_CHILD);
        page->Show(SW_SHOW);
    }
    ~ActivePage()
    {
        if (!page) return;
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    }
    ActivePage(const ActivePage&) = delete;
    ActivePage& operator=(const ActivePage&) = delete;

    HWND Item(int id) const { return GetDlgItem(dlg, id); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    std::string Text(int id) const { return ModalDriver::ControlText(dlg, id); }
    // Items of a combo box, and its selection (-1: none).
    std::vector<std::string> Items(int id) const
    {
        std::vector<std::string> out;
        LRESULT n = SendMessageA(Item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char buf[256] = {};
            SendMessageA(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            out.push_back(buf);
        }
        return out;
    }
    long Selected(int id) const { return static_cast<long>(SendMessageA(Item(id), CB_GETCURSEL, 0, 0)); }
    // A choice made by the user: the selection and the list's notification.
    void Choose(int id, long index) const
    {
        SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(id)));
    }
    void Click(int id) const { SendMessageA(Item(id), BM_CLICK, 0, 0); }
    void Type(int id, const char* text) const { SetDlgItemTextA(dlg, id, text); }
    void PressF1(int id) const
    {
        const UINT WM_KEYF1_ = 0x004D;
        SetFocus(Item(id));
        SendMessageA(Item(id), WM_KEYF1_, 0, 0);
    }
};

}  // namespace host
