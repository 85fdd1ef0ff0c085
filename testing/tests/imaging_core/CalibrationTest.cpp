// Calibration, the linear solver and ".cal" files.
#include <gtest/gtest.h>
#include "AllocCounter.h"
#include "CcCalibration.h"
#include "LinearSolver.h"
#include "ModalDriver.h"
#include "TempFile.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads out the pointer to the per-pixel area map, so that tests can tell whether a calibration
// kept, replaced, loaded or dropped it.
class PeekCalibration : public CcCalibration {
public:
    // Still owned by the calibration; null when there is no map, and out of date once a later
    // Calibrate or LoadFromFile replaces the map.
    const float* Map() const { return m_map; }
};

// x, y pairs of four corners. Used as both image and world points they give the identity; with the
// world side multiplied by k they give a pure scaling by k.
const float kSquare[8] = {0, 0, 100, 0, 100, 100, 0, 100};
// A perspective view of a 1000 x 800 rectangle.
const float kQuadImage[8] = {10, 10, 630, 12, 600, 470, 20, 460};
// Same corner order as kQuadImage, since points are matched by position: image (600, 470) goes
// with world (1000, 800).
const float kQuadWorld[8] = {0, 0, 1000, 0, 1000, 800, 0, 800};

void ExpectMatrixNear(const float* expected, const float* actual, float tolerance)
{
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(expected[i], actual[i], tolerance) << "m" << i;
}

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

} // namespace

TEST(LinearSolverTest, MatricesAreAddressedFromOne)
{
    // The arguments are first and last row, then first and last column, both ends included: rows 1
    // to 3 and columns 1 to 4, twelve elements.
    float** m = AllocMatrix(1, 3, 1, 4);
    ASSERT_NE(nullptr, m);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) {
            EXPECT_EQ(0.0f, m[r][c]);
            m[r][c] = static_cast<float>(r * 10 + c);
        }
    EXPECT_EQ(&m[1][4] + 1, &m[2][1]) << "one contiguous block of elements";
    EXPECT_EQ(34.0f, m[3][4]);
    FreeMatrix(m, 1, 3, 1, 4);
    int* v = AllocIntVector(1, 5);
    ASSERT_NE(nullptr, v);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(0, v[i]);
    FreeIntVector(v, 1, 5);
    // Refused bounds: a last row before the first, a negative first column, about 2^62 elements,
    // which no allocation can meet, and a vector that ends before it begins.
    EXPECT_EQ(nullptr, AllocMatrix(3, 1, 1, 1));
    EXPECT_EQ(nullptr, AllocMatrix(1, 1, -1, 1));
    EXPECT_EQ(nullptr, AllocMatrix(1, 0x7FFFFFFF, 1, 0x7FFFFFFF));
    EXPECT_EQ(nullptr, AllocIntVector(2, 1));
}

TEST(LinearSolverTest, SwappedRowsAreTheirOwnInverse)
{
    float** a = AllocMatrix(1, 2, 1, 2);
    float** b = AllocMatrix(1, 2, 1, 1);
    // The zero at [1][1] can't serve as a pivot, so the solver has to exchange rows or columns.
    // The system reads x2 = 3 and x1 = 4, so the solution is (4, 3).
    a[1][1] = 0;
    a[1][2] = 1;
    a[2][1] = 1;
    a[2][2] = 0;
    b[1][1] = 3;
    b[2][1] = 4;
    // Both matrices are overwritten: a with its inverse, b with the solutions, one per column.
    ASSERT_EQ(CC_OK, GaussJordan(a, 2, b, 1));
    EXPECT_EQ(0.0f, a[1][1]);
    EXPECT_EQ(1.0f, a[1][2]);
    EXPECT_EQ(1.0f, a[2][1]);
    EXPECT_EQ(0.0f, a[2][2]);
    EXPECT_EQ(4.0f, b[1][1]);
    EXPECT_EQ(3.0f, b[2][1]);
    FreeMatrix(a, 1, 2, 1, 2);
    FreeMatrix(b, 1, 2, 1, 1);
}

TEST(LinearSolverTest, InverseAndSolutionsOfA3By3System)
{
    const float input[3][3] = {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}};
    // Inverse worked out by hand: (1/4) [[3,2,1],[2,4,2],[1,2,3]].
    const float inverse[3][3] = {{0.75f, 0.5f, 0.25f}, {0.5f, 1.0f, 0.5f}, {0.25f, 0.5f, 0.75f}};
    float** a = AllocMatrix(1, 3, 1, 3);
    float** b = AllocMatrix(1, 3, 1, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r + 1][c + 1] = input[r][c];
    // Two right-hand sides, one per column: (1, 0, 1) has the solution (1, 1, 1), and (0, 0, 4)
    // has (1, 2, 3).
    const float rhs[3][2] = {{1, 0}, {0, 0}, {1, 4}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) b[r + 1][c + 1] = rhs[r][c];
    ASSERT_EQ(CC_OK, GaussJordan(a, 3, b, 2));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(inverse[r][c], a[r + 1][c + 1], 1e-6f);
        for (int c = 0; c < 2; ++c) {
            float x = 0;
            for (int k = 0; k < 3; ++k) x += inverse[r][k] * rhs[k][c];
            EXPECT_NEAR(x, b[r + 1][c + 1], 1e-6f);
        }
    }
    FreeMatrix(a, 1, 3, 1, 3);
    FreeMatrix(b, 1, 3, 1, 2);
}

TEST(LinearSolverTest, SingularMatricesFail)
{
    // All zero; a second row twice the first, in whole numbers and in fractions that binary floats
    // can't hold exactly; and a matrix whose first pivot is usable but whose second is zero.
    const float cases[][4] = {{0, 0, 0, 0}, {1, 2, 2, 4}, {0.1f, 0.3f, 0.2f, 0.6f}, {3, 0, 0, 0}};
    for (const auto& c : cases) {
        float** a = AllocMatrix(1, 2, 1, 2);
        float** b = AllocMatrix(1, 2, 1, 1);
        a[1][1] = c[0];
        a[1][2] = c[1];
        a[2][1] = c[2];
        a[2][2] = c[3];
        EXPECT_EQ(CC_ERROR, GaussJordan(a, 2, b, 1)) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
        FreeMatrix(a, 1, 2, 1, 2);
        FreeMatrix(b, 1, 2, 1, 1);
    }
    // A new matrix is all zero and so singular. Both matrices are freed again, so a difference in
    // the count comes from memory the failing solver kept.
    int64_t before = LiveAllocations();
    float** a = AllocMatrix(1, 2, 1, 2);
    float** b = AllocMatrix(1, 2, 1, 1);
    GaussJordan(a, 2, b, 1);
    FreeMatrix(a, 1, 2, 1, 2);
    FreeMatrix(b, 1, 2, 1, 1);
    EXPECT_EQ(before, LiveAllocations()) << "work vectors freed on failure";
}

TEST(CcCalibrationTest, FreshCalibration)
{
    PeekCalibration a;
    CcCalibration b;
    EXPECT_EQ(CC_TYPE_CALIBRATION, a.GetType());
    EXPECT_EQ(2, a.GetModel());
    EXPECT_EQ(2, a.GetFileVersion());
    EXPECT_STREQ("Inches", a.GetUnits());
    ExpectMatrixNear(kIdentity, a.GetMatrix(), 0);
    int w = 0, h = 0;
    a.GetSize(&w, &h);
    // -1 by -1 stands for "no map", and the area of a pixel is then 1.
    EXPECT_EQ(-1, w);
    EXPECT_EQ(-1, h);
    EXPECT_EQ(1.0f, a.GetPixelArea(0, 0));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0.0f, a.GetImagePoints()[i] + a.GetWorldPoints()[i]);
    // Named from one counter: consecutive numbers.
    std::string na = a.GetNamePtr(), nb = b.GetNamePtr();
    // The prefix has 11 letters, so substr(11) leaves the number: if a is "Calibration7", b, built
    // right after it, must be "Calibration8".
    ASSERT_EQ(0u, na.find("Calibration"));
    EXPECT_EQ(std::stoi(na.substr(11)) + 1, std::stoi(nb.substr(11)));
    // The identity has no finite quotient form; the image point is the world point.
    float x = -1, y = -1;
    EXPECT_EQ(CC_OK, a.WorldToImage(12.5f, -3.0f, &x, &y));
    EXPECT_EQ(12.5f, x);
    EXPECT_EQ(-3.0f, y);
}

TEST(CcCalibrationTest, Units)
{
    CcCalibration c;
    // The units hold 79 characters plus a terminator. A longer text is refused whole, not cut, and
    // the earlier units stay.
    std::string u79(79, 'u'), u80(80, 'v');
    EXPECT_EQ(CC_OK, c.SetUnits(u79.c_str()));
    EXPECT_EQ(u79, c.GetUnits());
    EXPECT_EQ(CC_ERROR, c.SetUnits(u80.c_str()));
    EXPECT_EQ(u79, c.GetUnits());
    EXPECT_EQ(CC_ERROR, c.SetUnits(nullptr));
}

// A wrong point count is refused before anything is stored; four points that give no solution are
// refused only after they have replaced the old ones. The matrix survives in both cases.
TEST(CcCalibrationTest, RefusedCalibrationsChangeNothingOrOnlyThePoints)
{
    PeekCalibration c;
    ASSERT_EQ(CC_OK, c.Calibrate(kQuadImage, kQuadWorld, 4, 8, 6));
    float before[9];
    std::memcpy(before, c.GetMatrix(), sizeof(before));
    const float other[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    for (int count : {3, 5, 0}) {
        EXPECT_EQ(CC_ERROR, c.Calibrate(other, other, count, 8, 6));
        EXPECT_EQ(0, std::memcmp(kQuadImage, c.GetImagePoints(), sizeof(kQuadImage)));
    }
    EXPECT_EQ(CC_ERROR, c.Calibrate(nullptr, other, 4, 8, 6));
    EXPECT_EQ(CC_ERROR, c.Calibrate(other, nullptr, 4, 8, 6));
    ExpectMatrixNear(before, c.GetMatrix(), 0);

    // Collinear image points: singular, the matrix stays, the points are stored.
    const float collinearSets[][8] = {
        {0, 0, 1, 1, 2, 2, 3, 3},
        {10, 7, 20, 7, 35, 7, 90, 7},
        {5, 5, 15, 25, 25, 45, 40, 75},
    };
    for (const auto& line : collinearSets) {
        EXPECT_EQ(CC_ERROR, c.Calibrate(line, kQuadWorld, 4, 8, 6));
        ExpectMatrixNear(before, c.GetMatrix(), 0);
        EXPECT_EQ(0, std::memcmp(line, c.GetImagePoints(), sizeof(line)));
        EXPECT_EQ(0, std::memcmp(kQuadWorld, c.GetWorldPoints(), sizeof(kQuadWorld)));
    }
}

TEST(CcCalibrationTest, IdentityAndScaledCalibrationsGiveTheirAreas)
{
    struct Case {
        // The factor scales both axes, so the area is its square: with factor 2, the neighbours
        // one pixel to either side lie 4 world units apart in each direction, and 4 * 4 / 4 = 4.
        float factor;
        float area;
    } cases[] = {{1.0f, 1.0f}, {2.0f, 4.0f}, {0.5f, 0.25f}};
    for (const Case& c : cases) {
        PeekCalibration cal;
        float world[8];
        for (int i = 0; i < 8; ++i) world[i] = kSquare[i] * c.factor;
        ASSERT_EQ(CC_OK, cal.Calibrate(kSquare, world, 4, 7, 5));
        const float expected[9] = {c.factor, 0, 0, 0, c.factor, 0, 0, 0, 1};
        ExpectMatrixNear(expected, cal.GetMatrix(), 1e-5f);
        int w = 0, h = 0;
        cal.GetSize(&w, &h);
        EXPECT_EQ(7, w);
        EXPECT_EQ(5, h);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_NEAR(c.area, cal.GetPixelArea(x, y), 1e-4f) << x << "," << y;
        // Columns run from 0 to 6, so 7 is the first past the map; such pixels get 1 whatever the
        // scale.
        EXPECT_EQ(1.0f, cal.GetPixelArea(7, 0)) << "outside the map";
        EXPECT_EQ(1.0f, cal.GetPixelArea(-1, 0));
    }
}

TEST(CcCalibrationTest, PerspectiveRoundTripAndAreaFormula)
{
    PeekCalibration cal;
    ASSERT_EQ(CC_OK, cal.Calibrate(kQuadImage, kQuadWorld, 4, 64, 48));
    // Four point pairs settle the eight unknowns of the matrix exactly, so each corner must land
    // on its world corner; the tolerance only allows for float rounding at coordinates up to 1000.
    for (int i = 0; i < 4; ++i) {
        float X, Y;
        cal.ImageToWorldXY(kQuadImage[2 * i], kQuadImage[2 * i + 1], &X, &Y);
        EXPECT_NEAR(kQuadWorld[2 * i], X, 0.05f);
        EXPECT_NEAR(kQuadWorld[2 * i + 1], Y, 0.05f);
        float p[2] = {kQuadImage[2 * i], kQuadImage[2 * i + 1]}, r[2];
        EXPECT_EQ(CC_OK, cal.ImageToWorld(p, r));
        EXPECT_EQ(X, r[0]);
        EXPECT_EQ(Y, r[1]);
    }
    for (float x = 0; x < 640; x += 53) {
        for (float y = 0; y < 480; y += 41) {
            float X, Y, bx, by;
            cal.ImageToWorldXY(x, y, &X, &Y);
            cal.WorldToImage(X, Y, &bx, &by);
            EXPECT_NEAR(x, bx, 0.02f);
            EXPECT_NEAR(y, by, 0.02f);
        }
    }
    // The map against the area formula computed here in double precision.
    const float* m = cal.GetMatrix();
    auto world = [&](double x, double y, double& X, double& Y) {
        // The divisor changes with the position, which makes the view a perspective one; both
        // coordinates are divided by the same w.
        double w = m[6] * x + m[7] * y + m[8];
        X = (m[0] * x + m[1] * y + m[2]) / w;
        Y = (m[3] * x + m[4] * y + m[5]) / w;
    };
    // Takes in the first and last row and column of the map, where neighbours at -1, 64 or 48 lie
    // outside it but are still mapped by the formula.
    for (int y : {0, 17, 47}) {
        for (int x : {0, 30, 63}) {
            double x1, y1, x2, y2, x3, y3, x4, y4;
            world(x + 1, y, x1, y1);
            world(x - 1, y, x2, y2);
            world(x, y + 1, x3, y3);
            world(x, y - 1, x4, y4);
            // The neighbours on either side are two pixels apart, so each distance covers two
            // pixel sides and the product is divided by 4.
            double area = std::hypot(x1 - x2, y1 - y2) * std::hypot(x3 - x4, y3 - y4) / 4;
            EXPECT_NEAR(area, cal.GetPixelArea(x, y), area * 1e-4) << x << "," << y;
        }
    }
}

TEST(CcCalibrationTest, MapIsReusedForTheSameSize)
{
    PeekCalibration cal;
    ASSERT_EQ(CC_OK, cal.Calibrate(kSquare, kSquare, 4, 6, 4));
    const float* first = cal.Map();
    float world[8];
    for (int i = 0; i < 8; ++i) world[i] = kSquare[i] * 3;
    ASSERT_EQ(CC_OK, cal.Calibrate(kSquare, world, 4, 6, 4));
    // The buffer stays, but its contents must be computed again: a scale of 3 gives areas of 9,
    // not the 1 of the first calibration.
    EXPECT_EQ(first, cal.Map());
    EXPECT_NEAR(9.0f, cal.GetPixelArea(5, 3), 1e-3f);
    ASSERT_EQ(CC_OK, cal.Calibrate(kSquare, world, 4, 3, 9));
    int w, h;
    cal.GetSize(&w, &h);
    EXPECT_EQ(3, w);
    EXPECT_EQ(9, h);
    EXPECT_NEAR(9.0f, cal.GetPixelArea(2, 8), 1e-3f);
    // This failure also drops the old map: the size goes back to -1 and the areas to 1.
    EXPECT_EQ(CC_ERROR, cal.Calibrate(kSquare, world, 4, 0, 9)) << "no map of no pixels";
    cal.GetSize(&w, &h);
    EXPECT_EQ(-1, w);
    EXPECT_EQ(1.0f, cal.GetPixelArea(0, 0));
}

TEST(CcCalibrationTest, SaveAndLoadVersion2)
{
    PeekCalibration cal;
    ASSERT_EQ(CC_OK, cal.Calibrate(kQuadImage, kQuadWorld, 4, 5, 3));
    ASSERT_EQ(CC_OK, cal.SetUnits("mm"));
    ASSERT_EQ(CC_OK, cal.SetName("bench"));
    TempFile file(".cal");
    ASSERT_EQ(CC_OK, cal.SaveToFile(file.Path()));
    std::vector<uint8_t> bytes = file.Read();
    // Header layout: type and version in 8 bytes, the name in 260 at 8, the units in 80 at 268,
    // the matrix in 36 at 348, the map size in 8 at 384, image and world points in 32 each at 392
    // and 424. That makes 456, followed by one float per pixel.
    ASSERT_EQ(456u + 4 * 15, bytes.size());
    int32_t head[2];
    std::memcpy(head, bytes.data(), 8);
    EXPECT_EQ(6, head[0]);
    EXPECT_EQ(2, head[1]);
    EXPECT_STREQ("bench", reinterpret_cast<const char*>(bytes.data() + 8));
    EXPECT_STREQ("mm", reinterpret_cast<const char*>(bytes.data() + 268));
    EXPECT_EQ(Bytes(cal.GetMatrix(), 36), std::vector<uint8_t>(bytes.begin() + 348, bytes.begin() + 384));
    EXPECT_EQ(Bytes(kQuadImage, 32), std::vector<uint8_t>(bytes.begin() + 392, bytes.begin() + 424));
    EXPECT_EQ(Bytes(kQuadWorld, 32), std::vector<uint8_t>(bytes.begin() + 424, bytes.begin() + 456));
    EXPECT_EQ(Bytes(cal.Map(), 60), std::vector<uint8_t>(bytes.begin() + 456, bytes.end()));

    PeekCalibration back;
    ASSERT_EQ(CC_OK, back.LoadFromFile(file.Path()));
    EXPECT_STREQ("bench", back.GetNamePtr());
    EXPECT_STREQ("mm", back.GetUnits());
    EXPECT_EQ(2, back.GetFileVersion());
    ExpectMatrixNear(cal.GetMatrix(), back.GetMatrix(), 0);
    EXPECT_EQ(0, std::memcmp(kQuadImage, back.GetImagePoints(), 32));
    EXPECT_EQ(0, std::memcmp(kQuadWorld, back.GetWorldPoints(), 32));
    int w, h;
    back.GetSize(&w, &h);
    EXPECT_EQ(5, w);
    EXPECT_EQ(3, h);
    EXPECT_EQ(0, std::memcmp(cal.Map(), back.Map(), 60));
}

TEST(CcCalibrationTest, WithoutAMapTheFileIsTheHeaderAlone)
{
    CcCalibration cal;
    TempFile file(".cal");
    ASSERT_EQ(CC_OK, cal.SaveToFile(file.Path()));
    std::vector<uint8_t> bytes = file.Read();
    ASSERT_EQ(456u, bytes.size());
    int32_t size[2];
    // The map size lies at offset 384 in both file versions; -1 by -1 goes with a file that has no
    // map behind the header.
    std::memcpy(size, bytes.data() + 384, 8);
    EXPECT_EQ(-1, size[0]);
    EXPECT_EQ(-1, size[1]);

    // Loading it drops the map of the loading object.
    PeekCalibration other;
    ASSERT_EQ(CC_OK, other.Calibrate(kSquare, kSquare, 4, 4, 4));
    ASSERT_EQ(CC_OK, other.LoadFromFile(file.Path()));
    EXPECT_EQ(nullptr, other.Map());
    EXPECT_EQ(1.0f, other.GetPixelArea(1, 1));
}

TEST(CcCalibrationTest, Version1FileKeepsThePointsAndSavesAsVersion2)
{
    // A version-1 file: the 392-byte header and a 2 x 2 map.
    std::vector<uint8_t> v(392 + 16, 0);
    // Version 1 goes straight from the map size to the map, without the 64 bytes of points that
    // version 2 has between them.
    int32_t head[2] = {6, 1};
    std::memcpy(v.data(), head, 8);
    std::strcpy(reinterpret_cast<char*>(v.data() + 8), "old one");
    std::strcpy(reinterpret_cast<char*>(v.data() + 268), "feet");
    const float matrix[9] = {2, 0, 1, 0, 2, 3, 0, 0, 1};
    std::memcpy(v.data() + 348, matrix, 36);
    int32_t size[2] = {2, 2};
    std::memcpy(v.data() + 384, size, 8);
    // Values the matrix would not give, as a scaling by 2 has an area of 4 everywhere, so finding
    // them later shows that the map came from the file.
    const float map[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    std::memcpy(v.data() + 392, map, 16);
    TempFile file(".cal");
    file.Write(v);

    PeekCalibration cal;
    // Gives the object points, which the file can't supply, and a 3 x 3 map that the file's 2 x 2
    // one must replace.
    ASSERT_EQ(CC_OK, cal.Calibrate(kQuadImage, kQuadWorld, 4, 3, 3));
    ASSERT_EQ(CC_OK, cal.LoadFromFile(file.Path()));
    EXPECT_EQ(1, cal.GetFileVersion());
    EXPECT_STREQ("old one", cal.GetNamePtr());
    EXPECT_STREQ("feet", cal.GetUnits());
    ExpectMatrixNear(matrix, cal.GetMatrix(), 0);
    EXPECT_EQ(0, std::memcmp(kQuadImage, cal.GetImagePoints(), 32)) << "points stay as they were";
    // The map is stored row by row with a width of 2, so pixel (0, 1) is entry 1 * 2 + 0 = 2.
    EXPECT_EQ(3.5f, cal.GetPixelArea(0, 1));
    float X, Y;
    // X = 2 * 1 + 1 = 3 and Y = 2 * 1 + 3 = 5, with a divisor of 1.
    cal.ImageToWorldXY(1, 1, &X, &Y);
    EXPECT_EQ(3.0f, X);
    EXPECT_EQ(5.0f, Y);

    TempFile saved(".cal");
    ASSERT_EQ(CC_OK, cal.SaveToFile(saved.Path()));
    std::vector<uint8_t> out = saved.Read();
    ASSERT_EQ(456u + 16, out.size());
    std::memcpy(head, out.data(), 8);
    EXPECT_EQ(2, head[1]);
    EXPECT_EQ(Bytes(map, 16), std::vector<uint8_t>(out.begin() + 456, out.end()));
}

TEST(CcCalibrationTest, BadFilesAreRefused)
{
    CcCalibration model;
    model.Calibrate(kSquare, kSquare, 4, 2, 2);
    TempFile good(".cal");
    ASSERT_EQ(CC_OK, model.SaveToFile(good.Path()));
    std::vector<uint8_t> base = good.Read();
    ASSERT_EQ(456u + 16, base.size());
    // Copies the good file and overwrites four bytes at one offset: 0 is the type, 4 the version,
    // 384 the map width and 388 its height.
    auto with = [&](size_t at, int32_t value) {
        std::vector<uint8_t> v = base;
        std::memcpy(v.data() + at, &value, 4);
        return v;
    };
    // The cut headers miss by a single byte: 391 of 392 and 455 of 456. In the wrapping case, 2 *
    // 0x40000001 pixels of 4 bytes are 0x200000008 bytes, which 32 bits would shorten to 8, less
    // than the 16 the file really has.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"type id 5", with(0, 5)},
        {"version 3", with(4, 3)},
        {"version 0", with(4, 0)},
        {"short header", std::vector<uint8_t>(base.begin(), base.begin() + 391)},
        {"version 2 header cut", std::vector<uint8_t>(base.begin(), base.begin() + 455)},
        {"map cut short", std::vector<uint8_t>(base.begin(), base.end() - 1)},
        {"map larger than the file", with(384, 1000)},
        {"map far too large", with(384, 0x7FFFFFFF)},
        {"map sizes whose product wraps", with(388, 0x40000001)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        TempFile file(".cal");
        file.Write(c.bytes);
        PeekCalibration cal;
        // Taken after the file and the object exist and just before the load, so that a map
        // allocated by a failing load and not freed raises the count.
        int64_t before = LiveAllocations();
        EXPECT_EQ(CC_ERROR, cal.LoadFromFile(file.Path())) << c.what;
        EXPECT_EQ(before, LiveAllocations()) << c.what;
        int w, h;
        cal.GetSize(&w, &h);
        // Size and map have to agree after a failed load: where no map is held, the size must say
        // so.
        if (!cal.Map()) {
            EXPECT_EQ(-1, w);
            EXPECT_EQ(-1, h);
        }
    }
    CcCalibration cal;
    EXPECT_EQ(CC_ERROR, cal.LoadFromFile("Z:\\no\\such\\file.cal"));
    EXPECT_EQ(CC_ERROR, cal.SaveToFile("Z:\\no\\such\\folder\\x.cal"));
    // Where Z: maps to a Unix root, as under Wine, this device opens and then fails each write as
    // a full disk does, so the error has to be noticed after the opening.
    EXPECT_EQ(CC_ERROR, model.SaveToFile("Z:\\dev\\full")) << "write failures are reported";
}

TEST(CcCalibrationTest, UnterminatedNameIsIgnoredAndUnitsAreCut)
{
    CcCalibration model;
    TempFile file(".cal");
    ASSERT_EQ(CC_OK, model.SaveToFile(file.Path()));
    std::vector<uint8_t> v = file.Read();
    // Both fields are filled to their last byte, so neither text ends inside its field: the name
    // is then dropped, while the units keep 79 characters.
    std::memset(v.data() + 8, 'n', 260);
    std::memset(v.data() + 268, 'u', 80);
    file.Write(v);
    CcCalibration cal;
    ASSERT_EQ(CC_OK, cal.SetName("kept"));
    ASSERT_EQ(CC_OK, cal.LoadFromFile(file.Path()));
    EXPECT_STREQ("kept", cal.GetNamePtr());
    EXPECT_EQ(std::string(79, 'u'), cal.GetUnits());

    // A name of 259 characters fits its field and is taken.
    std::memset(v.data() + 8, 'm', 259);
    v[8 + 259] = 0;
    file.Write(v);
    ASSERT_EQ(CC_OK, cal.LoadFromFile(file.Path()));
    EXPECT_EQ(std::string(259, 'm'), cal.GetNamePtr());
}

TEST(CcCalibrationTest, DialogsWithoutAPath)
{
    CcCalibration cal;
    cal.SetName("dialogcal");
    TempFile file(".cal");
    // Cancel gives -1; a name typed into the dialog is used.
    {
        // Has to exist before the call, since SaveToFile returns only after the dialog has closed.
        ModalDriver cancel([](HWND dlg) { ModalDriver::PressButton(dlg, IDCANCEL); });
        EXPECT_EQ(CC_ERROR, cal.SaveToFile(nullptr));
        // Shows that the dialog came up, so the error stems from Cancel and not from an earlier
        // failure.
        EXPECT_TRUE(cancel.Fired());
    }
    {
        std::string path = file.Path();
        // Filled by the callback while SaveToFile is still waiting, and checked afterwards: the
        // object's name with ".cal" added.
        std::string proposed;
        ModalDriver save([&](HWND dlg) {
            proposed = ModalDriver::ControlText(dlg, 0x480);   // the file name field
            // The name may be in either of two controls: the second is read when the first gives
            // nothing, and both are set to the path below.
            if (proposed.empty()) proposed = ModalDriver::ControlText(dlg, 0x47C);
            ModalDriver::SetControlText(dlg, 0x480, path);
            ModalDriver::SetControlText(dlg, 0x47C, path);
            ModalDriver::PressButton(dlg, IDOK);
        });
        EXPECT_EQ(CC_OK, cal.SaveToFile(nullptr));
        EXPECT_EQ("dialogcal.cal", proposed);
    }
    EXPECT_EQ(456u, file.Read().size());
    {
        ModalDriver cancel([](HWND dlg) { ModalDriver::PressButton(dlg, IDCANCEL); });
        EXPECT_EQ(CC_ERROR, cal.LoadFromFile(nullptr));
    }
}
