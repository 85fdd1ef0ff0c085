/*
 * Replaces the global operator new and delete, so that one atomic counter rises with each
 * successful allocation and falls with each non-null delete.
 */
#include "AllocCounter.h"
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> g_live{0};
}

int64_t LiveAllocations() { return g_live.load(); }

void* operator new(size_t size)
{
    // A request for 0 bytes becomes 1, because malloc(0) may return null, which would pass for a
    // failure.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++g_live;
    return p;
}

void* operator new[](size_t size) { return operator new(size); }

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    void* p = std::malloc(size ? size : 1);
    if (p) ++g_live;
    return p;
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

void operator delete(void* p) noexcept
{
    if (!p) return;
    --g_live;
    std::free(p);
}

void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
