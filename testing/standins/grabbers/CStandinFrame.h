// A frame the stand-in controls hand over: bottom-up rows with a stride wider
// than the row, a format code and a fake time stamp. Its pixels are poisoned
// when the last reference goes, so a reader of a released frame sees it.
#pragma once
#include <windows.h>
#include "GrabberControls.h"

class CStandinFrame final : public IDispatch, public IGrabberFrame, public IFrameTimeStamp {
public:
    // Makes frame number of format (0 8-bit, 1-4 16-bit, 5 32-bit) and
    // width x rows samples; one reference. Null when its buffer cannot be
    // allocated.
    // A guarded frame's pixels end where a page that cannot be read begins,
    // so that a read past its last row faults at once.
    static CStandinFrame* Make(long number, long format, long width, long rows, long stride, bool timeStamp,
                               bool guarded = false);

    BYTE* Pixels() const { return m_pixels; }
    long Stride() const { return m_stride; }
    long Rows() const { return m_rows; }
    long Width() const { return m_width; }
    long Format() const { return m_format; }
    long Number() const { return m_number; }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetTypeInfoCount)(UINT* count) override;
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override;
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    STDMETHOD(GetPixels)(BYTE** pixels) override;
    STDMETHOD(GetStride)(long* stride) override;
    STDMETHOD(GetRows)(long* rows) override;
    STDMETHOD(GetFormat)(long* format) override;
    STDMETHOD(GetTimeStamp)(SYSTEMTIME* time) override;

private:
    CStandinFrame() = default;
    ~CStandinFrame();

    LONG m_ref = 1;
    BYTE* m_pixels = nullptr;
    long m_width = 0, m_stride = 0, m_rows = 0, m_format = 0, m_number = 0;
    bool m_timeStamp = true;
    void* m_region = nullptr;  // the guarded frame's pages
    size_t m_regionBytes = 0;
};

// The object of an acquisition-error event: IAcquisitionError, or (for the
// malformed case) a plain IDispatch without it.
class CStandinError final : public IAcquisitionError {
public:
    CStandinError(const wchar_t* text, bool withInterface);

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetTypeInfoCount)(UINT* count) override;
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override;
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    STDMETHOD(GetText)(BSTR* text) override;

private:
    ~CStandinError();
    LONG m_ref = 1;
    BSTR m_text;
    bool m_withInterface;
};
