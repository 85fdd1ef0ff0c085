// Owner of a worker thread's handle, with the waits for its end and the DLL
// reference a worker thread keeps while it runs.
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

    // Waits for the thread to end, handling messages sent to this thread
    // meanwhile (the thread may send to a window of this thread). Nothing
    // without a thread.
    void Wait() const;
    // Waits for the thread to end while this apartment keeps serving COM
    // calls, for a thread that makes calls into this apartment. A thread
    // outside a single-threaded apartment (in the multithreaded one or in
    // none) waits as with Wait.
    void WaitPumpingCom() const;

    // A reference on this DLL for a thread that may outlive the last release
    // of the object that started it; the thread gives it up with
    // FreeLibraryAndExitThread. Null on failure.
    static HMODULE HoldModule();

private:
    HANDLE m_thread = nullptr;
};
