#include "CSampleBuffer.h"
#include <new>

CSampleBuffer::CSampleBuffer(bool withEvent)
{
    if (withEvent) m_event.Reset(CreateEventA(nullptr, FALSE, FALSE, ""));
}

bool CSampleBuffer::Allocate(long bytes)
{
    Free();
    if (bytes <= 0) return false;
    m_data.reset(new (std::nothrow) BYTE[static_cast<size_t>(bytes)]);
    if (!m_data) return false;
    m_size = bytes;
    return true;
}

void CSampleBuffer::Free()
{
    m_data.reset();
    m_size = 0;
}
