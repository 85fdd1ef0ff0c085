// Owning smart pointer for COM interface pointers.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <utility>

// Holds one counted reference: a raw pointer or a copy adds one, a move or Detach passes it on,
// and Reset releases it. Assignments build a temporary and swap, so the new object is referenced
// before the old one is released.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& o) { ComPtr(o).Swap(*this); return *this; }
    ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(std::move(o)).Swap(*this); return *this; }
    ComPtr& operator=(T* p) { ComPtr(p).Swap(*this); return *this; }

    // The member is cleared before Release, so code run by that call finds this pointer already
    // empty.
    void Reset() { if (m_p) { T* p = m_p; m_p = nullptr; p->Release(); } }
    // Takes over a reference the caller already owns.
    void Attach(T* p) { Reset(); m_p = p; }
    T* Detach() { T* p = m_p; m_p = nullptr; return p; }
    void Swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Address for an out argument; releases what is held first.
    T** Put() { Reset(); return &m_p; }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    template <class U>
    HRESULT As(const IID& iid, ComPtr<U>& out) const
    {
        if (!m_p) return E_POINTER;
        // A successful query has already added the reference that out then owns.
        return m_p->QueryInterface(iid, out.PutVoid());
    }

private:
    T* m_p = nullptr;
};
