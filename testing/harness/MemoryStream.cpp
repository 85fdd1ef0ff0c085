/*
 * Serves IStream calls from one byte vector and a single position that reads, writes and seeks
 * share. Countdown limits cut transfers short, and two further settings make the reported read
 * count and size differ from the real ones, so a caller's failure handling can be exercised. The
 * object lives until its last reference is released.
 */
#include "MemoryStream.h"
#include <algorithm>
#include <cstring>

MemoryStream* MemoryStream::Create(const std::vector<uint8_t>& data)
{
    MemoryStream* s = new MemoryStream();
    s->m_data = data;
    return s;
}

STDMETHODIMP MemoryStream::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) ||
        IsEqualIID(iid, IID_ISequentialStream)) {
        *out = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) MemoryStream::AddRef() { return InterlockedIncrement(&m_ref); }

STDMETHODIMP_(ULONG) MemoryStream::Release()
{
    // The new count is kept in a local because the object may be gone when it is returned.
    ULONG r = InterlockedDecrement(&m_ref);
    if (!r) delete this;
    return r;
}

STDMETHODIMP MemoryStream::Read(void* pv, ULONG cb, ULONG* read)
{
    if (!pv) return STG_E_INVALIDPOINTER;
    // A position past the end, which Seek or SetSize can leave, gives zero bytes instead of
    // wrapping the unsigned subtraction.
    ULONG avail = m_pos < m_data.size() ? static_cast<ULONG>(m_data.size() - m_pos) : 0;
    ULONG n = std::min(cb, avail);
    if (m_readLimit >= 0) {
        n = std::min<ULONG>(n, static_cast<ULONG>(m_readLimit));
        // The limit is a budget across calls: with 4 left, a request for 8 of 10 bytes gives 4 and
        // S_FALSE, and the next request gives none.
        m_readLimit -= n;
    }
    if (n) std::memcpy(pv, m_data.data() + m_pos, n);
    m_pos += n;
    if (read) *read = n + m_readExtra;
    return n < cb ? S_FALSE : S_OK;
}

STDMETHODIMP MemoryStream::Write(const void* pv, ULONG cb, ULONG* written)
{
    if (!pv) return STG_E_INVALIDPOINTER;
    ULONG n = cb;
    if (m_writeLimit >= 0) {
        n = std::min<ULONG>(n, static_cast<ULONG>(m_writeLimit));
        m_writeLimit -= n;
    }
    // Grows only when the write passes the end; a gap left by seeking beyond it becomes zeros.
    if (m_pos + n > m_data.size()) m_data.resize(m_pos + n);
    if (n) std::memcpy(m_data.data() + m_pos, pv, n);
    m_pos += n;
    if (written) *written = n;
    return n < cb ? STG_E_MEDIUMFULL : S_OK;
}

STDMETHODIMP MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos)
{
    LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? m_pos : (LONGLONG)m_data.size();
    LONGLONG p = base + move.QuadPart;
    if (p < 0) return STG_E_INVALIDFUNCTION;
    m_pos = static_cast<ULONG>(p);
    if (newPos) newPos->QuadPart = m_pos;
    return S_OK;
}

STDMETHODIMP MemoryStream::SetSize(ULARGE_INTEGER size)
{
    m_data.resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
}

STDMETHODIMP MemoryStream::Stat(STATSTG* stat, DWORD)
{
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = m_reportedSize >= 0 ? static_cast<ULONGLONG>(m_reportedSize) : m_data.size();
    return S_OK;
}
