// The stored form of a graph's appearance: 3560 bytes of raw fields,
// little-endian, no header or version.
#pragma once
#include <cstddef>
#include <cstdint>

// One entry of a graph's curve-style table.
struct CurveStyle {
    int32_t colour;  // COLORREF 0x00BBGGRR
    int32_t penStyle;
    int32_t width;
    char name[20];   // NUL-terminated
};

struct GraphSettingsFile {
    int32_t windowExtX, windowExtY;
    int32_t viewportExtX, viewportExtY;
    int32_t viewportOrgX, viewportOrgY;  // device position of the axis crossing
    int32_t windowOrgX, windowOrgY;      // logical position of the axis crossing
    float xMin, xCross, xMax;
    float yMin, yCross, yMax;
    int32_t plotLeft, plotTop, plotRight, plotBottom;  // device units
    int32_t xMajorGrid, xMinorGrid, yMajorGrid, yMinorGrid;
    int32_t xMajorTicks, yMajorTicks, xMinorTicks, yMinorTicks;
    char xTitle[80];
    char yTitle[80];
    char graphTitle[80];
    int32_t xExponent, xPrecision, yExponent, yPrecision;
    CurveStyle styles[100];
};

static_assert(sizeof(CurveStyle) == 32, "curve style record is 32 bytes");
static_assert(offsetof(GraphSettingsFile, plotLeft) == 56, "plot rectangle at 56");
static_assert(offsetof(GraphSettingsFile, xMajorGrid) == 72, "grid markings at 72");
static_assert(offsetof(GraphSettingsFile, xTitle) == 104, "titles at 104");
static_assert(offsetof(GraphSettingsFile, xExponent) == 344, "label formats at 344");
static_assert(offsetof(GraphSettingsFile, styles) == 360, "curve styles at 360");
static_assert(sizeof(GraphSettingsFile) == 3560, "graph settings file is 3560 bytes");
