// Small Gauss-Jordan solver on float matrices addressed m[row][column] with
// the index ranges given at allocation (the library uses rows and columns
// from 1).
#pragma once

// Indices must be non-negative and each range non-empty; NULL otherwise or
// when memory runs out. Elements start at 0.
float** AllocMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn);
void FreeMatrix(float** matrix, int firstRow, int lastRow, int firstColumn, int lastColumn);
int* AllocIntVector(int first, int last);
void FreeIntVector(int* vector, int first, int last);

// Solves a·x = b with full pivoting: a is n × n and b is n × m (indices from
// 1). On success (CC_OK) a holds the inverse and b the solutions; CC_ERROR
// when a is singular or the work vectors cannot be allocated.
int GaussJordan(float** a, int n, float** b, int m);
