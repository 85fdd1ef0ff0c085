// The deep gray images (float, 32-bit and 16-bit samples): side files next
// to ffmpeg's BMPs against the statistics and display bytes that Python
// computed from the files, the mapping cases, lookup tables, pixel writes,
// blank images, saving and records.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CcGrayImageFloat.h"
#include "CcGrayImageInt16.h"
#include "CcGrayImageInt32.h"
#include "ImageTestUtil.h"
#include "TestWindow.h"
#include "VectorStream.h"

namespace {

// Each class with its display pixels in view.
template <class Base>
struct Probe : Base {
    const unsigned char* Display() const { return this->m_bits; }
    std::vector<uint8_t> DisplayBytes() const
    {
        int n = this->m_width * this->m_height;
        return std::vector<uint8_t>(this->m_bits, this->m_bits + n);
    }
    const WORD* Indices(int id) const { return static_cast<const WORD*>(this->GetDisplayTable(id)); }
};
typedef Probe<CcGrayImageFloat> FloatProbe;
typedef Probe<CcGrayImageInt32> Int32Probe;
typedef Probe<CcGrayImageInt16> Int16Probe;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Python's expectation for an accepted side file: black and white.
bool Expected(const std::string& name, float* black, float* white)
{
    std::ifstream in(kData + "deep_expect.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string n, b, w;
        fields >> n >> b >> w;
        if (n != name) continue;
        *black = std::strtof(b.c_str(), nullptr);
        *white = std::strtof(w.c_str(), nullptr);
        return true;
    }
    return false;
}

std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// A curve of n pairs whose x values run evenly from x0 to xn and whose y
// values are y(i).
template <class Y>
std::vector<float> Spread(int n, float x0, float xn, Y y)
{
    std::vector<float> c(2 * n);
    for (int i = 0; i < n; ++i) {
        c[2 * i] = x0 + (xn - x0) * float(i) / float(n - 1);
        c[2 * i + 1] = y(i);
    }
    return c;
}

// Sets white and black with auto-scale off through a curve of palette 102.
template <class Img>
void Window(Img& img, float black, float white)
{
    ASSERT_EQ(CC_OK, img.SetAutoScale(0));
    std::vector<float> c = Spread(256, black, white, [](int i) { return float(i); });
    ASSERT_EQ(CC_OK, img.SetLut(102, 0, c.data()));
}

template <class Img, class Sample>
void SetSamples(Img& img, const std::vector<Sample>& values)
{
    ASSERT_EQ(CC_OK, img.CreateBlank(1, int(values.size()), 0, ""));
    Sample* s = static_cast<Sample*>(img.GetBits());
    for (size_t i = 0; i < values.size(); ++i) s[i] = values[i];
    img.MarkModified();
}

// The display bytes of samples after a drawing through slot 8, 9 or 10,
// auto-scaled or in the window from black to white.
template <class Img, class Sample>
std::vector<uint8_t> Mapped(const std::vector<double>& samples, bool autoScale, float black, float white, int slot)
{
    Img img;
    std::vector<Sample> values;
    for (double d : samples) values.push_back(static_cast<Sample>(d));
    SetSamples(img, values);
    if (!autoScale) Window(img, black, white);
    TestWindow win(8, 2);
    HDC dc = GetDC(win.Handle());
    RECT r = {0, 0, 8, 1};
    int rc = slot == 8 ? img.DrawInRect(dc, &r, 100, 1, 0, 0, 1)
                       : slot == 9 ? img.DrawToDC(dc, win.Handle(), 100, 1, 0, 0, 1)
                                   : img.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1);
    ReleaseDC(win.Handle(), dc);
    EXPECT_EQ(CC_OK, rc);
    return img.DisplayBytes();
}

}  // namespace

TEST(DeepGray, FactoryAndNewImages)
{
    BoxRecorder boxes;
    struct Case {
        const char* name;
        int type, bytes;
    } cases[] = {{"CcGrayImageInt16", CC_PIXEL_INT16, 2},
                 {"CcGrayImageInt32", CC_PIXEL_INT32, 4},
                 {"CcGrayImageFloat", CC_PIXEL_FLOAT, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(c.name, &o));
        std::unique_ptr<CcImage> img(static_cast<CcImage*>(o));
        EXPECT_EQ(c.type, img->GetPixelType());
        EXPECT_EQ(c.bytes, img->GetBytesPerPixel());
        // Their records are gray-image records.
        char cls[32];
        ASSERT_EQ(CC_OK, img->GetClassName(cls, sizeof(cls)));
        EXPECT_STREQ("CcGrayImage256", cls);
        // A new image answers its stored statistics and draws nothing.
        EXPECT_EQ(0.0f, img->GetMinValue());
        EXPECT_EQ(255.0f, img->GetMaxValue());
        EXPECT_EQ(1, img->GetAutoScale());
        EXPECT_EQ(nullptr, img->GetBits());
        TestWindow win(8, 8);
        EXPECT_EQ(CC_ERROR, img->DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
        HDC dc = GetDC(win.Handle());
        EXPECT_EQ(CC_ERROR, img->DrawToDC(dc, win.Handle(), 100, 1, 0, 0, 1));
        ReleaseDC(win.Handle(), dc);
        EXPECT_EQ(CC_ERROR, img->SaveBmp((kData + "never_deep.bmp").c_str()));
        float curve[512] = {};
        EXPECT_EQ(CC_ERROR, img->SetLut(102, 0, nullptr));
        EXPECT_EQ(CC_ERROR, img->GetLut(102, 0, nullptr));
        EXPECT_EQ(CC_ERROR, img->GetLut(102, 1, curve));
        EXPECT_EQ(CC_OK, img->SetLut(105, 0, curve));  // not a curve: nothing happens
        EXPECT_EQ(CC_OK, img->SetAutoScale(7));
        EXPECT_EQ(0, img->GetAutoScale());
        img->SetPixel(3.0f);  // nothing remembered
        EXPECT_EQ(-1.0f, *img->GetPixel(0, 0));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(DeepGray, SideFilesFromPythonAgainstPythonsMapping)
{
    BoxRecorder boxes;
    struct Case {
        const char* name;
        const char* ext;
        std::function<CcImage*()> make;
    } cases[] = {
        {"deep16_40x30", "i16", [] { return new Int16Probe; }},
        {"deepf_40x30", "flt", [] { return new FloatProbe; }},
        {"deep32_40x30", "i32", [] { return new Int32Probe; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CcImage> img(c.make());
        ASSERT_EQ(CC_OK, img->SetAutoScale(0));
        ASSERT_EQ(CC_OK, img->LoadBmp((kData + c.name + ".bmp").c_str()));
        EXPECT_STREQ(c.name, img->GetNamePtr());
        EXPECT_EQ(1, img->GetAutoScale());
        std::vector<uint8_t> side = Data((std::string(c.name) + "." + c.ext).c_str());
        size_t bytes = 40 * 30 * size_t(img->GetBytesPerPixel());
        ASSERT_EQ(12 + bytes, side.size());
        EXPECT_TRUE(Bytes(img->GetBits(), bytes) == std::vector<uint8_t>(side.begin() + 12, side.end()));
        float black = 0, white = 0;
        ASSERT_TRUE(Expected(c.name, &black, &white));
        EXPECT_EQ(black, img->GetMinValue());
        EXPECT_EQ(white, img->GetMaxValue());
        std::vector<uint8_t> disp = Data((std::string(c.name) + ".disp").c_str());
        const unsigned char* shown = c.ext[0] == 'f'   ? static_cast<FloatProbe*>(img.get())->Display()
                                     : c.ext[1] == '3' ? static_cast<Int32Probe*>(img.get())->Display()
                                                       : static_cast<Int16Probe*>(img.get())->Display();
        EXPECT_TRUE(Bytes(shown, 1200) == disp);
        // Drawn through the image's own colours, the window shows them.
        TestWindow win(40, 30);
        ASSERT_EQ(CC_OK, img->DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
        std::vector<uint32_t> px = ReadWindow(win.Handle(), 40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(disp[(29 - y) * 40 + x] * 0x010101u, px[y * 40 + x]) << x << "," << y;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(DeepGray, SideFilesThatDoNotFitFallBackSilently)
{
    BoxRecorder boxes;
    std::vector<uint8_t> bmp = Data("ff_gray_40x30.bmp");
    std::vector<uint8_t> pixels(bmp.begin() + 1078, bmp.end());
    ASSERT_EQ(1200u, pixels.size());
    for (const char* name : {"deepswap_40x30", "deeptype_40x30", "deeplong_40x30", "deepshort_40x30",
                             "deepnohead_40x30", "ff_gray_40x30"}) {
        SCOPED_TRACE(name);
        CcGrayImageInt16 img;
        ASSERT_EQ(CC_OK, img.SetAutoScale(0));
        ASSERT_EQ(CC_OK, img.LoadBmp((kData + name + ".bmp").c_str()));
        const uint16_t* s = static_cast<const uint16_t*>(img.GetBits());
        for (int i = 0; i < 1200; ++i) ASSERT_EQ(pixels[i], s[i]) << i;
        EXPECT_EQ(0, img.GetAutoScale());
    }
    // A failed load leaves no pixels and no samples.
    CcGrayImageFloat f;
    ASSERT_EQ(CC_OK, f.CreateBlank(3, 3, 1, ""));
    EXPECT_EQ(CC_ERROR, f.LoadBmp((kData + "ff_bgr24_40x30.bmp").c_str()));
    EXPECT_EQ(nullptr, f.GetBits());
    int h = -1, w = -1;
    f.GetSize(&h, &w);
    EXPECT_EQ(0, h + w);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Could not open DIB file", boxes.Boxes()[0].text);
}

TEST(DeepGray, MappingCases)
{
    struct Case {
        const char* what;
        int cls;  // 0 float, 1 int32, 2 int16
        std::vector<double> samples;
        bool autoScale;
        float black, white;
        std::vector<int> shown;
    } cases[] = {
        {"all equal: white = black", 0, {5, 5, 5, 5}, true, 0, 0, {0, 0, 0, 0}},
        {"float auto-scale", 0, {1, 2, 3, 1.5}, true, 0, 0, {0, 127, 255, 63}},
        {"NaN and infinities", 0, {kNaN, kInf, -kInf, 1, 3}, true, 0, 0, {0, 255, 0, 0, 255}},
        {"16-bit shift path wraps", 2, {4095, 4096, 0, 8191, 16}, false, 0, 4096, {255, 0, 0, 255, 1}},
        {"16-bit general path", 2, {4095, 4096, 0, 2000}, false, 0, 4000, {255, 255, 0, 127}},
        {"16-bit top shift", 2, {65535, 256, 255}, false, 0, 65536, {255, 1, 0}},
        // Auto-scaled to exactly 0 .. 4096 or 0 .. 1024: no shift, no wrap.
        {"16-bit auto-scale to 0..4096", 2, {0, 4096, 2048}, true, 0, 0, {0, 255, 127}},
        {"32-bit auto-scale to 0..1024", 1, {1024, 0, 512}, true, 0, 0, {255, 0, 127}},
        {"32-bit truncated white", 1, {101, 100, 0}, false, 0, 100.7f, {255, 253, 0}},
        {"32-bit shift keeps the sign", 1, {-4, 1023, 1024, 4}, false, 0, 1024, {255, 255, 0, 1}},
        {"32-bit white beyond the range", 1, {2147483647, -1, 0}, false, 0, 1e10f, {54, 0, 0}},
        {"float below black and above white", 0, {-1, 0, 10, 11, 5}, false, 0, 10, {0, 0, 255, 255, 127}},
    };
    int slot = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> got;
        if (c.cls == 0)
            ASSERT_NO_FATAL_FAILURE(got = (Mapped<FloatProbe, float>(c.samples, c.autoScale, c.black, c.white, slot)));
        else if (c.cls == 1)
            ASSERT_NO_FATAL_FAILURE(got = (Mapped<Int32Probe, int32_t>(c.samples, c.autoScale, c.black, c.white, slot)));
        else
            ASSERT_NO_FATAL_FAILURE(got = (Mapped<Int16Probe, uint16_t>(c.samples, c.autoScale, c.black, c.white, slot)));
        EXPECT_EQ(std::vector<uint8_t>(c.shown.begin(), c.shown.end()), got);
        slot = slot == 10 ? 8 : slot + 1;  // every drawing slot converts
    }
}

TEST(DeepGray, StatisticsFollowTheSamples)
{
    FloatProbe f;
    ASSERT_EQ(CC_OK, f.CreateBlank(2, 3, 4, ""));
    EXPECT_EQ(4.0f, f.GetMaxValue());
    f.GetPixel(1, 1);
    f.SetPixel(-3.0f);
    EXPECT_EQ(-3.0f, f.GetMinValue());
    EXPECT_EQ(4.0f, f.GetMaxValue());
    EXPECT_EQ(-3.0f, *f.GetPixel(1, 1));
    f.GetPixel(2, 0);
    f.SetPixel(kNaN);
    EXPECT_TRUE(std::isnan(*f.GetPixel(2, 0)));
    EXPECT_EQ(-3.0f, f.GetMinValue());  // the scan passes over NaN

    // Interpolation between samples beyond 8 bits.
    Int32Probe i;
    ASSERT_NO_FATAL_FAILURE(SetSamples(i, std::vector<int32_t>{1000, 3000, -5000}));
    EXPECT_EQ(2000.0f, *i.GetPixelInterpolated(0.5f, 0.0f));
    EXPECT_EQ(-1000.0f, *i.GetPixelInterpolated(1.5f, 0.0f));
    EXPECT_EQ(-1.0f, *i.GetPixelInterpolated(2.5f, 0.0f));
    EXPECT_EQ(-5000.0f, i.GetMinValue());

    // After a drawing, a same-size blank keeps the old statistics.
    Int32Probe b;
    ASSERT_EQ(CC_OK, b.CreateBlank(2, 2, 9, ""));
    TestWindow win(4, 4);
    ASSERT_EQ(CC_OK, b.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
    ASSERT_EQ(CC_OK, b.CreateBlank(2, 2, 7, ""));
    EXPECT_EQ(7.0f, *b.GetPixel(1, 1));
    EXPECT_EQ(9.0f, b.GetMaxValue());
    // A new size with fill 0 is all black at once; with another fill it is mapped.
    ASSERT_EQ(CC_OK, b.CreateBlank(3, 2, 0, ""));
    EXPECT_EQ(0.0f, b.GetMaxValue());
    EXPECT_EQ(std::vector<uint8_t>(6, 0), b.DisplayBytes());
    Int16Probe s;
    ASSERT_EQ(CC_OK, s.CreateBlank(2, 2, -1, ""));  // the low 16 bits
    EXPECT_EQ(65535.0f, *s.GetPixel(0, 0));
    EXPECT_EQ(65535.0f, s.GetMaxValue());
}

TEST(DeepGray, SetPixelConversions)
{
    struct Case {
        float value;
        int32_t as32;
        uint16_t as16;
    } cases[] = {{7.9f, 7, 7},       {-7.9f, -7, 65529},        {70000.0f, 70000, 4464},
                 {-1.0f, -1, 65535}, {3e9f, 2147483647, 65535}, {-3e9f, -2147483647 - 1, 0},
                 {kNaN, 0, 0},       {kInf, 2147483647, 65535}};
    Int32Probe i;
    Int16Probe s;
    ASSERT_EQ(CC_OK, i.CreateBlank(1, 2, 0, ""));
    ASSERT_EQ(CC_OK, s.CreateBlank(1, 2, 0, ""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        i.GetPixel(1, 0);
        i.SetPixel(c.value);
        EXPECT_EQ(c.as32, static_cast<const int32_t*>(i.GetBits())[1]);
        s.GetPixel(1, 0);
        s.SetPixel(c.value);
        EXPECT_EQ(c.as16, static_cast<const uint16_t*>(s.GetBits())[1]);
    }
    // The overlay takes the truncated value's low 8 bits.
    ASSERT_NE(nullptr, i.GetOverlayBits());
    ASSERT_EQ(CC_OK, i.SetPixelSource(1));
    i.GetPixel(0, 0);
    i.SetPixel(300.7f);
    EXPECT_EQ(44, i.GetOverlayBits()[0]);
    EXPECT_EQ(44.0f, *i.GetPixel(0, 0));
    EXPECT_EQ(0, static_cast<const int32_t*>(i.GetBits())[0]);
}

TEST(DeepGray, LutCurvesWithinAndBeyondTheWindow)
{
    Int16Probe img;
    ASSERT_NO_FATAL_FAILURE(SetSamples(img, std::vector<uint16_t>{0, 100, 200, 255}));
    TestWindow win(8, 2);
    ASSERT_EQ(CC_OK, img.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
    // Auto-scale spread every curve from black 0 to white 255.
    std::vector<float> c104(128);
    ASSERT_EQ(CC_OK, img.GetLut(104, 0, c104.data()));
    EXPECT_NEAR(255.0f, c104[2 * 63], 1e-3);
    EXPECT_NEAR(255.0f / 63, c104[2], 1e-4);
    EXPECT_EQ(std::vector<uint8_t>({0, 100, 200, 255}), img.DisplayBytes());

    // Ends within 0.1 of black and white: only this curve's table changes.
    std::vector<float> neg = Spread(256, 0.05f, 255.05f, [](int i) { return float(255 - i); });
    std::vector<WORD> t103(img.Indices(103), img.Indices(103) + 256);
    ASSERT_EQ(CC_OK, img.SetLut(102, 0, neg.data()));
    EXPECT_EQ(245, img.Indices(102)[10]);
    EXPECT_EQ(0, img.Indices(102)[255]);
    EXPECT_TRUE(std::vector<WORD>(img.Indices(103), img.Indices(103) + 256) == t103);
    std::vector<float> back(512);
    ASSERT_EQ(CC_OK, img.GetLut(102, 0, back.data()));
    EXPECT_EQ(0.05f, back[0]);
    EXPECT_EQ(std::vector<uint8_t>({0, 100, 200, 255}), img.DisplayBytes());

    // The last x one above white: new white, new mapping, every curve respread.
    std::vector<float> moved = Spread(256, 0.0f, 255.0f, [](int i) { return float(255 - i); });
    moved[2 * 255] = 256.0f;
    ASSERT_EQ(CC_OK, img.SetLut(102, 0, moved.data()));
    EXPECT_EQ(std::vector<uint8_t>({0, 99, 199, 254}), img.DisplayBytes());
    ASSERT_EQ(CC_OK, img.GetLut(104, 0, c104.data()));
    EXPECT_NEAR(256.0f, c104[2 * 63], 1e-3);
    EXPECT_NEAR(256.0f / 63, c104[2], 1e-4);
    ASSERT_EQ(CC_OK, img.GetLut(102, 0, back.data()));
    EXPECT_NEAR(256.0f / 255 * 10, back[20], 1e-3);
    EXPECT_EQ(245.0f, back[21]);  // y values stay
    EXPECT_EQ(245, img.Indices(102)[10]);
    for (int v = 128; v < 132; ++v) EXPECT_EQ(32, img.Indices(104)[v]);

    // Colouring reaches the sample curves: a range of samples in red.
    ASSERT_EQ(CC_OK, img.ColorizeRange(nullptr, 100.0f, 120.0f, 255, 0, 0));
    const RGBQUAD* rgb = static_cast<const RGBQUAD*>(img.GetDisplayTable(101));
    EXPECT_EQ(255, rgb[99].rgbRed);
    EXPECT_EQ(0, rgb[99].rgbGreen);
    EXPECT_EQ(rgb[30].rgbRed, rgb[30].rgbGreen);
    ASSERT_EQ(CC_OK, img.EndColorize());
    EXPECT_EQ(99, rgb[99].rgbRed);
    EXPECT_EQ(99, rgb[99].rgbGreen);

    // Without pixels only the curve, white and black are kept.
    FloatProbe none;
    std::vector<float> wide = Spread(256, -50.0f, 50.0f, [](int i) { return float(i); });
    ASSERT_EQ(CC_OK, none.SetLut(101, 2, wide.data()));
    ASSERT_EQ(CC_OK, none.GetLut(101, 2, back.data()));
    EXPECT_EQ(-50.0f, back[0]);
    ASSERT_EQ(CC_OK, none.SetAutoScale(0));
    ASSERT_EQ(CC_OK, none.CreateBlank(1, 3, 50, ""));
    EXPECT_EQ(50.0f, *none.GetPixel(2, 0));
    EXPECT_EQ(std::vector<uint8_t>(3, 255), none.DisplayBytes());  // white 50, black -50
}

TEST(DeepGray, SavedSideFilesAndTheirFailures)
{
    BoxRecorder boxes;
    CcGrayImageFloat f;
    ASSERT_EQ(CC_OK, f.CreateBlank(3, 5, 0, ""));
    float* fs = static_cast<float*>(f.GetBits());
    for (int i = 0; i < 15; ++i) fs[i] = -2.5f + 0.75f * float(i);
    fs[4] = kInf;
    CcGrayImageInt32 i32;
    ASSERT_EQ(CC_OK, i32.CreateBlank(4, 3, 0, ""));
    int32_t* is = static_cast<int32_t*>(i32.GetBits());
    for (int i = 0; i < 12; ++i) is[i] = (i - 6) * 100000007;
    CcGrayImageInt16 i16;
    ASSERT_EQ(CC_OK, i16.CreateBlank(2, 7, 0, ""));
    uint16_t* ss = static_cast<uint16_t*>(i16.GetBits());
    for (int i = 0; i < 14; ++i) ss[i] = uint16_t(i * 4999);
    struct Case {
        CcImage* img;
        const char* name;
        const char* ext;
    } cases[] = {{&f, "deep_out_f", "flt"}, {&i32, "deep_out_i32", "i32"}, {&i16, "deep_out_i16", "i16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int h = 0, w = 0;
        c.img->GetSize(&h, &w);
        size_t bytes = size_t(h) * w * c.img->GetBytesPerPixel();
        ASSERT_EQ(CC_OK, c.img->SaveBmp((kData + c.name + ".bmp").c_str()));
        // image_file_checks parses the side file against these samples.
        ASSERT_TRUE(WriteFileBytes(kData + c.name + ".samples", Bytes(c.img->GetBits(), bytes)));
        // Loaded by the same class, the samples come back.
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(
                             c.ext[0] == 'f' ? "CcGrayImageFloat" : c.ext[1] == '3' ? "CcGrayImageInt32" : "CcGrayImageInt16", &o));
        std::unique_ptr<CcImage> back(static_cast<CcImage*>(o));
        ASSERT_EQ(CC_OK, back->LoadBmp((kData + c.name + ".bmp").c_str()));
        EXPECT_TRUE(Bytes(back->GetBits(), bytes) == Bytes(c.img->GetBits(), bytes));
    }
    EXPECT_TRUE(boxes.Boxes().empty());

    // A side file that takes no bytes fails the save, with the class's text.
    EXPECT_EQ(CC_ERROR, f.SaveBmp((kData + "deepfull_out.bmp").c_str()));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Can't open file for saving floating point image data", boxes.Boxes()[0].text);
    EXPECT_EQ("File I/O Error", boxes.Boxes()[0].caption);
    // A side file that cannot be created, beside a BMP that can.
    boxes.Clear();
    std::string dir = kData + "deep_blocked";
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "\\b.i32").c_str(), nullptr);
    EXPECT_EQ(CC_ERROR, i32.SaveBmp((dir + "\\b.bmp").c_str()));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Can't open file for saving 32-bit image data", boxes.Boxes()[0].text);
    CreateDirectoryA((dir + "\\c.i16").c_str(), nullptr);
    boxes.Clear();
    EXPECT_EQ(CC_ERROR, i16.SaveBmp((dir + "\\c.bmp").c_str()));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Can't open file for saving 16-bit image data", boxes.Boxes()[0].text);
}

TEST(DeepGray, RecordsCarryTheDisplayImage)
{
    // A gray record read into a deep image of another size.
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(5, 7, 0, "g"));
    unsigned char* gp = static_cast<unsigned char*>(g.GetBits());
    for (int i = 0; i < 35; ++i) gp[i] = BYTE(i * 7);
    std::vector<uint8_t> bytes = WriteRecord(&g);
    FloatProbe f;
    ASSERT_EQ(CC_OK, f.CreateBlank(3, 4, 2, ""));
    ASSERT_EQ(CC_OK, ReadRecordInto(bytes, &f));
    int h = 0, w = 0;
    f.GetSize(&h, &w);
    ASSERT_EQ(5, h);
    ASSERT_EQ(7, w);
    const float* fs = static_cast<const float*>(f.GetBits());
    for (int i = 0; i < 35; ++i) ASSERT_EQ(float(gp[i]), fs[i]) << i;
    EXPECT_EQ(float(gp[34]), *f.GetPixel(6, 4));
    TestWindow win(7, 5);
    EXPECT_EQ(CC_OK, f.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));

    // A deep image's record is a gray-image record of its display image.
    Int16Probe d;
    ASSERT_NO_FATAL_FAILURE(SetSamples(d, std::vector<uint16_t>{0, 1000, 2000}));
    ASSERT_EQ(CC_OK, d.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
    int code = 0;
    std::unique_ptr<CcImage> back(ReadRecord(WriteRecord(&d), &code));
    ASSERT_EQ(CC_OK, code);
    EXPECT_EQ(CC_PIXEL_GRAY8, back->GetPixelType());
    EXPECT_TRUE(Bytes(back->GetBits(), 3) == std::vector<uint8_t>({0, 127, 255}));
}

TEST(DeepGray, ClipboardShowsTheDisplayImageAsLastDrawn)
{
    TestWindow win(20, 10);
    Int32Probe img;
    ASSERT_NO_FATAL_FAILURE(SetSamples(img, std::vector<int32_t>{-100000, 0, 100000, 50000}));
    ASSERT_EQ(CC_OK, img.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
    std::vector<uint8_t> shown = img.DisplayBytes();
    EXPECT_EQ(std::vector<uint8_t>({0, 127, 255, 191}), shown);
    // Samples changed after the drawing are not shown until the next one.
    img.GetPixel(0, 0);
    img.SetPixel(100000.0f);
    ASSERT_EQ(CC_OK, img.CopyToClipboard(win.Handle(), 100, nullptr));
    BITMAP info;
    std::vector<uint32_t> px;
    ASSERT_NO_FATAL_FAILURE(ReadClipboardBitmap(win.Handle(), 4, 1, &px, &info));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i] * 0x010101u, px[i] & 0xFFFFFF) << i;
}

// Samples rebuilt from a display image (a record read in, a BMP without a
// side file) are new samples: the statistics are found anew, not kept from
// the samples they replace.
TEST(DeepGray, StatisticsFollowRebuiltSamples)
{
    BoxRecorder boxes;
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(2, 3, 40, "g"));
    static_cast<unsigned char*>(g.GetBits())[4] = 90;
    const std::vector<uint8_t> record = WriteRecord(&g);
    std::vector<uint8_t> bmp = Data("ff_gray_40x30.bmp");
    ASSERT_EQ(1078u + 1200u, bmp.size());
    const uint8_t lo = *std::min_element(bmp.begin() + 1078, bmp.end());
    const uint8_t hi = *std::max_element(bmp.begin() + 1078, bmp.end());
    struct Case {
        const char* what;
        std::function<CcImage*()> make;
    } cases[] = {{"float", [] { return new CcGrayImageFloat; }},
                 {"int32", [] { return new CcGrayImageInt32; }},
                 {"int16", [] { return new CcGrayImageInt16; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool drawn : {false, true}) {
            SCOPED_TRACE(drawn ? "after a drawing" : "after a query");
            std::unique_ptr<CcImage> img(c.make());
            ASSERT_EQ(CC_OK, img->CreateBlank(2, 3, 3000, ""));
            ASSERT_EQ(3000.0f, img->GetMaxValue());   // scanned: the state is 1
            TestWindow win(40, 30);
            if (drawn) {
                ASSERT_EQ(CC_OK, img->DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));   // state 0
            }
            ASSERT_EQ(CC_OK, ReadRecordInto(record, img.get()));
            EXPECT_EQ(40.0f, img->GetMinValue());
            EXPECT_EQ(90.0f, img->GetMaxValue());

            ASSERT_EQ(CC_OK, img->CreateBlank(30, 40, 3000, ""));
            ASSERT_EQ(3000.0f, img->GetMinValue());
            if (drawn) {
                ASSERT_EQ(CC_OK, img->DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
            }
            ASSERT_EQ(CC_OK, img->LoadBmp((kData + "ff_gray_40x30.bmp").c_str()));
            EXPECT_EQ(float(lo), img->GetMinValue());
            EXPECT_EQ(float(hi), img->GetMaxValue());
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// SetPixel marks the samples changed even when the remembered pixel lies
// outside the image: samples written directly before it are scanned.
TEST(DeepGray, SetPixelOutsideStillMarksTheSamplesChanged)
{
    Int32Probe img;
    ASSERT_NO_FATAL_FAILURE(SetSamples(img, std::vector<int32_t>{1, 2, 3}));
    TestWindow win(8, 2);
    ASSERT_EQ(CC_OK, img.DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
    ASSERT_EQ(3.0f, img.GetMaxValue());
    static_cast<int32_t*>(img.GetBits())[1] = 500;
    EXPECT_EQ(-1.0f, *img.GetPixel(-1, 0));
    img.SetPixel(7.0f);
    EXPECT_EQ(500.0f, img.GetMaxValue());
    EXPECT_EQ((std::vector<int32_t>{1, 500, 3}),
              std::vector<int32_t>(static_cast<int32_t*>(img.GetBits()), static_cast<int32_t*>(img.GetBits()) + 3));
}

// The curves are respread from black to white by adding the step again and
// again in single precision (not black + i x step): the x values carry the
// running sum's rounding.
TEST(DeepGray, CurvesRespreadByARunningSum)
{
    const float black = 0.25f, white = 1000.3f;
    FloatProbe img;
    ASSERT_NO_FATAL_FAILURE(SetSamples(img, std::vector<float>{0.0f, 500.0f, 2000.0f}));
    ASSERT_NO_FATAL_FAILURE(Window(img, black, white));
    const struct {
        int palette, channel, pairs;
    } curves[] = {{101, 1, 256}, {102, 0, 256}, {103, 0, 128}, {104, 0, 64}};
    for (const auto& c : curves) {
        SCOPED_TRACE(c.palette);
        std::vector<float> got(2 * c.pairs);
        ASSERT_EQ(CC_OK, img.GetLut(c.palette, c.channel, got.data()));
        const float step = (white - black) / float(c.pairs - 1);
        float x = black;
        int differs = 0;
        for (int i = 0; i < c.pairs; ++i) {
            if (i > 0) x = x + step;
            ASSERT_EQ(x, got[2 * i]) << i;
            differs += x != black + float(i) * step;
        }
        EXPECT_GT(differs, 0) << "the case tells the two ways apart";
    }
}

// A display table entry takes the curve's pair nearest to its sample value
// as long as that pair is nearer than the search bound, the largest of the
// curve's width, |white - black|, |white - xmin| and |xmax - black|; only
// beyond the bound does it fall back to pair 0.
TEST(DeepGray, LookupSearchesAsFarAsWhiteAndBlackReach)
{
    const struct {
        const char* what;
        float first, last;   // the curve's ends: black and white of its window
        int fill;            // a blank of new size: white = black = fill, scale 0
        int chosen;          // the pair every entry takes (its y is its index)
    } cases[] = {
        // Sample value 0, curve 1100 down to 1000: bound |white - xmin| = 1050
        // reaches pair 255 (1000), |xmax - black| would be 950.
        {"bound from white", 1100.0f, 1000.0f, 2050, 255},
        // Curve -1100 up to -1000: bound |xmax - black| = 1050 reaches pair
        // 255 (-1000), |white - xmin| would be 950.
        {"bound from black", -1100.0f, -1000.0f, -2050, 255},
        // Fill 1000 at the curve's low end: the bound (100) is not reached.
        {"beyond the bound", 1100.0f, 1000.0f, 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Int32Probe img;
        ASSERT_NO_FATAL_FAILURE(SetSamples(img, std::vector<int32_t>{1, 2, 3}));
        // The window of the curve, then auto-scale on for the blank.
        ASSERT_EQ(CC_OK, img.SetAutoScale(0));
        std::vector<float> curve = Spread(256, c.first, c.last, [](int i) { return float(i); });
        ASSERT_EQ(CC_OK, img.SetLut(102, 0, curve.data()));
        ASSERT_EQ(CC_OK, img.SetAutoScale(1));
        ASSERT_EQ(CC_OK, img.CreateBlank(2, 2, c.fill, ""));
        ASSERT_EQ(float(c.fill), img.GetMaxValue());
        ASSERT_EQ(CC_OK, img.ApplyLut(102, 0));
        const WORD* table = img.Indices(102);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(c.chosen, table[i]) << i;
    }
}
