// Stand-in for the KVAQN frame-grabber control: one apartment-threaded COM
// class with one vtable for IUnknown, IDispatch, IKvaqnControl and
// IKvaqnControlDisp, property-notify connections and error info, over boards
// that the tests describe (KvqSim.h). Frames are laid out bottom-up in
// memory that ends at a no-access page. The control's property pages are
// recording pages that log what the property frame hands them.
#define KVQSIM_BUILDING
#include "KvqSim.h"
#include <ocidl.h>
#include <olectl.h>
#include <climits>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "KvaqnControl.h"

namespace {

// {A92DE365-EFE4-11D1-BF0C-0020AF152C2E}
const CLSID CLSID_KvaqnControl = {0xA92DE365, 0xEFE4, 0x11D1, {0xBF, 0x0C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}};
// Registry key of the control below HKEY_CLASSES_ROOT. It spells the same CLSID as
// CLSID_KvaqnControl, so the two have to change together: registration uses this text,
// DllGetClassObject the binary form.
const char kClsidKey[] = "CLSID\\{A92DE365-EFE4-11D1-BF0C-0020AF152C2E}";

// Module handle kept by DllMain; registration asks it for the DLL's path and the pages create
// their windows with it.
HINSTANCE g_instance = nullptr;
// What keeps the DLL loaded: one for each live control, one for each live page and one for each
// LockServer(TRUE). DllCanUnloadNow agrees to unload at 0.
LONG g_locks = 0;
// Live controls only. Pages count in g_locks but not here, so a test can check for leaked controls
// while a page is still up.
LONG g_objects = 0;
// Sinks connected to the property-notify points of all objects.
LONG g_advises = 0;

// A failure planned by a test for one vtable slot. Enter uses it up once its skip count has run
// out, and Fail turns it into the answer of the call.
struct Failure {
    int slot;
    // Matching calls that still pass before the failure strikes; Enter counts it down in place.
    int skip;
    std::string text;
    HRESULT hr = E_FAIL;
    std::string helpFile{};
    DWORD helpContext = 0;
    // When set, the caller gets the bare HRESULT with no error object, while GetErrorText still
    // gives the text.
    bool noErrorInfo = false;
};

// What SetFrameFormat was given, to be laid out later by Acquire. Scales are percentages, so 100
// keeps the size; input is the one selected when the frame was defined.
struct Frame {
    long width, height, hScale, vScale, frameType, format, input;
};

// One installed board with everything set on it. It outlives Close: opening it again finds the
// same tables, properties and timeout, and only currentInput goes back to the profile's.
struct Board {
    KvqBoardProfile profile;
    long currentInput;
    long timeout;
    long inputs;
    long outputs;
    long dioConfig;
    // Plain settings keyed by the vtable slot of their getter; a slot never set reads as 0.
    std::map<int, long> values;
    // Capability answers beyond the profile's (one long or four), and the
    // input lookup tables by index.
    std::map<long, std::vector<long>> capabilities;
    // A read of an index that is not in the map fails, whereas an empty table is a valid one.
    std::map<long, std::vector<long>> luts;
    std::map<long, long> properties;  // by dispid
};

// The whole simulation, shared by all control objects of the process: a board opened through one
// object is open for the others too. No lock guards it, so calls have to come from one thread at a
// time.
struct State {
    // The map matters: open points at an element, and map elements stay where they are when boards
    // are added.
    std::map<std::string, Board> boards;
    // In the order they were planned; for one slot the oldest entry is looked at first.
    std::vector<Failure> failures;
    std::string log;
    bool acceptAnyInput = false;
    // Rows a test supplied, packed without padding. While empty, Lay draws a computed pattern
    // instead.
    std::vector<unsigned char> picture;
    long pictureWidth = 0, pictureHeight = 0, pictureBpp = 0;
    // Raised whenever the picture changes. Lay compares it with lastVersion to tell whether the
    // frame in memory is still current.
    long pictureVersion = 0;
    // Points into boards, or null while no board is open. Whatever empties boards must clear it
    // too.
    Board* open = nullptr;
    std::map<long, Frame> frames;
    long nextFrameId = 1;
    long activeFrame = -1;
    // Doubles as the running flag of the passthrough: null means stopped.
    HWND liveWindow = nullptr;
    // The last acquired frame: memory ending at a no-access page.
    void* region = nullptr;
    SIZE_T regionSize = 0;
    // Start of the frame inside region, not a block of its own: FreeRegion releases region and
    // then clears this. Null means that no frame was acquired.
    unsigned char* frameData = nullptr;
    long lastFrameId = -1;
    long lastVersion = -1;
    long lastStride = 0, lastRows = 0, lastBpp = 0;
    std::string errorText;
    // When above 0, ReadInputLut first resizes the caller's array to this many entries; 0 leaves
    // the array alone.
    long lutReadElements = 0;
    // Property answers other than the stored VT_I4 value, by dispid.
    std::map<long, VARIANT> answers;
    // The hostile mode: getters answer drawn values, calls fail at random.
    bool hostile = false;
    unsigned long long random = 0;
    int failPercent = 0;
};

// Declared early because the start state needs it; the body stands further down, with the test
// controls.
KvqBoardProfile MakeProfile(long deviceType);
void AddInputFeatures(Board& b);

// A process that sets nothing up (the demonstration) finds two boards.
State MakeStartState()
{
    // Built while the static in S() is being initialised, so nothing called from here may use S().
    State s;
    const char* names[] = {"KV4461-0", "KV447X-0"};
    // The two differ on purpose in what they answer: MakeProfile gives type 112 a variable frame
    // size and hardware scaling, and type 42 neither.
    const long types[] = {42, 112};
    for (int i = 0; i < 2; ++i) {
        Board b{};
        b.profile = MakeProfile(types[i]);
        b.currentInput = 0;
        AddInputFeatures(b);
        s.boards[names[i]] = b;
    }
    return s;
}

// The one way to the shared state, created at the first call. The two start boards last until
// KvqSimReset, which leaves no board installed.
State& S()
{
    static State s = MakeStartState();
    return s;
}

// The next number of the hostile mode's generator (xorshift64*).
unsigned long long NextRandom()
{
    unsigned long long& x = S().random;
    // The shifted state is what is kept; the multiplication below only scrambles the number handed
    // out. A state of 0 would stay 0 for ever, which is why KvqSimHostile avoids it.
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x * 0x2545F4914F6CDD1DULL;
}

// In the hostile mode a getter's answer is one of 0, 1, -1, LONG_MIN,
// LONG_MAX or any value; otherwise the honest one.
long Answer(long honest)
{
    // Leaves before drawing, so that calls outside the hostile mode do not move the generator.
    if (!S().hostile) return honest;
    // Honest often enough that a board opens and the later calls are reached.
    const unsigned long long r = NextRandom();
    // Of the ten remainders 0 to 5 replace the answer and 6 to 9 keep it, so about four answers in
    // ten are honest.
    switch (r % 10) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    case 3: return LONG_MIN;
    case 4: return LONG_MAX;
    // Uses the upper 32 bits of the draw, which fill a Windows long and so can give any value,
    // negative ones included.
    case 5: return static_cast<long>(static_cast<unsigned long>(r >> 32));
    default: return honest;
    }
}

// Decides whether a call fails at random. The draw is 0 to 99: with failPercent 25 the draws 0 to
// 24 fail, with 0 none does and with 100 all do. Outside the hostile mode no number is drawn.
bool HostileFailure()
{
    return S().hostile && static_cast<int>(NextRandom() % 100) < S().failPercent;
}

// Drops the frame memory. Addresses handed out by GetFrameBuffer or KvqSimLastFrame end here. The
// stride and row counts of the last frame stay readable.
void FreeRegion()
{
    State& s = S();
    // MEM_RELEASE demands a size of 0 and the base address that VirtualAlloc gave, hence region
    // and not frameData.
    if (s.region) VirtualFree(s.region, 0, MEM_RELEASE);
    s.region = nullptr;
    s.regionSize = 0;
    s.frameData = nullptr;
    // Without this, Lay could take a frame whose memory is gone for the current one.
    s.lastFrameId = -1;
}

// Adds one line to the call log that KvqSimLog reads. Methods log before they check anything, so
// refused calls show up as well.
void Log(const char* format, ...)
{
    // Longer text is cut to 511 characters; vsnprintf still ends it with a zero.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    S().log += line;
    S().log += '\n';
}

// Bytes per pixel of a frame of format on the open board.
long BytesPerPixel(const Board& b, long format)
{
    switch (format) {
    case 0:
        // Format 0 takes one byte, and two only on type 43 when its camera depth is positive and
        // other than KVQSIM_DEPTH_8BIT. The depth of -1 that other types start with gives one
        // byte.
        return b.profile.deviceType == 43 && b.profile.cameraDepth > 0 && b.profile.cameraDepth != KVQSIM_DEPTH_8BIT
                   ? 2 : 1;
    case 1: return 1;
    case 3: return 4;
    case 6: return 3;
    // 0 marks an unknown format; Lay refuses it as an empty frame before it divides by the size.
    default: return 0;
    }
}

// Which formats SetFrameFormat accepts per board type. An unknown type accepts none, so a board
// with such a profile opens but no frame can be defined on it.
bool FormatFits(long deviceType, long format)
{
    switch (deviceType) {
    case 42: case 46: case 32: case 43: return format == 0;
    case 44: case 45: return format == 3;
    case 112: case 32896: return format == 1 || format == 6;
    default: return false;
    }
}

// The largest frame the stand-in lays out, and what a larger one answers.
const long long kMaxFrameBytes = 64LL << 20;
// Shared by the two size checks in Lay, so that a row too long and a frame too large give the same
// text.
const char kFrameTooLarge[] = "The frame is too large.";

// Dispids of the control's properties the plug-in reaches by number.
const long kPropertyDispids[] = {
    409, 413, 410, 811, 814, 804, 412, 414, 416, 417, 415, 805, 1001, 1002, 1003, 1004, 418, 419,
    420, 810, 813, 901, 902, 443, 422, 423, 808, 424, 425, 427, 426, 428, 411, 905, 809, 812,
    441, 900, 429, 430, 431, 432, 433, 434, 435, 807, 903, 904, 444, 438, 806, 439, 440,
};
// Catches an entry lost or added while editing the table above, since Invoke would otherwise
// refuse or accept a dispid unnoticed.
static_assert(sizeof(kPropertyDispids) / sizeof(kPropertyDispids[0]) == 53, "53 properties");

// Gate for Invoke: a dispid outside the table answers DISP_E_MEMBERNOTFOUND, even if a test has
// set an answer for it.
bool IsProperty(DISPID id)
{
    for (long d : kPropertyDispids)
        if (d == id) return true;
    return false;
}

// A VARIANT has no destructor, so strings and objects held in the answers have to be released
// before the map lets go of them.
void ClearAnswers()
{
    for (auto& a : S().answers) VariantClear(&a.second);
    S().answers.clear();
}

// Named here because Live() holds pointers to controls and stands before the class.
class CKvaqnStandin;

// The one connection point: IPropertyNotifySink sinks.
class CNotifyPoint : public IConnectionPoint {
public:
    // Runs while the owning control is still being constructed, so it just stores the pointer. No
    // reference is taken: the point is a member of its owner, and a reference would keep the
    // control alive for ever.
    explicit CNotifyPoint(IConnectionPointContainer* owner) : m_owner(owner) {}
    ~CNotifyPoint()
    {
        for (auto& s : m_sinks) s.second->Release();
        // Sinks still connected when the control dies leave the global count too, which keeps
        // KvqSimAdviseCount in step with the live connections.
        InterlockedExchangeAdd(&g_advises, -static_cast<LONG>(m_sinks.size()));
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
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
    // The point has no count of its own. A reference to it is one to the control, so a client that
    // holds just the point keeps the whole object alive.
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }
    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        if (!iid) return E_POINTER;
        *iid = IID_IPropertyNotifySink;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override
    {
        if (!out) return E_POINTER;
        *out = m_owner;
        // The pointer goes out to the caller, who releases it; the point itself holds none.
        m_owner->AddRef();
        return S_OK;
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie) return E_POINTER;
        // Sinks are kept as the queried interface. The reference from this query belongs to
        // m_sinks and is given back by Unadvise or the destructor.
        IPropertyNotifySink* p = nullptr;
        if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, reinterpret_cast<void**>(&p))))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = ++m_nextCookie;
        // Cookies count up from 1, so 0 is free to mean "not connected" on the client's side, and
        // a cookie is not handed out again after Unadvise.
        m_sinks[*cookie] = p;
        InterlockedIncrement(&g_advises);
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        // An unknown or already used cookie answers CONNECT_E_NOCONNECTION and changes no count.
        auto it = m_sinks.find(cookie);
        if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
        it->second->Release();
        m_sinks.erase(it);
        InterlockedDecrement(&g_advises);
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    // Tells every sink; a sink may disconnect while it is told.
    void Changed(DISPID id)
    {
        // A sink may disconnect while it is told: tell a copy.
        std::vector<IPropertyNotifySink*> sinks;
        for (auto& s : m_sinks) {
            // The copy holds its own reference, so a sink that an earlier one disconnects
            // meanwhile is still there to be called. It is then told this once more.
            s.second->AddRef();
            sinks.push_back(s.second);
        }
        for (IPropertyNotifySink* s : sinks) {
            s->OnChanged(id);
            s->Release();
        }
    }
    long Connections() const { return static_cast<long>(m_sinks.size()); }

private:
    IConnectionPointContainer* m_owner;
    std::map<DWORD, IPropertyNotifySink*> m_sinks;
    DWORD m_nextCookie = 0;
};

// The control objects alive in the process.
std::vector<CKvaqnStandin*>& Live()
{
    // Holds plain pointers without references: the constructor adds a control and the destructor
    // removes it, so entries never keep a control alive.
    static std::vector<CKvaqnStandin*> live;
    return live;
}

// The control itself. A method typically logs its call, passes Enter, checks its arguments and
// then works on the open board in S(); Get and Put wrap that sequence for simple values. The
// object owns just its reference count and its sinks, so destroying it does not close the board:
// Close or KvqSimReset does.
class CKvaqnStandin : public IKvaqnControlDisp, public IConnectionPointContainer, public ISupportErrorInfo {
public:
    // A new control starts with no reference. Whoever creates it must take one before querying, as
    // CreateInstance does.
    CKvaqnStandin() : m_point(this)
    {
        InterlockedIncrement(&g_objects);
        InterlockedIncrement(&g_locks);
        Live().push_back(this);
    }
    virtual ~CKvaqnStandin()
    {
        // The search always finds the object, because the constructor entered it.
        Live().erase(std::find(Live().begin(), Live().end(), this));
        InterlockedDecrement(&g_objects);
        InterlockedDecrement(&g_locks);
    }
    // Tells the object's sinks that property dispid changed.
    void Notify(DISPID dispid) { m_point.Changed(dispid); }
    long Connections() const { return m_point.Connections(); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown, IDispatch and both control interfaces answer the same pointer. COM identity
        // asks for one IUnknown address per object, and with three bases the cast has to settle
        // which one.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IKvaqnControl) ||
            IsEqualIID(iid, IID_IKvaqnControlDisp))
            *out = static_cast<IKvaqnControlDisp*>(this);
        else if (IsEqualIID(iid, IID_IConnectionPointContainer))
            *out = static_cast<IConnectionPointContainer*>(this);
        else if (IsEqualIID(iid, IID_ISupportErrorInfo))
            *out = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count is taken from the decrement and not read from m_ref again, because the object
        // may be gone by the return.
        ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
        if (r == 0) delete this;
        return r;
    }

    // IDispatch: the stand-in names no members.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // No name is known, so callers reach the properties by dispid through Invoke alone.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // The board's properties by dispid: a put takes one VT_I4 argument named
    // DISPID_PROPERTYPUT, a get answers the stored value as VT_I4 unless the
    // test set another answer. The log line tells the references held on the
    // control during the call.
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT*) override
    {
        // Either put flag counts as a put for the log, though a put by reference is refused
        // further down.
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        if (put) {
            // The line is written before the arguments are checked, so it does its own checks;
            // -999 is logged when there is no single VT_I4 argument.
            const bool one = params && params->cArgs == 1 && params->rgvarg && params->rgvarg[0].vt == VT_I4;
            Log("PropertyPut %ld %ld lcid %lx refs %ld", id, one ? params->rgvarg[0].lVal : -999L, lcid, m_ref);
        } else {
            Log("PropertyGet %ld lcid %lx refs %ld", id, lcid, m_ref);
        }
        // Slot 6 is Invoke's place in the vtable, so a failure planned for it strikes the next get
        // or put of whichever property comes.
        HRESULT hr = Enter(6);
        if (FAILED(hr)) return hr;
        if (!IsProperty(id)) return DISP_E_MEMBERNOTFOUND;
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!params) return E_POINTER;
        if (put) {
            // Accepts exactly the form COM prescribes for a property put: one argument, named
            // DISPID_PROPERTYPUT. Extra flags are refused as well.
            if (flags != DISPATCH_PROPERTYPUT || params->cArgs != 1 || params->cNamedArgs != 1 ||
                !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                return DISP_E_BADPARAMCOUNT;
            if (params->rgvarg[0].vt != VT_I4) return DISP_E_TYPEMISMATCH;
            // Stores the value as given. The sinks are not told; KvqSimNotifyChanged does that
            // when a test wants it.
            S().open->properties[id] = params->rgvarg[0].lVal;
            return S_OK;
        }
        if (flags != DISPATCH_PROPERTYGET || params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (!result) return E_POINTER;
        // An answer set by a test comes before the stored value and before the hostile draw, and
        // may have another type than VT_I4.
        auto answer = S().answers.find(id);
        // VariantCopy clears its target first, so the caller must pass an initialised variant.
        // Strings are duplicated, and the stored answer stays intact.
        if (answer != S().answers.end()) return VariantCopy(result, &answer->second);
        result->vt = VT_I4;
        // A property never put reads as 0, because the lookup creates the entry.
        result->lVal = Answer(S().open->properties[id]);
        return S_OK;
    }

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IPropertyNotifySink)) return CONNECT_E_NOCONNECTION;
        *out = &m_point;
        // Goes through the point to the control's own count, which balances the Release the client
        // makes on the point.
        m_point.AddRef();
        return S_OK;
    }

    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return IsEqualIID(iid, IID_IKvaqnControl) || IsEqualIID(iid, IID_IKvaqnControlDisp) ? S_OK : S_FALSE;
    }

    // IKvaqnControl
    STDMETHODIMP Open(BSTR name) override
    {
        char ansi[256] = {};
        // Boards are looked up by their ANSI names. The last byte of the zeroed buffer is kept
        // from the conversion, so the text always ends.
        if (name) WideCharToMultiByte(CP_ACP, 0, name, -1, ansi, sizeof(ansi) - 1, nullptr, nullptr);
        Log("Open %s", ansi);
        // Passes false because no board can be open yet; planned and hostile failures still apply.
        HRESULT hr = Enter(14, false);
        if (FAILED(hr)) return hr;
        // The open board belongs to the process, so this also refuses a second control object
        // while the first has a board open.
        if (S().open) return Fail("A board is already open.");
        auto it = S().boards.find(ansi);
        if (it == S().boards.end()) return Fail("No board of that name is installed.");
        S().open = &it->second;
        // Undoes an earlier SelectInput. Other settings of the board carry over from the last time
        // it was open.
        S().open->currentInput = S().open->profile.currentInput;
        return S_OK;
    }
    STDMETHODIMP Close() override
    {
        Log("Close");
        HRESULT hr = Enter(15);
        if (FAILED(hr)) return hr;
        // The board goes together with all that depends on it: frame ids, the passthrough window
        // and the frame memory. nextFrameId goes on counting, so an id from before Close is
        // refused afterwards and not mistaken for a new frame.
        S().open = nullptr;
        S().frames.clear();
        S().activeFrame = -1;
        S().liveWindow = nullptr;
        FreeRegion();
        return S_OK;
    }
    // The open board's name; empty with no board open.
    STDMETHODIMP GetCurrentDeviceName(BSTR* name) override
    {
        Log("GetCurrentDeviceName");
        HRESULT hr = Enter(18, false);
        if (FAILED(hr)) return hr;
        if (!name) return E_POINTER;
        // The state keeps a pointer and no name, so the name is found by comparing addresses of
        // the map's elements.
        std::string open;
        for (const auto& b : S().boards)
            if (&b.second == S().open) open = b.first;
        *name = SysAllocStringLen(nullptr, static_cast<UINT>(open.size()));
        if (!*name) return E_OUTOFMEMORY;
        // Widens byte by byte; SysAllocStringLen has already put the final zero behind the text.
        for (size_t i = 0; i < open.size(); ++i) (*name)[i] = static_cast<unsigned char>(open[i]);
        return S_OK;
    }
    STDMETHODIMP GetTimeout(long* ms) override { return Get(20, "GetTimeout", ms, [](Board& b) { return b.timeout; }); }
    STDMETHODIMP SetTimeout(long ms) override
    {
        return Put(21, "SetTimeout", ms, [](Board& b, long v) { b.timeout = v; });
    }
    STDMETHODIMP GetDeviceType(long* type) override
    {
        return Get(22, "GetDeviceType", type, [](Board& b) { return b.profile.deviceType; });
    }
    STDMETHODIMP GetErrorText(BSTR* text) override
    {
        Log("GetErrorText");
        // Needs no board, so that the text of a failed Open can be read.
        HRESULT hr = Enter(23, false);
        if (FAILED(hr)) return hr;
        if (!text) return E_POINTER;
        // The count includes the final zero. "No such input." has 14 characters, so n is 15; the
        // string is allocated for 14, and SysAllocStringLen adds the room that the fifteenth
        // needs.
        int n = MultiByteToWideChar(CP_ACP, 0, S().errorText.c_str(), -1, nullptr, 0);
        *text = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n - 1 : 0));
        if (*text && n > 1) MultiByteToWideChar(CP_ACP, 0, S().errorText.c_str(), -1, *text, n);
        return S_OK;
    }
    STDMETHODIMP SetFrameFormat(long left, long top, long width, long height, long hScale, long vScale, long frameType,
                                long format, long* frameId) override
    {
        // The position is logged but not stored with the frame; it does not change what Lay
        // produces.
        Log("SetFrameFormat %ld %ld %ld %ld %ld %ld %ld %ld", left, top, width, height, hScale, vScale, frameType,
            format);
        HRESULT hr = Enter(24);
        if (FAILED(hr)) return hr;
        if (!frameId) return Fail("No frame id pointer.");
        if (!FormatFits(S().open->profile.deviceType, format)) return Fail("The board does not support that format.");
        if (width < 1 || height < 1 || hScale < 1 || vScale < 1) return Fail("Bad frame size.");
        // Ids start at 1 and are not used twice until KvqSimReset, so a released id stays unknown.
        const long id = S().nextFrameId++;
        S().frames[id] = Frame{width, height, hScale, vScale, frameType, format, S().open->currentInput};
        *frameId = id;
        return S_OK;
    }
    STDMETHODIMP ReleaseFrame(long id) override
    {
        Log("ReleaseFrame %ld", id);
        HRESULT hr = Enter(25);
        if (FAILED(hr)) return hr;
        if (!S().frames.erase(id)) return Fail("Unknown frame id.");
        if (S().activeFrame == id) S().activeFrame = -1;
        // Makes the next Acquire lay out a frame afresh. The memory itself stays, and
        // GetFrameBuffer goes on answering it until the next layout or Close.
        if (S().lastFrameId == id) S().lastFrameId = -1;
        return S_OK;
    }
    STDMETHODIMP ActivateFrame(long id) override
    {
        Log("ActivateFrame %ld", id);
        HRESULT hr = Enter(30);
        if (FAILED(hr)) return hr;
        if (!S().frames.count(id)) return Fail("Unknown frame id.");
        // Only recorded: Acquire takes its frame from its own argument.
        S().activeFrame = id;
        return S_OK;
    }
    STDMETHODIMP GetBytesPerPixel(long* bytes) override
    {
        Log("GetBytesPerPixel");
        HRESULT hr = Enter(34);
        if (FAILED(hr)) return hr;
        if (!bytes) return E_POINTER;
        // Speaks of the frame in memory and not of a format, so it fails until the first Acquire
        // after Open.
        if (!S().frameData) return Fail("No frame acquired.");
        *bytes = S().lastBpp;
        return S_OK;
    }
    STDMETHODIMP GetNativeWidth(long* w) override
    {
        return Get(35, "GetNativeWidth", w, [](Board& b) { return b.profile.nativeWidth; });
    }
    STDMETHODIMP GetNativeHeight(long* h) override
    {
        return Get(36, "GetNativeHeight", h, [](Board& b) { return b.profile.nativeHeight; });
    }
    STDMETHODIMP GetFrameBuffer(ULONG_PTR* address) override
    {
        Log("GetFrameBuffer");
        HRESULT hr = Enter(41);
        if (FAILED(hr)) return hr;
        if (!address) return E_POINTER;
        // The address holds until a changed frame is laid out, the board is closed or the
        // simulation is reset. Acquiring an unchanged frame again keeps it.
        if (!S().frameData) return Fail("No frame acquired.");
        *address = reinterpret_cast<ULONG_PTR>(S().frameData);
        return S_OK;
    }
    STDMETHODIMP QueryCapability(long id, long* buffer, long size) override
    {
        Log("QueryCapability %ld %ld", id, size);
        HRESULT hr = Enter(42);
        if (FAILED(hr)) return hr;
        if (!buffer) return E_POINTER;
        // Values set per board win over the profile, so a test can override a capability that the
        // switch below also knows.
        auto own = S().open->capabilities.find(id);
        if (own != S().open->capabilities.end()) {
            const std::vector<long>& answer = own->second;
            // The size is in bytes and must match exactly: a stored answer of four longs wants 16,
            // one of a single long wants 4.
            if (size != static_cast<long>(answer.size() * sizeof(long))) return Fail("Wrong capability buffer size.");
            for (size_t i = 0; i < answer.size(); ++i) buffer[i] = Answer(answer[i]);
            return S_OK;
        }
        const KvqBoardProfile& p = S().open->profile;
        // Set for the capabilities that answer four longs; while null, the single value in one is
        // the answer.
        const long* four = nullptr;
        long one = 0;
        switch (id) {
        case 1: one = p.inputs; break;
        case 32: one = p.frameTypes; break;
        case 304: one = 1; break;
        case 336: one = p.variableSize; break;
        case 337: four = p.top; break;
        case 338: four = p.left; break;
        case 339: four = p.width; break;
        case 340: four = p.height; break;
        default: return Fail("Unknown capability.");
        }
        if (size != (four ? 16 : 4)) return Fail("Wrong capability buffer size.");
        if (four) {
            // Each entry is drawn separately, so in the hostile mode one limit can be wild while
            // its neighbours are honest.
            for (int i = 0; i < 4; ++i) buffer[i] = Answer(four[i]);
        } else {
            *buffer = Answer(one);
        }
        return S_OK;
    }
    STDMETHODIMP Acquire(long count, VARIANT frameId, long flags) override
    {
        Log("Acquire %ld %ld %ld", count, frameId.vt == VT_I4 ? frameId.lVal : -999L, flags);
        HRESULT hr = Enter(44);
        if (FAILED(hr)) return hr;
        // Just one shape of the call is modelled: a single frame, no flags, the id as VT_I4.
        if (count != 1 || flags != 0 || frameId.vt != VT_I4) return Fail("Bad acquisition arguments.");
        auto it = S().frames.find(frameId.lVal);
        if (it == S().frames.end()) return Fail("Unknown frame id.");
        // The frame is complete in memory when the call returns; there is nothing to wait for.
        return Lay(frameId.lVal, it->second);
    }
    // The table travels as a one-dimensional VT_I4 array from index 0. A read
    // takes a VT_ARRAY | VT_I4 | VT_BYREF variant whose pointer field holds
    // the array itself, and fills at most as many entries as the board's
    // table has; a write takes a VT_ARRAY | VT_I4 variant and keeps a copy.
    STDMETHODIMP ReadInputLut(long index, long reserved, VARIANT table) override
    {
        SAFEARRAY* a = V_VT(&table) == (VT_ARRAY | VT_I4 | VT_BYREF) ? V_ARRAY(&table) : nullptr;
        // ArrayElements answers -1 for null, so a variant of the wrong type is logged as "other
        // -1".
        Log("ReadInputLut %ld %ld %s %ld", index, reserved, a ? "array" : "other", ArrayElements(a));
        HRESULT hr = Enter(47);
        if (FAILED(hr)) return hr;
        if (!a || ArrayElements(a) < 0) return Fail("The table is not a VT_I4 array.");
        auto it = S().open->luts.find(index);
        if (it == S().open->luts.end()) return Fail("No such lookup table.");
        // Imitates a control that resizes the caller's array during the read. Callers must then
        // take the length from the array afterwards, not from what they allocated.
        if (S().lutReadElements > 0) {
            SAFEARRAYBOUND b = {static_cast<ULONG>(S().lutReadElements), 0};
            if (FAILED(SafeArrayRedim(a, &b))) return Fail("The table array cannot be resized.");
        }
        long* data = nullptr;
        if (FAILED(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)))) return Fail("The table array is locked.");
        // Copies the shorter of the two: a table of 256 entries read into an array of 100 fills
        // 100, and in an array of 300 the last 44 stay as they were.
        const size_t n = std::min(it->second.size(), static_cast<size_t>(ArrayElements(a)));
        if (n) memcpy(data, it->second.data(), n * sizeof(long));
        // Undoes the lock of SafeArrayAccessData; a locked array can be neither resized nor
        // destroyed by its owner.
        SafeArrayUnaccessData(a);
        return S_OK;
    }
    STDMETHODIMP WriteInputLut(long index, long reserved, VARIANT table) override
    {
        SAFEARRAY* a = V_VT(&table) == (VT_ARRAY | VT_I4) ? V_ARRAY(&table) : nullptr;
        Log("WriteInputLut %ld %ld %s %ld", index, reserved, a ? "array" : "other", ArrayElements(a));
        HRESULT hr = Enter(48);
        if (FAILED(hr)) return hr;
        if (!a || ArrayElements(a) < 0) return Fail("The table is not a VT_I4 array.");
        long* data = nullptr;
        if (FAILED(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)))) return Fail("The table array is locked.");
        // Replaces the table whole, with the length of the array, and creates it when the index is
        // new. The data is copied, so the caller keeps the array.
        S().open->luts[index].assign(data, data + ArrayElements(a));
        SafeArrayUnaccessData(a);
        return S_OK;
    }
    STDMETHODIMP GetInput(long* input) override
    {
        return Get(109, "GetInput", input, [](Board& b) { return b.currentInput; });
    }
    STDMETHODIMP SelectInput(long input) override
    {
        Log("SelectInput %ld", input);
        HRESULT hr = Enter(110);
        if (FAILED(hr)) return hr;
        // With inputs at 2, 0 and 1 pass. KvqSimAcceptAnyInput lifts the check, so that a test can
        // bring the board onto an input its profile does not have.
        if (!S().acceptAnyInput && (input < 0 || input >= S().open->profile.inputs)) return Fail("No such input.");
        S().open->currentInput = input;
        return S_OK;
    }
    STDMETHODIMP QueryFeatureFlag(long id, long* buffer, long size) override
    {
        Log("QueryFeatureFlag %ld %ld", id, size);
        HRESULT hr = Enter(123);
        if (FAILED(hr)) return hr;
        if (!buffer) return E_POINTER;
        if (id != 256 || size != 4) return Fail("Unknown feature flag.");
        *buffer = Answer(S().open->profile.propertiesFlag);
        return S_OK;
    }
    STDMETHODIMP StartPassthrough(ULONG_PTR window, long frameId, long mode) override
    {
        Log("StartPassthrough %ld %ld", frameId, mode);
        HRESULT hr = Enter(124);
        if (FAILED(hr)) return hr;
        HWND w = reinterpret_cast<HWND>(window);
        if (!IsWindow(w)) return Fail("Not a window.");
        if (!S().frames.count(frameId)) return Fail("Unknown frame id.");
        if (S().liveWindow) return Fail("Passthrough is running.");
        // Notes the window as the sign that passthrough runs; nothing is painted into it here.
        S().liveWindow = w;
        return S_OK;
    }
    STDMETHODIMP StopPassthrough() override
    {
        Log("StopPassthrough");
        HRESULT hr = Enter(125);
        if (FAILED(hr)) return hr;
        if (!S().liveWindow) return Fail("Passthrough is not running.");
        S().liveWindow = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetInputLineMask(long* mask) override
    {
        return Get(130, "GetInputLineMask", mask, [](Board& b) { return b.profile.inputLineMask; });
    }
    STDMETHODIMP GetOutputLineMask(long* mask) override
    {
        return Get(131, "GetOutputLineMask", mask, [](Board& b) { return b.profile.outputLineMask; });
    }
    STDMETHODIMP ReadInputLines(long* value) override
    {
        return Get(132, "ReadInputLines", value, [](Board& b) { return b.inputs; });
    }
    STDMETHODIMP WriteOutputLines(long value) override
    {
        return Put(133, "WriteOutputLines", value, [](Board& b, long v) { b.outputs = v; });
    }
    STDMETHODIMP IsFeatureSupported(long id, VARIANT_BOOL* supported) override
    {
        // Just id 4 can be supported, and only when the profile has hardware scaling. In the
        // hostile mode any drawn value other than 0 reads as true.
        Log("IsFeatureSupported %ld", id);
        HRESULT hr = Enter(149);
        if (FAILED(hr)) return hr;
        if (!supported) return E_POINTER;
        *supported = Answer(id == 4 && S().open->profile.hardwareScaling) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP GetCameraDepth(long* depth) override
    {
        Log("GetCameraDepth");
        HRESULT hr = Enter(188);
        if (FAILED(hr)) return hr;
        if (!depth) return E_POINTER;
        // A negative depth in the profile means no digital camera, which is an error here and not
        // a value.
        if (S().open->profile.cameraDepth < 0) return Fail("The board has no digital camera.");
        *depth = Answer(S().open->profile.cameraDepth);
        return S_OK;
    }
    STDMETHODIMP SetCameraDepth(long depth) override
    {
        // Writes into the board's own copy of the profile, so the depth lasts after Close and also
        // steers BytesPerPixel on type 43.
        return Put(189, "SetCameraDepth", depth, [](Board& b, long v) { b.profile.cameraDepth = v; });
    }
    STDMETHODIMP GetDioConfig(long* config) override
    {
        return Get(215, "GetDioConfig", config, [](Board& b) { return b.dioConfig; });
    }
    STDMETHODIMP SetDioConfig(long config) override
    {
        return Put(216, "SetDioConfig", config, [](Board& b, long v) { b.dioConfig = v; });
    }
    STDMETHODIMP GetScaleLimit(long which, long* h, long* v) override
    {
        Log("GetScaleLimit %ld", which);
        HRESULT hr = Enter(222);
        if (FAILED(hr)) return hr;
        if (!h || !v) return E_POINTER;
        // The index goes straight into arrays of four, so it is checked first.
        if (which < 0 || which > 3) return Fail("Unknown scale limit.");
        const KvqBoardProfile& p = S().open->profile;
        // The profile keeps minimum, maximum, increment, default; which is 0
        // minimum, 1 maximum, 2 increment, 3 default.
        *h = Answer(p.hScale[which]);
        *v = Answer(p.vScale[which]);
        return S_OK;
    }

#include "StandinSlots.inc"

private:
    // Every call but Open and GetErrorText needs an open board; an injected
    // failure of the slot comes first.
    HRESULT Enter(int slot, bool needOpen = true)
    {
        std::vector<Failure>& f = S().failures;
        // The first entry for the slot decides. With skip 2 the first two calls lower it to 0 and
        // pass, the third fails and removes the entry, and the fourth passes again.
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i].slot != slot) continue;
            if (f[i].skip > 0) {
                --f[i].skip;
                // Leaves the search, so a second failure planned for the same slot does not count
                // this call; the board check and the hostile draw still follow.
                break;
            }
            // Copied because the erase below destroys the entry, while Fail still needs its texts.
            Failure failure = f[i];
            f.erase(f.begin() + static_cast<long>(i));
            return Fail(failure);
        }
        if (needOpen && !S().open) return Fail("No board is open.");
        // Drawn last, so calls already refused do not use up numbers of the seeded sequence.
        if (HostileFailure()) return Fail("A hostile failure.");
        return S_OK;
    }
    HRESULT Fail(const char* text)
    {
        // Slot and skip play no part here; the result is the default E_FAIL, with no help file.
        Failure failure{0, 0, text};
        return Fail(failure);
    }
    HRESULT Fail(const Failure& failure)
    {
        // Set ahead of everything else, so that GetErrorText has the text even when no error
        // object is made.
        S().errorText = failure.text;
        // Clears the thread's error object first; a client would otherwise read one left by an
        // earlier call as the cause of this failure.
        SetErrorInfo(0, nullptr);
        if (failure.noErrorInfo) return failure.hr;
        ICreateErrorInfo* create = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&create))) {
            wchar_t wide[512] = {}, help[MAX_PATH] = {};
            // One element less than the array is offered, so the zero at the end survives.
            MultiByteToWideChar(CP_ACP, 0, failure.text.c_str(), -1, wide, 511);
            MultiByteToWideChar(CP_ACP, 0, failure.helpFile.c_str(), -1, help, MAX_PATH - 1);
            create->SetGUID(IID_IKvaqnControl);
            create->SetDescription(wide);
            create->SetSource(const_cast<wchar_t*>(L"KvaqnStandin"));
            if (help[0]) create->SetHelpFile(help);
            create->SetHelpContext(failure.helpContext);
            IErrorInfo* info = nullptr;
            if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                SetErrorInfo(0, info);
                // SetErrorInfo holds its own reference, so the local ones are given back.
                info->Release();
            }
            create->Release();
        }
        return failure.hr;
    }
    // The common getter: value picks a long from the open board, and Answer may replace it in the
    // hostile mode. The output is not touched when the call fails.
    template <class F>
    HRESULT Get(int slot, const char* name, long* out, F value)
    {
        Log("%s", name);
        HRESULT hr = Enter(slot);
        if (FAILED(hr)) return hr;
        if (!out) return E_POINTER;
        *out = Answer(value(*S().open));
        return S_OK;
    }
    // The common setter: store runs only once Enter has passed, so a failed call leaves the board
    // unchanged. There is no range check.
    template <class F>
    HRESULT Put(int slot, const char* name, long value, F store)
    {
        Log("%s %ld", name, value);
        HRESULT hr = Enter(slot);
        if (SUCCEEDED(hr)) store(*S().open, value);
        return hr;
    }
    // Elements of a one-dimensional VT_I4 array indexed from 0; -1 for
    // anything else.
    static long ArrayElements(SAFEARRAY* a)
    {
        VARTYPE vt = VT_EMPTY;
        LONG lower = 0, upper = 0;
        if (!a || SafeArrayGetDim(a) != 1 || FAILED(SafeArrayGetVartype(a, &vt)) || vt != VT_I4 ||
            FAILED(SafeArrayGetLBound(a, 1, &lower)) || FAILED(SafeArrayGetUBound(a, 1, &upper)) || lower != 0)
            return -1;
        // The lower bound is 0 here, so 256 entries have the upper bound 255. An empty array has
        // -1 and gives 0, which callers accept, unlike the -1 for a wrong array.
        return upper + 1;
    }
    // Answers a slot without behaviour. It does not pass Enter, so it needs no board and failures
    // planned for it do not strike.
    HRESULT Placeholder(int slot)
    {
        Log("Reserved%d", slot);
        return E_NOTIMPL;
    }
    // Getter for settings kept in values. The slot number is the key; T lets one map of longs
    // serve outputs of other types.
    template <class T>
    HRESULT GetBoardValue(int slot, const char* name, T* out)
    {
        Log("%s", name);
        HRESULT hr = Enter(slot);
        if (FAILED(hr)) return hr;
        if (!out) return E_POINTER;
        *out = static_cast<T>(Answer(S().open->values[slot]));
        return S_OK;
    }
    template <class T>
    HRESULT SetBoardValue(int slot, const char* name, T value)
    {
        Log("%s %ld", name, static_cast<long>(value));
        HRESULT hr = Enter(slot);
        if (FAILED(hr)) return hr;
        // The getter is the slot before the setter.
        S().open->values[slot - 1] = static_cast<long>(value);
        // The sinks get the getter's slot number as the dispid. They are told after the value is
        // stored, so a sink that reads it back sees the new one.
        m_point.Changed(slot - 1);
        return S_OK;
    }
    // Lays frame id out in memory: rows bottom-up with the stride of the
    // board (the scaled width when its width increment is 4, else the
    // unscaled width padded to 8 bytes), padding bytes 0xEE, ending right
    // before a no-access page. An unchanged frame and picture are kept.
    HRESULT Lay(long id, const Frame& f)
    {
        State& s = S();
        const KvqBoardProfile& p = s.open->profile;
        // Every size in 64 bits, each product checked before it is formed:
        // sizes and scales are longs of any value (a hostile board answers
        // limits of LONG_MAX), and a frame must fit a 32-bit SIZE_T.
        const long long bpp = BytesPerPixel(*s.open, f.format);
        // Also catches the 0 that BytesPerPixel gives for an unknown format, before it is used as
        // a divisor.
        if (bpp < 1 || f.width < 1 || f.height < 1 || f.hScale < 1 || f.vScale < 1)
            return Fail("The frame is empty.");
        // The scaled width is cut to a multiple of 4, the height is not: 642 x 481 at 50 percent
        // gives 321, cut to 320, by 240.
        const long long outW = (static_cast<long long>(f.width) * f.hScale / 100) & ~3LL;
        const long long outH = static_cast<long long>(f.height) * f.vScale / 100;
        if (outW < 1 || outH < 1) return Fail("The frame is empty.");
        // The hostile mode answers the board's layout at random: its frames
        // take the larger of the two strides, so that rows read with either
        // lie within the frame. A stride is formed only for a row no longer
        // than the largest frame.
        const long increment = p.variableSize ? p.width[2] : 4;
        // A board without variable size counts as increment 4 and gets scaled rows. The default
        // profile of type 112 has increment 8 and gets unscaled ones.
        const bool scaledRows = s.hostile || increment == 4, unscaledRows = s.hostile || increment != 4;
        // Divides the limit where multiplying the width could exceed it.
        if ((scaledRows && outW > kMaxFrameBytes / bpp) || (unscaledRows && f.width > kMaxFrameBytes / bpp))
            return Fail(kFrameTooLarge);
        // Example for increment 8: a width of 642 at 3 bytes is 1926, padded to 1928. At 50
        // percent a row still carries 320 pixels, 960 bytes, and the rest of the 1928 is padding.
        const long long stride = std::max(scaledRows ? outW * bpp : 0LL,
                                          unscaledRows ? (f.width * bpp + 7) & ~7LL : 0LL);
        if (outH > kMaxFrameBytes / stride) return Fail(kFrameTooLarge);
        // A supplied picture has to have the size after scaling, because it is copied and never
        // scaled.
        if (!s.picture.empty() && (s.pictureWidth != outW || s.pictureHeight != outH || s.pictureBpp != bpp))
            return Fail("The picture does not fit the frame.");
        // Same frame and same picture: the memory and its address stay as they are, so a buffer
        // address fetched earlier remains good.
        if (s.frameData && s.lastFrameId == id && s.lastVersion == s.pictureVersion) return S_OK;

        const SIZE_T bytes = static_cast<SIZE_T>(stride) * static_cast<SIZE_T>(outH);
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        const SIZE_T page = si.dwPageSize;
        // Rounds up to whole pages. A frame of 1928 x 480 is 925440 bytes; with pages of 4096 that
        // takes 226 pages or 925696 bytes, so the frame starts 256 bytes into the region.
        const SIZE_T data = (bytes + page - 1) / page * page;
        // Released before the new allocation, so if that fails there is simply no frame and
        // GetFrameBuffer says so.
        FreeRegion();
        s.region = VirtualAlloc(nullptr, data + page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!s.region) return Fail("Out of frame memory.");
        s.regionSize = data + page;
        DWORD old = 0;
        // The extra page is made unreadable, so a client that reads even one byte past the last
        // row faults at once.
        VirtualProtect(static_cast<unsigned char*>(s.region) + data, page, PAGE_NOACCESS, &old);
        // Pushed to the end of the readable pages, so that its last byte touches the no-access
        // page.
        s.frameData = static_cast<unsigned char*>(s.region) + data - bytes;
        // Fills the padding with a value that stands out when a client takes it for pixels; the
        // rows are written over it.
        memset(s.frameData, 0xEE, bytes);
        // A row holds at most the stride: a frame scaled above its width
        // keeps the narrow rows of the unscaled width.
        const long long rowBytes = std::min(outW * bpp, stride);
        for (long long y = 0; y < outH; ++y) {
            unsigned char* row = s.frameData + static_cast<SIZE_T>(y * stride);
            if (!s.picture.empty()) {
                // Picture rows follow each other without padding, so the source steps by outW *
                // bpp and the target by the stride. The first supplied row lands at the lowest
                // address.
                memcpy(row, &s.picture[static_cast<size_t>(y * outW * bpp)], static_cast<size_t>(rowBytes));
            } else {
                // A pattern that differs from row to row, so a wrong stride shows. It wraps at
                // 256: byte 255 of row 2 is 261, stored as 5.
                for (long long x = 0; x < rowBytes; ++x) row[x] = static_cast<unsigned char>(x + 3 * y);
            }
        }
        // Recorded once the frame is complete, so an attempt that failed earlier is never taken
        // for the current frame.
        s.lastFrameId = id;
        s.lastVersion = s.pictureVersion;
        s.lastStride = static_cast<long>(stride);
        s.lastRows = static_cast<long>(outH);
        s.lastBpp = static_cast<long>(bpp);
        return S_OK;
    }

    // Starts at 0; see the constructor.
    LONG m_ref = 0;
    // Part of the object and not allocated apart, so it lives exactly as long as the control that
    // its AddRef and Release count on.
    CNotifyPoint m_point;
};

// {925EA932-6CDF-11D2-AE40-0020AF155615}: the control's digital-I/O page; the
// others are the pages of the board settings.
const CLSID kControlPages[] = {
    {0x92EB95D2, 0x31E9, 0x11D2, {0xBF, 0x4C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}},
    {0x92EB95D3, 0x31E9, 0x11D2, {0xBF, 0x4C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}},
    {0x92EB95D5, 0x31E9, 0x11D2, {0xBF, 0x4C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}},
    {0x5B5DF6D3, 0x5C5D, 0x11D2, {0xBF, 0x5D, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}},
    {0xC2191964, 0x7D59, 0x11D2, {0xAE, 0x47, 0x00, 0x20, 0xAF, 0x15, 0x56, 0x15}},
    {0x925EA932, 0x6CDF, 0x11D2, {0xAE, 0x40, 0x00, 0x20, 0xAF, 0x15, 0x56, 0x15}},
};
const int kControlPageCount = static_cast<int>(sizeof(kControlPages) / sizeof(kControlPages[0]));

// A property page of the control that logs, under the first part of its
// CLSID, its creation, the locale of its site and the objects it is given;
// it shows an empty child window.
class CRecordingPage : public IPropertyPage {
public:
    // The first eight hex digits of the CLSID serve as the page's name in the log, in its title
    // and as its window text, for instance "92EB95D2".
    explicit CRecordingPage(const CLSID& clsid)
    {
        snprintf(m_name, sizeof(m_name), "%08lX", static_cast<unsigned long>(clsid.Data1));
        // A page keeps the DLL loaded just as a control does.
        InterlockedIncrement(&g_locks);
        Log("Page %s created", m_name);
    }
    virtual ~CRecordingPage()
    {
        // The frame may drop the page without a last SetPageSite(nullptr) or Deactivate, so both
        // leftovers are cleared here.
        if (m_site) m_site->Release();
        if (m_window) DestroyWindow(m_window);
        InterlockedDecrement(&g_locks);
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IPropertyPage)) return E_NOINTERFACE;
        *out = static_cast<IPropertyPage*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_ref)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
        if (r == 0) delete this;
        return r;
    }
    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override
    {
        if (m_site) m_site->Release();
        m_site = site;
        // A null site is the frame saying goodbye: the old one is released already and there is no
        // locale to ask for.
        if (!site) return S_OK;
        site->AddRef();
        LCID lcid = 0;
        HRESULT hr = site->GetLocaleID(&lcid);
        // ffffffff in the log stands for a site that failed to give its locale.
        Log("Page %s locale %lx", m_name, SUCCEEDED(hr) ? static_cast<unsigned long>(lcid) : 0xFFFFFFFFul);
        return S_OK;
    }
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL) override
    {
        if (!rect) return E_POINTER;
        // Created without WS_VISIBLE, so the page stays hidden until the frame calls Show.
        m_window = CreateWindowExA(0, "STATIC", m_name, WS_CHILD, rect->left, rect->top, rect->right - rect->left,
                                   rect->bottom - rect->top, parent, nullptr, g_instance, nullptr);
        return m_window ? S_OK : E_FAIL;
    }
    STDMETHODIMP Deactivate() override
    {
        if (m_window) DestroyWindow(m_window);
        // Cleared so that Show, Move and the destructor leave the destroyed window alone, and
        // Activate can make a new one.
        m_window = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override
    {
        if (!info) return E_POINTER;
        memset(info, 0, sizeof(*info));
        info->cb = sizeof(*info);
        const size_t bytes = (strlen(m_name) + 1) * sizeof(wchar_t);
        // The title is handed over to the caller, who frees it with CoTaskMemFree; that is why it
        // must come from the COM allocator.
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        // The conversion wants characters and not bytes: a name of 8 has 9 with its zero, which is
        // 18 bytes.
        if (info->pszTitle) MultiByteToWideChar(CP_ACP, 0, m_name, -1, info->pszTitle, static_cast<int>(bytes / 2));
        info->size.cx = 200;
        info->size.cy = 120;
        return S_OK;
    }
    // Each object counts as the control when it answers the control's interface.
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override
    {
        if (count == 0) return S_OK;  // the frame lets go of its objects
        int controls = 0;
        // Null arrays and null entries are tolerated. The log shows the count as given next to the
        // number that are controls, so a wrong object stands out.
        for (ULONG i = 0; objects && i < count; ++i) {
            IKvaqnControl* control = nullptr;
            if (objects[i] &&
                SUCCEEDED(objects[i]->QueryInterface(IID_IKvaqnControl, reinterpret_cast<void**>(&control)))) {
                ++controls;
                // The query only tests the kind of object; the page keeps no reference to it.
                control->Release();
            }
        }
        Log("Page %s objects %lu controls %d", m_name, count, controls);
        return S_OK;
    }
    STDMETHODIMP Show(UINT cmd) override
    {
        if (m_window) ShowWindow(m_window, static_cast<int>(cmd));
        return S_OK;
    }
    STDMETHODIMP Move(LPCRECT rect) override
    {
        if (!rect) return E_POINTER;
        if (m_window)
            MoveWindow(m_window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
        return S_OK;
    }
    // Never dirty, so the frame has nothing to apply.
    STDMETHODIMP IsPageDirty() override { return S_FALSE; }
    STDMETHODIMP Apply() override { return S_OK; }
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    LONG m_ref = 0;
    char m_name[12] = {};
    IPropertyPageSite* m_site = nullptr;
    HWND m_window = nullptr;
};

// A class object of this DLL: make gives a new object of its class (no
// reference held yet). Class objects live as long as the DLL.
class CStandinFactory : public IClassFactory {
public:
    // make receives the CLSID back, which lets one function serve all page classes.
    CStandinFactory(const CLSID& clsid, IUnknown* (*make)(const CLSID&)) : m_clsid(clsid), m_make(make) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factories are static objects that are never deleted, so the counts are constants and
    // QueryInterface takes no reference.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Aggregation is refused, as the classes made here delegate to no outer IUnknown.
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown* p = m_make(m_clsid);
        // New objects start at 0 references. This temporary one carries the object through the
        // query, and its Release deletes the object if the query failed.
        p->AddRef();
        HRESULT hr = p->QueryInterface(iid, out);
        p->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock) InterlockedIncrement(&g_locks); else InterlockedDecrement(&g_locks);
        return S_OK;
    }

private:
    CLSID m_clsid;
    IUnknown* (*m_make)(const CLSID&);
};

// The control has several IUnknown bases, so the cast names the one that QueryInterface answers as
// well.
IUnknown* MakeControl(const CLSID&) { return static_cast<IKvaqnControlDisp*>(new CKvaqnStandin()); }
IUnknown* MakePage(const CLSID& clsid) { return new CRecordingPage(clsid); }

CStandinFactory g_factory(CLSID_KvaqnControl, MakeControl);
CStandinFactory g_pageFactories[] = {
    CStandinFactory(kControlPages[0], MakePage), CStandinFactory(kControlPages[1], MakePage),
    CStandinFactory(kControlPages[2], MakePage), CStandinFactory(kControlPages[3], MakePage),
    CStandinFactory(kControlPages[4], MakePage), CStandinFactory(kControlPages[5], MakePage),
};
// DllGetClassObject uses one index for both arrays, so they must stay equally long and in the same
// order.
static_assert(sizeof(g_pageFactories) / sizeof(g_pageFactories[0]) == kControlPageCount, "a factory per page");


// Brings the state back for the next test, without the start boards. Live controls and their sinks
// are left alone.
void DefaultState()
{
    State& s = S();
    // Comes first, while region still tells what to release.
    FreeRegion();
    s.boards.clear();
    s.failures.clear();
    s.log.clear();
    s.acceptAnyInput = false;
    s.picture.clear();
    s.pictureWidth = s.pictureHeight = s.pictureBpp = 0;
    // Raised and not set to 0, so a version number seen before the reset does not come back.
    ++s.pictureVersion;
    // The element it pointed at went with boards.clear() above.
    s.open = nullptr;
    s.frames.clear();
    s.nextFrameId = 1;
    s.activeFrame = -1;
    s.liveWindow = nullptr;
    s.errorText.clear();
    s.lutReadElements = 0;
    // Enough to end the hostile mode: seed and percentage are read only while it is on, and
    // KvqSimHostile sets both again.
    s.hostile = false;
    ClearAnswers();
}

}  // namespace

// ---------------------------------------------------------------- COM exports

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    return g_locks == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Searches the pages first; the matching factory stands at the same index.
    for (int i = 0; i < kControlPageCount; ++i)
        if (IsEqualCLSID(clsid, kControlPages[i])) return g_pageFactories[i].QueryInterface(iid, out);
    if (!IsEqualCLSID(clsid, CLSID_KvaqnControl)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

namespace {
// "CLSID\{...}" of a class.
std::string ClassKey(const CLSID& clsid)
{
    // A GUID in text form has 38 characters, braces and hyphens included, and 39 with the final
    // zero.
    wchar_t wide[40] = {};
    StringFromGUID2(clsid, wide, 40);
    char text[40] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
    return std::string("CLSID\\") + text;
}

// An apartment-threaded in-process class of this DLL (path, n characters).
bool RegisterClassKey(const std::string& keyName, const char* description, const char* path, DWORD n)
{
    HKEY key = nullptr, server = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(description),
                   static_cast<DWORD>(strlen(description) + 1));
    LONG r = RegCreateKeyExA(key, "InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
    // The subkey has its own handle, so the parent can be closed before the outcome is looked at.
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    // COM then creates and calls the object on a single-threaded apartment's thread, which the
    // unguarded shared state relies on.
    const char model[] = "Apartment";
    // The registry wants the size of a string with its final zero, hence n + 1.
    r = RegSetValueExA(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), n + 1);
    if (r == ERROR_SUCCESS)
        r = RegSetValueExA(server, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model), sizeof(model));
    RegCloseKey(server);
    return r == ERROR_SUCCESS;
}
}  // namespace

STDAPI DllRegisterServer()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(g_instance, path, MAX_PATH);
    // A result of MAX_PATH means that the path was cut; a cut path must not be registered.
    if (n == 0 || n >= MAX_PATH) return SELFREG_E_CLASS;
    if (!RegisterClassKey(kClsidKey, "KVAQN control stand-in", path, n)) return SELFREG_E_CLASS;
    // Stops at the first page that fails and leaves the keys written so far. Running it again is
    // fine, since existing keys are opened and overwritten.
    for (const CLSID& page : kControlPages)
        if (!RegisterClassKey(ClassKey(page), "KVAQN control stand-in page", path, n)) return SELFREG_E_CLASS;
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    for (const CLSID& page : kControlPages) RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey(page).c_str());
    LONG r = RegDeleteTreeA(HKEY_CLASSES_ROOT, kClsidKey);
    // A key that is not there counts as success, so unregistering twice works.
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

// ---------------------------------------------------------------- test controls

KVQSIM_API void KvqSimReset()
{
    DefaultState();
}

KVQSIM_API void KvqSimDefaultProfile(long deviceType, KvqBoardProfile* p)
{
    if (p) *p = MakeProfile(deviceType);
}

namespace {
KvqBoardProfile MakeProfile(long deviceType)
{
    // Zeroed first, so masks, variable size and hardware scaling stay off for types that do not
    // set them below.
    KvqBoardProfile profile{};
    KvqBoardProfile* p = &profile;
    p->deviceType = deviceType;
    p->inputs = 2;
    p->frameTypes = 0x3;
    p->propertiesFlag = 1;
    p->nativeWidth = 640;
    p->nativeHeight = 480;
    p->cameraDepth = -1;
    // Limits are kept as minimum, maximum, increment and default, the order the scale limits use
    // as well.
    const long top[4] = {0, 64, 2, 0}, left[4] = {0, 256, 4, 0};
    memcpy(p->top, top, sizeof(top));
    memcpy(p->left, left, sizeof(left));
    if (deviceType == 112 || deviceType == 32896) {
        p->variableSize = 1;
        // The width increment of 8 also decides the memory layout: Lay takes the unscaled, padded
        // stride whenever it is not 4.
        const long w[4] = {8, 1024, 8, 640}, h[4] = {8, 768, 2, 480};
        memcpy(p->width, w, sizeof(w));
        memcpy(p->height, h, sizeof(h));
        p->hardwareScaling = 1;
        const long s[4] = {25, 100, 25, 100};
        memcpy(p->hScale, s, sizeof(s));
        memcpy(p->vScale, s, sizeof(s));
    }
    // Type 43 alone starts with a camera depth, so GetCameraDepth fails on the others until a
    // depth is set. Its two line masks share no bit.
    if (deviceType == 43) {
        p->cameraDepth = KVQSIM_DEPTH_8BIT;
        p->inputLineMask = 0x0F;
        p->outputLineMask = 0xF0;
    }
    return profile;
}

// What the input settings of every board offer until a test says otherwise:
// four lookup tables of 256 entries, each the identity, filters, A/D with an
// offset of -200 to 200 mV and a reference of 0 to 1000 mV, composite and
// variable-scan video, and both pixel clocks.
void AddInputFeatures(Board& b)
{
    // QueryCapability looks here before the profile; none of these ids is one the profile answers.
    // The number of values in an entry fixes the buffer size a caller must pass.
    const std::map<long, std::vector<long>> answers = {
        {8, {4}},   {9, {255}},   {256, {1}}, {257, {0x0F}}, {272, {1}},
        {275, {-200000, 200000, 1000, 0}},    {277, {0, 1000000, 5000, 0}},
        {289, {3}}, {352, {1}},   {354, {3}}, {519, {1}},
    };
    b.capabilities = answers;
    std::vector<long> identity(256);
    for (long i = 0; i < 256; ++i) identity[static_cast<size_t>(i)] = i;
    // Each index gets its own copy, so writing table 0 leaves 1 to 3 as they are.
    for (long t = 0; t < 4; ++t) b.luts[t] = identity;
}
}  // namespace

KVQSIM_API void KvqSimAddBoard(const char* name, const KvqBoardProfile* profile)
{
    if (!name || !profile) return;
    Board b{};
    b.profile = *profile;
    b.currentInput = profile->currentInput;
    AddInputFeatures(b);
    // Adding a name that exists replaces that board in place with all its settings. The element
    // keeps its address, so a board open at the time stays open with the new contents.
    S().boards[name] = b;
}

KVQSIM_API void KvqSimFailCall(int slot, int skip, const char* text)
{
    // The remaining fields keep their defaults: E_FAIL, no help file, an error object made.
    S().failures.push_back(Failure{slot, skip, text ? text : ""});
}

KVQSIM_API void KvqSimFailCallAs(int slot, int skip, const KvqFailure* f)
{
    if (!f) return;
    // The texts are copied into strings, so the caller's structure need not outlive the call.
    Failure failure{slot, skip, f->text ? f->text : ""};
    failure.hr = static_cast<HRESULT>(f->hr);
    failure.helpFile = f->helpFile ? f->helpFile : "";
    failure.helpContext = f->helpContext;
    failure.noErrorInfo = f->noErrorInfo != 0;
    S().failures.push_back(failure);
}

KVQSIM_API void KvqSimAcceptAnyInput(int accept)
{
    S().acceptAnyInput = accept != 0;
}

KVQSIM_API int KvqSimLog(char* buffer, int size)
{
    const std::string& log = S().log;
    if (buffer && size > 0) {
        // Leaves room for the zero. A log of 100 characters in a buffer of 10 gives 9 and the
        // zero, and the answer is still 100, so a caller can ask for the length first.
        const size_t n = log.size() < static_cast<size_t>(size - 1) ? log.size() : static_cast<size_t>(size - 1);
        memcpy(buffer, log.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int>(log.size());
}

KVQSIM_API void KvqSimClearLog()
{
    S().log.clear();
}

KVQSIM_API void KvqSimSetPicture(const void* rows, long width, long height, long bytesPerPixel)
{
    State& s = S();
    s.picture.clear();
    // Raised even when the picture is only removed, so the next Acquire lays the frame out again.
    ++s.pictureVersion;
    // Without rows or with a size below 1 the picture stays empty, and Lay goes back to its
    // pattern.
    if (!rows || width < 1 || height < 1 || bytesPerPixel < 1) return;
    // No frame larger than kMaxFrameBytes is laid out, so no larger picture
    // is kept; the product is checked before it is formed.
    if (height > kMaxFrameBytes / width || bytesPerPixel > kMaxFrameBytes / (static_cast<long long>(width) * height))
        return;
    const size_t n = static_cast<size_t>(static_cast<long long>(width) * height * bytesPerPixel);
    const unsigned char* p = static_cast<const unsigned char*>(rows);
    // A packed copy, so the caller may free the rows at once.
    s.picture.assign(p, p + n);
    s.pictureWidth = width;
    s.pictureHeight = height;
    s.pictureBpp = bytesPerPixel;
}

KVQSIM_API int KvqSimFrameCount() { return static_cast<int>(S().frames.size()); }
KVQSIM_API int KvqSimBoardOpen() { return S().open ? 1 : 0; }
KVQSIM_API HWND KvqSimLiveWindow() { return S().liveWindow; }
KVQSIM_API long KvqSimLastStride() { return S().lastStride; }
KVQSIM_API long KvqSimLastRows() { return S().lastRows; }
// Valid no longer than the frame itself: a new layout, Close or a reset takes the memory away.
KVQSIM_API const void* KvqSimLastFrame() { return S().frameData; }
KVQSIM_API long KvqSimObjects() { return g_objects; }
KVQSIM_API void KvqSimSetBoardValue(int getterSlot, long value)
{
    // Changes the value behind the control's back: nothing is logged and no sink is told, unlike
    // SetBoardValue. Without an open board it does nothing.
    if (S().open) S().open->values[getterSlot] = value;
}
KVQSIM_API long KvqSimBoardValue(int getterSlot)
{
    return S().open ? S().open->values[getterSlot] : 0;
}

KVQSIM_API void KvqSimSetCapability(long id, const long* values, long count)
{
    if (!S().open) return;
    // Removing an entry does not necessarily make the capability unknown: an id that the profile
    // answers falls back to it.
    if (!values || count < 1) S().open->capabilities.erase(id);
    else S().open->capabilities[id].assign(values, values + count);
}
KVQSIM_API void KvqSimSetInputLut(long index, const long* values, long count)
{
    if (!S().open) return;
    // A count of 0 with a pointer stores an empty table, which still reads successfully; a null
    // pointer or a negative count removes the table, and reading then fails.
    if (!values || count < 0) S().open->luts.erase(index);
    else S().open->luts[index].assign(values, values + count);
}
KVQSIM_API long KvqSimInputLut(long index, long* buffer, long size)
{
    if (!S().open) return -1;
    auto it = S().open->luts.find(index);
    // -1 tells a table that does not exist from an empty one, which answers 0.
    if (it == S().open->luts.end()) return -1;
    const long n = static_cast<long>(it->second.size());
    // size counts entries, not bytes; the answer is the full length even when less was copied.
    if (buffer && size > 0) memcpy(buffer, it->second.data(), static_cast<size_t>(std::min(n, size)) * sizeof(long));
    return n;
}
KVQSIM_API void KvqSimResizeLutArrays(long elements)
{
    S().lutReadElements = elements;
}

KVQSIM_API void KvqSimNotifyChanged(long dispid)
{
    // Walks a copy, because a sink may release a control when told, and the destructor then
    // changes Live().
    std::vector<CKvaqnStandin*> objects = Live();
    for (CKvaqnStandin* o : objects) {
        // Keeps the control alive while its own sinks are told; the Release after it may be the
        // last one.
        o->AddRef();
        o->Notify(dispid);
        o->Release();
    }
}
KVQSIM_API long KvqSimConnections()
{
    long n = 0;
    // Counted from the live objects, whereas KvqSimAdviseCount reads the running counter.
    for (CKvaqnStandin* o : Live()) n += o->Connections();
    return n;
}
KVQSIM_API long KvqSimAdviseCount() { return g_advises; }
KVQSIM_API void KvqSimSetPropertyAnswer(long dispid, const VARIANT* answer)
{
    auto it = S().answers.find(dispid);
    if (it != S().answers.end()) {
        // The old answer is released before its entry goes, and this also serves a null answer,
        // which just removes it.
        VariantClear(&it->second);
        S().answers.erase(it);
    }
    if (!answer) return;
    VARIANT copy;
    VariantInit(&copy);
    // A deep copy: the caller keeps and clears its own variant. If copying fails, the property
    // answers its stored value again.
    if (SUCCEEDED(VariantCopy(&copy, const_cast<VARIANT*>(answer)))) S().answers[dispid] = copy;
}
KVQSIM_API long KvqSimPropertyValue(long dispid)
{
    if (!S().open) return 0;
    // Looks without creating an entry and gives the stored value, past any test answer and any
    // hostile draw.
    auto it = S().open->properties.find(dispid);
    return it == S().open->properties.end() ? 0 : it->second;
}

KVQSIM_API void KvqSimHostile(int on, unsigned long long seed, int failPercent)
{
    S().hostile = on != 0;
    // The generator's state must not be 0.
    S().random = seed * 0x9E3779B97F4A7C15ULL + 1;
    // Every call seeds the generator anew, so the same seed with the same order of calls repeats a
    // run exactly.
    S().failPercent = failPercent;
}
