// The library objects whose stored forms the checks read: built the same way
// by the sample writer (for the Python reader) and the hostile-input test.
#pragma once
#include "CcCalibration.h"
#include "CcList.h"
#include "CcPropertyBag.h"
#include "DibHelpers.h"
#include "VectorStream.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace samples {

// Pixel patterns, bottom row y = 0 (the Python checker computes the same).
inline uint8_t Gray(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13); }
inline uint8_t Color(int x, int y, int c)
{
    static const int fx[3] = {5, 3, 13}, fy[3] = {11, 17, 7};
    return static_cast<uint8_t>(x * fx[c] + y * fy[c] + c);
}

// An 8-bit DIB of the gray pattern; with colour set, the table is
// (blue i, green 255 - i, red 3i) instead of the gray ramp.
inline void* Dib8(int width, int height, bool colour, HGLOBAL* handle)
{
    void* dib = CreateBlankDib8(height, width, 0, handle);
    if (!dib) return nullptr;
    if (colour) {
        RGBQUAD* table = reinterpret_cast<RGBQUAD*>(DibColorTable(dib, nullptr));
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
    }
    BYTE* bits = DibBits(dib);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bits[y * width + x] = Gray(x, y);
    return dib;
}

inline void* Dib24(int width, int height, HGLOBAL* handle)
{
    void* dib = CreateBlankDib24(height, width, 0, handle);
    if (!dib) return nullptr;
    BYTE* bits = DibBits(dib);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) bits[(y * width + x) * 3 + c] = Color(x, y, c);
    return dib;
}

inline void FreeDib(HGLOBAL handle)
{
    GlobalUnlock(handle);
    GlobalFree(handle);
}

inline std::unique_ptr<CcPropertyBag> Bag()
{
    auto bag = std::make_unique<CcPropertyBag>();
    bag->SetName("props");
    bag->AddInt("CcList::iCurrentObject", -3);
    bag->AddDword("size", 0xDEADBEEF);
    bag->AddValue32("f", 1.25f);
    bag->AddValue64("d", -2.5);
    bag->AddString("IMAGE_NAME", "hello");
    const uint8_t bin[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    bag->AddBinary("bin", bin, 10);
    return bag;
}

// A list "mylist" owning: bag "a", list "inner" (holding bag "leaf"), bag "b";
// item 2 selected, current index 1.
inline std::unique_ptr<CcList> List()
{
    auto list = std::make_unique<CcList>();
    list->SetName("mylist");
    list->SetOwnsObjects(1);
    CcPropertyBag* a = new CcPropertyBag;
    a->SetName("a");
    a->AddInt("x", 1);
    CcList* inner = new CcList;
    inner->SetName("inner");
    inner->SetOwnsObjects(1);
    CcPropertyBag* leaf = new CcPropertyBag;
    leaf->SetName("leaf");
    inner->AddTail(leaf);
    CcPropertyBag* b = new CcPropertyBag;
    b->SetName("b");
    b->AddString("s", "text");
    list->AddTail(a);
    list->AddTail(inner);
    list->AddTail(b);
    list->Select(2);
    list->GetAt(1);
    return list;
}

const float kImagePoints[8] = {10, 10, 630, 12, 600, 470, 20, 460};
const float kWorldPoints[8] = {0, 0, 1000, 0, 1000, 800, 0, 800};

inline std::unique_ptr<CcCalibration> Calibration()
{
    auto cal = std::make_unique<CcCalibration>();
    cal->Calibrate(kImagePoints, kWorldPoints, 4, 5, 3);
    cal->SetUnits("mm");
    cal->SetName("calA");
    return cal;
}

inline std::vector<uint8_t> Body(CcObject& object)
{
    VectorStream s;
    object.WriteTo(&s);
    return s.bytes;
}

inline std::vector<uint8_t> Record(CcObject& object)
{
    VectorStream s;
    s.WriteObject(&object);
    return s.bytes;
}

} // namespace samples
