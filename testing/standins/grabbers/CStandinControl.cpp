/*
 * Implements a COM control that behaves as one of two kinds of frame grabber, chosen by m_kind,
 * with properties, acquisition and events that a test can steer. Most host calls first pass Enter,
 * which logs them and may make them fail, and many then need an open board. One worker thread, in
 * Run, sends the events, streams frames and paints the live window; other threads change state
 * under m_lock and wake it through m_wake. sim::Lock guards the state shared with the tests, as
 * well as the sinks and the site. Sinks are called with neither lock held, so they may call back
 * into the control.
 */
#include "CStandinControl.h"
#include <climits>
#include <cstdio>
#include "GrabSim.h"
#include "SimState.h"

namespace {

// What the control reports when a frame's buffer cannot be had.
const char kNoFrameMemory[] = "Not enough memory for the frame buffer.";

// The constructor turns each entry into a VARIANT of type vt. For VT_BOOL any nonzero initial
// value means true; for VT_BSTR it is ignored and the text starts empty.
struct PropDef {
    DISPID id;
    VARTYPE vt;
    long initial;
};

// The type given here is the one PutProp converts new values to. The same id can differ between
// the two tables: 275 is a number here and a boolean for Camera Link.
const PropDef kMonoProps[] = {
    {26, VT_I4, 0}, {30, VT_I4, 5}, {125, VT_I4, 0}, {126, VT_I4, 0}, {127, VT_I4, 0}, {151, VT_I4, 0},
    {150, VT_I4, 0}, {175, VT_I4, 0}, {176, VT_I4, 0}, {50, VT_BOOL, 0}, {51, VT_I4, 10}, {52, VT_I4, 20},
    {53, VT_I4, 0}, {75, VT_BOOL, 0}, {76, VT_I4, 30}, {77, VT_I4, 40}, {79, VT_I4, 0}, {78, VT_I4, 0},
    {100, VT_BOOL, 0}, {101, VT_I4, 0}, {102, VT_I4, 4}, {103, VT_I4, 2}, {200, VT_I4, 15734}, {201, VT_I4, 1},
    {202, VT_I4, 2}, {203, VT_I4, 780}, {204, VT_I4, 0}, {205, VT_I4, 640}, {206, VT_I4, 525}, {207, VT_I4, 0},
    {208, VT_I4, 480}, {209, VT_I4, 0}, {225, VT_I4, 128}, {226, VT_I4, 128}, {275, VT_I4, 0}, {276, VT_I4, 0},
    {277, VT_I4, 640}, {278, VT_I4, 480}, {251, VT_I4, 0}, {280, VT_BOOL, 0}, {281, VT_BSTR, 0}, {282, VT_I4, 0},
};

// Entries 252 and 253 give the frame size, 203 the frame format; MakeFrame reads them for each
// frame.
const PropDef kCameraLinkProps[] = {
    {26, VT_I4, 0}, {30, VT_I4, 5}, {32, VT_I4, 1}, {33, VT_I4, 0}, {50, VT_BOOL, 0}, {51, VT_I4, 0},
    {52, VT_I4, 10}, {53, VT_I4, 0}, {100, VT_BOOL, 0}, {101, VT_I4, 0}, {102, VT_I4, 10}, {103, VT_I4, 0},
    {75, VT_BOOL, 0}, {76, VT_I4, 0}, {77, VT_I4, 10}, {78, VT_I4, 0}, {125, VT_I4, 0}, {126, VT_I4, 0},
    {127, VT_I4, 0}, {128, VT_I4, 0}, {150, VT_I4, 0}, {151, VT_I4, 0}, {200, VT_I4, 640}, {201, VT_I4, 480},
    {202, VT_I4, 0}, {203, VT_I4, 0}, {226, VT_I4, 0}, {250, VT_I4, 0}, {251, VT_I4, 0}, {252, VT_I4, 640},
    {253, VT_I4, 480}, {275, VT_BOOL, 0}, {276, VT_BSTR, 0}, {277, VT_I4, 0}, {177, VT_I4, 100},
    {178, VT_BOOL, 0}, {179, VT_I4, 0}, {175, VT_I4, 0}, {176, VT_I4, 2048},
};

// A null ends the names early; GetValueNames stops there or after four.
struct NameList {
    DISPID id;
    const wchar_t* names[4];
};

const NameList kMonoNames[] = {
    {151, {L"Channel 0", L"Channel 1", L"Channel 2", nullptr}},
    {125, {L"Internal", L"Composite", L"External", nullptr}},
    {126, {L"Negative", L"Positive", nullptr, nullptr}},
    {127, {L"Negative", L"Positive", nullptr, nullptr}},
    {175, {L"None", L"External", L"Software", nullptr}},
    {176, {L"Falling", L"Rising", nullptr, nullptr}},
    {150, {L"Internal", L"External", nullptr, nullptr}},
};

const NameList kCameraLinkNames[] = {
    {150, {L"None", L"External", L"Software", nullptr}},
    {151, {L"Falling", L"Rising", nullptr, nullptr}},
    {202, {L"Area", L"Line Scan", nullptr, nullptr}},
};

// What a request of the worker thread does.
enum : int { kFireError, kFireInput, kFireMalformed, kFireStarted, kFireFrame, kFireChanged, kFireInputI2,
             kFireInputByRef };

// DISPID of the control's property that decides the frames' format (Camera Link).
const DISPID kDataFormat = 203;

// The size sits under different ids in the two kinds, so MakeFrame and Paint ask these two
// functions.
int RoiWidthId(int kind) { return kind == GRABSIM_MONO ? 277 : 252; }
int RoiHeightId(int kind) { return kind == GRABSIM_MONO ? 278 : 253; }

const wchar_t* ProgId(int kind) { return kind == GRABSIM_MONO ? L"KVFGCTLS.KVAFGMON" : L"KVFGCLNK.KVAFGCL"; }

// Maps the data format property to the format a frame carries: 6 and 7 become 2, 8 becomes 5, and
// 0, 5 or an unknown value becomes 0. Mono controls pass 0 and so get format 0.
long FrameFormat(long dataFormat)
{
    switch (dataFormat) {
    case 1: case 2: case 3: case 4: return dataFormat;
    case 6: case 7: return 2;
    case 8: return 5;
    default: return 0;
    }
}

// Bytes per pixel, used for the stride: a row of 640 pixels in format 5 takes 2560 bytes before
// any extra padding.
int SampleBytes(long format)
{
    return format == 0 ? 1 : format == 5 ? 4 : 2;
}

}  // namespace

// ------------------------------------------------------------ connection point

STDMETHODIMP CStandinPoint::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The point is a member of the control, so its references count on the control: holding a point
// keeps the whole control alive.
STDMETHODIMP_(ULONG) CStandinPoint::AddRef() { return m_owner->AddRef(); }
STDMETHODIMP_(ULONG) CStandinPoint::Release() { return m_owner->Release(); }

STDMETHODIMP CStandinPoint::GetConnectionInterface(IID* iid)
{
    if (!iid) return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

STDMETHODIMP CStandinPoint::GetConnectionPointContainer(IConnectionPointContainer** out)
{
    if (!out) return E_POINTER;
    *out = static_cast<IConnectionPointContainer*>(m_owner);
    (*out)->AddRef();
    return S_OK;
}

STDMETHODIMP CStandinPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (!sink || !cookie) return E_POINTER;
    IUnknown* held = nullptr;
    // Event sinks are asked for IDispatch because FireEvent reaches them through Invoke.
    const IID& asked = IsEqualIID(m_iid, IID_IPropertyNotifySink) ? IID_IPropertyNotifySink : IID_IDispatch;
    {
        std::string ignored;
        // This lock ends with the block, so the sink's QueryInterface below runs without it.
        sim::Lock lock;
        if (sim::ShouldFail(m_owner->Kind(), IsEqualIID(asked, IID_IDispatch) ? "Advise:events" : "Advise:notify",
                            &ignored))
            return CONNECT_E_CANNOTCONNECT;
    }
    // The reference obtained here is the one the list keeps until Unadvise or DropAll releases it.
    if (FAILED(sink->QueryInterface(asked, reinterpret_cast<void**>(&held))) || !held)
        return CONNECT_E_CANNOTCONNECT;
    sim::Lock lock;
    *cookie = m_nextCookie++;
    m_sinks.push_back({*cookie, held});
    sim::Log(m_owner->Kind(), IsEqualIID(asked, IID_IDispatch) ? "Advise(events)" : "Advise(notify)");
    return S_OK;
}

// Takes the sink out of the list under the lock but releases it afterwards, since the release may
// run client code. The call is logged even when the cookie is unknown.
STDMETHODIMP CStandinPoint::Unadvise(DWORD cookie)
{
    IUnknown* gone = nullptr;
    {
        sim::Lock lock;
        sim::Log(m_owner->Kind(), IsEqualIID(m_iid, IID_IPropertyNotifySink) ? "Unadvise(notify)" : "Unadvise(events)");
        for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
            if (it->first == cookie) {
                gone = it->second;
                m_sinks.erase(it);
                break;
            }
        }
    }
    if (!gone) return CONNECT_E_NOCONNECTION;
    gone->Release();
    return S_OK;
}

STDMETHODIMP CStandinPoint::EnumConnections(IEnumConnections**)
{
    return E_NOTIMPL;
}

// Gives a copy of the list with a reference on each sink, which the caller must release. Sinks can
// therefore advise or unadvise during a call; one removed after the copy was taken still gets that
// call.
std::vector<IUnknown*> CStandinPoint::Snapshot()
{
    sim::Lock lock;
    std::vector<IUnknown*> out;
    for (auto& s : m_sinks) {
        s.second->AddRef();
        out.push_back(s.second);
    }
    return out;
}

long CStandinPoint::Count()
{
    sim::Lock lock;
    return static_cast<long>(m_sinks.size());
}

// Empties the list under the lock and releases the sinks outside it.
void CStandinPoint::DropAll()
{
    std::vector<std::pair<DWORD, IUnknown*>> sinks;
    {
        sim::Lock lock;
        sinks.swap(m_sinks);
    }
    for (auto& s : sinks) s.second->Release();
}

// ------------------------------------------------------------------ control

CStandinControl::CStandinControl(int kind)
    : m_kind(kind),
      m_eventPoint(this, kind == GRABSIM_MONO ? DIID_IMonoGrabberEvents : DIID_ICameraLinkGrabberEvents),
      m_notifyPoint(this, IID_IPropertyNotifySink)
{
    // The lock, the properties and the events must exist before the worker starts, because Run
    // uses them at once.
    InitializeCriticalSection(&m_lock);
    const PropDef* defs = kind == GRABSIM_MONO ? kMonoProps : kCameraLinkProps;
    const size_t n = kind == GRABSIM_MONO ? sizeof(kMonoProps) / sizeof(kMonoProps[0])
                                          : sizeof(kCameraLinkProps) / sizeof(kCameraLinkProps[0]);
    for (size_t i = 0; i < n; ++i) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = defs[i].vt;
        if (defs[i].vt == VT_BOOL) V_BOOL(&v) = defs[i].initial ? VARIANT_TRUE : VARIANT_FALSE;
        else if (defs[i].vt == VT_BSTR) V_BSTR(&v) = SysAllocString(L"");
        else V_I4(&v) = defs[i].initial;
        m_props[defs[i].id] = v;
    }
    // Resets itself after one wait. Several signals may merge into one, which loses nothing as Run
    // takes the whole request list in a pass. The two events below stay signalled once set.
    m_wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    m_closing = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_heldDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, &CStandinControl::ThreadProc, this, 0, &m_threadId);
    InterlockedIncrement(&sim::g_controlsAlive);
    HWND tell = nullptr;
    {
        sim::Lock lock;
        sim::g_controls.push_back(this);
        sim::g_kind[kind].createdOn = GetCurrentThreadId();
        // Stays 0 while the control lives; the destructor stores the id of the thread that
        // released it.
        sim::g_kind[kind].releasedOn = 0;
        tell = sim::g_kind[kind].sendOnCreation;
    }
    // Sends a message to the test's window from inside the creation. The result is 0 if the
    // window's thread does not handle it within five seconds. The lock is not held meanwhile, so
    // that thread can take it.
    if (tell) {
        DWORD_PTR answer = 0;
        const bool handled = SendMessageTimeoutA(tell, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
        sim::Lock lock;
        sim::g_kind[kind].sentOnCreation = handled ? 1 : 0;
    }
}

CStandinControl::~CStandinControl()
{
    {
        // Leaves the shared list first, before any part of the control is torn down.
        sim::Lock lock;
        for (auto it = sim::g_controls.begin(); it != sim::g_controls.end(); ++it) {
            if (*it == this) {
                sim::g_controls.erase(it);
                break;
            }
        }
        sim::g_kind[m_kind].releasedOn = GetCurrentThreadId();
    }
    EnterCriticalSection(&m_lock);
    // Set under m_lock, so that Fire either queues its request before the worker's last look or
    // sees the flag and gives up.
    m_quit = true;
    LeaveCriticalSection(&m_lock);
    SetEvent(m_wake);
    // The worker uses the handles and members freed below, so it has to end first. The last
    // reference must not be released on the worker itself, which would then wait for its own end.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_wake);
    CloseHandle(m_closing);
    CloseHandle(m_heldDone);
    m_eventPoint.DropAll();
    m_notifyPoint.DropAll();
    if (m_site) m_site->Release();
    if (m_snap) m_snap->Release();
    for (auto& p : m_props) VariantClear(&p.second);
    for (auto& p : m_hostileProps) VariantClear(&p.second);
    DeleteCriticalSection(&m_lock);
    InterlockedDecrement(&sim::g_controlsAlive);
}

STDMETHODIMP CStandinControl::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // The control interface of the other kind is refused.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IGrabberControl) ||
        IsEqualIID(iid, m_kind == GRABSIM_MONO ? IID_IMonoGrabberControl : IID_ICameraLinkGrabberControl)) {
        *out = Dual();
    } else if (IsEqualIID(iid, m_kind == GRABSIM_MONO ? IID_IPropertyValueList : IID_ICameraLinkPropertyValueList)) {
        // A failure asked for here reads as a control without value lists. The empty line keeps
        // the query out of the log.
        HRESULT hr = S_OK;
        if (Enter("QueryInterface:ValueList", "", &hr)) return E_NOINTERFACE;
        *out = static_cast<ICameraLinkPropertyValueList*>(this);
    } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
        *out = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(iid, IID_IOleObject)) {
        *out = static_cast<IOleObject*>(this);
    } else if (IsEqualIID(iid, IID_ISupportErrorInfo)) {
        *out = static_cast<ISupportErrorInfo*>(this);
    } else if (IsEqualIID(iid, IID_IPersistStreamInit)) {
        *out = static_cast<IPersistStreamInit*>(this);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CStandinControl::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_ref));
}

STDMETHODIMP_(ULONG) CStandinControl::Release()
{
    ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
    if (r == 0) delete this;
    return r;
}

// Ends a call with an error: keeps the text for DoGetErrorText, sets it as the calling thread's
// COM error info and returns the failure code. If no error object can be created, the text is
// still kept. It takes m_lock itself.
HRESULT CStandinControl::Fail(const std::string& text)
{
    std::wstring wide = sim::Widen(text.c_str());
    EnterCriticalSection(&m_lock);
    m_lastError = wide;
    LeaveCriticalSection(&m_lock);
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetDescription(const_cast<LPOLESTR>(wide.c_str()));
        create->SetSource(const_cast<LPOLESTR>(ProgId(m_kind)));
        create->SetGUID(m_kind == GRABSIM_MONO ? IID_IMonoGrabberControl : IID_ICameraLinkGrabberControl);
        create->SetHelpFile(const_cast<LPOLESTR>(L"Vintamono.hlp"));
        create->SetHelpContext(1000);
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            // SetErrorInfo holds its own reference, so the local ones go.
            info->Release();
        }
        create->Release();
    }
    return GRABSIM_E_FAILED;
}

bool CStandinControl::Hostile()
{
    sim::Lock lock;
    return sim::g_kind[m_kind].hostile != 0;
}

unsigned CStandinControl::Random()
{
    sim::Lock lock;
    // Tells the generator whether the worker is drawing or another thread.
    return sim::Random(m_kind, GetCurrentThreadId() == m_threadId);
}

// Draws a value of any sort: edge numbers, a small number from 1 to 64 in two cases of ten, a
// text, a double too large for a long, or a boolean. The caller owns the result and must clear it,
// as it may hold a string.
void CStandinControl::HostileValue(VARIANT* value)
{
    VariantInit(value);
    V_VT(value) = VT_I4;
    switch (Random() % 10) {
    case 0: V_I4(value) = 0; break;
    case 1: V_I4(value) = 1; break;
    case 2: V_I4(value) = -1; break;
    case 3: V_I4(value) = LONG_MIN; break;
    case 4: V_I4(value) = LONG_MAX; break;
    case 5:
    case 6: V_I4(value) = 1 + static_cast<long>(Random() % 64); break;
    case 7:
        V_VT(value) = VT_BSTR;
        V_BSTR(value) = SysAllocString(L"hostile");
        break;
    case 8:
        V_VT(value) = VT_R8;
        V_R8(value) = 1e20;
        break;
    default:
        V_VT(value) = VT_BOOL;
        V_BOOL(value) = VARIANT_TRUE;
        break;
    }
}

// The gate of a host call: op is the key under which a test asks for a failure, line is what the
// log shows. True means the call must end with *hr. Hostile mode writes no log lines.
bool CStandinControl::Enter(const std::string& op, const std::string& line, HRESULT* hr)
{
    std::string text;
    bool fail;
    {
        sim::Lock lock;
        if (!line.empty() && !sim::g_kind[m_kind].hostile) sim::Log(m_kind, line);
        fail = sim::ShouldFail(m_kind, op, &text);
        // The percentage is drawn only if no failure was asked for: with failPercent 25 the draws
        // 0 to 24 fail.
        if (!fail && sim::g_kind[m_kind].hostile &&
            static_cast<int>(sim::Random(m_kind) % 100) < sim::g_kind[m_kind].failPercent) {
            fail = true;
            text = "Hostile failure of " + op + ".";
        }
    }
    // Called after the lock has gone, as the block above ends first.
    if (fail) *hr = Fail(text);
    return fail;
}

// Note the sense, opposite to Enter: false means that the call must end with *hr.
bool CStandinControl::CheckOpen(HRESULT* hr)
{
    EnterCriticalSection(&m_lock);
    const bool open = !m_openBoard.empty();
    LeaveCriticalSection(&m_lock);
    if (!open) *hr = Fail("No board is open.");
    return open;
}

// ----------------------------------------------------------- value lists

STDMETHODIMP CStandinControl::GetRange(long dispid, VARIANT* range)
{
    char line[64];
    snprintf(line, sizeof(line), "GetRange(%ld)", dispid);
    HRESULT hr = S_OK;
    if (Enter("GetRange", line, &hr)) return hr;
    if (!range) return E_POINTER;
    SimRange r;
    // Draws that are not whole numbers count as 0, and the element count runs from 0 to 4, so a
    // host also meets ranges that are too short or too long.
    if (Hostile()) {
        VARIANT v[3];
        long drawn[3];
        for (int i = 0; i < 3; ++i) {
            HostileValue(&v[i]);
            drawn[i] = V_VT(&v[i]) == VT_I4 ? V_I4(&v[i]) : 0;
            VariantClear(&v[i]);
        }
        r = {drawn[0], drawn[1], drawn[2], static_cast<int>(Random() % 5)};
    } else {
        sim::Lock lock;
        auto it = sim::g_kind[m_kind].ranges.find(dispid);
        // Fail takes m_lock while sim::Lock is held, here and in DoDeviceNameAt. The opposite
        // nesting could deadlock, so sim::Lock must not be taken under m_lock.
        if (it == sim::g_kind[m_kind].ranges.end()) return Fail("The property has no range.");
        r = it->second;
    }
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, r.count > 0 ? r.count : 0);
    if (!a) return E_OUTOFMEMORY;
    const long values[3] = {r.min, r.max, r.inc};
    for (LONG i = 0; i < r.count; ++i) {
        // Elements past the third are 0: count 4 with 0, 255 and 1 gives 0, 255, 1, 0.
        long v = i < 3 ? values[i] : 0;
        SafeArrayPutElement(a, &i, &v);
    }
    // The caller's variant counts as uninitialised, so its old contents are not freed.
    VariantInit(range);
    V_VT(range) = VT_ARRAY | VT_I4;
    V_ARRAY(range) = a;
    return S_OK;
}

STDMETHODIMP CStandinControl::GetValueNames(long dispid, VARIANT* names)
{
    char line[64];
    snprintf(line, sizeof(line), "GetValueNames(%ld)", dispid);
    HRESULT hr = S_OK;
    if (Enter("GetValueNames", line, &hr)) return hr;
    if (!names) return E_POINTER;
    const NameList* lists = m_kind == GRABSIM_MONO ? kMonoNames : kCameraLinkNames;
    const size_t n = m_kind == GRABSIM_MONO ? sizeof(kMonoNames) / sizeof(kMonoNames[0])
                                            : sizeof(kCameraLinkNames) / sizeof(kCameraLinkNames[0]);
    for (size_t i = 0; i < n; ++i) {
        if (lists[i].id != dispid) continue;
        LONG count = 0;
        while (count < 4 && lists[i].names[count]) ++count;
        SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, count);
        if (!a) return E_OUTOFMEMORY;
        for (LONG k = 0; k < count; ++k) {
            BSTR s = SysAllocString(lists[i].names[k]);
            // The array stores its own copy of the string, so this one is freed right after.
            SafeArrayPutElement(a, &k, s);
            SysFreeString(s);
        }
        VariantInit(names);
        V_VT(names) = VT_ARRAY | VT_BSTR;
        V_ARRAY(names) = a;
        return S_OK;
    }
    return Fail("The property has no value names.");
}

// ------------------------------------------------------ connection points

STDMETHODIMP CStandinControl::EnumConnectionPoints(IEnumConnectionPoints**)
{
    return E_NOTIMPL;
}

STDMETHODIMP CStandinControl::FindConnectionPoint(REFIID iid, IConnectionPoint** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // The control offers the event interface of its own kind; asking for the other one finds no
    // connection.
    IID events = m_kind == GRABSIM_MONO ? DIID_IMonoGrabberEvents : DIID_ICameraLinkGrabberEvents;
    if (IsEqualIID(iid, events)) *out = &m_eventPoint;
    else if (IsEqualIID(iid, IID_IPropertyNotifySink)) *out = &m_notifyPoint;
    if (!*out) return CONNECT_E_NOCONNECTION;
    (*out)->AddRef();
    return S_OK;
}

// ------------------------------------------------------------- IOleObject

STDMETHODIMP CStandinControl::SetClientSite(IOleClientSite* site)
{
    // Without a site the host is closing: a change notification held back in FireChanged finishes
    // first, while the old site is still set.
    if (!site) Closing();
    // Referenced before the old one is released, so setting the same site again cannot drop its
    // last reference.
    if (site) site->AddRef();
    IOleClientSite* old;
    {
        sim::Lock lock;
        old = m_site;
        m_site = site;
    }
    if (old) old->Release();
    return S_OK;
}

STDMETHODIMP CStandinControl::GetClientSite(IOleClientSite** site)
{
    if (!site) return E_POINTER;
    sim::Lock lock;
    *site = m_site;
    if (m_site) m_site->AddRef();
    return S_OK;
}

// Releases a FireChanged that is being held and waits up to ten seconds until it has told its
// sinks. m_held does not go down again, but m_heldDone stays signalled, so later calls return at
// once.
void CStandinControl::Closing()
{
    SetEvent(m_closing);
    // The exchange of 0 for 0 changes nothing; it is an atomic read.
    if (InterlockedCompareExchange(&m_held, 0, 0) > 0) WaitForSingleObject(m_heldDone, 10000);
}

// Lets a held notification out, stops the acquisition, then drops the site. The board stays open;
// that is the business of DoClose.
STDMETHODIMP CStandinControl::Close(DWORD)
{
    Closing();
    StopRunning();
    return SetClientSite(nullptr);
}

bool CStandinControl::HoldsSite()
{
    sim::Lock lock;
    return m_site != nullptr;
}

STDMETHODIMP CStandinControl::GetUserClassID(CLSID* clsid)
{
    return GetClassID(clsid);
}

STDMETHODIMP CStandinControl::GetExtent(DWORD, SIZEL* size)
{
    if (!size) return E_POINTER;
    size->cx = 265;
    size->cy = 265;
    return S_OK;
}

STDMETHODIMP CStandinControl::GetMiscStatus(DWORD, DWORD* status)
{
    if (!status) return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE;
    return S_OK;
}

STDMETHODIMP CStandinControl::InterfaceSupportsErrorInfo(REFIID iid)
{
    return IsEqualIID(iid, IID_IGrabberControl) || IsEqualIID(iid, IID_IMonoGrabberControl) ||
                   IsEqualIID(iid, IID_ICameraLinkGrabberControl)
               ? S_OK
               : S_FALSE;
}

STDMETHODIMP CStandinControl::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = m_kind == GRABSIM_MONO ? CLSID_StandinMono : CLSID_StandinCameraLink;
    return S_OK;
}

// -------------------------------------------------------------- operations

HRESULT CStandinControl::DoDeviceCount(long* count)
{
    HRESULT hr = S_OK;
    // The operations share this order: Enter first, so that even a call with bad arguments is
    // logged and can be made to fail, then the pointer, then the open board where one is needed.
    if (Enter("DeviceCount", "DeviceCount()", &hr)) return hr;
    if (!count) return E_POINTER;
    sim::Lock lock;
    *count = static_cast<long>(sim::g_kind[m_kind].boards.size());
    return S_OK;
}

HRESULT CStandinControl::DoDeviceNameAt(long index, BSTR* name)
{
    char line[64];
    snprintf(line, sizeof(line), "DeviceNameAt(%ld)", index);
    HRESULT hr = S_OK;
    if (Enter("DeviceNameAt", line, &hr)) return hr;
    if (!name) return E_POINTER;
    std::wstring board;
    {
        sim::Lock lock;
        const auto& boards = sim::g_kind[m_kind].boards;
        // Indexes run from 0 to the number of boards less one; a negative one is refused before
        // the access.
        if (index < 0 || index >= static_cast<long>(boards.size())) return Fail("No board at that index.");
        board = boards[index];
    }
    *name = SysAllocString(board.c_str());
    return S_OK;
}

HRESULT CStandinControl::DoOpen(BSTR name)
{
    HRESULT hr = S_OK;
    if (Enter("Open", "Open(" + sim::Narrow(name ? name : L"") + ")", &hr)) return hr;
    std::wstring wanted = name ? name : L"";
    bool known = false;
    {
        sim::Lock lock;
        // Names must match exactly, case included. The board list is read under sim::Lock, which
        // is released before m_lock is taken.
        for (const auto& b : sim::g_kind[m_kind].boards) known = known || b == wanted;
    }
    EnterCriticalSection(&m_lock);
    const bool already = !m_openBoard.empty();
    // Test and assignment share one hold of the lock, so of two threads opening at once just one
    // succeeds.
    if (known && !already) m_openBoard = wanted;
    LeaveCriticalSection(&m_lock);
    if (already) return Fail("A board is already open.");
    if (!known) return Fail("There is no board of that name.");
    return S_OK;
}

// Clears both ways of running and wakes the worker, without waiting for it. A pass already under
// way may still deliver a frame afterwards. Because it does not wait, an event sink may stop the
// control from the worker thread.
void CStandinControl::StopRunning()
{
    EnterCriticalSection(&m_lock);
    m_streaming = false;
    m_liveWindow = nullptr;
    LeaveCriticalSection(&m_lock);
    SetEvent(m_wake);
}

HRESULT CStandinControl::DoClose()
{
    HRESULT hr = S_OK;
    if (Enter("Close", "Close()", &hr)) return hr;
    if (!CheckOpen(&hr)) return hr;
    // Stops before the board name goes. The last snapped frame is kept in m_snap.
    StopRunning();
    EnterCriticalSection(&m_lock);
    m_openBoard.clear();
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CStandinControl::DoCurrentDeviceName(BSTR* name)
{
    HRESULT hr = S_OK;
    if (Enter("CurrentDeviceName", "CurrentDeviceName()", &hr)) return hr;
    if (!name) return E_POINTER;
    EnterCriticalSection(&m_lock);
    *name = SysAllocString(m_openBoard.c_str());
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

// Makes the next frame from the current properties and the test's settings, and leaves a copy of
// its bytes for the test. Runs on the worker for events and on the host's thread for a snap. Null
// means no frame could be made, which callers report with kNoFrameMemory.
CStandinFrame* CStandinControl::MakeFrame()
{
    long width = 0, height = 0, dataFormat = 0;
    EnterCriticalSection(&m_lock);
    // Size and number are copied under m_lock, which is left before sim::Lock is taken.
    width = LongOf(RoiWidthId(m_kind));
    height = LongOf(RoiHeightId(m_kind));
    if (m_kind == GRABSIM_CAMERALINK) dataFormat = LongOf(kDataFormat);
    // Counted before the frame exists, so a frame that fails leaves a gap in the numbers.
    const long number = ++m_frameNumber;
    LeaveCriticalSection(&m_lock);

    sim::Lock lock;
    SimKind& k = sim::g_kind[m_kind];
    // A format forced by the test, 0 included, wins over the property. With 640 pixels, format 5
    // and 8 bytes of extra stride the row below comes to 640 * 4 + 8 = 2568 bytes.
    long format = k.forcedFormat >= 0 ? k.forcedFormat : FrameFormat(dataFormat);
    // In 64 bits: any width or padding a test sets gives a stride, or no frame.
    const long long wideStride = static_cast<long long>(width) * SampleBytes(format) + k.extraStride;
    const long long wideRows = static_cast<long long>(height) - k.missingRows;
    if (wideStride > LONG_MAX || wideRows > LONG_MAX) return nullptr;
    long stride = static_cast<long>(wideStride);
    long rows = static_cast<long>(wideRows);
    if (k.hostile) {
        // Small frames of any shape: the plug-in must take only what fits.
        const bool own = GetCurrentThreadId() == m_threadId;
        width = static_cast<long>(sim::Random(m_kind, own) % 70);
        rows = static_cast<long>(sim::Random(m_kind, own) % 70);
        format = static_cast<long>(sim::Random(m_kind, own) % 8);
        // Drawn apart from the width, so a row may be shorter than its pixels need.
        stride = static_cast<long>(sim::Random(m_kind, own) % 300);
    }
    CStandinFrame* f = CStandinFrame::Make(number, format, width, rows, stride, k.timeStamps != 0, k.hostile != 0);
    if (!f) return nullptr;
    ++k.framesMade;
    // Copies padding as well, with the stride and rows the frame itself reports.
    k.lastFrame.assign(f->Pixels(), f->Pixels() + static_cast<size_t>(f->Stride()) * f->Rows());
    k.lastStride = f->Stride();
    k.lastRows = f->Rows();
    k.lastNumber = number;
    return f;
}

// Supports two requests. Mode 1 with flags 0 and no window takes one frame before returning and
// keeps it for DoGetFrame; mode 4 with flags 2 runs until stopped, sending events without a window
// or painting into a given one. Other combinations fail.
HRESULT CStandinControl::DoAcquire(LONG_PTR window, long mode, long flags)
{
    char line[96];
    snprintf(line, sizeof(line), "Acquire(%lld,%ld,%ld)", static_cast<long long>(window), mode, flags);
    HRESULT hr = S_OK;
    if (Enter("Acquire", line, &hr)) return hr;
    if (!CheckOpen(&hr)) return hr;
    // Both -1 and -2 stand for no window.
    const bool noWindow = window == -1 || window == -2;
    if (mode == 1 && flags == 0 && noWindow) {
        CStandinFrame* frame = MakeFrame();
        if (!frame) return Fail(kNoFrameMemory);
        EnterCriticalSection(&m_lock);
        // The old frame leaves m_snap under the lock and is released outside it. A host that got
        // it from DoGetFrame keeps its own reference.
        CStandinFrame* old = m_snap;
        m_snap = frame;
        LeaveCriticalSection(&m_lock);
        if (old) old->Release();
        return S_OK;
    }
    if (mode == 4 && flags == 2) {
        HWND target = reinterpret_cast<HWND>(window);
        if (!noWindow && !IsWindow(target)) return Fail("The window is not valid.");
        EnterCriticalSection(&m_lock);
        // Streaming and live painting exclude each other, and neither can be started twice.
        const bool busy = m_streaming || m_liveWindow;
        if (!busy) {
            if (noWindow) {
                m_streaming = true;
                // Queued in the same hold of the lock that sets m_streaming: the worker sees both
                // in one pass and handles requests first, so the start event comes before the
                // first frame. Nobody waits for it, hence no event handle.
                m_requests.push_back({kFireStarted, 0, L"", nullptr});
            } else {
                m_liveWindow = target;
            }
        }
        LeaveCriticalSection(&m_lock);
        if (busy) return Fail("An acquisition is already running.");
        SetEvent(m_wake);
        return S_OK;
    }
    return Fail("The acquisition mode is not supported.");
}

HRESULT CStandinControl::DoStop()
{
    HRESULT hr = S_OK;
    if (Enter("Stop", "Stop()", &hr)) return hr;
    if (!CheckOpen(&hr)) return hr;
    // Stopping an idle control is an error, unlike StopRunning, which can be called at any time.
    if (!Running()) return Fail("No acquisition is running.");
    StopRunning();
    return S_OK;
}

// Hands out the frame of the last snap. The index is logged but selects nothing.
HRESULT CStandinControl::DoGetFrame(long index, IDispatch** frame)
{
    char line[64];
    snprintf(line, sizeof(line), "GetFrame(%ld)", index);
    HRESULT hr = S_OK;
    if (Enter("GetFrame", line, &hr)) return hr;
    if (!frame) return E_POINTER;
    *frame = nullptr;
    if (!CheckOpen(&hr)) return hr;
    EnterCriticalSection(&m_lock);
    CStandinFrame* snap = m_snap;
    // Referenced under the lock, as a snap on another thread could otherwise release the frame in
    // between.
    if (snap) snap->AddRef();
    LeaveCriticalSection(&m_lock);
    if (!snap) return Fail("No frame has been acquired.");
    *frame = static_cast<IDispatch*>(snap);
    return S_OK;
}

// Does not pass Enter: a failure made up there would replace the very text the host is asking for.
HRESULT CStandinControl::DoGetErrorText(BSTR* text)
{
    {
        sim::Lock lock;
        sim::Log(m_kind, "GetErrorText()");
    }
    if (!text) return E_POINTER;
    EnterCriticalSection(&m_lock);
    *text = SysAllocString(m_lastError.c_str());
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CStandinControl::DoReadInputLines(long* lines)
{
    HRESULT hr = S_OK;
    if (Enter("ReadInputLines", "ReadInputLines()", &hr)) return hr;
    if (!lines) return E_POINTER;
    if (!CheckOpen(&hr)) return hr;
    EnterCriticalSection(&m_lock);
    *lines = m_inputLines;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

HRESULT CStandinControl::DoWriteOutputLines(long lines)
{
    char line[64];
    snprintf(line, sizeof(line), "WriteOutputLines(%ld)", lines);
    HRESULT hr = S_OK;
    if (Enter("WriteOutputLines", line, &hr)) return hr;
    if (!CheckOpen(&hr)) return hr;
    EnterCriticalSection(&m_lock);
    // Stored for the tests to see; nothing else happens to it here.
    m_outputLines = lines;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

// --------------------------------------------------------------- properties

HRESULT CStandinControl::GetProp(DISPID id, VARIANT* value)
{
    char line[32];
    snprintf(line, sizeof(line), "Get:%ld", static_cast<long>(id));
    HRESULT hr = S_OK;
    // The same text serves as failure key and log line, so a test can fail the reading of one
    // property, such as Get:30.
    if (Enter(line, line, &hr)) return hr;
    if (!value) return E_POINTER;
    if (!CheckOpen(&hr)) return hr;
    if (Hostile()) {
        VARIANT drawn;
        // Drawn before m_lock is taken, because Random needs sim::Lock.
        HostileValue(&drawn);
        EnterCriticalSection(&m_lock);
        auto h = m_hostileProps.find(id);
        if (h == m_hostileProps.end()) {
            // The first draw for an id is remembered, so repeated reads agree until PutProp
            // forgets it. The map takes over a string in the variant, and the reset below keeps
            // the local one from freeing it. Ids the control does not have get an answer as well.
            h = m_hostileProps.emplace(id, drawn).first;
            VariantInit(&drawn);
        }
        VariantInit(value);
        hr = VariantCopy(value, &h->second);
        LeaveCriticalSection(&m_lock);
        VariantClear(&drawn);
        return hr;
    }
    EnterCriticalSection(&m_lock);
    auto it = m_props.find(id);
    if (it != m_props.end()) {
        VariantInit(value);
        hr = VariantCopy(value, &it->second);
    }
    LeaveCriticalSection(&m_lock);
    if (it == m_props.end()) return Fail("The control has no such property.");
    return hr;
}

// Checks and stores a value, then tells the notification sinks on the calling thread. It works on
// its own copy, so the conversion leaves the caller's variant alone.
HRESULT CStandinControl::PutProp(DISPID id, const VARIANT& value)
{
    VARIANT v;
    VariantInit(&v);
    VariantCopy(&v, const_cast<VARIANT*>(&value));
    char line[64];
    {
        VARIANT shown;
        VariantInit(&shown);
        // For the log alone: a value that does not convert to a number shows as 0.
        long n = SUCCEEDED(VariantChangeType(&shown, &v, 0, VT_I4)) ? V_I4(&shown) : 0;
        VariantClear(&shown);
        snprintf(line, sizeof(line), "Put:%ld=%ld", static_cast<long>(id), n);
    }
    char op[32];
    snprintf(op, sizeof(op), "Put:%ld", static_cast<long>(id));
    HRESULT hr = S_OK;
    if (Enter(op, line, &hr) || !CheckOpen(&hr)) {
        VariantClear(&v);
        return hr;
    }
    SimRange range = {0, 0, 0, 0};
    {
        sim::Lock lock;
        auto r = sim::g_kind[m_kind].ranges.find(id);
        // Copied out under sim::Lock. Without an entry the count stays 0 and no range applies.
        if (r != sim::g_kind[m_kind].ranges.end()) range = r->second;
    }
    EnterCriticalSection(&m_lock);
    auto it = m_props.find(id);
    std::string refusal;
    if (it == m_props.end()) {
        refusal = "The control has no such property.";
    } else if (FAILED(VariantChangeType(&v, &v, 0, V_VT(&it->second)))) {
        refusal = "The value has the wrong type.";
    } else if (range.count == 3 && V_VT(&v) == VT_I4 &&
               (V_I4(&v) < range.min || V_I4(&v) > range.max ||
                (range.inc > 0 && (V_I4(&v) - range.min) % range.inc != 0))) {
        refusal = "The value is out of the property's range.";
    } else {
        VariantClear(&it->second);
        // The map takes over the value, string included; resetting v keeps the clean-up below from
        // freeing it.
        it->second = v;
        VariantInit(&v);
    }
    // Hostile mode draws the property's answer again.
    auto h = m_hostileProps.find(id);
    // Happens for a refused value too.
    if (h != m_hostileProps.end()) {
        VariantClear(&h->second);
        m_hostileProps.erase(h);
    }
    LeaveCriticalSection(&m_lock);
    VariantClear(&v);
    if (!refusal.empty()) return Fail(refusal);
    // Sent after the lock is released, since a sink may read the property back at once. An
    // unchanged value is announced as well.
    FireChanged(id);
    return S_OK;
}

// Reads a property in the type asked for. On failure the variant is left empty, so the callers
// need not clear it.
HRESULT CStandinControl::GetTyped(DISPID id, VARTYPE vt, VARIANT* value)
{
    VariantInit(value);
    HRESULT hr = GetProp(id, value);
    if (SUCCEEDED(hr)) hr = VariantChangeType(value, value, 0, vt);
    if (FAILED(hr)) VariantClear(value);
    return hr;
}

HRESULT CStandinControl::GetLong(DISPID id, long* value)
{
    if (!value) return E_POINTER;
    VARIANT v;
    HRESULT hr = GetTyped(id, VT_I4, &v);
    if (SUCCEEDED(hr)) *value = V_I4(&v);
    return hr;
}

HRESULT CStandinControl::GetBool(DISPID id, VARIANT_BOOL* value)
{
    if (!value) return E_POINTER;
    VARIANT v;
    HRESULT hr = GetTyped(id, VT_BOOL, &v);
    if (SUCCEEDED(hr)) *value = V_BOOL(&v);
    return hr;
}

HRESULT CStandinControl::GetText(DISPID id, BSTR* value)
{
    if (!value) return E_POINTER;
    VARIANT v;
    HRESULT hr = GetTyped(id, VT_BSTR, &v);
    // The string passes to the caller, who frees it; that is why the variant is not cleared.
    if (SUCCEEDED(hr)) *value = V_BSTR(&v);
    return hr;
}

HRESULT CStandinControl::PutLong(DISPID id, long value)
{
    VARIANT v;
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return PutProp(id, v);
}

HRESULT CStandinControl::PutBool(DISPID id, VARIANT_BOOL value)
{
    VARIANT v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value;
    return PutProp(id, v);
}

// The variant only borrows the caller's string. PutProp copies it, so it must not be cleared here.
HRESULT CStandinControl::PutText(DISPID id, BSTR value)
{
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = value;
    return PutProp(id, v);
}

// The late-bound way to the properties; it ends in the same GetProp and PutProp as the typed
// calls.
HRESULT CStandinControl::DoInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result)
{
    // Tested first, so a request that combines method call and property get, as script hosts send
    // it, reads the property.
    if (flags & DISPATCH_PROPERTYGET) {
        if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (!result) return E_POINTER;
        return GetProp(id, result);
    }
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        // A put needs exactly one argument, and that argument must carry the name
        // DISPID_PROPERTYPUT.
        if (!params || params->cArgs != 1 || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_BADPARAMCOUNT;
        const VARIANT* arg = &params->rgvarg[0];
        // A reference is resolved first, as a plain copy would store the caller's pointer rather
        // than its value.
        if (V_VT(arg) & VT_BYREF) {
            VARIANT plain;
            VariantInit(&plain);
            HRESULT hr = VariantCopyInd(&plain, const_cast<VARIANT*>(arg));
            if (SUCCEEDED(hr)) hr = PutProp(id, plain);
            VariantClear(&plain);
            return hr;
        }
        return PutProp(id, *arg);
    }
    return DISP_E_MEMBERNOTFOUND;
}

// ------------------------------------------------------------------ events

void CStandinControl::FireEvent(DISPID id, DISPPARAMS* params)
{
    for (IUnknown* sink : m_eventPoint.Snapshot()) {
        // The cast holds because Advise asked these sinks for IDispatch. Their answers are
        // ignored.
        static_cast<IDispatch*>(sink)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr,
                                             nullptr, nullptr);
        sink->Release();
    }
}

// Tells the notification sinks of a change, on the thread that made it. A test can hold back one
// such call to have it arrive while the host is closing the control.
void CStandinControl::FireChanged(DISPID id)
{
    // Taken before the hold, so a sink that unadvises during the wait is still told.
    std::vector<IUnknown*> sinks = m_notifyPoint.Snapshot();
    bool hold = false;
    {
        sim::Lock lock;
        hold = sim::g_kind[m_kind].holdChanged != 0;
        if (hold) {
            // Good for one notification: the request is used up here. m_held rises before the wait
            // starts, which is how Closing knows to wait.
            sim::g_kind[m_kind].holdChanged = 0;
            InterlockedIncrement(&m_held);
            ++sim::g_kind[m_kind].heldChanges;
        }
    }
    // Held: the sinks of the snapshot are told only once the container closes
    // the control, which waits for this.
    if (hold) {
        // Gives up after ten seconds; the log then reads, for property 30, Held(30):timeout
        // instead of Held(30):closing.
        const bool closing = WaitForSingleObject(m_closing, 10000) == WAIT_OBJECT_0;
        char line[64];
        snprintf(line, sizeof(line), "Held(%ld):%s", static_cast<long>(id), closing ? "closing" : "timeout");
        sim::Lock lock;
        sim::Log(m_kind, line);
    }
    for (IUnknown* sink : sinks) {
        const HRESULT hr = static_cast<IPropertyNotifySink*>(sink)->OnChanged(id);
        sink->Release();
        if (FAILED(hr)) {
            char line[64];
            snprintf(line, sizeof(line), "OnChanged(%ld)=%08lX", static_cast<long>(id), static_cast<unsigned long>(hr));
            sim::Lock lock;
            sim::Log(m_kind, line);
        }
    }
    // After the last sink, so that Closing returns when no sink of this call is still being told.
    if (hold) SetEvent(m_heldDone);
}

// Has the worker carry out a request and waits up to ten seconds for it. Not for use on the worker
// itself, which would wait for its own work until the time runs out.
bool CStandinControl::Fire(int what, long arg, const std::wstring& text)
{
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EnterCriticalSection(&m_lock);
    const bool quitting = m_quit;
    // Not queued once the control is ending, as the worker may no longer look at the list.
    if (!quitting) m_requests.push_back({what, arg, text, done});
    LeaveCriticalSection(&m_lock);
    bool ok = false;
    if (!quitting) {
        SetEvent(m_wake);
        ok = WaitForSingleObject(done, 10000) == WAIT_OBJECT_0;
    }
    CloseHandle(done);
    return ok;
}

// Turns a request into an event and sends it from the worker. The done event is set after the
// sinks have returned, so Fire comes back when they have seen it.
void CStandinControl::Process(const Request& r)
{
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // Storage for arguments passed by reference; it has to last until FireEvent returns. The
    // second value flips the low four bits of the first: 5 gives 10.
    long byRef[2] = {r.arg, r.arg ^ 0xF};
    DISPPARAMS params = {args, nullptr, 0, 0};
    DISPID id = DISPID_GRABBER_EVENT_ERROR;
    IDispatch* object = nullptr;
    switch (r.what) {
    case kFireStarted:
        id = DISPID_GRABBER_EVENT_STARTED;
        break;
    case kFireChanged:
        // Goes to the notification sinks instead of the event sinks, so it signals and leaves on
        // its own.
        FireChanged(r.arg);
        if (r.done) SetEvent(r.done);
        return;
    case kFireFrame:
        id = DISPID_GRABBER_EVENT_FRAME;
        object = MakeFrame();
        if (!object) {
            // No buffer for the frame: the control reports it as an acquisition error.
            id = DISPID_GRABBER_EVENT_ERROR;
            object = new CStandinError(sim::Widen(kNoFrameMemory).c_str(), true);
        }
        V_VT(&args[0]) = VT_DISPATCH;
        // The variant carries the object without a reference of its own; the single release at the
        // end settles it, and the arguments are not cleared.
        V_DISPATCH(&args[0]) = object;
        params.cArgs = 1;
        break;
    case kFireError:
        object = new CStandinError(r.text.c_str(), true);
        V_VT(&args[0]) = VT_DISPATCH;
        V_DISPATCH(&args[0]) = object;
        params.cArgs = 1;
        break;
    case kFireInput:
        id = DISPID_GRABBER_EVENT_INPUTLINE;
        EnterCriticalSection(&m_lock);
        // Stored before the event goes out, so a sink that reads the lines gets the new value.
        m_inputLines = r.arg;
        LeaveCriticalSection(&m_lock);
        // Arguments go in reverse order: the lines are the first.
        V_VT(&args[1]) = VT_I4;
        V_I4(&args[1]) = r.arg;
        V_VT(&args[0]) = VT_I4;
        V_I4(&args[0]) = r.arg ^ 0xF;
        params.cArgs = 2;
        break;
    case kFireInputI2:
    case kFireInputByRef:
        id = DISPID_GRABBER_EVENT_INPUTLINE;
        EnterCriticalSection(&m_lock);
        m_inputLines = r.arg;
        LeaveCriticalSection(&m_lock);
        for (int i = 0; i < 2; ++i) {
            if (r.what == kFireInputI2) {
                // Index 1 - i puts the first value last, in the reverse order that Invoke expects.
                V_VT(&args[1 - i]) = VT_I2;
                V_I2(&args[1 - i]) = static_cast<SHORT>(byRef[i]);
            } else {
                V_VT(&args[1 - i]) = VT_I4 | VT_BYREF;
                V_I4REF(&args[1 - i]) = &byRef[i];
            }
        }
        params.cArgs = 2;
        break;
    case kFireMalformed:
        // Events a host must survive: a frame event without arguments, one with a number in place
        // of the object, an error object built with its flag off, an input event with one argument
        // instead of two, and an unusual event id.
        switch (r.arg) {
        case 0: id = DISPID_GRABBER_EVENT_FRAME; break;
        case 1:
            id = DISPID_GRABBER_EVENT_FRAME;
            V_VT(&args[0]) = VT_I4;
            V_I4(&args[0]) = 7;
            params.cArgs = 1;
            break;
        case 2:
            object = new CStandinError(L"no interface", false);
            V_VT(&args[0]) = VT_DISPATCH;
            V_DISPATCH(&args[0]) = object;
            params.cArgs = 1;
            break;
        case 3:
            id = DISPID_GRABBER_EVENT_INPUTLINE;
            V_VT(&args[0]) = VT_I4;
            V_I4(&args[0]) = 1;
            params.cArgs = 1;
            break;
        default:
            id = 99;
            break;
        }
        break;
    default:
        break;
    }
    FireEvent(id, &params);
    if (object) object->Release();
    if (r.done) SetEvent(r.done);
}

// Of the six draws, 5 leaves the request malformed, in one of the five ways Process knows. The
// number drawn for that also becomes the lines of the two special input events.
void CStandinControl::FireRandomEvent()
{
    const unsigned what = Random() % 6;
    Request r = {kFireMalformed, static_cast<long>(Random() % 5), L"", nullptr};
    if (what == 0) r.what = kFireFrame;
    if (what == 1) r.what = kFireError, r.text = L"Hostile acquisition error.";
    if (what == 2) r.what = kFireInput, r.arg = static_cast<long>(Random() % 16);
    if (what == 3) r.what = kFireInputI2;
    if (what == 4) r.what = kFireInputByRef;
    Process(r);
}

// Draws one frame of the test pattern into the live window. The frame number goes up even if
// nothing is drawn.
void CStandinControl::Paint()
{
    EnterCriticalSection(&m_lock);
    HWND window = m_liveWindow;
    const long width = LongOf(RoiWidthId(m_kind));
    const long height = LongOf(RoiHeightId(m_kind));
    const long number = ++m_frameNumber;
    LeaveCriticalSection(&m_lock);
    // The limit keeps the buffer to 4096 * 4096 bytes, 16 MB; larger sizes are skipped without an
    // error.
    if (!window || width <= 0 || height <= 0 || width > 4096 || height > 4096) return;

    // An 8-bit DIB of the frame's samples, rows padded to four bytes.
    const long stride = (width + 3) & ~3L;
    std::vector<BYTE> bits(static_cast<size_t>(stride) * height);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) bits[static_cast<size_t>(y) * stride + x] = GrabSimPixel8(number, x, y);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } bmi = {};
    bmi.h.biSize = sizeof(bmi.h);
    bmi.h.biWidth = width;
    // A positive height means bottom-up rows, so row 0 of the pattern appears at the bottom.
    bmi.h.biHeight = height;
    bmi.h.biPlanes = 1;
    bmi.h.biBitCount = 8;
    bmi.h.biCompression = BI_RGB;
    for (int i = 0; i < 256; ++i) bmi.colors[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    HDC dc = GetDC(window);
    if (!dc) return;
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, bits.data(),
                      reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS);
    ReleaseDC(window, dc);
    sim::Lock lock;
    // Counts paints that got a device context; the early returns above do not.
    ++sim::g_kind[m_kind].painted;
    sim::g_kind[m_kind].lastNumber = number;
}

// A paused stream still counts as running.
bool CStandinControl::Running()
{
    EnterCriticalSection(&m_lock);
    const bool running = m_streaming || m_liveWindow;
    LeaveCriticalSection(&m_lock);
    return running;
}

// Holds back streamed frames only: requests and live painting go on. The wake lets the worker
// notice the end of a pause, as it may be waiting without a time limit.
void CStandinControl::SetPaused(bool paused)
{
    EnterCriticalSection(&m_lock);
    m_paused = paused;
    LeaveCriticalSection(&m_lock);
    SetEvent(m_wake);
}

long CStandinControl::PropertyValue(DISPID id)
{
    EnterCriticalSection(&m_lock);
    const long value = LongOf(id);
    LeaveCriticalSection(&m_lock);
    return value;
}

// Changes a property behind the host's back: no log, no range check and no notification. The
// property keeps its type, and unknown ids are ignored.
void CStandinControl::SetPropertyValue(DISPID id, long value)
{
    EnterCriticalSection(&m_lock);
    auto it = m_props.find(id);
    if (it != m_props.end()) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        VariantChangeType(&v, &v, 0, V_VT(&it->second));
        VariantClear(&it->second);
        it->second = v;
    }
    LeaveCriticalSection(&m_lock);
}

// Stores the value with its own type, which from then on is the type PutProp converts to.
void CStandinControl::SetPropertyVariant(DISPID id, const VARIANT& value)
{
    EnterCriticalSection(&m_lock);
    auto it = m_props.find(id);
    if (it != m_props.end()) {
        VariantClear(&it->second);
        VariantCopy(&it->second, const_cast<VARIANT*>(&value));
    }
    LeaveCriticalSection(&m_lock);
}

// The caller must hold m_lock. An unknown property, or a value that does not convert to a number,
// gives 0.
long CStandinControl::LongOf(DISPID id)
{
    long value = 0;
    auto it = m_props.find(id);
    if (it == m_props.end()) return 0;
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(VariantChangeType(&v, &it->second, 0, VT_I4))) value = V_I4(&v);
    VariantClear(&v);
    return value;
}

DWORD WINAPI CStandinControl::ThreadProc(LPVOID self)
{
    static_cast<CStandinControl*>(self)->Run();
    return 0;
}

// The worker's loop. A pass copies the state under m_lock, then works without it: requests first,
// then a streamed frame, then the live window. A change made meanwhile takes effect in the next
// pass.
void CStandinControl::Run()
{
    for (;;) {
        std::vector<Request> requests;
        bool stream, live;
        EnterCriticalSection(&m_lock);
        const bool quit = m_quit;
        requests.swap(m_requests);
        stream = m_streaming && !m_paused;
        live = m_liveWindow != nullptr;
        LeaveCriticalSection(&m_lock);
        if (quit) {
            // Frees callers still waiting in Fire; their requests are dropped unprocessed.
            for (const Request& r : requests)
                if (r.done) SetEvent(r.done);
            break;
        }
        DWORD period;
        {
            sim::Lock lock;
            // Read in each pass, so a new period applies from the next wait.
            period = sim::g_kind[m_kind].periodMs;
        }
        for (const Request& r : requests) Process(r);
        const bool hostile = Hostile();
        if (hostile && Random() % 4 == 0) FireRandomEvent();
        if (stream) {
            CStandinFrame* frame = MakeFrame();
            IDispatch* object = frame;
            // Without a frame the stream goes on and reports an error event in its place.
            if (!frame) object = new CStandinError(sim::Widen(kNoFrameMemory).c_str(), true);
            VARIANT arg;
            VariantInit(&arg);
            V_VT(&arg) = VT_DISPATCH;
            V_DISPATCH(&arg) = object;
            DISPPARAMS params = {&arg, nullptr, 1, 0};
            FireEvent(frame ? DISPID_GRABBER_EVENT_FRAME : DISPID_GRABBER_EVENT_ERROR, &params);
            object->Release();
        }
        if (live) Paint();
        // A pass that had requests is followed by another at once, so after a start the second
        // frame comes without the period in between.
        if (!requests.empty()) continue;
        // With nothing to deliver the worker sleeps until m_wake is set; otherwise the period
        // paces the frames, and a wake cuts it short.
        WaitForSingleObject(m_wake, (stream || live || hostile) ? period : INFINITE);
    }
}
