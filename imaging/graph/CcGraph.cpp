/*
 * Holds a graph's settings and converts between graph values and pixels. The constructor fills the
 * settings with defaults and loads the dialog resources; the setters then change the settings and
 * the getters copy them out, skipping null outputs. Axis limits pass through TakeLimits, which
 * keeps minimum and maximum different, because the conversions divide by a unit derived from their
 * distance. PixelX and PixelY apply the shared conversion to the current plot rectangle and
 * limits.
 */
#include "CcGraph.h"
#include "CcMessageBox.h"
#include "GraphPixels.h"
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const wchar_t kResourceLibrary[] = L"KV_GRes.dll";

// COLORREF keeps red in its low byte, so the first entry is red and the third is blue.
const COLORREF kStyleColours[10] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0xFFFF00,
                                    0x8000FF, 0x004080, 0xFF8000, 0x008000, 0x000000};

// Copies at most size - 1 characters of text and ends them with a NUL.
void CopyTitle(char* field, size_t size, const char* text)
{
    // A null text leaves the field as it is, which lets SetTitles change just some of the titles.
    if (!text) return;
    size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// The resource library beside the module that holds this code (a plug-in
// DLL or a program), never one found along the search path. The path is
// handled in UTF-16 throughout: a folder name that the ANSI code page cannot
// hold must not hide the library.
HMODULE LoadResourceLibrary()
{
    HMODULE self = nullptr;
    // The address of a function in this code identifies the module. The reference count is left
    // unchanged, so the handle must not be freed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ValueToPixel), &self))
        return nullptr;
    // Long paths: the buffer grows until the name fits (at most 32767 units).
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(self, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return nullptr;
        // A name that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller value means the path is complete.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        // The size doubles from 260 and reaches 33280 after seven steps, more than the longest
        // path, so the loop ends there.
        if (path.size() >= 32768) return nullptr;
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return nullptr;
    // Keeps the separator, so the library name can be appended directly.
    path.resize(slash + 1);
    path += kResourceLibrary;
    return LoadLibraryW(path.c_str());
}

void AxisMessage(const char* text)
{
    CcMessageBox(GetFocus(), text, "Error", MB_OK);
}

// Makes equal finite limits differ: the maximum grows by 1.0, or, where
// floats are further apart than that (from 2^24 on), to the next float above
// it; at the top of the float range the minimum steps down instead.
void SeparateLimits(float& min, float& max)
{
    float up = max + 1.0f;
    // 16777216 + 1 rounds back to 16777216 in a float, so the maximum moves to 16777218 instead.
    if (up == max) up = std::nextafter(max, HUGE_VALF);
    if (std::isfinite(up))
        max = up;
    else
        min = std::nextafter(min, -HUGE_VALF);
}

// Value units per pixel along an axis, worked out in double so that ranges
// wider than a float still give a finite unit; rounded to a float wherever a
// normal float holds it.
double UnitsPerPixel(int pixelMax, int pixelMin, float valueMin, float valueMax)
{
    double range = static_cast<double>(valueMax) - valueMin;
    // The pixel distance is taken in 64 bits because the difference of two ints can overflow. A
    // distance of zero gives an infinite unit, with which ValueToPixel puts finite values at
    // pixelMin.
    double u = range / static_cast<double>(static_cast<long long>(pixelMax) - pixelMin);
    double magnitude = std::fabs(u);
    // Outside the normal range a float would lose digits or become infinite, so the double is kept
    // there.
    if (u == 0.0 || (magnitude >= FLT_MIN && magnitude <= FLT_MAX)) u = static_cast<float>(u);
    return u;
}

} // namespace

// With pixels 0 to 100 for values 0 to 500 the unit is 5, so the value 12 gives 2.4 and lands on
// pixel 2. Adding pixelMin comes before truncation, so the fraction is dropped from the final
// coordinate.
int ValueToPixel(int pixelMax, int pixelMin, float valueMin, float valueMax, float v)
{
    double u = UnitsPerPixel(pixelMax, pixelMin, valueMin, valueMax);
    return graph_pixels::Truncate((static_cast<double>(v) - valueMin) / u + pixelMin, pixelMin);
}

// Uses the same unit as ValueToPixel, but does not restore what truncation dropped: in that
// example pixel 2 gives 10, not 12.
float PixelToValue(int pixelMax, int pixelMin, float valueMin, float valueMax, int p)
{
    double u = UnitsPerPixel(pixelMax, pixelMin, valueMin, valueMax);
    return graph_pixels::ToFloat(static_cast<double>(static_cast<long long>(p) - pixelMin) * u + valueMin);
}

CcGraph::CcGraph()
    : m_currentCurve(nullptr), m_selectedBP(-1), m_selectedCurve(-1), m_resources(nullptr), m_curves(nullptr),
      m_frameWidth(0), m_frameHeight(0)
{
    m_type = CC_TYPE_GRAPH;
    // Must come before the defaults. Fields not set below stay 0, among them both axis minimums,
    // the crossing point and the exponents, so the axes start as 0 to 500.
    std::memset(&m_s, 0, sizeof(m_s));
    m_s.windowExtX = 1;
    m_s.windowExtY = -1;
    m_s.viewportExtX = 1;
    m_s.viewportExtY = 1;
    m_s.xMax = 500.0f;
    m_s.yMax = 500.0f;
    m_s.xMajorGrid = 1;
    m_s.yMajorGrid = 1;
    m_s.xMajorTicks = m_s.yMajorTicks = 3;
    m_s.xMinorTicks = m_s.yMinorTicks = 3;
    CopyTitle(m_s.xTitle, sizeof(m_s.xTitle), "X Axis");
    CopyTitle(m_s.yTitle, sizeof(m_s.yTitle), "Y Axis");
    CopyTitle(m_s.graphTitle, sizeof(m_s.graphTitle), "Title of Graph");
    m_s.xPrecision = 2;
    m_s.yPrecision = 2;
    for (int i = 0; i < 100; ++i) {
        CurveStyle& style = m_s.styles[i];
        // The ten colours repeat over the hundred styles, so curve 13 has the colour of curve 3.
        style.colour = static_cast<int32_t>(kStyleColours[i % 10]);
        style.penStyle = 0;
        style.width = 1;
        std::snprintf(style.name, sizeof(style.name), "Curve %d", i);
    }
    // May be null, which does not stop construction; the destructor checks for it.
    m_resources = LoadResourceLibrary();
}

CcGraph::~CcGraph()
{
    if (m_resources) FreeLibrary(m_resources);
}

// Keeps only the pointer. The destructor does not delete the list, so its owner must keep it alive
// while the graph uses it.
int CcGraph::SetCurveList(CcList* list)
{
    m_curves = list;
    return CC_OK;
}

// Always returns CC_OK: values that cannot be used are corrected and reported by a message. A
// precision outside 0 to 5 becomes 2, not the nearest bound, so 7 gives 2.
int CcGraph::SetAxes(float xMin, float xMax, float yMin, float yMax, int xExponent, int xPrecision, int yExponent,
                     int yPrecision)
{
    m_s.xExponent = xExponent;
    m_s.xPrecision = xPrecision;
    m_s.yExponent = yExponent;
    m_s.yPrecision = yPrecision;
    const char negative[] = "You cannot have a negative Precision.\n\nPrecision will be set to default.";
    const char tooLarge[] = "A Maximum Precision of 5 is allowed.\n\nPrecision will be set to default.";
    if (m_s.xPrecision < 0) {
        AxisMessage(negative);
        m_s.xPrecision = 2;
    }
    if (m_s.yPrecision < 0) {
        AxisMessage(negative);
        m_s.yPrecision = 2;
    }
    if (m_s.xPrecision > 5) {
        AxisMessage(tooLarge);
        m_s.xPrecision = 2;
    }
    if (m_s.yPrecision > 5) {
        AxisMessage(tooLarge);
        m_s.yPrecision = 2;
    }
    const char equal[] = "The Minimum and Maximum values cannot be equal.";
    // The x axis is handled before the y axis, and each can show its own message.
    if (TakeLimits(m_s.xMin, m_s.xMax, xMin, xMax)) AxisMessage(equal);
    if (TakeLimits(m_s.yMin, m_s.yMax, yMin, yMax)) AxisMessage(equal);
    return CC_OK;
}

// Compares after merging with the current limits, since keeping one of them can make the pair
// equal. With 0 to 500 stored, a NaN minimum and a maximum of 0 give 0 and 0, which become 0 to 1.
// A minimum above the maximum is accepted and reverses the axis.
bool CcGraph::TakeLimits(float& min, float& max, float newMin, float newMax)
{
    if (std::isfinite(newMin)) min = newMin;
    if (std::isfinite(newMax)) max = newMax;
    if (min != max) return false;
    SeparateLimits(min, max);
    return true;
}

int CcGraph::GetAxes(float* xMin, float* xMax, float* yMin, float* yMax, int* xExponent, int* xPrecision,
                     int* yExponent, int* yPrecision) const
{
    if (xMin) *xMin = m_s.xMin;
    if (xMax) *xMax = m_s.xMax;
    if (yMin) *yMin = m_s.yMin;
    if (yMax) *yMax = m_s.yMax;
    if (xExponent) *xExponent = m_s.xExponent;
    if (xPrecision) *xPrecision = m_s.xPrecision;
    if (yExponent) *yExponent = m_s.yExponent;
    if (yPrecision) *yPrecision = m_s.yPrecision;
    return CC_OK;
}

// The crossing is in graph values and is stored as given, even outside the axis limits.
int CcGraph::SetAxisCrossing(float x, float y)
{
    m_s.xCross = x;
    m_s.yCross = y;
    return CC_OK;
}

int CcGraph::GetAxisCrossing(float* x, float* y) const
{
    if (x) *x = m_s.xCross;
    if (y) *y = m_s.yCross;
    return CC_OK;
}

// The arguments run major counts, minor counts, major grid, minor grid, with x before y in each
// pair. All are ints, so the compiler does not notice a swap.
int CcGraph::SetGridMarkings(int xMajorCount, int yMajorCount, int xMinorCount, int yMinorCount, int xMajorGrid,
                             int yMajorGrid, int xMinorGrid, int yMinorGrid)
{
    m_s.xMajorTicks = xMajorCount;
    m_s.yMajorTicks = yMajorCount;
    m_s.xMinorTicks = xMinorCount;
    m_s.yMinorTicks = yMinorCount;
    m_s.xMajorGrid = xMajorGrid;
    m_s.yMajorGrid = yMajorGrid;
    m_s.xMinorGrid = xMinorGrid;
    m_s.yMinorGrid = yMinorGrid;
    return CC_OK;
}

int CcGraph::GetGridMarkings(int* xMajorCount, int* yMajorCount, int* xMinorCount, int* yMinorCount,
                             int* xMajorGrid, int* yMajorGrid, int* xMinorGrid, int* yMinorGrid) const
{
    if (xMajorCount) *xMajorCount = m_s.xMajorTicks;
    if (yMajorCount) *yMajorCount = m_s.yMajorTicks;
    if (xMinorCount) *xMinorCount = m_s.xMinorTicks;
    if (yMinorCount) *yMinorCount = m_s.yMinorTicks;
    if (xMajorGrid) *xMajorGrid = m_s.xMajorGrid;
    if (yMajorGrid) *yMajorGrid = m_s.yMajorGrid;
    if (xMinorGrid) *xMinorGrid = m_s.xMinorGrid;
    if (yMinorGrid) *yMinorGrid = m_s.yMinorGrid;
    return CC_OK;
}

int CcGraph::SetTitles(const char* graphTitle, const char* xTitle, const char* yTitle)
{
    CopyTitle(m_s.graphTitle, sizeof(m_s.graphTitle), graphTitle);
    CopyTitle(m_s.xTitle, sizeof(m_s.xTitle), xTitle);
    CopyTitle(m_s.yTitle, sizeof(m_s.yTitle), yTitle);
    return CC_OK;
}

// No sizes are passed, so each buffer must have room for the whole stored title and its NUL; one
// as large as the settings field is enough.
int CcGraph::GetTitles(char* graphTitle, char* xTitle, char* yTitle) const
{
    if (graphTitle) std::memcpy(graphTitle, m_s.graphTitle, std::strlen(m_s.graphTitle) + 1);
    if (xTitle) std::memcpy(xTitle, m_s.xTitle, std::strlen(m_s.xTitle) + 1);
    if (yTitle) std::memcpy(yTitle, m_s.yTitle, std::strlen(m_s.yTitle) + 1);
    return CC_OK;
}

int CcGraph::PixelX(float v) const
{
    return ValueToPixel(m_s.plotRight, m_s.plotLeft, m_s.xMin, m_s.xMax, v);
}

// The top edge is passed as pixelMin, so yMin maps to plotTop and yMax to plotBottom.
int CcGraph::PixelY(float v) const
{
    return ValueToPixel(m_s.plotBottom, m_s.plotTop, m_s.yMin, m_s.yMax, v);
}
