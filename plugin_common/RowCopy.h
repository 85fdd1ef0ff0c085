// Row-copy helpers: bottom-up source rows into a packed top-down destination,
// widening or narrowing the samples on the way. Each takes (destination,
// nCols, nRows, source, source stride in bytes, source rows); destination row r
// comes from source row (source rows - 1 - r).
#pragma once
#include <cstdint>

void CopyRows8To8(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);
void CopyRows8To16(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);
void CopyRows8To32(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);
void CopyRows8ToFloat(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);
void CopyRows16To16(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);
void CopyRows16To32(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);
void CopyRows16ToFloat(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);
void CopyRows24To24(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);
void CopyRows32To24(void* dst, int nCols, int nRows, const void* src, int srcStride, int srcRows);

typedef void (*RowCopyFn)(void*, int, int, const void*, int, int);

// Processor-specific paths, chosen at start-up from the processor's features;
// without them the helpers take their SSE2 paths.
enum {
    ROWCOPY_FAST_STRINGS = 1,  // long row copies as one string move (ERMS)
    ROWCOPY_BYTE_SHUFFLE = 2   // 32-bit to 24-bit pixels by byte shuffles (SSSE3)
};
// The paths in use.
int RowCopyPaths();
// Limits the paths to mask (and to what the processor has) and returns the
// previous set; lets tests and benchmarks run the SSE2 paths on any processor.
int SetRowCopyPaths(int mask);
