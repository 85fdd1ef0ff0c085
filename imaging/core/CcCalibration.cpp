/*
 * Maps image points to world points through a 3x3 perspective matrix and keeps a map of the world
 * area each pixel covers. Calibrate solves the matrix from four point pairs and fills the map by
 * sending each pixel's neighbours through ImageToWorldXY; WorldToImage inverts the same matrix.
 * EnsureMap and FreeMap keep the map pointer, its memory block and its size in step, with -1 by -1
 * standing for no map. SaveToFile writes names, matrix, points and map as version 2, and
 * LoadFromFile also accepts version 1.
 */
#include "CcCalibration.h"
#include "LinearSolver.h"
#include "Handles.h"
#include <commdlg.h>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Raised for every object built, so default names start at Calibration1 and are not reused when an
// object goes away.
int g_calibrationCounter = 0;

// A version 1 file has only this first part of the header, and its map follows at byte 392.
const int kVersion1HeaderSize = 392;
const int kMaxMapSide = 65535;
// Pairs of label and pattern, each ended by a NUL. The literal's own terminator adds the second
// NUL that closes the list.
const char kFilter[] = "Calibration Files(*.CAL)\0*.cal\0All Files (*.*)\0*.*\0";

// The save (or open) dialog of calibration files, starting in C:\; chosen
// (MAX_PATH) holds the preset file field and receives the chosen path.
bool RunCalFileDialog(bool save, char* chosen)
{
    // The dialog reads chosen before it opens, so the caller must have put a terminated string
    // there. False covers a cancelled dialog as well as an error.
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = GetFocus();
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = "C:\\";
    ofn.lpstrDefExt = "cal";
    return save ? GetSaveFileNameA(&ofn) != FALSE : GetOpenFileNameA(&ofn) != FALSE;
}

bool ReadAll(HANDLE file, void* buffer, DWORD size)
{
    // At the end of a file ReadFile succeeds with fewer bytes than asked, so the count must be
    // compared too.
    DWORD got = 0;
    return ReadFile(file, buffer, size, &got, nullptr) && got == size;
}

bool WriteAll(HANDLE file, const void* buffer, DWORD size)
{
    DWORD done = 0;
    return WriteFile(file, buffer, size, &done, nullptr) && done == size;
}

// Copies a text field of fixed size, keeping it NUL-terminated.
void CopyField(char* dst, size_t dstSize, const char* src, size_t srcSize)
{
    // Clearing the whole field first provides the terminator and leaves no stray bytes to end up
    // in a saved file. Text that is too long is cut to dstSize - 1.
    std::memset(dst, 0, dstSize);
    size_t len = strnlen(src, srcSize);
    if (len > dstSize - 1) len = dstSize - 1;
    std::memcpy(dst, src, len);
}

} // namespace

CcCalibration::CcCalibration()
    : m_model(2), m_fileVersion(2), m_mapWidth(-1), m_mapHeight(-1), m_mapBlock(nullptr), m_map(nullptr)
{
    m_type = CC_TYPE_CALIBRATION;
    // Indexes 0, 4 and 8 are the diagonal, giving the identity: until calibrated, world and image
    // coordinates are equal.
    for (int i = 0; i < 9; ++i) m_matrix[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    std::memset(m_units, 0, sizeof(m_units));
    std::strcpy(m_units, "Inches");
    for (int i = 0; i < 8; ++i) m_imagePoints[i] = m_worldPoints[i] = 0.0f;
    char name[32];
    std::snprintf(name, sizeof(name), "Calibration%d", ++g_calibrationCounter);
    Rename(name);
}

CcCalibration::~CcCalibration()
{
    FreeMap();
}

void CcCalibration::FreeMap()
{
    // The map pointer belongs to the locked block, so both are dropped together. Calling this
    // without a map is harmless.
    if (m_mapBlock) {
        GlobalUnlock(m_mapBlock);
        GlobalFree(m_mapBlock);
    }
    m_mapBlock = nullptr;
    m_map = nullptr;
    m_mapWidth = m_mapHeight = -1;
}

// Makes m_map fit width by height. A map of the same size is reused with its old contents, so
// callers must overwrite it all; one of another size is freed even if the new size is then
// refused.
bool CcCalibration::EnsureMap(int width, int height)
{
    if (m_map && (width != m_mapWidth || height != m_mapHeight)) FreeMap();
    if (m_map) return true;
    if (width <= 0 || height <= 0 || width > kMaxMapSide || height > kMaxMapSide) return false;
    // The product needs 64 bits, since two sides at the limit give about 17 GB. A 30000x20000 map
    // needs 2,400,000,000 bytes and is refused; 20000x20000 needs 1,600,000,000 and passes.
    uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * sizeof(float);
    if (bytes > 0x7FFFFFFFu) return false;
    GlobalBlock block;
    if (!block.Allocate(static_cast<SIZE_T>(bytes))) return false;
    // The pointer is taken before Release hands the block over; from then on FreeMap has to unlock
    // and free it.
    m_map = block.As<float>();
    m_mapBlock = block.Release();
    m_mapWidth = width;
    m_mapHeight = height;
    return true;
}

// Exactly four pairs are required: each gives two equations, enough for the eight unknown matrix
// entries.
int CcCalibration::Calibrate(const float imagePoints[8], const float worldPoints[8], int count, int width,
                             int height)
{
    if (!imagePoints || !worldPoints || count != 4) return CC_ERROR;
    // memmove permits the caller to pass this object's own point arrays.
    std::memmove(m_imagePoints, imagePoints, sizeof(m_imagePoints));
    std::memmove(m_worldPoints, worldPoints, sizeof(m_worldPoints));

    float** a = AllocMatrix(1, 8, 1, 8);
    float** r = AllocMatrix(1, 8, 1, 1);
    if (!a || !r) {
        FreeMatrix(a, 1, 8, 1, 8);
        FreeMatrix(r, 1, 8, 1, 1);
        return CC_ERROR;
    }
    for (int i = 0; i < 4; ++i) {
        float x = m_imagePoints[2 * i], y = m_imagePoints[2 * i + 1];
        float X = m_worldPoints[2 * i], Y = m_worldPoints[2 * i + 1];
        float* row1 = a[2 * i + 1];
        float* row2 = a[2 * i + 2];
        // Multiplying X = (m0x + m1y + m2) / (m6x + m7y + 1) out gives one row linear in the
        // entries, and Y gives the other. For (10, 20) to (2, 3) the rows are 10 20 1 0 0 0 -20
        // -40 = 2 and 0 0 0 10 20 1 -30 -60 = 3. Element 0 is filler, as the matrices count from
        // 1.
        const float v1[9] = {0, x, y, 1, 0, 0, 0, -X * x, -X * y};
        const float v2[9] = {0, 0, 0, 0, x, y, 1, -Y * x, -Y * y};
        for (int k = 1; k <= 8; ++k) {
            row1[k] = v1[k];
            row2[k] = v2[k];
        }
        r[2 * i + 1][1] = X;
        r[2 * i + 2][1] = Y;
    }
    int solved = GaussJordan(a, 8, r, 1);
    if (solved == CC_OK) {
        for (int k = 0; k < 8; ++k) m_matrix[k] = r[k + 1][1];
        // The matrix is fixed only up to a common factor, so the last entry is set to 1, as the
        // equations assume.
        m_matrix[8] = 1.0f;
    }
    FreeMatrix(a, 1, 8, 1, 8);
    FreeMatrix(r, 1, 8, 1, 1);
    if (solved != CC_OK) return CC_ERROR;

    if (!EnsureMap(width, height)) {
        // The new matrix stays in force here; GetPixelArea answers 1.0 until a map exists.
        FreeMap();
        return CC_ERROR;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float xr, yr, xl, yl, xu, yu, xd, yd;
            // Neighbours of border pixels lie outside the image, at -1 or width, which is fine
            // because they are computed from the matrix and not looked up.
            ImageToWorldXY(static_cast<float>(x + 1), static_cast<float>(y), &xr, &yr);
            ImageToWorldXY(static_cast<float>(x - 1), static_cast<float>(y), &xl, &yl);
            ImageToWorldXY(static_cast<float>(x), static_cast<float>(y + 1), &xu, &yu);
            ImageToWorldXY(static_cast<float>(x), static_cast<float>(y - 1), &xd, &yd);
            float dx = std::sqrt((xr - xl) * (xr - xl) + (yr - yl) * (yr - yl));
            float dy = std::sqrt((xu - xd) * (xu - xd) + (yu - yd) * (yu - yd));
            // Both spans run over two pixels, so their product is four pixel areas. At 0.5 units
            // per pixel dx and dy are 1 and the area is 0.25.
            m_map[x + y * width] = dx * dy / 4.0f;
        }
    }
    return CC_OK;
}

int CcCalibration::ImageToWorld(const float point[2], float result[2])
{
    if (!point || !result) return CC_ERROR;
    // The coordinates are passed by value, so result may be the same array as point.
    return ImageToWorldXY(point[0], point[1], &result[0], &result[1]);
}

int CcCalibration::ImageToWorldXY(float x, float y, float* X, float* Y)
{
    const float* m = m_matrix;
    float u = m[0] * x + m[1] * y + m[2];
    float v = m[3] * x + m[4] * y + m[5];
    // The divisor varies with the position, which is what makes the mapping a perspective one.
    // Where it is 0 the point has no finite world position, and the results are not finite either.
    float w = m[6] * x + m[7] * y + m[8];
    if (X) *X = u / w;
    if (Y) *Y = v / w;
    return CC_OK;
}

int CcCalibration::WorldToImage(float X, float Y, float* x, float* y)
{
    const float* m = m_matrix;
    // The image point solves c·x + g·y = e and h·x + f·y = d.
    float c = X * m[6] - m[0], g = X * m[7] - m[1], e = m[2] - X * m[8];
    float h = Y * m[6] - m[3], f = Y * m[7] - m[4], d = m[5] - Y * m[8];
    float det = c * f - g * h;
    if (x) *x = (e * f - g * d) / det;
    if (y) *y = (c * d - e * h) / det;
    return CC_OK;
}

float CcCalibration::GetPixelArea(int x, int y)
{
    // An area of 1 makes measurements come out in plain pixels where no map value exists.
    if (!m_map || x < 0 || y < 0 || x >= m_mapWidth || y >= m_mapHeight) return 1.0f;
    return m_map[x + y * m_mapWidth];
}

int CcCalibration::GetSize(int* width, int* height)
{
    if (width) *width = m_mapWidth;
    if (height) *height = m_mapHeight;
    return CC_OK;
}

int CcCalibration::SetUnits(const char* text)
{
    if (!text) return CC_ERROR;
    size_t len = strnlen(text, sizeof(m_units));
    // A text that fills the whole field leaves no room for the terminator; it is refused uncut and
    // the old units stay.
    if (len >= sizeof(m_units)) return CC_ERROR;
    std::memset(m_units, 0, sizeof(m_units));
    std::memcpy(m_units, text, len);
    return CC_OK;
}

int CcCalibration::SaveToFile(const char* path)
{
    // Declared outside the branch because path may point into it until the file is created.
    char chosen[MAX_PATH];
    if (!path) {
        if (m_name[0])
            std::snprintf(chosen, sizeof(chosen), "%.*s.cal", MAX_PATH - 5, m_name);
        else
            std::strcpy(chosen, "*.cal");
        if (!RunCalFileDialog(true, chosen)) return CC_ERROR;
        path = chosen;
    }

    CcCalibrationFileHeader header;
    std::memset(&header, 0, sizeof(header));
    header.type = m_type;
    // Saving always writes version 2, even for an object loaded from a version 1 file.
    header.version = 2;
    CopyField(header.name, sizeof(header.name), m_name, sizeof(m_name));
    CopyField(header.units, sizeof(header.units), m_units, sizeof(m_units));
    std::memcpy(header.matrix, m_matrix, sizeof(header.matrix));
    header.mapWidth = m_mapWidth;
    header.mapHeight = m_mapHeight;
    std::memcpy(header.imagePoints, m_imagePoints, sizeof(header.imagePoints));
    std::memcpy(header.worldPoints, m_worldPoints, sizeof(header.worldPoints));

    UniqueHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return CC_ERROR;
    if (!WriteAll(file.Get(), &header, sizeof(header))) return CC_ERROR;
    if (m_mapWidth > 0 && m_mapHeight > 0 && m_map) {
        // The product fits a DWORD because EnsureMap admits no map above 0x7FFFFFFF bytes.
        DWORD bytes = static_cast<DWORD>(m_mapWidth) * static_cast<DWORD>(m_mapHeight) * sizeof(float);
        if (!WriteAll(file.Get(), m_map, bytes)) return CC_ERROR;
    }
    return CC_OK;
}

int CcCalibration::LoadFromFile(const char* path)
{
    char chosen[MAX_PATH];
    if (!path) {
        std::strcpy(chosen, "*.cal");
        if (!RunCalFileDialog(false, chosen)) return CC_ERROR;
        path = chosen;
    }

    UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return CC_ERROR;
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file.Get(), &fileSize)) return CC_ERROR;

    CcCalibrationFileHeader header;
    std::memset(&header, 0, sizeof(header));
    // Type and version lie within the shorter header, so this much is read first to find out which
    // layout the file has.
    if (!ReadAll(file.Get(), &header, kVersion1HeaderSize)) return CC_ERROR;
    if (header.type != m_type) return CC_ERROR;
    int version = 1;
    int mapOffset = kVersion1HeaderSize;
    if (header.version != 1) {
        // For version 2 the whole header is read again from the start. Either way the file
        // position ends up at the first map value.
        if (SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) != 0) return CC_ERROR;
        if (!ReadAll(file.Get(), &header, sizeof(header))) return CC_ERROR;
        if (header.type != m_type || header.version != 2) return CC_ERROR;
        version = 2;
        mapOffset = sizeof(header);
    }
    // A name that fills its whole field has no terminator: it is too long
    // for an object name and the old name stays.
    if (std::memchr(header.name, '\0', sizeof(header.name))) Rename(header.name);
    header.units[sizeof(header.units) - 1] = '\0';
    // Matrix and units are taken over before the map is checked, so a failure further down leaves
    // them in place with no map.
    std::memcpy(m_matrix, header.matrix, sizeof(m_matrix));
    std::memcpy(m_units, header.units, sizeof(m_units));
    // Version 1 carries no points; the object's present ones stay.
    if (version == 2) {
        std::memcpy(m_imagePoints, header.imagePoints, sizeof(m_imagePoints));
        std::memcpy(m_worldPoints, header.worldPoints, sizeof(m_worldPoints));
    }

    int width = header.mapWidth, height = header.mapHeight;
    if (width <= 0 || height <= 0) {
        FreeMap();
    } else {
        // The map must be within range and present in the file.
        uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * sizeof(float);
        if (width > kMaxMapSide || height > kMaxMapSide ||
            static_cast<uint64_t>(fileSize.QuadPart) < mapOffset + bytes) {
            FreeMap();
            return CC_ERROR;
        }
        if (!EnsureMap(width, height)) {
            FreeMap();
            return CC_ERROR;
        }
        if (bytes > 0x7FFFFFFFu || !ReadAll(file.Get(), m_map, static_cast<DWORD>(bytes))) {
            FreeMap();
            return CC_ERROR;
        }
    }
    // Recorded only once everything has loaded, so a failed load keeps the former value.
    m_fileVersion = version;
    return CC_OK;
}
