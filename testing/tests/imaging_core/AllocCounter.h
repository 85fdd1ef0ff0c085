// Counts the live allocations made through operator new in this process, so
// tests can see that a failure path deletes what it created.
#pragma once
#include <cstdint>

int64_t LiveAllocations();
