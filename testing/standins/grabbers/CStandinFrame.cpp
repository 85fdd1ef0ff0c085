/*
 * Builds synthetic frames and error objects and serves both through COM interfaces. Make allocates
 * a pixel buffer, fills it from a formula of frame number, column and row, and returns the frame
 * with one reference. The getters then lend out that buffer and the geometry fixed at that moment.
 * When the last reference goes, the destructor overwrites the pixels and hands the memory to the
 * graveyard in namespace sim instead of freeing it, so a stale pointer reads 0xDD for a while. The
 * error object carries one text, reachable through its own interface or through Invoke.
 */
#include <cstdint>
#include "CStandinFrame.h"
#include "GrabSim.h"
#include "SimState.h"

namespace {

// Codes outside 1 to 5, 0 among them, count as one byte, so an unknown format is still filled as
// 8-bit.
int SampleBytes(long format)
{
    if (format >= 1 && format <= 4) return 2;
    if (format == 5) return 4;
    return 1;
}

}  // namespace

// Frame 1 at x 2, y 3 gives 14 + 39 + 29 = 82; larger sums keep their low byte. Neighbouring
// columns, rows and frames differ by 7, 13 and 29, so a copy shifted by one does not match.
extern "C" BYTE GrabSimPixel8(long n, long x, long y)
{
    return static_cast<BYTE>((x * 7 + y * 13 + n * 29) & 0xFF);
}

CStandinFrame* CStandinFrame::Make(long number, long format, long width, long rows, long stride, bool timeStamp,
                                   bool guarded)
{
    rows = rows > 0 ? rows : 0;
    stride = stride > 0 ? stride : 0;
    // The buffer first, its size in 64 bits: a frame that does not fit the
    // address space, or that the heap refuses, is not made at all.
    const unsigned long long wanted = static_cast<unsigned long long>(stride) * static_cast<unsigned long long>(rows);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Two pages of headroom: rounding up adds less than one page and the guard page adds one more,
    // so the sums below cannot wrap.
    if (wanted > static_cast<unsigned long long>(SIZE_MAX - 2 * page)) return nullptr;
    const size_t size = static_cast<size_t>(wanted);
    BYTE* pixels = nullptr;
    void* region = nullptr;
    size_t regionBytes = 0;
    if (guarded) {
        // With 4096-byte pages, 5000 bytes take 2 pages plus the guard page, 12288 in all. The
        // pixels start at offset 8192 - 5000 = 3192, so their last byte touches the guard page.
        const size_t pages = (size + page - 1) / page;
        regionBytes = (pages + 1) * page;
        BYTE* pages0 = static_cast<BYTE*>(VirtualAlloc(nullptr, regionBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        if (pages0) {
            VirtualProtect(pages0 + pages * page, page, PAGE_NOACCESS, &old);
            region = pages0;
            pixels = pages0 + pages * page - size;
        }
    }
    // Also the fallback when the guarded pages were refused; region is then still null, which
    // later sends the buffer down the heap path. An empty frame asks for one byte so that its
    // pointer is not null.
    if (!pixels) pixels = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size ? size : 1));
    if (!pixels) return nullptr;

    CStandinFrame* f = new CStandinFrame();
    f->m_number = number;
    f->m_format = format;
    f->m_width = width;
    f->m_rows = rows;
    f->m_stride = stride;
    f->m_timeStamp = timeStamp;
    f->m_pixels = pixels;
    f->m_region = region;
    f->m_regionBytes = regionBytes;
    // Padding bytes after each row carry 0xEE: a copy that reads them shows it.
    memset(f->m_pixels, 0xEE, size);
    // With format 5, width 100 and stride 64, a row holds 64 / 4 = 16 samples.
    const int bytes = SampleBytes(format);
    // A row narrower than its samples (a hostile stride) holds what fits.
    const long samples = stride > 0 ? (width < stride / bytes ? width : stride / bytes) : 0;
    for (long y = 0; y < f->m_rows; ++y) {
        BYTE* row = f->m_pixels + static_cast<size_t>(y) * stride;
        for (long x = 0; x < samples; ++x) {
            const BYTE v = GrabSimPixel8(number, x, y);
            if (bytes == 1) {
                row[x] = v;
            } else if (bytes == 2) {
                // The sign bit and its neighbours: 0x8000 and 0x7FFF stand first in every row.
                WORD w = x == 0 ? 0x8000 : x == 1 ? 0x7FFF : static_cast<WORD>(v * 257 + y);
                // Copied bytewise because an odd stride leaves rows unaligned for a WORD. From the
                // third sample on, the byte fills both halves before the row is added: 0x12 in row
                // 1 gives 0x1213.
                memcpy(row + x * 2, &w, 2);
            } else {
                // Each channel differs, so swapped channels show: v = 200 gives 200, 29, 114, 146.
                BYTE px[4] = { v, static_cast<BYTE>(v + 85), static_cast<BYTE>(v + 170), static_cast<BYTE>(v ^ 0x5A) };
                memcpy(row + x * 4, px, 4);
            }
        }
    }
    // Counted only once the frame is complete; the null returns above leave the count alone.
    InterlockedIncrement(&sim::g_framesAlive);
    return f;
}

CStandinFrame::~CStandinFrame()
{
    const size_t size = static_cast<size_t>(m_stride) * static_cast<size_t>(m_rows);
    memset(m_pixels, 0xDD, size);
    // A guarded frame passes the base of its pages, not m_pixels, because VirtualFree releases
    // only from the base address.
    if (m_region)
        sim::BuryRegion(m_region, m_regionBytes);
    else
        sim::Bury(m_pixels, size ? size : 1);
    InterlockedDecrement(&sim::g_framesAlive);
}

// IUnknown is answered with the IDispatch base every time, which keeps the object's COM identity
// stable. The time stamp interface is refused when the frame was made without one, and that choice
// holds for the frame's whole life.
STDMETHODIMP CStandinFrame::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch))
        *out = static_cast<IDispatch*>(this);
    else if (IsEqualIID(iid, IID_IGrabberFrame))
        *out = static_cast<IGrabberFrame*>(this);
    else if (IsEqualIID(iid, IID_IFrameTimeStamp) && m_timeStamp)
        *out = static_cast<IFrameTimeStamp*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CStandinFrame::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_ref));
}

STDMETHODIMP_(ULONG) CStandinFrame::Release()
{
    // The count is kept in a local because the members are gone after the delete.
    ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
    if (r == 0) delete this;
    return r;
}

STDMETHODIMP CStandinFrame::GetTypeInfoCount(UINT* count)
{
    if (count) *count = 0;
    return S_OK;
}
STDMETHODIMP CStandinFrame::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP CStandinFrame::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CStandinFrame::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

// Lends the frame's own buffer: the caller must not free it, and must hold a reference while
// reading.
STDMETHODIMP CStandinFrame::GetPixels(BYTE** pixels)
{
    if (!pixels) return E_POINTER;
    *pixels = m_pixels;
    return S_OK;
}

STDMETHODIMP CStandinFrame::GetStride(long* stride)
{
    if (!stride) return E_POINTER;
    *stride = m_stride;
    return S_OK;
}

STDMETHODIMP CStandinFrame::GetRows(long* rows)
{
    if (!rows) return E_POINTER;
    *rows = m_rows;
    return S_OK;
}

STDMETHODIMP CStandinFrame::GetFormat(long* format)
{
    if (!format) return E_POINTER;
    *format = m_format;
    return S_OK;
}

// Frame 1234 gets 234 ms, the same time as frame 234, since only the milliseconds vary. Weekday 6
// is Saturday, counted from Sunday as 0.
extern "C" void GrabSimFrameTime(long number, SYSTEMTIME* t)
{
    // A time no clock gives today: 2001-02-03 04:05:06 plus the frame number in ms.
    memset(t, 0, sizeof(*t));
    t->wYear = 2001;
    t->wMonth = 2;
    t->wDay = 3;
    t->wDayOfWeek = 6;
    t->wHour = 4;
    t->wMinute = 5;
    t->wSecond = 6;
    t->wMilliseconds = static_cast<WORD>(number % 1000);
}

STDMETHODIMP CStandinFrame::GetTimeStamp(SYSTEMTIME* time)
{
    if (!time) return E_POINTER;
    GrabSimFrameTime(m_number, time);
    return S_OK;
}

// ------------------------------------------------------------------ error

CStandinError::CStandinError(const wchar_t* text, bool withInterface)
    : m_text(SysAllocString(text)), m_withInterface(withInterface)
{
}

CStandinError::~CStandinError()
{
    SysFreeString(m_text);
}

// Without the interface flag the error interface is refused, yet IDispatch still works and yields
// the same pointer.
STDMETHODIMP CStandinError::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        (m_withInterface && IsEqualIID(iid, IID_IAcquisitionError)))
        *out = static_cast<IAcquisitionError*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CStandinError::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_ref));
}

STDMETHODIMP_(ULONG) CStandinError::Release()
{
    ULONG r = static_cast<ULONG>(InterlockedDecrement(&m_ref));
    if (r == 0) delete this;
    return r;
}

STDMETHODIMP CStandinError::GetTypeInfoCount(UINT* count)
{
    if (count) *count = 0;
    return S_OK;
}
STDMETHODIMP CStandinError::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP CStandinError::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// Member 1 returns the text whatever the invoke flags say. The result is initialised, not cleared,
// so it must come in empty; the caller frees the new string.
STDMETHODIMP CStandinError::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*)
{
    if (id != 1 || !m_withInterface) return DISP_E_MEMBERNOTFOUND;
    if (result) {
        VariantInit(result);
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(m_text);
    }
    return S_OK;
}

// Each call allocates a new string, which the caller frees.
STDMETHODIMP CStandinError::GetText(BSTR* text)
{
    if (!text) return E_POINTER;
    *text = SysAllocString(m_text);
    return S_OK;
}
