// A heap byte buffer with a signal: the newest sample of the graph (its
// event wakes one reader per sample) or a plain store.
#pragma once
#include <windows.h>
#include <memory>
#include "Handles.h"

class CSampleBuffer {
public:
    // withEvent: an auto-reset, initially non-signalled, unnamed event.
    explicit CSampleBuffer(bool withEvent);
    virtual ~CSampleBuffer() = default;
    CSampleBuffer(const CSampleBuffer&) = delete;
    CSampleBuffer& operator=(const CSampleBuffer&) = delete;

    // Frees the data and allocates bytes anew; false (size 0, no data) when
    // the allocation fails or bytes is not positive.
    bool Allocate(long bytes);
    void Free();

    BYTE* Data() const { return m_data.get(); }
    long Size() const { return m_size; }
    HANDLE Event() const { return m_event.Get(); }

private:
    std::unique_ptr<BYTE[]> m_data;
    long m_size = 0;
    UniqueHandle m_event;
};
