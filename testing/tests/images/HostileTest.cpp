// Hostile BMP files and stream records for the three image classes: every
// truncation and seeded mutations, each checked for a consistent result and
// valid heaps (CTest runs these with Wine's heap checking).
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcBinaryImage.h"
#include "CcGrayImage256.h"
#include "CcGrayImageFloat.h"
#include "CcGrayImageInt16.h"
#include "CcGrayImageInt32.h"
#include "CcPropertyBag.h"
#include "HeapCheck.h"

using host::HeapsValid;
#include "ImageTestUtil.h"
#include "VectorStream.h"

// One scratch file is rewritten for each variant and loaded by seven image classes in turn. A
// damaged file may still load, so either result passes as long as the image agrees with it: pixels
// and a positive size after CC_OK, 0 x 0 after CC_ERROR.
TEST(Hostile, TruncatedAndMutatedBmpFiles)
{
    BoxRecorder boxes;
    const char* files[] = {"ff_gray_40x30.bmp", "ff_bgr24_40x30.bmp", "lib_hsl_40x30.bmp", "narrow_gray.bmp"};
    std::mt19937 rng(1234);
    std::string path = kData + "hostile.bmp";
    for (const char* name : files) {
        std::vector<uint8_t> good = Data(name);
        std::vector<std::vector<uint8_t>> variants;
        // Below 80 bytes every length is tried, starting with an empty file; after that the
        // lengths go 80, 177, 274 and so on. The complete file is left out because n stays below
        // its size.
        for (size_t n = 0; n < good.size(); n += (n < 80 ? 1 : 97)) variants.emplace_back(good.begin(), good.begin() + n);
        for (int k = 0; k < 150; ++k) {
            std::vector<uint8_t> m = good;
            int changes = 1 + static_cast<int>(rng() % 4);
            for (int j = 0; j < changes; ++j) {
                size_t at = rng() % 60;  // the headers
                m[at] = static_cast<uint8_t>(rng());
            }
            // Offset 18 is the BMP width and 22 the height. Overwriting all four bytes gives huge
            // and negative sizes, which single-byte changes reach less often.
            if (k % 5 == 0) PutLe32(m, 18 + 4 * (rng() % 2), rng());  // width or height
            if (k % 7 == 0) PutLe32(m, 2, rng());                     // bfSize
            variants.push_back(m);
        }
        for (size_t v = 0; v < variants.size(); ++v) {
            ASSERT_TRUE(WriteFileBytes(path, variants[v]));
            CcGrayImage256 g;
            Cc24BitRGBImage c;
            Cc24BitHSLImage h;
            CcBinaryImage b;
            CcGrayImageFloat f;
            CcGrayImageInt32 i32;
            CcGrayImageInt16 i16;
            CcImage* imgs[] = {&g, &c, &h, &b, &f, &i32, &i16};
            for (CcImage* img : imgs) {
                int rc = img->LoadBmp(path.c_str());
                int ih = 0, iw = 0;
                img->GetSize(&ih, &iw);
                if (rc == CC_OK) {
                    ASSERT_NE(nullptr, img->GetBits());
                    ASSERT_GT(ih, 0);
                    ASSERT_GT(iw, 0);
                    // Touch the last pixel row: the block must hold every row.
                    volatile uint8_t last = static_cast<uint8_t*>(img->GetBits())[static_cast<size_t>(ih) * iw * img->GetBytesPerPixel() - 1];
                    (void)last;
                } else {
                    ASSERT_EQ(CC_ERROR, rc);
                    ASSERT_EQ(0, ih);
                    ASSERT_EQ(0, iw);
                }
            }
            ASSERT_TRUE(HeapsValid()) << name << " variant " << v;
        }
    }
}

// Each class writes one good record, which is then cut or damaged and read back in two ways: into
// an object that ReadRecord returns, and into an existing one of the class under test.
TEST(Hostile, TruncatedAndMutatedStreamRecords)
{
    BoxRecorder boxes;
    std::mt19937 rng(99);
    // The deep gray images write gray-image records and read them into
    // themselves.
    const char* classes[] = {"CcGrayImage256",   "Cc24BitRGBImage",  "Cc24BitHSLImage", "CcBinaryImage",
                             "CcGrayImageFloat", "CcGrayImageInt32", "CcGrayImageInt16"};
    for (const char* cls : classes) {
        SCOPED_TRACE(cls);
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(cls, &o));
        std::unique_ptr<CcImage> img(static_cast<CcImage*>(o));
        ASSERT_EQ(CC_OK, img->CreateBlank(5, 7, 3, "h"));
        img->GetObjectList()->AddTail(new CcPropertyBag);
        std::vector<uint8_t> good = WriteRecord(img.get());
        std::vector<std::vector<uint8_t>> variants;
        for (size_t n = 0; n < good.size(); n += 7) variants.emplace_back(good.begin(), good.begin() + n);
        // Offsets of the values most worth damaging: sizes and DIB header.
        for (int k = 0; k < 400; ++k) {
            std::vector<uint8_t> m = good;
            int changes = 1 + static_cast<int>(rng() % 3);
            for (int j = 0; j < changes; ++j) m[rng() % m.size()] = static_cast<uint8_t>(rng());
            if (k % 3 == 0) {
                // A random 32-bit value somewhere in the first kilobytes.
                size_t at = rng() % (m.size() < 2000 ? m.size() - 4 : 2000);
                // Even k draws a value below 4096, small enough to pass for a size or count; odd k
                // draws any 32-bit value. So k = 6 gives a small one and k = 3 an arbitrary one.
                PutLe32(m, at, (k % 2) ? rng() : rng() % 4096);
            }
            variants.push_back(m);
        }
        for (size_t v = 0; v < variants.size(); ++v) {
            int code = 0;
            std::unique_ptr<CcImage> back(ReadRecord(variants[v], &code));
            if (code == CC_OK) {
                ASSERT_TRUE(back);
                int h = 0, w = 0;
                back->GetSize(&h, &w);
                if (back->GetBits()) {
                    // The index is computed in size_t because a damaged size could overflow int;
                    // volatile keeps the read from being optimised away. For an undamaged 5 x 7
                    // image with 3 bytes per pixel it is 104.
                    volatile uint8_t last = static_cast<uint8_t*>(back->GetBits())[static_cast<size_t>(h) * w * back->GetBytesPerPixel() - 1];
                    (void)last;
                }
            } else {
                ASSERT_LT(code, 0);
            }
            // Reading into an existing image as well.
            CcObject* fresh = nullptr;
            CcObjectStream::CreateObject(cls, &fresh);
            std::unique_ptr<CcObject> holder(fresh);
            // The result is ignored: whether the read succeeds or stops halfway, the object must
            // still be destructible and the heaps intact.
            ReadRecordInto(variants[v], fresh);
            ASSERT_TRUE(HeapsValid()) << "variant " << v;
        }
    }
}

namespace {

// Loads path into img and checks that the samples are whole and are either
// the side file's (accepted) or the BMP's bytes, then draws and scans them.
void LoadWithSideFile(CcImage* img, const std::string& path, const std::vector<uint8_t>& side,
                      const std::vector<uint8_t>& pixels)
{
    // A damaged side file must not fail the load; the BMP then supplies the samples.
    ASSERT_EQ(CC_OK, img->LoadBmp(path.c_str()));
    int h = 0, w = 0;
    img->GetSize(&h, &w);
    ASSERT_EQ(30, h);
    ASSERT_EQ(40, w);
    size_t bpp = static_cast<size_t>(img->GetBytesPerPixel());
    const uint8_t* s = static_cast<const uint8_t*>(img->GetBits());
    ASSERT_NE(nullptr, s);
    // 1200 is 30 x 40, so a whole side file is 4812 bytes at 4 bytes per sample and 2412 at 2. The
    // size is compared first so that memcmp cannot run past a truncated one.
    bool fromSide = side.size() == 12 + 1200 * bpp && std::memcmp(s, side.data() + 12, 1200 * bpp) == 0;
    bool fromBmp = true;
    for (size_t i = 0; i < 1200 && fromBmp; ++i) {
        // Sample 85 is column 5 of row 2. Byte values are exact in a float, so equality is enough.
        float v = *img->GetPixel(static_cast<int>(i % 40), static_cast<int>(i / 40));
        fromBmp = v == static_cast<float>(pixels[i]);
    }
    ASSERT_TRUE(fromSide || fromBmp);
    HDC screen = GetDC(nullptr);
    RECT r = {0, 0, 40, 30};
    ASSERT_EQ(CC_OK, img->DrawInRect(screen, &r, 102, 2, 0, 0, 1));
    ReleaseDC(nullptr, screen);
    // Accepted float samples can include NaN, yet the range must come out as numbers; infinities
    // are allowed.
    float lo = img->GetMinValue(), hi = img->GetMaxValue();
    ASSERT_FALSE(std::isnan(lo) || std::isnan(hi));
}

}  // namespace

TEST(Hostile, TruncatedAndMutatedSideFiles)
{
    BoxRecorder boxes;
    std::vector<uint8_t> bmp = Data("ff_gray_40x30.bmp");
    // Rows of 40 bytes need no BMP padding, so these bytes line up one to one with the 1200
    // samples.
    std::vector<uint8_t> pixels(bmp.begin() + 1078, bmp.end());
    std::string base = kData + "hostile_side";
    ASSERT_TRUE(WriteFileBytes(base + ".bmp", bmp));
    std::mt19937 rng(4321);
    struct Kind {
        const char* ext;
        int code, bpp;
    } kinds[] = {{".flt", CC_PIXEL_FLOAT, 4}, {".i32", CC_PIXEL_INT32, 4}, {".i16", CC_PIXEL_INT16, 2}};
    // The same patterns serve the integer kinds: 0x80000000 is the lowest int32, and in the 16-bit
    // file 0x7FFFFFFF becomes the two samples -1 and 32767.
    const uint32_t specials[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.ext);
        std::vector<uint8_t> good(12 + 1200 * k.bpp);
        int32_t header[3] = {k.code, 30, 40};
        std::memcpy(good.data(), header, 12);
        for (size_t i = 12; i < good.size(); ++i) good[i] = static_cast<uint8_t>(rng());
        std::vector<std::vector<uint8_t>> variants;
        for (size_t n = 0; n <= good.size(); n += (n < 40 ? 1 : 97)) variants.emplace_back(good.begin(), good.begin() + n);
        for (int v = 0; v < 120; ++v) {
            std::vector<uint8_t> m = good;
            // Picks the code, the height or the width at offset 0, 4 or 8. Even v keeps the value
            // below 64, so it may happen to match.
            if (v % 3 == 0) PutLe32(m, 4 * (rng() % 3), (v % 2) ? rng() : rng() % 64);  // the header
            int changes = 1 + static_cast<int>(rng() % 6);
            for (int j = 0; j < changes; ++j) {
                // The largest offset is 12 + 299 * 4 = 1208, so the four bytes also fit in the
                // 2412-byte 16-bit file.
                size_t at = 12 + (rng() % (1200 / 4)) * 4;
                PutLe32(m, at, specials[rng() % 6]);  // NaN, infinities, extremes
            }
            if (v % 7 == 0) m.push_back(0);
            variants.push_back(m);
        }
        for (size_t v = 0; v < variants.size(); ++v) {
            ASSERT_TRUE(WriteFileBytes(base + k.ext, variants[v]));
            std::unique_ptr<CcImage> img;
            if (k.code == CC_PIXEL_FLOAT) img.reset(new CcGrayImageFloat);
            else if (k.code == CC_PIXEL_INT32) img.reset(new CcGrayImageInt32);
            else img.reset(new CcGrayImageInt16);
            // An ASSERT in a helper only returns from the helper; this wrapper makes the test stop
            // as well.
            ASSERT_NO_FATAL_FAILURE(LoadWithSideFile(img.get(), base + ".bmp", variants[v], pixels)) << "variant " << v;
            ASSERT_TRUE(HeapsValid()) << "variant " << v;
        }
        DeleteFileA((base + k.ext).c_str());
    }
    // Rejecting a side file is silent: none of the loads may show a message box.
    EXPECT_TRUE(boxes.Boxes().empty());
}
