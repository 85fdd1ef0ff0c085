// The capture formats of the open device: the capture pin's capabilities as
// DirectShow media types, the one the pin uses now, and the switch to another.
#pragma once
#include "DirectShow.h"
#include "KvdswPlugin.h"

const long MAX_MEDIA_TYPES = 100;

class CMediaTypeManager {
public:
    CMediaTypeManager() = default;
    virtual ~CMediaTypeManager();
    CMediaTypeManager(const CMediaTypeManager&) = delete;
    CMediaTypeManager& operator=(const CMediaTypeManager&) = delete;

    HRESULT Init(IBaseFilter* capture);
    HRESULT Uninit();
    HRESULT GetCount(long* count);
    // index -1: the active format.
    HRESULT GetInfo(long index, tagMEDIATYPEINFO* info);
    // "%dx%d, %d-bit" into buffer (size characters with the terminator).
    HRESULT GetDescription(long index, char* buffer, long size);
    HRESULT GetActive(long* index);
    HRESULT SetActive(long index);
    HRESULT FindCurrent();
    // The entry at index (no range check), null when not initialised.
    AM_MEDIA_TYPE* GetEntry(long index);

    static HRESULT LoadStreamCaps(IBaseFilter* filter, long max, AM_MEDIA_TYPE** array, long* count);
    static HRESULT DeleteMediaTypeEntry(AM_MEDIA_TYPE* entry);
    static void ClearMediaType(AM_MEDIA_TYPE* entry);
    // The bitmap header of a type whose format block is a whole
    // VIDEOINFOHEADER or VIDEOINFOHEADER2 of its own format type; null
    // otherwise.
    static const BITMAPINFOHEADER* BitmapHeader(const AM_MEDIA_TYPE* type);

private:
    void FreeAll();
    HRESULT ResolveIndex(long index, long* resolved);

    long m_initialized = 0;
    IBaseFilter* m_filter = nullptr;  // borrowed from the plug-in object
    AM_MEDIA_TYPE* m_entries[MAX_MEDIA_TYPES] = {};
    long m_count = 0;
    long m_active = 0;
};
