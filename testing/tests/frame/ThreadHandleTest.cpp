// The worker-thread handle: the plain wait that answers messages sent to the
// waiting thread, the wait that keeps an apartment serving COM calls (and
// falls back to the plain wait outside a single-threaded apartment), and the
// module reference a worker thread holds.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include "CThreadHandle.h"
#include "Handles.h"

namespace {

// How long a waiting thread may take before the test gives up on it: a wait
// that does not answer what it should never ends by itself.
const DWORD kStuck = 20000;
// A message sent to a waiting thread is answered within milliseconds; a
// thread, its window and the send get this long before the wait counts as
// one that does not answer.
const DWORD kAnswered = 4000;

const UINT kPing = WM_APP + 7;

LRESULT CALLBACK PingProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kPing) return 4711;
    return DefWindowProcA(wnd, msg, wp, lp);
}

HWND MakeMessageWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvThreadHandlePing";
    RegisterClassA(&wc);  // already there after the first test
    return CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// A worker that sends a message to a window of the waiting thread and ends.
struct Sender {
    HWND target = nullptr;
    LRESULT answer = 0;
    static DWORD WINAPI Run(void* p)
    {
        auto* s = static_cast<Sender*>(p);
        s->answer = SendMessageA(s->target, kPing, 0, 0);
        return 0;
    }
};

enum class WaitKind { Plain, PumpingCom };

// The waiting side, on a thread of its own that enters no apartment or,
// when asked, the multithreaded one.
struct Waiter {
    WaitKind kind = WaitKind::Plain;
    bool enterMta = false;
    Sender sender;
    bool done = false;
    static DWORD WINAPI Run(void* p)
    {
        auto* w = static_cast<Waiter*>(p);
        if (w->enterMta && FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
        HWND wnd = MakeMessageWindow();
        if (!wnd) return 1;
        w->sender.target = wnd;
        CThreadHandle worker;
        worker.Attach(CreateThread(nullptr, 0, Sender::Run, &w->sender, 0, nullptr));
        if (w->kind == WaitKind::Plain)
            worker.Wait();
        else
            worker.WaitPumpingCom();
        w->done = true;
        DestroyWindow(wnd);
        if (w->enterMta) CoUninitialize();
        return 0;
    }
};

// Holds the process's multithreaded apartment open until told to leave.
struct MtaHolder {
    UniqueHandle entered{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle leave{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    static DWORD WINAPI Run(void* p)
    {
        auto* h = static_cast<MtaHolder*>(p);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        SetEvent(h->entered.Get());
        WaitForSingleObject(h->leave.Get(), INFINITE);
        CoUninitialize();
        return 0;
    }
};

}  // namespace

TEST(ThreadHandle, WaitsWithoutAThreadReturnAtOnce)
{
    CThreadHandle none;
    EXPECT_FALSE(none.Exists());
    none.Wait();
    none.WaitPumpingCom();
    EXPECT_FALSE(none.Exists());
}

// A worker that sends to the waiting thread's window ends only when the wait
// answers the message; outside any apartment the COM wait must too, also
// when another thread keeps the process's MTA (the implicit MTA), and so
// must it on a thread that entered the MTA itself.
TEST(ThreadHandle, WaitsAnswerMessagesSentToTheWaitingThread)
{
    struct Case {
        const char* name;
        WaitKind kind;
        bool mta;
        bool waiterInMta;
    } cases[] = {
        {"Wait", WaitKind::Plain, false, false},
        {"WaitPumpingCom outside any apartment", WaitKind::PumpingCom, false, false},
        {"WaitPumpingCom in the implicit MTA", WaitKind::PumpingCom, true, false},
        {"WaitPumpingCom in an explicit MTA", WaitKind::PumpingCom, false, true},
        {"WaitPumpingCom in an explicit MTA another thread keeps", WaitKind::PumpingCom, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MtaHolder mta;
        CThreadHandle holder;
        if (c.mta) {
            holder.Attach(CreateThread(nullptr, 0, MtaHolder::Run, &mta, 0, nullptr));
            ASSERT_EQ(WaitForSingleObject(mta.entered.Get(), kStuck), WAIT_OBJECT_0);
        }
        auto* w = new Waiter;  // left behind if the wait never ends
        w->kind = c.kind;
        w->enterMta = c.waiterInMta;
        HANDLE t = CreateThread(nullptr, 0, Waiter::Run, w, 0, nullptr);
        ASSERT_NE(t, nullptr);
        const DWORD r = WaitForSingleObject(t, kAnswered);
        CloseHandle(t);
        EXPECT_EQ(r, WAIT_OBJECT_0) << "the wait did not answer the sent message";
        if (c.mta) {
            SetEvent(mta.leave.Get());
            holder.Wait();
        }
        if (r != WAIT_OBJECT_0) continue;
        EXPECT_TRUE(w->done);
        EXPECT_EQ(w->sender.answer, 4711);
        delete w;
    }
}

namespace {

// A small object of the waiting apartment; its method notes the thread it
// ran on.
class ApartmentObject : public IPersist {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist)) {
            *out = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHOD_(ULONG, Release)() override { return static_cast<ULONG>(InterlockedDecrement(&m_ref)); }
    STDMETHOD(GetClassID)(CLSID* clsid) override
    {
        calledOn = GetCurrentThreadId();
        *clsid = IID_IPersist;
        return S_OK;
    }
    DWORD calledOn = 0;

private:
    LONG m_ref = 1;
};

// A worker in the MTA that calls back into the waiting STA's object.
struct Caller {
    IStream* marshalled = nullptr;
    HRESULT hr = E_FAIL;
    static DWORD WINAPI Run(void* p)
    {
        auto* c = static_cast<Caller*>(p);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IPersist* persist = nullptr;
        c->hr = CoGetInterfaceAndReleaseStream(c->marshalled, IID_IPersist, reinterpret_cast<void**>(&persist));
        if (SUCCEEDED(c->hr)) {
            CLSID clsid;
            c->hr = persist->GetClassID(&clsid);
            persist->Release();
        }
        CoUninitialize();
        return 0;
    }
};

struct StaWaiter {
    ApartmentObject object;
    Caller caller;
    DWORD threadId = 0;
    HRESULT marshal = E_FAIL;
    bool done = false;
    static DWORD WINAPI Run(void* p)
    {
        auto* w = static_cast<StaWaiter*>(p);
        w->threadId = GetCurrentThreadId();
        CoInitialize(nullptr);
        w->marshal = CoMarshalInterThreadInterfaceInStream(IID_IPersist, &w->object, &w->caller.marshalled);
        if (SUCCEEDED(w->marshal)) {
            CThreadHandle worker;
            worker.Attach(CreateThread(nullptr, 0, Caller::Run, &w->caller, 0, nullptr));
            worker.WaitPumpingCom();
            w->done = true;
        }
        CoUninitialize();
        return 0;
    }
};

}  // namespace

// Inside a single-threaded apartment the wait serves the calls another
// apartment makes into it while the worker runs.
TEST(ThreadHandle, WaitPumpingComServesCallsIntoTheApartment)
{
    auto* w = new StaWaiter;  // left behind if the wait never ends
    HANDLE t = CreateThread(nullptr, 0, StaWaiter::Run, w, 0, nullptr);
    ASSERT_NE(t, nullptr);
    const DWORD r = WaitForSingleObject(t, kStuck);
    CloseHandle(t);
    ASSERT_EQ(r, WAIT_OBJECT_0) << "the call into the apartment was never served";
    ASSERT_EQ(w->marshal, S_OK);
    EXPECT_TRUE(w->done);
    EXPECT_EQ(w->caller.hr, S_OK);
    EXPECT_EQ(w->object.calledOn, w->threadId);
    delete w;
}

// The reference HoldModule takes keeps a DLL loaded after its loader let it
// go; the thread gives it up with FreeLibrary(AndExitThread).
TEST(ThreadHandle, HoldModuleKeepsItsOwnDllLoaded)
{
    HMODULE probe = LoadLibraryA("hold_module_probe.dll");
    ASSERT_NE(probe, nullptr);
    using Hold = HMODULE (*)();
    auto hold = reinterpret_cast<Hold>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeHoldModule")));
    ASSERT_NE(hold, nullptr);
    HMODULE held = hold();
    EXPECT_EQ(held, probe);  // the DLL's own module, not the program's
    ASSERT_TRUE(FreeLibrary(probe));
    EXPECT_EQ(GetModuleHandleA("hold_module_probe.dll"), probe) << "unloaded although held";
    ASSERT_TRUE(FreeLibrary(held));
    EXPECT_EQ(GetModuleHandleA("hold_module_probe.dll"), nullptr) << "a second reference was taken";
}
