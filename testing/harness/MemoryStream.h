// An IStream over a growable memory block, with optional limits that make
// reads or writes come up short (for stream-failure tests).
#pragma once
#include <windows.h>
#include <objidl.h>
#include <vector>
#include <cstdint>

class MemoryStream : public IStream {
public:
    // Creates a stream holding data (position 0) with one reference.
    static MemoryStream* Create(const std::vector<uint8_t>& data = {});

    const std::vector<uint8_t>& Data() const { return m_data; }
    void SetData(const std::vector<uint8_t>& data) { m_data = data; m_pos = 0; }
    ULONG Position() const { return m_pos; }
    void Rewind() { m_pos = 0; }
    // At most this many more bytes are read or written; -1 is no limit.
    void LimitReads(long bytes) { m_readLimit = bytes; }
    void LimitWrites(long bytes) { m_writeLimit = bytes; }
    // A hostile stream: Stat reports this size whatever the data (-1: the
    // data's size), and every read claims this many bytes more than it gave.
    void ReportSize(LONGLONG size) { m_reportedSize = size; }
    void OverstateReads(ULONG extra) { m_readExtra = extra; }
    ULONG RefCount() const { return static_cast<ULONG>(m_ref); }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* read) override;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* written) override;
    STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override;
    STDMETHOD(SetSize)(ULARGE_INTEGER size) override;
    STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(Commit)(DWORD) override { return S_OK; }
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) override;
    STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

private:
    MemoryStream() = default;
    virtual ~MemoryStream() = default;
    LONG m_ref = 1;
    std::vector<uint8_t> m_data;
    ULONG m_pos = 0;
    long m_readLimit = -1;
    long m_writeLimit = -1;
    LONGLONG m_reportedSize = -1;
    ULONG m_readExtra = 0;
};
