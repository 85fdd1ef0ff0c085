// Owning wrappers for kernel handles and movable global memory blocks.
#pragma once
#include <windows.h>
#include <utility>

// A kernel HANDLE closed with CloseHandle (null and INVALID_HANDLE_VALUE mean none).
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : m_h(h) {}
    UniqueHandle(UniqueHandle&& o) noexcept : m_h(o.m_h) { o.m_h = nullptr; }
    UniqueHandle& operator=(UniqueHandle&& o) noexcept { std::swap(m_h, o.m_h); return *this; }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    void Reset(HANDLE h = nullptr)
    {
        if (h == m_h) return;
        if (Valid()) CloseHandle(m_h);
        m_h = h;
    }
    HANDLE Get() const { return m_h; }
    HANDLE Release() { HANDLE h = m_h; m_h = nullptr; return h; }
    bool Valid() const { return m_h && m_h != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return Valid(); }

private:
    HANDLE m_h = nullptr;
};

// A GlobalAlloc block kept locked while owned: the handle and its pointer.
class GlobalBlock {
public:
    GlobalBlock() = default;
    GlobalBlock(GlobalBlock&& o) noexcept : m_h(o.m_h), m_p(o.m_p) { o.m_h = nullptr; o.m_p = nullptr; }
    GlobalBlock& operator=(GlobalBlock&& o) noexcept { std::swap(m_h, o.m_h); std::swap(m_p, o.m_p); return *this; }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    ~GlobalBlock() { Reset(); }

    // Allocates and locks a block of size bytes (zeroed when zero is true).
    bool Allocate(SIZE_T size, bool zero = true)
    {
        Reset();
        m_h = GlobalAlloc(GMEM_MOVEABLE | (zero ? GMEM_ZEROINIT : 0), size ? size : 1);
        if (!m_h) return false;
        m_p = GlobalLock(m_h);
        if (!m_p) { GlobalFree(m_h); m_h = nullptr; return false; }
        return true;
    }
    void Reset()
    {
        if (m_h) {
            if (m_p) GlobalUnlock(m_h);
            GlobalFree(m_h);
        }
        m_h = nullptr;
        m_p = nullptr;
    }
    // Gives up ownership of the (still locked) block.
    HGLOBAL Release() { HGLOBAL h = m_h; m_h = nullptr; m_p = nullptr; return h; }
    HGLOBAL Handle() const { return m_h; }
    void* Data() const { return m_p; }
    template <class T> T* As() const { return static_cast<T*>(m_p); }
    SIZE_T Size() const { return m_h ? GlobalSize(m_h) : 0; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    HGLOBAL m_h = nullptr;
    void* m_p = nullptr;
};
