// A Win32 critical section, entered for the length of a scope with Lock.
#pragma once
#include <windows.h>

// Wraps a critical section that its nested Lock enters on construction and leaves on destruction,
// so an early return leaves it too. A thread may enter again while inside, but needs one Leave for
// each Enter.
class CCriticalSection {
public:
    CCriticalSection() { InitializeCriticalSection(&m_cs); }
    virtual ~CCriticalSection() { DeleteCriticalSection(&m_cs); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() { EnterCriticalSection(&m_cs); }
    void Leave() { LeaveCriticalSection(&m_cs); }

    // Keeps only a reference, so the section must outlive it.
    class Lock {
    public:
        explicit Lock(CCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
        ~Lock() { m_cs.Leave(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CCriticalSection& m_cs;
    };

private:
    CRITICAL_SECTION m_cs;
};
