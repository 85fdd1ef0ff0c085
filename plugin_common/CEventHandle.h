// Owner of one Win32 event handle.
#pragma once
#include <windows.h>

class CEventHandle {
public:
    CEventHandle() = default;
    virtual ~CEventHandle();
    CEventHandle(const CEventHandle&) = delete;
    CEventHandle& operator=(const CEventHandle&) = delete;

    // Creates an unnamed manual-reset event, not signalled; false on failure.
    bool CreateManualReset();
    void Close();
    bool Set();
    bool Reset();
    HANDLE Get() const { return m_event; }
    bool Exists() const { return m_event != nullptr; }

private:
    HANDLE m_event = nullptr;
};
