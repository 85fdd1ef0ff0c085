// What the Input page tests share: a board of the stand-in control opened
// through a control object made in the test's apartment, and the page made
// by CLSID from the registered plug-in, activated in a visible window with a
// recording site.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <olectl.h>
#include <string>
#include <vector>
#include "Bstr.h"
#include "CallLog.h"
#include "ComEnvironment.h"
#include "ComPtr.h"
#include "HeapCheck.h"
#include "KvaqnControl.h"
#include "KvqSim.h"
#include "ModalDriver.h"
#include "ActivePage.h"
#include "SourcePlugin.h"
#include "KvaqnInputPageResource.h"

namespace input {

// {5F3EE605-9B87-4838-932F-E1F41B39CCA6}
const CLSID kInputPageClsid = {0x5F3EE605, 0x9B87, 0x4838, {0x93, 0x2F, 0xE1, 0xF4, 0x1B, 0x39, 0xCC, 0xA6}};
// {A92DE365-EFE4-11D1-BF0C-0020AF152C2E}
const CLSID kControlClsid = {0xA92DE365, 0xEFE4, 0x11D1, {0xBF, 0x0C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}};

const DWORD kDirty = PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE;
const char kQuestion[] = "\nWould you like to see additional help?";

using Lines = std::vector<std::string>;

// The system's text for a result, as the error box shows it (the stand-in
// fails with E_FAIL; its own text goes only with interface codes).
inline std::string SystemText(HRESULT hr)
{
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string s = text ? text : "";
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

inline Lines TakeLog()
{
    return host::TakeCallLog(KvqSimLog, KvqSimClearLog);
}

// Log lines that start with one of the prefixes.
inline Lines Only(const Lines& log, const std::vector<std::string>& prefixes)
{
    Lines out;
    for (const std::string& l : log)
        for (const std::string& p : prefixes)
            if (l.compare(0, p.size(), p) == 0) {
                out.push_back(l);
                break;
            }
    return out;
}

inline void SetCapability(long id, std::vector<long> values)
{
    KvqSimSetCapability(id, values.data(), static_cast<long>(values.size()));
}

// Getter slots of the values the page reads (setters follow them).
enum Slot : int {
    kGain = 75, kReference = 117, kOffset = 59, kFilter = 83, kVideoType = 111, kActiveLut = 85,
    kClockSource = 69, kClockFrequency = 65, kClockTransition = 67, kWriteGuard = 175, kVariableScan = 206,
};

// A stand-in board of a device type, open on a control object of this
// apartment, with sensible values for the page.
struct Board {
    ComPtr<IKvaqnControlDisp> control;
    explicit Board(long deviceType)
    {
        KvqBoardProfile profile;
        KvqSimDefaultProfile(deviceType, &profile);
        KvqSimAddBoard("KV-IN", &profile);
        EXPECT_EQ(CoCreateInstance(kControlClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IKvaqnControlDisp,
                                   control.PutVoid()),
                  S_OK);
        if (control) {
            Bstr name(L"KV-IN");
            EXPECT_EQ(control->Open(name.Get()), S_OK);
        }
        KvqSimSetBoardValue(kGain, 100);
        KvqSimSetBoardValue(kFilter, 1);
        KvqSimSetBoardValue(kVideoType, 1);
        KvqSimSetBoardValue(kClockSource, 1);
        KvqSimSetBoardValue(kClockFrequency, 25000000);
        KvqSimSetBoardValue(kWriteGuard, 7);
        KvqSimClearLog();
    }
    ~Board()
    {
        if (control) control->Close();
    }
    IUnknown* Unknown() const { return control.Get(); }
};

// The Input page made by CLSID, given the objects and activated in a
// visible window, with readers of its item data and trackbars.
struct ActivePage : host::ActivePage {
    explicit ActivePage(std::vector<IUnknown*> objects) : host::ActivePage(kInputPageClsid, objects) {}

    std::vector<long> ItemData(int id) const
    {
        std::vector<long> out;
        LRESULT n = SendMessageA(Item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
            out.push_back(static_cast<long>(SendMessageA(Item(id), CB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
        return out;
    }
    // The trackbar moved to position by the user.
    void Slide(int id, long position) const
    {
        SendMessageA(Item(id), TBM_SETPOS, TRUE, position);
        SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(Item(id)));
    }
    long SliderMax(int id) const { return static_cast<long>(SendMessageA(Item(id), TBM_GETRANGEMAX, 0, 0)); }
    long SliderMin(int id) const { return static_cast<long>(SendMessageA(Item(id), TBM_GETRANGEMIN, 0, 0)); }
    long SliderPos(int id) const { return static_cast<long>(SendMessageA(Item(id), TBM_GETPOS, 0, 0)); }
    bool Dirty() const { return page->IsPageDirty() == S_OK; }
};

}  // namespace input
