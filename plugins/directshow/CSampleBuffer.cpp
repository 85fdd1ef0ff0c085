#include "CSampleBuffer.h"
#include <new>

CSampleBuffer::CSampleBuffer(bool withEvent)
{
    if (withEvent) m_event.Reset(CreateEventA(nullptr, FALSE, FALSE, ""));
}

bool CSampleBuffer::Allocate(long bytes)
{
    // The new block is taken while the old one is still held, so a reader
    // that kept the old address never finds a new block at it.
    std::unique_ptr<BYTE[]> fresh(bytes > 0 ? new (std::nothrow) BYTE[static_cast<size_t>(bytes)] : nullptr);
    Free();
    if (!fresh) return false;
    m_data = std::move(fresh);
    m_size = bytes;
    return true;
}

void CSampleBuffer::Free()
{
    m_data.reset();
    m_size = 0;
}
