// An event with a value: a change-of-state read waits on it, and the library's
// notification thread stores the new input value and signals it.
#pragma once
#include <windows.h>
#include "Handles.h"

class CValueEvent {
public:
    CValueEvent();
    CValueEvent(const CValueEvent&) = delete;
    CValueEvent& operator=(const CValueEvent&) = delete;
    ~CValueEvent() { Close(); }

    bool Valid() const { return m_event.Valid(); }
    void Signal();
    // WAIT_OBJECT_0 once signalled, WAIT_TIMEOUT after ms milliseconds
    // (INFINITE, that is -1, waits without limit).
    DWORD Wait(DWORD ms);
    void SetValue(long value) { InterlockedExchange(&m_value, value); }
    long GetValue() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_value), 0, 0); }
    void Close() { m_event.Reset(); }

private:
    UniqueHandle m_event;  // manual-reset, initially not signalled, unnamed
    volatile LONG m_value = 0;
};
