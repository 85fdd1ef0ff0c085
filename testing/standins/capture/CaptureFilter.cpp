/*
 * Simulates a DirectShow capture device whose formats and odd behaviours come from a named
 * catalogue and a list of flags. The usual path is Load, then Connect on the pin to agree on an
 * allocator with the receiver, then Run, after which DeliverOne fills buffers and passes them
 * downstream, called by StreamThread when free running is on. The pin works on the filter's
 * members under m_lock and shares its reference count. DeliverOne takes m_deliver before m_lock
 * and drops m_lock before it waits for a buffer or calls Receive, which lets Stop take the lock
 * and release a waiting thread.
 */
#include "CaptureFilter.h"
#include "CaptureSim.h"
#include "SimState.h"
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <cstring>
#include <string>
#include <algorithm>

namespace {

// Serves as the pin's name and as its id: QueryId hands it out and FindPin compares against it.
const wchar_t kPinName[] = L"Capture";
const int kLargeCaps = 1024;
// Lies above kMostCaps, so a filter reporting this size writes nothing past the plain structure in
// GetStreamCaps.
const int kHugeCaps = 0x7FFFFFFF;
// The most a capability structure may take before a caller should refuse it.
const int kMostCaps = 0x10000;
// Allocator buffers never exceed this, whatever size a format claims.
const long kMostBuffer = 4 * 1024 * 1024;

// What an enumerator hands out for one item of its list.
IPin* Hand(IPin* pin)
{
    // Each pin handed out carries its own reference, which the caller of Next must release.
    pin->AddRef();
    return pin;
}

AM_MEDIA_TYPE* Hand(const TestFormat& f)
{
    return NewMediaType(f);
}

// Enumerates a fixed list: the filter's pins (kept alive through owner) or
// its formats.
template <class I, class Out, class Item>
class ListEnum : public I {
public:
    ListEnum(const IID& iid, std::vector<Item> list, ULONG pos, IUnknown* owner)
        : m_iid(iid), m_list(std::move(list)), m_pos(pos), m_owner(owner)
    {
        // The list holds plain pointers, so for pins this one reference keeps them valid. Formats
        // are stored by value and need no owner.
        if (m_owner) m_owner->AddRef();
    }
    virtual ~ListEnum()
    {
        if (m_owner) m_owner->Release();
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == m_iid) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_ref); }
    STDMETHOD_(ULONG, Release)() override
    {
        LONG r = InterlockedDecrement(&m_ref);
        if (!r) delete this;
        return r;
    }
    STDMETHOD(Next)(ULONG n, Out* items, ULONG* fetched) override
    {
        ULONG got = 0;
        // Stops early at the end of the list or when an item comes back null. With three items and
        // the position at 2, Next(2) delivers one item, sets fetched to 1 and returns S_FALSE.
        while (got < n && m_pos < m_list.size()) {
            items[got] = Hand(m_list[m_pos++]);
            if (!items[got]) break;
            ++got;
        }
        if (fetched) *fetched = got;
        return got == n ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG n) override
    {
        // The position may pass the end. With three items and the position at 1, Skip(2) reaches 3
        // and returns S_OK, while Skip(3) reaches 4 and returns S_FALSE; Next then delivers
        // nothing until Reset.
        m_pos += n;
        return m_pos <= m_list.size() ? S_OK : S_FALSE;
    }
    STDMETHOD(Reset)() override
    {
        m_pos = 0;
        return S_OK;
    }
    // The copy starts at the current position and takes its own reference on the owner through the
    // constructor.
    STDMETHOD(Clone)(I** out) override
    {
        *out = new ListEnum(m_iid, m_list, m_pos, m_owner);
        return S_OK;
    }

private:
    LONG m_ref = 1;
    // A reference, not a copy, so the constructor must be given an IID that outlives the
    // enumerator, such as the global IID_IEnumPins.
    const IID& m_iid;
    std::vector<Item> m_list;
    ULONG m_pos;
    IUnknown* m_owner;
};

using PinEnum = ListEnum<IEnumPins, IPin*, IPin*>;
using TypeEnum = ListEnum<IEnumMediaTypes, AM_MEDIA_TYPE*, TestFormat>;

// A text property of the device's instance (left as it is when absent).
void ReadText(IPropertyBag* bag, const wchar_t* name, IErrorLog* log, std::wstring* out)
{
    VARIANT v;
    VariantInit(&v);
    // Presetting the type asks the bag for a string. The type and pointer are checked again after
    // the read because a null BSTR must not be assigned to a wstring.
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = nullptr;
    if (SUCCEEDED(bag->Read(name, &v, log)) && V_VT(&v) == VT_BSTR && V_BSTR(&v)) *out = V_BSTR(&v);
    VariantClear(&v);
}

// Holds a critical section for the length of a scope. The same thread may enter again, so a
// receiver that calls ConnectionMediaType from within ReceiveConnection does not block on the lock
// Connect holds.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~Lock() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION& m_cs;
};

// Guards every filter's count of GetState calls inside it against its last
// release; lives as long as the module.
CRITICAL_SECTION& QueryGuard()
{
    // Kept outside the filter because GetState and Release must still be able to leave the section
    // when the filter is about to be deleted. It has no destructor, so the section is not torn
    // down at exit.
    struct Guard {
        CRITICAL_SECTION cs;
        Guard() { InitializeCriticalSection(&cs); }
    };
    static Guard guard;
    return guard.cs;
}

}  // namespace

// ---- pin ----

STDMETHODIMP CapturePin::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
        *out = static_cast<IPin*>(this);
    } else if (iid == IID_IAMStreamConfig) {
        *out = static_cast<IAMStreamConfig*>(this);
    } else if (iid == IID_ISpecifyPropertyPages && !(m_filter->m_flags & CAPSIM_NO_PAGES)) {
        *out = static_cast<ISpecifyPropertyPages*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The pin is a member of the filter and has no lifetime of its own. A reference to the pin
// therefore keeps the whole filter alive.
STDMETHODIMP_(ULONG) CapturePin::AddRef() { return m_filter->AddRef(); }
STDMETHODIMP_(ULONG) CapturePin::Release() { return m_filter->Release(); }

STDMETHODIMP CapturePin::Connect(IPin* receive, const AM_MEDIA_TYPE* mt)
{
    if (!receive) return E_POINTER;
    CaptureFilter& f = *m_filter;
    Lock lock(f.m_lock);
    if (f.m_connected) return VFW_E_ALREADY_CONNECTED;
    if (f.m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    if (f.m_flags & CAPSIM_NO_CONNECT) return VFW_E_NO_ACCEPTABLE_TYPES;
    AM_MEDIA_TYPE current;
    FillMediaType(f.m_catalogue.current, &current);
    // Only the major type is compared, and GUID_NULL counts as no preference. The connection uses
    // the current format, whatever subtype or size the caller proposed.
    if (mt && mt->majortype != GUID_NULL && mt->majortype != current.majortype) {
        ClearMediaType(&current);
        return VFW_E_NO_ACCEPTABLE_TYPES;
    }
    HRESULT hr = receive->ReceiveConnection(this, &current);
    ClearMediaType(&current);
    if (FAILED(hr)) return VFW_E_NO_ACCEPTABLE_TYPES;

    IMemInputPin* input = nullptr;
    IMemAllocator* allocator = nullptr;
    hr = receive->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                              reinterpret_cast<void**>(&allocator));
    if (SUCCEEDED(hr)) {
        // Two buffers, each large enough for the largest format in the catalogue, with alignment 1
        // and no prefix. A later SetFormat to a bigger picture thus still fits.
        ALLOCATOR_PROPERTIES want = {2, f.MaxImageSize(), 1, 0}, got;
        hr = allocator->SetProperties(&want, &got);
    }
    if (SUCCEEDED(hr)) hr = input->NotifyAllocator(allocator, FALSE);
    if (FAILED(hr)) {
        if (allocator) allocator->Release();
        if (input) input->Release();
        // The receiver has already accepted the connection, so it must be told to drop it when the
        // allocator cannot be agreed on.
        receive->Disconnect();
        return hr;
    }
    // The members are set only once everything has succeeded, so a failed Connect leaves the pin
    // unconnected. The references from QueryInterface and CoCreateInstance pass to the filter, and
    // the receiver gets one of its own.
    f.m_connected = receive;
    receive->AddRef();
    f.m_input = input;
    f.m_allocator = allocator;
    // ReceiveConnection has just told the receiver the current format, so a change noted earlier
    // need not be announced with a sample.
    f.m_formatChanged = false;
    return S_OK;
}

STDMETHODIMP CapturePin::Disconnect()
{
    CaptureFilter& f = *m_filter;
    // The probe sample is offered before the state is checked, so it is recorded even when the
    // disconnect is then refused. The lock covers just the state copy, because OfferProbe calls
    // into the receiver.
    if (sim::Probing()) {
        FILTER_STATE state;
        {
            Lock lock(f.m_lock);
            state = f.m_state;
        }
        sim::RecordLeave(state, f.m_thread != nullptr, f.OfferProbe(CAPSIM_PROBE_BYTE));
    }
    Lock lock(f.m_lock);
    if (f.m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!f.m_connected) return S_FALSE;
    // Connect sets the allocator, input and receiver together, so a non-null m_connected is enough
    // to use all three here.
    f.m_allocator->Decommit();
    f.m_allocator->Release();
    f.m_input->Release();
    f.m_connected->Release();
    f.m_allocator = nullptr;
    f.m_input = nullptr;
    f.m_connected = nullptr;
    return S_OK;
}

STDMETHODIMP CapturePin::ConnectedTo(IPin** pin)
{
    if (!pin) return E_POINTER;
    Lock lock(m_filter->m_lock);
    *pin = m_filter->m_connected;
    if (!*pin) return VFW_E_NOT_CONNECTED;
    (*pin)->AddRef();
    return S_OK;
}

STDMETHODIMP CapturePin::ConnectionMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return E_POINTER;
    Lock lock(m_filter->m_lock);
    if (!m_filter->m_connected) {
        ZeroMemory(mt, sizeof(*mt));
        return VFW_E_NOT_CONNECTED;
    }
    // Reports the current format, so after SetFormat on a connected pin the new type shows here
    // before a sample has carried it.
    FillMediaType(m_filter->m_catalogue.current, mt);
    return S_OK;
}

STDMETHODIMP CapturePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) return E_POINTER;
    info->pFilter = m_filter;
    // The caller owns this reference and releases pFilter when done.
    m_filter->AddRef();
    info->dir = PINDIR_OUTPUT;
    lstrcpyW(info->achName, kPinName);
    return S_OK;
}

STDMETHODIMP CapturePin::QueryDirection(PIN_DIRECTION* dir)
{
    if (!dir) return E_POINTER;
    *dir = PINDIR_OUTPUT;
    return S_OK;
}

STDMETHODIMP CapturePin::QueryId(LPWSTR* id)
{
    if (!id) return E_POINTER;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kPinName)));
    if (!*id) return E_OUTOFMEMORY;
    memcpy(*id, kPinName, sizeof(kPinName));
    return S_OK;
}

STDMETHODIMP CapturePin::QueryAccept(const AM_MEDIA_TYPE* mt)
{
    Lock lock(m_filter->m_lock);
    // A copy, so that the current format can be added to the candidates without changing the
    // catalogue.
    std::vector<TestFormat> list = m_filter->m_catalogue.caps;
    list.push_back(m_filter->m_catalogue.current);
    return MatchFormat(list, mt) >= 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CapturePin::EnumMediaTypes(IEnumMediaTypes** out)
{
    if (!out) return E_POINTER;
    Lock lock(m_filter->m_lock);
    // The current format first, then the capabilities.
    std::vector<TestFormat> list;
    list.push_back(m_filter->m_catalogue.current);
    // A hostile device names only its current format.
    if (!m_filter->m_catalogue.hostile)
        for (const TestFormat& f : m_filter->m_catalogue.caps)
            if (!f.shortBlock) list.push_back(f);
    *out = new TypeEnum(IID_IEnumMediaTypes, std::move(list), 0, nullptr);
    return S_OK;
}

STDMETHODIMP CapturePin::SetFormat(AM_MEDIA_TYPE* mt)
{
    sim::CountSetFormat();
    if (!mt) return E_POINTER;
    CaptureFilter& f = *m_filter;
    Lock lock(f.m_lock);
    if (f.m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    if (f.m_connected && (f.m_flags & CAPSIM_REFUSE_CONNECTED)) return VFW_E_ALREADY_CONNECTED;
    const int i = MatchFormat(f.m_catalogue.caps, mt);
    if (i < 0) return VFW_E_INVALIDMEDIATYPE;
    // Raises the flag only for a real change; DeliverOne then attaches the new media type to a
    // sample, which is how a connected receiver learns of it. Choosing the same format again
    // leaves the flag as it was.
    if (!SameFormat(f.m_catalogue.current, f.m_catalogue.caps[i])) f.m_formatChanged = true;
    f.m_catalogue.current = f.m_catalogue.caps[i];
    return S_OK;
}

STDMETHODIMP CapturePin::GetFormat(AM_MEDIA_TYPE** mt)
{
    if (!mt) return E_POINTER;
    Lock lock(m_filter->m_lock);
    *mt = NewMediaType(m_filter->m_catalogue.current);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CapturePin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size) return E_POINTER;
    Lock lock(m_filter->m_lock);
    *count = static_cast<int>(m_filter->m_catalogue.caps.size());
    *size = m_filter->CapsSize();
    return S_OK;
}

STDMETHODIMP CapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps)
{
    if (!mt || !caps) return E_POINTER;
    Lock lock(m_filter->m_lock);
    const std::vector<TestFormat>& list = m_filter->m_catalogue.caps;
    // S_FALSE marks an index outside the list, and in that case neither output is written.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return S_FALSE;
    *mt = NewMediaType(list[static_cast<size_t>(index)]);
    if (!*mt) return E_OUTOFMEMORY;
    VIDEO_STREAM_CONFIG_CAPS* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
    ZeroMemory(c, sizeof(*c));
    c->guid = FORMAT_VideoInfo;
    const TestFormat& f = list[static_cast<size_t>(index)];
    // A negative height marks a top-down picture, so its sign is dropped: -480 gives 480 rows.
    const long rows = f.height < 0 ? -f.height : f.height;
    c->InputSize = c->MinCroppingSize = c->MaxCroppingSize = SIZE{f.width, rows};
    c->MinOutputSize = c->MaxOutputSize = SIZE{f.width, rows};
    // In units of 100 ns, so 333333 is about 33.3 ms, or 30 frames a second.
    c->MinFrameInterval = c->MaxFrameInterval = 333333;
    // A device with a larger structure fills all of it (up to the size a
    // caller may be expected to hand in).
    const int size = m_filter->CapsSize();
    // The caller's buffer must have the size GetNumberOfCapabilities reported. With
    // CAPSIM_LARGE_CAPS the bytes from the end of the plain structure up to 1024 are set to 0x77;
    // sizes above kMostCaps get no filling.
    if (size > static_cast<int>(sizeof(*c)) && size <= kMostCaps)
        FillMemory(caps + sizeof(*c), static_cast<size_t>(size) - sizeof(*c), 0x77);
    return S_OK;
}

// ---- filter ----

CaptureFilter::CaptureFilter() : m_pin(this), m_catalogue(LoadCatalogue(L"standard"))
{
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_deliver);
    sim::ModuleAddRef();
    sim::AddFilter(this);
}

CaptureFilter::~CaptureFilter()
{
    // The thread uses the filter without holding a reference to it, so it must have ended before
    // any member is released.
    StopThread();
    sim::RemoveFilter(this);
    if (m_allocator) {
        m_allocator->Decommit();
        m_allocator->Release();
    }
    if (m_input) m_input->Release();
    if (m_connected) m_connected->Release();
    if (m_clock) m_clock->Release();
    DeleteCriticalSection(&m_deliver);
    DeleteCriticalSection(&m_lock);
    sim::ModuleRelease();
}

STDMETHODIMP CaptureFilter::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
        *out = static_cast<IBaseFilter*>(this);
    } else if (iid == IID_IPersistPropertyBag) {
        *out = static_cast<IPersistPropertyBag*>(this);
    } else if (iid == IID_ISpecifyPropertyPages && !(m_flags & CAPSIM_NO_PAGES)) {
        *out = static_cast<ISpecifyPropertyPages*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CaptureFilter::AddRef() { return InterlockedIncrement(&m_ref); }

STDMETHODIMP_(ULONG) CaptureFilter::Release()
{
    LONG r = InterlockedDecrement(&m_ref);
    if (r) return r;
    // A caller still inside GetState would go on in freed memory: the
    // filter stays until that call has left, and the fault is counted.
    bool inUse;
    {
        // Decided under the same guard as the count in GetState, so only one side deletes the
        // filter: Release when no query is inside, otherwise the last query to leave.
        Lock guard(QueryGuard());
        inUse = m_queries > 0;
        if (inUse) m_orphaned = true;
    }
    if (inUse)
        sim::CountFreedInUse();
    else
        delete this;
    return 0;
}

STDMETHODIMP CaptureFilter::GetClassID(CLSID* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = CLSID_KvTestCaptureFilter;
    return S_OK;
}

long CaptureFilter::MaxImageSize() const
{
    long size = FormatImageSize(m_catalogue.current);
    for (const TestFormat& f : m_catalogue.caps) size = std::max(size, FormatImageSize(f));
    // Keeps the size between 1 byte and 4 MiB: 921600 passes unchanged, 6000000 is cut to 4194304,
    // and 0 becomes 1.
    return std::max(1L, std::min(size, kMostBuffer));
}

int CaptureFilter::CapsSize() const
{
    // The order sets the precedence: a hostile catalogue's own size wins over the flags, and the
    // huge size wins over the large one when both flags are set.
    if (m_catalogue.hostile) return m_catalogue.capsSize;
    if (m_flags & CAPSIM_HUGE_CAPS) return kHugeCaps;
    return (m_flags & CAPSIM_LARGE_CAPS) ? kLargeCaps : sizeof(VIDEO_STREAM_CONFIG_CAPS);
}

// Sends one sample filled with the given byte to the connected input and returns what Receive
// answered. S_FALSE also comes back when there is no connection or no sample could be obtained.
HRESULT CaptureFilter::OfferProbe(BYTE value)
{
    IMemInputPin* input;
    TestFormat format;
    {
        Lock lock(m_lock);
        input = m_input;
        if (!input) return S_FALSE;
        // The extra reference keeps the input valid after the lock is dropped, even if the pin is
        // disconnected meanwhile.
        input->AddRef();
        format = m_catalogue.current;
    }
    // A sample of its own allocator: the pin's allocator may be decommitted.
    HRESULT hr = S_FALSE;
    IMemAllocator* allocator = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                   reinterpret_cast<void**>(&allocator)))) {
        const long size = std::max(1L, std::min(FormatImageSize(format), kMostBuffer));
        ALLOCATOR_PROPERTIES want = {1, size, 1, 0}, got;
        IMediaSample* sample = nullptr;
        if (SUCCEEDED(allocator->SetProperties(&want, &got)) && SUCCEEDED(allocator->Commit()) &&
            SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0))) {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            FillMemory(data, static_cast<size_t>(size), value);
            sample->SetActualDataLength(size);
            hr = input->Receive(sample);
            sample->Release();
        }
        allocator->Decommit();
        allocator->Release();
    }
    input->Release();
    return hr;
}

STDMETHODIMP CaptureFilter::Stop()
{
    if (sim::Probing()) {
        bool streaming;
        {
            Lock lock(m_lock);
            streaming = m_state != State_Stopped;
        }
        // Offered before the state changes, so the receiver is probed while this filter still
        // counts as paused or running.
        if (streaming) sim::RecordStopProbe(OfferProbe(CAPSIM_STOP_PROBE_BYTE));
    }
    // Set before the decommit, so a thread whose GetBuffer fails finds the flag when it returns to
    // its loop instead of trying again.
    InterlockedExchange(&m_stopThread, 1);
    sim::NoteStop();
    {
        // A thread waiting for a buffer gives up once the allocator is decommitted.
        Lock lock(m_lock);
        m_state = State_Stopped;
        if (m_allocator) m_allocator->Decommit();
    }
    // Called after m_lock is released: the thread takes that lock in DeliverOne, and waiting for
    // it with the lock held would deadlock.
    StopThread();
    return S_OK;
}

// A running thread stays while paused but delivers nothing (downstream
// filters that block in Receive while paused are released when they stop).
STDMETHODIMP CaptureFilter::Pause()
{
    Lock lock(m_lock);
    // Buffers are committed only on the way out of the stopped state. Pausing a running filter
    // keeps the allocator as it is, and an unconnected filter has none to commit.
    if (m_state == State_Stopped && m_allocator) {
        // Formats may have grown since the connection.
        ALLOCATOR_PROPERTIES want = {2, MaxImageSize(), 1, 0}, got;
        m_allocator->SetProperties(&want, &got);
        HRESULT hr = m_allocator->Commit();
        if (FAILED(hr)) return hr;
    }
    m_state = State_Paused;
    return S_OK;
}

STDMETHODIMP CaptureFilter::Run(REFERENCE_TIME)
{
    {
        Lock lock(m_lock);
        if (m_state == State_Running) return S_OK;
    }
    // Going through Pause commits the allocator, without which GetBuffer would fail for every
    // frame.
    if (m_state == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    {
        Lock lock(m_lock);
        m_state = State_Running;
    }
    // Started after the state is set to running, since DeliverOne refuses to deliver in any other
    // state. After a pause the existing thread simply carries on.
    StartThread();
    return S_OK;
}

STDMETHODIMP CaptureFilter::GetState(DWORD ms, FILTER_STATE* state)
{
    if (!state) return E_POINTER;
    sim::CountStateQuery();
    {
        // Counted before QueryState touches the filter, so a final Release during the call finds
        // the count above zero and leaves the deletion to this method.
        Lock guard(QueryGuard());
        ++m_queries;
    }
    const HRESULT hr = QueryState(ms, state);
    bool last;
    {
        Lock guard(QueryGuard());
        last = --m_queries == 0 && m_orphaned;
    }
    // The delete happens outside the guard, and hr is a local, so nothing of the filter is used
    // afterwards.
    if (last) delete this;
    return hr;
}

HRESULT CaptureFilter::QueryState(DWORD ms, FILTER_STATE* state)
{
    // Waits before taking m_lock, so a query held here does not keep Stop or a delivery from
    // getting the lock.
    sim::WaitStateQueryHold();
    int flags;
    {
        Lock lock(m_lock);
        flags = m_flags;
    }
    // The wait is capped at 100 ms: a timeout of 20 sleeps 20 ms, while INFINITE sleeps 100 ms.
    // The state is read after the sleep, so it is the latest one.
    if ((flags & CAPSIM_UNSETTLED) && !sim::Settled()) {
        // The transition the caller waits for never completes.
        Sleep(ms < 100 ? ms : 100);
        Lock lock(m_lock);
        *state = m_state;
        return VFW_S_STATE_INTERMEDIATE;
    }
    Lock lock(m_lock);
    *state = m_state;
    // A live source delivers nothing while paused.
    return m_state == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

STDMETHODIMP CaptureFilter::SetSyncSource(IReferenceClock* clock)
{
    Lock lock(m_lock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between.
    if (clock) clock->AddRef();
    if (m_clock) m_clock->Release();
    m_clock = clock;
    return S_OK;
}

STDMETHODIMP CaptureFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock) return E_POINTER;
    Lock lock(m_lock);
    *clock = m_clock;
    if (m_clock) m_clock->AddRef();
    return S_OK;
}

STDMETHODIMP CaptureFilter::EnumPins(IEnumPins** out)
{
    if (!out) return E_POINTER;
    *out = new PinEnum(IID_IEnumPins, {&m_pin}, 0, static_cast<IPin*>(&m_pin));
    return S_OK;
}

STDMETHODIMP CaptureFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin) return E_POINTER;
    if (lstrcmpW(id, kPinName) != 0) {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    *pin = &m_pin;
    m_pin.AddRef();
    return S_OK;
}

STDMETHODIMP CaptureFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info) return E_POINTER;
    Lock lock(m_lock);
    lstrcpynW(info->achName, m_name, MAX_FILTER_NAME);
    info->pGraph = m_graph;
    // The caller receives a counted graph pointer and must release it.
    if (m_graph) m_graph->AddRef();
    return S_OK;
}

STDMETHODIMP CaptureFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    Lock lock(m_lock);
    // Stored without a reference, as DirectShow expects: the graph holds its filters, and a
    // reference back would keep both alive for good. The graph passes null when the filter leaves.
    m_graph = graph;
    lstrcpynW(m_name, name ? name : L"", 128);
    return S_OK;
}

STDMETHODIMP CaptureFilter::Load(IPropertyBag* bag, IErrorLog* log)
{
    if (!bag) return E_POINTER;
    std::wstring catalogue = L"standard";
    std::wstring flagNames;
    ReadText(bag, L"Catalogue", log, &catalogue);
    ReadText(bag, L"Flags", log, &flagNames);
    int flags = 0;
    // Names are found as substrings, so the separator does not matter and unknown names are
    // ignored: "free-run,no-pages" sets those two flags.
    if (flagNames.find(L"refuse-connected") != std::wstring::npos) flags |= CAPSIM_REFUSE_CONNECTED;
    if (flagNames.find(L"free-run") != std::wstring::npos) flags |= CAPSIM_FREE_RUN;
    if (flagNames.find(L"no-connect") != std::wstring::npos) flags |= CAPSIM_NO_CONNECT;
    if (flagNames.find(L"large-caps") != std::wstring::npos) flags |= CAPSIM_LARGE_CAPS;
    if (flagNames.find(L"no-pages") != std::wstring::npos) flags |= CAPSIM_NO_PAGES;
    if (flagNames.find(L"huge-caps") != std::wstring::npos) flags |= CAPSIM_HUGE_CAPS;
    if (flagNames.find(L"unsettled") != std::wstring::npos) flags |= CAPSIM_UNSETTLED;
    // Taken only after the bag has been read, so the caller's bag is not called with the lock
    // held.
    Lock lock(m_lock);
    m_catalogue = LoadCatalogue(catalogue.c_str());
    // Restarting from the catalogue's seed makes a hostile device repeat its sequence of sample
    // lengths after each Load.
    m_random = m_catalogue.seed;
    m_flags = flags;
    return S_OK;
}

HRESULT CaptureFilter::DeliverOne()
{
    // Allows one delivery at a time, so frames keep their order and m_frame and m_random are not
    // advanced by two deliveries at once.
    Lock deliver(m_deliver);
    IMemAllocator* allocator;
    IMemInputPin* input;
    TestFormat format;
    bool changed;
    {
        Lock lock(m_lock);
        if (m_state != State_Running || !m_allocator) return VFW_E_WRONG_STATE;
        allocator = m_allocator;
        input = m_input;
        // These references let the delivery finish with valid objects after m_lock is dropped,
        // even if the pin is disconnected meanwhile.
        allocator->AddRef();
        input->AddRef();
        format = m_catalogue.current;
        changed = m_formatChanged;
        // Read and cleared in one step under the lock, so a change is attached to one sample at
        // most.
        m_formatChanged = false;
    }
    IMediaSample* sample = nullptr;
    HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (SUCCEEDED(hr)) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Never more than the buffer holds, since a format may claim more than the allocator's
        // limit.
        long size = std::min(FormatImageSize(format), sample->GetSize());
        if (m_catalogue.hostile) {
            // Any length up to the buffer, the format's own now and then.
            const unsigned pick = NextRandom(&m_random);
            // A pick divisible by 3 keeps the format's size. Otherwise the length is random: a
            // buffer of 100 bytes takes the remainder by 101, giving 0 to 100.
            if (pick % 3) size = static_cast<long>(NextRandom(&m_random) % static_cast<unsigned>(sample->GetSize() + 1));
        }
        std::vector<BYTE> picture;
        // A supplied picture is used only when the sample has the format's full size, so a
        // shortened sample gets the pattern instead.
        if (size == FormatImageSize(format) && sim::Picture(format, picture)) {
            memcpy(data, picture.data(), static_cast<size_t>(size));
        } else {
            // The pattern moves with the frame number, so successive frames differ: frame 3 starts
            // 3, 10, 17, and values wrap at 256.
            for (long i = 0; i < size; ++i) data[i] = static_cast<BYTE>(i * 7 + m_frame);
        }
        ++m_frame;
        sample->SetActualDataLength(size);
        sample->SetSyncPoint(TRUE);
        sample->SetTime(nullptr, nullptr);
        if (changed) {
            AM_MEDIA_TYPE mt;
            FillMediaType(format, &mt);
            sample->SetMediaType(&mt);
            ClearMediaType(&mt);
        }
        hr = input->Receive(sample);
        sample->Release();
        if (SUCCEEDED(hr)) sim::CountSample();
    }
    allocator->Release();
    input->Release();
    return hr;
}

DWORD WINAPI CaptureFilter::StreamThread(LPVOID p)
{
    CaptureFilter* self = static_cast<CaptureFilter*>(p);
    while (!self->m_stopThread) {
        // A failed delivery, for instance while paused, sleeps 1 ms so the loop does not spin.
        // After a success it waits m_period, and a period of 0 delivers without a break.
        if (FAILED(self->DeliverOne()))
            Sleep(1);
        else if (self->m_period)
            Sleep(self->m_period);
    }
    return 0;
}

void CaptureFilter::StartThread()
{
    DWORD period = 0;
    // Does nothing when free running is off or a thread already exists, which is the case when Run
    // follows a pause.
    if (!sim::FreeRun(m_flags, &period) || m_thread) return;
    m_period = period;
    // Cleared before the thread is created, because an earlier Stop left it set and the new thread
    // would end at once.
    m_stopThread = 0;
    m_thread = CreateThread(nullptr, 0, StreamThread, this, 0, nullptr);
    if (m_thread) sim::CountThread(1);
}

void CaptureFilter::StopThread()
{
    // Without a thread there is nothing to wait for, so the destructor can call this again after
    // Stop. Clearing m_thread below lets a later Run start a new one.
    if (!m_thread) return;
    InterlockedExchange(&m_stopThread, 1);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
    sim::CountThread(-1);
}

// Pin and filter each name their own pages. Both QueryInterface methods hide this interface under
// CAPSIM_NO_PAGES.
STDMETHODIMP CapturePin::GetPages(CAUUID* pages) { return sim::PinPages(pages); }

STDMETHODIMP CaptureFilter::GetPages(CAUUID* pages) { return sim::FilterPages(pages); }
