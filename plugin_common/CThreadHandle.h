// Owner of the live thread's handle.
#pragma once
#include <windows.h>

class CThreadHandle {
public:
    CThreadHandle() = default;
    virtual ~CThreadHandle();
    CThreadHandle(const CThreadHandle&) = delete;
    CThreadHandle& operator=(const CThreadHandle&) = delete;

    void Attach(HANDLE thread);
    // Closes the handle when there is one and clears it.
    void Close();
    HANDLE Get() const { return m_thread; }
    bool Exists() const { return m_thread != nullptr; }

private:
    HANDLE m_thread = nullptr;
};
