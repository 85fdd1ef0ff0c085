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
