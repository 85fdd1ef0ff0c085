/*
 * Constant tables that tie each board property to its place in the settings block and each device
 * type to its file extension and description. The property rows are plain data for the code that
 * saves and restores the block, and a compile-time check keeps them inside it. The two lookups
 * share one search and return references to static entries, so a caller frees nothing and a
 * reference stays valid for the life of the program.
 */
#include "BoardSettings.h"

// Columns are offset, size, getter slot, setter slot and apply step. {132, 2, 93, 94, 28} is a
// 16-bit value at byte 132, read through slot 93 and restored through slot 94 in step 28. Step 21
// has no row because it clears the write guard; the guard's own row, setter slot 176, follows in
// step 27, after the rows of steps 22 to 26.
constexpr BoardSettingRow BoardSettingRows[kBoardSettingCount] = {
    {44, 4, 49, 50, 15},   {48, 4, 51, 52, 12},   {52, 4, 53, 54, 18},   {56, 4, 55, 0, 0},
    {60, 2, 57, 0, 0},     {64, 4, 59, 60, 3},    {68, 4, 61, 62, 17},   {72, 4, 63, 64, 16},
    {76, 4, 65, 66, 9},    {80, 4, 67, 68, 8},    {84, 4, 69, 70, 7},    {88, 4, 71, 72, 14},
    {92, 4, 73, 74, 11},   {96, 4, 75, 76, 4},    {104, 4, 79, 80, 29},  {108, 4, 81, 82, 31},
    {112, 4, 83, 84, 2},   {116, 4, 85, 86, 6},   {132, 2, 93, 94, 28},  {136, 4, 95, 96, 19},
    {140, 4, 97, 98, 20},  {144, 4, 99, 100, 13}, {148, 4, 101, 102, 10}, {168, 4, 111, 112, 1},
    {172, 4, 113, 114, 30}, {176, 4, 115, 116, 32}, {180, 4, 117, 118, 5}, {204, 4, 153, 154, 40},
    {208, 4, 155, 156, 43}, {212, 4, 157, 158, 41}, {216, 4, 159, 160, 42}, {220, 4, 161, 162, 39},
    {224, 4, 163, 164, 36}, {228, 4, 165, 166, 37}, {232, 4, 167, 168, 38}, {236, 4, 169, 170, 33},
    {240, 4, 171, 172, 34}, {244, 4, 173, 174, 35}, {248, 2, 175, 176, 27}, {252, 4, 177, 178, 22},
    {256, 4, 179, 180, 24}, {260, 4, 181, 182, 23}, {264, 4, 183, 184, 25}, {268, 4, 185, 186, 26},
    {272, 4, 188, 189, 47}, {276, 2, 190, 191, 44}, {280, 4, 192, 193, 46}, {284, 4, 194, 195, 45},
};

namespace {
constexpr bool RowsFit()
{
    // A 2-byte value also takes up a whole 4-byte place, so the end test adds 4 whatever the size.
    // The last row ends at 284 + 4 = 288 and just passes.
    for (const BoardSettingRow& r : BoardSettingRows)
        if (r.offset < 44 || r.offset % 4 != 0 || r.offset + 4 > 288 || (r.size != 2 && r.size != 4)) return false;
    return true;
}
static_assert(RowsFit(), "every board property lies in bytes 44..287 on a 4-byte boundary");

const BoardModel kModels[] = {
    {32, "KV4464", L"O64", L"KV4464 Config File"},
    {42, "KV4461", L"O61", L"KV4461 Config File"},
    {43, "KV4465", L"O65", L"KV4465 Config File"},
    {44, "KV4462", L"O62", L"KV4462 Config File"},
    {45, "KV4463", L"O63", L"KV4463 Config File"},
    {46, "KV4461QS", L"Q61", L"KV4461QS Config File"},
    {112, "KV447X", L"O7X", L"KV447X Config File"},
    {32896, "KV4470", L"O70", L"KV4470 Config File"},
};
// The null model marks the fallback, so test it before comparing model strings; extension and
// description can be used as they are.
const BoardModel kUnknownModel = {0, nullptr, L"UNK", L"Unknown Config File"};

const BoardModel kDioModels[] = {
    {43, "KV4465", L"D65", L"KV4465 Digital I/O Config File"},
    {44, "KV4462", L"D62", L"KV4462 Digital I/O Config File"},
};
const BoardModel kUnknownDioModel = {0, nullptr, L"UNK", L"Unknown Digital I/O Config File"};

template <size_t N>
const BoardModel& Find(const BoardModel (&models)[N], const BoardModel& unknown, long deviceType)
{
    // The first match wins, so device types must stay unique within a table.
    for (const BoardModel& m : models)
        if (m.deviceType == deviceType) return m;
    return unknown;
}
}  // namespace

const BoardModel& FindDioModel(long deviceType)
{
    return Find(kDioModels, kUnknownDioModel, deviceType);
}

const BoardModel& FindBoardModel(long deviceType)
{
    return Find(kModels, kUnknownModel, deviceType);
}
