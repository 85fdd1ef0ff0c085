/*
 * Keeps the list of video formats a capture filter's output pin offers, and tracks which one is
 * active. Init loads the list through LoadStreamCaps and matches the pin's current format to an
 * entry; until then the public queries fail. The table owns its AM_MEDIA_TYPE entries, which
 * Uninit frees. SetActive sends an entry back to the pin, so list, filter and active index must
 * belong to the same device. The active index survives Uninit and serves as the starting choice
 * for the next Init.
 */
#include "CMediaTypeManager.h"
#include "ComPtr.h"
#include "PinLookup.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The largest capability structure a pin may ask for: the video one has
// 128 bytes, so anything near this size is a device fault.
const int kMaxCapsSize = 0x10000;

HRESULT StreamConfig(IBaseFilter* filter, ComPtr<IAMStreamConfig>& config)
{
    IPin* pin = FindOutputPin(filter, 0);
    if (!pin) return E_FAIL;
    return pin->QueryInterface(IID_IAMStreamConfig, config.PutVoid());
}

}  // namespace

CMediaTypeManager::~CMediaTypeManager()
{
    Uninit();
}

// The result points into the entry's own format block, so it is valid only while that entry lives.
// The size tests come first because the header sits behind other fields: at byte 48 in
// VIDEOINFOHEADER, at byte 72 in VIDEOINFOHEADER2.
const BITMAPINFOHEADER* CMediaTypeManager::BitmapHeader(const AM_MEDIA_TYPE* type)
{
    if (!type || !type->pbFormat) return nullptr;
    // Each block type has its header at its own offset; a block of any other
    // type is no video header.
    if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    if (type->formattype == FORMAT_VideoInfo2 && type->cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader;
    return nullptr;
}

HRESULT CMediaTypeManager::Init(IBaseFilter* capture)
{
    // A second Init without Uninit is refused, as overwriting the table would lose the entries it
    // owns.
    if (m_initialized) return E_POINTER;
    AM_MEDIA_TYPE* loaded[MAX_MEDIA_TYPES] = {};
    long count = 0;
    HRESULT hr = LoadStreamCaps(capture, MAX_MEDIA_TYPES, loaded, &count);
    if (FAILED(hr)) return hr;
    // The whole array is copied, null slots included, so FreeAll can walk every slot whatever the
    // count.
    memcpy(m_entries, loaded, sizeof(m_entries));
    m_count = count;
    m_filter = capture;
    m_initialized = 1;
    // Runs only after the fields above are set, since it reads them. Its failure is ignored: the
    // earlier index then stands, subject to the range check below, so index 7 on a device with 5
    // formats becomes 0.
    FindCurrent();
    // The active index outlives the device it was chosen on; where this
    // device has no format of that index it starts on its first.
    if (static_cast<unsigned long>(m_active) >= static_cast<unsigned long>(m_count)) m_active = 0;
    return S_OK;
}

HRESULT CMediaTypeManager::Uninit()
{
    if (!m_initialized) return E_FAIL;
    FreeAll();
    m_initialized = 0;
    m_count = 0;
    m_filter = nullptr;
    return S_OK;
}

void CMediaTypeManager::FreeAll()
{
    for (AM_MEDIA_TYPE*& e : m_entries) {
        if (e) DeleteMediaTypeEntry(e);
        e = nullptr;
    }
}

HRESULT CMediaTypeManager::GetCount(long* count)
{
    if (!m_initialized) return E_FAIL;
    if (!count) return E_POINTER;
    *count = m_count;
    return S_OK;
}

// Here -1 means the active format. The unsigned cast turns other negatives into huge values, so
// one comparison rejects both ends; with no formats even index 0 fails.
HRESULT CMediaTypeManager::ResolveIndex(long index, long* resolved)
{
    if (index == -1) index = m_active;
    if (static_cast<unsigned long>(index) >= static_cast<unsigned long>(m_count)) return E_INVALIDARG;
    *resolved = index;
    return S_OK;
}

HRESULT CMediaTypeManager::GetInfo(long index, tagMEDIATYPEINFO* info)
{
    if (!m_initialized) return E_FAIL;
    if (!info) return E_POINTER;
    HRESULT hr = ResolveIndex(index, &index);
    if (FAILED(hr)) return hr;
    // A format block too short for a VIDEOINFOHEADER describes nothing.
    const BITMAPINFOHEADER* h = BitmapHeader(m_entries[index]);
    info->nWidth = h ? h->biWidth : 0;
    info->nHeight = h ? h->biHeight : 0;
    info->nBitCount = h ? h->biBitCount : 0;
    info->nCompression = h ? static_cast<long>(h->biCompression) : 0;
    return S_OK;
}

HRESULT CMediaTypeManager::GetDescription(long index, char* buffer, long size)
{
    if (!m_initialized) return E_FAIL;
    if (!buffer) return E_POINTER;
    if (size == 0) return E_INVALIDARG;
    tagMEDIATYPEINFO info;
    HRESULT hr = GetInfo(index, &info);
    if (FAILED(hr)) return hr;
    if (size < 0) return E_INVALIDARG;
    // A 640 by 480 format at 24 bits gives "640x480, 24-bit", which needs 16 bytes with the
    // terminator. A smaller buffer gets a truncated, terminated text and still S_OK.
    snprintf(buffer, static_cast<size_t>(size), "%dx%d, %d-bit", static_cast<int>(info.nWidth),
             static_cast<int>(info.nHeight), static_cast<int>(info.nBitCount));
    return S_OK;
}

HRESULT CMediaTypeManager::GetActive(long* index)
{
    if (!m_initialized) return E_FAIL;
    if (!index) return E_POINTER;
    *index = m_active;
    return S_OK;
}

HRESULT CMediaTypeManager::SetActive(long index)
{
    if (!m_initialized) return E_FAIL;
    if (static_cast<unsigned long>(index) >= static_cast<unsigned long>(m_count)) return E_INVALIDARG;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(StreamConfig(m_filter, config)) || !config) return E_FAIL;
    // The index is recorded only once the pin has accepted the format, so a failure leaves the
    // previous choice in place.
    if (FAILED(config->SetFormat(m_entries[index]))) return E_FAIL;
    m_active = index;
    return S_OK;
}

HRESULT CMediaTypeManager::FindCurrent()
{
    if (!m_initialized) return E_FAIL;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(StreamConfig(m_filter, config)) || !config) return E_FAIL;
    AM_MEDIA_TYPE* current = nullptr;
    if (FAILED(config->GetFormat(&current)) || !current) return E_FAIL;
    const BITMAPINFOHEADER* now = BitmapHeader(current);
    if (now) {
        for (long i = 0; i < m_count; ++i) {
            const BITMAPINFOHEADER* h = BitmapHeader(m_entries[i]);
            // Only the bitmap header is compared, so formats differing just in frame interval
            // count as equal and the lowest index wins. Without a match the active index stays
            // unchanged.
            if (h && memcmp(h, now, sizeof(BITMAPINFOHEADER)) == 0) {
                m_active = i;
                break;
            }
        }
    }
    // Freed only after the loop, because the header being compared lies inside this block.
    DeleteMediaTypeEntry(current);
    return S_OK;
}

AM_MEDIA_TYPE* CMediaTypeManager::GetEntry(long index)
{
    if (!m_initialized) return nullptr;
    return m_entries[index];
}

HRESULT CMediaTypeManager::LoadStreamCaps(IBaseFilter* filter, long max, AM_MEDIA_TYPE** array, long* count)
{
    ComPtr<IAMStreamConfig> config;
    if (FAILED(StreamConfig(filter, config)) || !config) return E_FAIL;
    int n = 0, capsSize = 0;
    if (FAILED(config->GetNumberOfCapabilities(&n, &capsSize))) return E_FAIL;
    // A device with more formats than the array holds is refused outright, not cut short; zero
    // formats is a valid result.
    if (n < 0 || n > max) return E_FAIL;
    // The capability structure has the size the pin reports (never less than
    // the structure the caller knows, never more than a capability structure
    // can sensibly take); its contents are not used.
    if (capsSize > kMaxCapsSize) return E_FAIL;
    // The signed comparison makes a negative size fall back to the structure's own: -1 or 100
    // gives 128 bytes, 200 gives 200.
    const size_t room = capsSize > static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))
                            ? static_cast<size_t>(capsSize)
                            : sizeof(VIDEO_STREAM_CONFIG_CAPS);
    std::unique_ptr<BYTE[]> caps(new (std::nothrow) BYTE[room]());
    if (!caps) return E_FAIL;
    for (int i = 0; i < n; ++i) {
        // Cleared first so that the cleanup, which includes slot i, can tell whether the failing
        // call left an entry there.
        array[i] = nullptr;
        if (FAILED(config->GetStreamCaps(i, &array[i], caps.get())) || !array[i]) {
            // What was fetched so far is freed again.
            for (int j = 0; j <= i; ++j) {
                if (array[j]) DeleteMediaTypeEntry(array[j]);
                array[j] = nullptr;
            }
            return E_FAIL;
        }
    }
    *count = n;
    return S_OK;
}

HRESULT CMediaTypeManager::DeleteMediaTypeEntry(AM_MEDIA_TYPE* entry)
{
    if (!entry) return E_FAIL;
    // The contents go first, since the pointers to them are stored in the entry itself.
    ClearMediaType(entry);
    CoTaskMemFree(entry);
    return S_OK;
}

void CMediaTypeManager::ClearMediaType(AM_MEDIA_TYPE* entry)
{
    if (entry->cbFormat) {
        CoTaskMemFree(entry->pbFormat);
        entry->cbFormat = 0;
        entry->pbFormat = nullptr;
    }
    if (entry->pUnk) {
        entry->pUnk->Release();
        entry->pUnk = nullptr;
    }
}
