// What the Input page tests share besides the fixture of the page tests: a
// board with the values the page reads, the Input page activated in a
// visible window with readers of its item data and trackbars, and the log
// lines of chosen calls.
#pragma once
#include "../kvaqn_pages/KvaqnPageFixture.h"
#include <commctrl.h>
#include "KvaqnInputPageResource.h"

namespace input {

using kvaqn_pages::kControlClsid;
using kvaqn_pages::kDirty;
using kvaqn_pages::kInputPageClsid;
using kvaqn_pages::SystemMessage;
using kvaqn::Lines;
using kvaqn::TakeLog;

const char kQuestion[] = "\nWould you like to see additional help?";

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
struct Board : kvaqn_pages::StandinControl {
    explicit Board(long deviceType) : StandinControl(deviceType)
    {
        KvqSimSetBoardValue(kGain, 100);
        KvqSimSetBoardValue(kFilter, 1);
        KvqSimSetBoardValue(kVideoType, 1);
        KvqSimSetBoardValue(kClockSource, 1);
        KvqSimSetBoardValue(kClockFrequency, 25000000);
        KvqSimSetBoardValue(kWriteGuard, 7);
        KvqSimClearLog();
    }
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
