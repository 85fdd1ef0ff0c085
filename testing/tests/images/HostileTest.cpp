// Hostile BMP files and stream records for the three image classes: every
// truncation and seeded mutations, each checked for a consistent result and
// valid heaps (CTest runs these with Wine's heap checking).
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcGrayImage256.h"
#include "CcPropertyBag.h"
#include "HeapCheck.h"

using host::HeapsValid;
#include "ImageTestUtil.h"
#include "VectorStream.h"

TEST(Hostile, TruncatedAndMutatedBmpFiles)
{
    BoxRecorder boxes;
    const char* files[] = {"ff_gray_40x30.bmp", "ff_bgr24_40x30.bmp", "lib_hsl_40x30.bmp", "narrow_gray.bmp"};
    std::mt19937 rng(1234);
    std::string path = kData + "hostile.bmp";
    for (const char* name : files) {
        std::vector<uint8_t> good = Data(name);
        std::vector<std::vector<uint8_t>> variants;
        for (size_t n = 0; n < good.size(); n += (n < 80 ? 1 : 97)) variants.emplace_back(good.begin(), good.begin() + n);
        for (int k = 0; k < 150; ++k) {
            std::vector<uint8_t> m = good;
            int changes = 1 + static_cast<int>(rng() % 4);
            for (int j = 0; j < changes; ++j) {
                size_t at = rng() % 60;  // the headers
                m[at] = static_cast<uint8_t>(rng());
            }
            if (k % 5 == 0) PutLe32(m, 18 + 4 * (rng() % 2), rng());  // width or height
            if (k % 7 == 0) PutLe32(m, 2, rng());                     // bfSize
            variants.push_back(m);
        }
        for (size_t v = 0; v < variants.size(); ++v) {
            ASSERT_TRUE(WriteFileBytes(path, variants[v]));
            CcGrayImage256 g;
            Cc24BitRGBImage c;
            Cc24BitHSLImage h;
            CcImage* imgs[] = {&g, &c, &h};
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

TEST(Hostile, TruncatedAndMutatedStreamRecords)
{
    std::mt19937 rng(99);
    const char* classes[] = {"CcGrayImage256", "Cc24BitRGBImage", "Cc24BitHSLImage"};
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
                    volatile uint8_t last = static_cast<uint8_t*>(back->GetBits())[static_cast<size_t>(h) * w * back->GetBytesPerPixel() - 1];
                    (void)last;
                }
            } else {
                ASSERT_LT(code, 0);
            }
            // Reading into an existing image as well.
            VectorStream s;
            s.data = variants[v];
            CcObject* fresh = nullptr;
            CcObjectStream::CreateObject(cls, &fresh);
            std::unique_ptr<CcObject> holder(fresh);
            s.ReadObject(fresh);
            ASSERT_TRUE(HeapsValid()) << "variant " << v;
        }
    }
}
