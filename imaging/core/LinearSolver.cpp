/*
 * Provides matrices and index vectors with chosen first indices, and a solver that inverts a
 * matrix in place while solving for several right-hand sides. GaussJordan takes its work vectors
 * from AllocIntVector and releases them on every way out. Both matrices are overwritten as it
 * runs, so after an error their contents are partly reduced.
 */
#include "LinearSolver.h"
#include "CcDefs.h"
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace {
const int64_t kMaxElements = 1 << 24;
}

// Rows 1 to 3 and columns 1 to 4 need 3 * 4 + 1 = 13 floats: m[1] is e, m[2] is e + 4, and m[3][4]
// is e[12], the last one. Columns below firstColumn must not be used, since m[2][0] is the same
// float as m[1][4].
float** AllocMatrix(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    if (firstRow < 0 || firstColumn < 0 || lastRow < firstRow || lastColumn < firstColumn) return nullptr;
    int64_t rows = static_cast<int64_t>(lastRow) - firstRow + 1;
    int64_t columns = static_cast<int64_t>(lastColumn) - firstColumn + 1;
    // The element block starts firstColumn floats early and the row table
    // firstRow pointers early, so m[row][column] needs no pointer offsets.
    int64_t elements = rows * columns + firstColumn;
    if (elements > kMaxElements || static_cast<int64_t>(lastRow) + 1 > kMaxElements) return nullptr;
    float** m = new (std::nothrow) float*[static_cast<size_t>(lastRow) + 1];
    if (!m) return nullptr;
    float* e = new (std::nothrow) float[static_cast<size_t>(elements)]();
    if (!e) {
        delete[] m;
        return nullptr;
    }
    for (int r = 0; r < firstRow; ++r) m[r] = nullptr;
    for (int64_t r = 0; r < rows; ++r) m[firstRow + r] = e + r * columns;
    return m;
}

// The row at firstRow holds the start of the element block, so firstRow must be the value given to
// AllocMatrix.
void FreeMatrix(float** matrix, int firstRow, int, int, int)
{
    if (!matrix) return;
    delete[] matrix[firstRow];
    delete[] matrix;
}

int* AllocIntVector(int first, int last)
{
    if (first < 0 || last < first || static_cast<int64_t>(last) + 1 > kMaxElements) return nullptr;
    return new (std::nothrow) int[static_cast<size_t>(last) + 1]();
}

void FreeIntVector(int* vector, int, int)
{
    delete[] vector;
}

int GaussJordan(float** a, int n, float** b, int m)
{
    if (!a || !b || n < 1 || m < 1) return CC_ERROR;
    int* rowIndex = AllocIntVector(1, n);
    int* columnIndex = AllocIntVector(1, n);
    int* pivotCount = AllocIntVector(1, n);
    auto done = [&](int result) {
        FreeIntVector(pivotCount, 1, n);
        FreeIntVector(columnIndex, 1, n);
        FreeIntVector(rowIndex, 1, n);
        return result;
    };
    if (!rowIndex || !columnIndex || !pivotCount) return done(CC_ERROR);

    // A pivot this small against the largest element its column had is
    // rounding noise of a singular system, not a value. (Measured per column:
    // the columns of a calibration system differ in scale by many orders.)
    float* columnScale = new (std::nothrow) float[static_cast<size_t>(n) + 1]();
    if (!columnScale) return done(CC_ERROR);
    for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) columnScale[k] = std::fmax(columnScale[k], std::fabs(a[j][k]));
    // For n = 3 this is about 5.7e-6, so in a column whose largest element was 1000 a pivot of
    // 0.0057 or less counts as zero.
    const float relative = 16.0f * static_cast<float>(n) * FLT_EPSILON;
    auto fail = [&]() {
        delete[] columnScale;
        return done(CC_ERROR);
    };

    // Each round takes the largest element among the rows and columns not yet used as pivots, then
    // clears its column in all other rows.
    for (int i = 1; i <= n; ++i) {
        float big = 0.0f;
        int pivotRow = 1, pivotColumn = 1;
        for (int j = 1; j <= n; ++j) {
            if (pivotCount[j] == 1) continue;
            for (int k = 1; k <= n; ++k) {
                if (pivotCount[k] == 0) {
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        pivotRow = j;
                        pivotColumn = k;
                    }
                } else if (pivotCount[k] > 1) {
                    return fail();
                }
            }
        }
        ++pivotCount[pivotColumn];
        // Brings the pivot onto the diagonal by exchanging rows, in b as well. The implied column
        // exchange is only recorded, and undone at the end.
        if (pivotRow != pivotColumn) {
            for (int l = 1; l <= n; ++l) std::swap(a[pivotRow][l], a[pivotColumn][l]);
            for (int l = 1; l <= m; ++l) std::swap(b[pivotRow][l], b[pivotColumn][l]);
        }
        rowIndex[i] = pivotRow;
        columnIndex[i] = pivotColumn;
        float pivot = std::fabs(a[pivotColumn][pivotColumn]);
        if (pivot == 0.0f || pivot <= relative * columnScale[pivotColumn]) return fail();
        float inverse = 1.0f / a[pivotColumn][pivotColumn];
        // Writing 1 before scaling leaves the reciprocal here, so the inverse builds up in the
        // space of a. With n = 1, a = 4 and b = 8 become 0.25 and 2.
        a[pivotColumn][pivotColumn] = 1.0f;
        for (int l = 1; l <= n; ++l) a[pivotColumn][l] *= inverse;
        for (int l = 1; l <= m; ++l) b[pivotColumn][l] *= inverse;
        for (int r = 1; r <= n; ++r) {
            if (r == pivotColumn) continue;
            float factor = a[r][pivotColumn];
            // Zeroed after saving the factor, so the subtraction leaves this column's part of the
            // inverse here.
            a[r][pivotColumn] = 0.0f;
            for (int l = 1; l <= n; ++l) a[r][l] -= a[pivotColumn][l] * factor;
            for (int l = 1; l <= m; ++l) b[r][l] -= b[pivotColumn][l] * factor;
        }
    }
    // Undoes the recorded exchanges on the columns of the inverse, last one first, because each
    // was made on top of those before it. The solutions in b are already in order.
    for (int l = n; l >= 1; --l) {
        if (rowIndex[l] != columnIndex[l]) {
            for (int k = 1; k <= n; ++k) std::swap(a[k][rowIndex[l]], a[k][columnIndex[l]]);
        }
    }
    delete[] columnScale;
    return done(CC_OK);
}
