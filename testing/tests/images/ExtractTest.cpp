// Cutting regions out of every image class. The sources are ffmpeg's
// pictures (and the deep samples written beside them); the expected images
// are built from ffmpeg's raw frames and from the row lists that Python
// computed for the ellipses.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcBinaryImage.h"
#include "CcGrayImage256.h"
#include "CcGrayImageFloat.h"
#include "CcGrayImageInt16.h"
#include "CcGrayImageInt32.h"
#include "CcRoiEllipse.h"
#include "CcRoiFreeHand.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiPolyFreeHand.h"
#include "CcRoiRect.h"
#include "ImageTestUtil.h"
#include "TestWindow.h"

namespace {

const int kW = 40, kH = 30;
// The pictures: 40 x 30, and one of odd width whose rows are no multiple of
// 4 bytes in any format.
const int kSizes[2][2] = {{40, 30}, {37, 23}};
typedef std::vector<uint8_t> Bytes;

// Rows of a top-row-first raw frame in the images' order (bottom row first).
Bytes BottomUp(const Bytes& top, int rowBytes)
{
    Bytes out(top.size());
    int rows = static_cast<int>(top.size()) / rowBytes;
    for (int y = 0; y < rows; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * rowBytes],
                    &top[static_cast<size_t>(rows - 1 - y) * rowBytes], rowBytes);
    return out;
}

template <class Sample>
Bytes SampleBytes(Sample v)
{
    Bytes b(sizeof(v));
    std::memcpy(b.data(), &v, sizeof(v));
    return b;
}

enum Layer { kPlain, kHsl, kDeepFloat, kDeepInt32, kDeepInt16 };

// One image class as the tests use it: how to make one, the picture loaded
// into the source and its size, what its pixel data (GetBits, elem bytes a
// pixel) must be after loading, the fill the tests cut with and that fill's
// bytes.
struct ClassCase {
    const char* what;
    int w, h;
    std::function<CcImage*()> make;
    std::string file;
    Bytes data;
    int elem;
    int fill;
    Bytes fillBytes;
    Layer layer;
};

std::vector<ClassCase> Classes(int w = kW, int h = kH)
{
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    Bytes gray = BottomUp(Data(("ff_gray_" + size + ".raw").c_str()), w);
    Bytes bgr = BottomUp(Data(("ff_bgr24_" + size + ".raw").c_str()), w * 3);
    auto side = [&size](const char* kind, const char* ext) {
        Bytes d = Data((std::string(kind) + "_" + size + "." + ext).c_str());
        return d.size() > 12 ? Bytes(d.begin() + 12, d.end()) : Bytes();
    };
    return {
        {"gray", w, h, [] { return new CcGrayImage256; }, "ff_gray_" + size + ".bmp", gray, 1, 200, {200}, kPlain},
        {"binary", w, h, [] { return new CcBinaryImage; }, "ff_gray_" + size + ".bmp", gray, 1, 1, {1}, kPlain},
        {"rgb", w, h, [] { return new Cc24BitRGBImage; }, "ff_bgr24_" + size + ".bmp", bgr, 3, 200,
         {200, 200, 200}, kPlain},
        {"hsl", w, h, [] { return new Cc24BitHSLImage; }, "ff_bgr24_" + size + ".bmp", bgr, 3, 200,
         {200, 200, 200}, kHsl},
        {"float", w, h, [] { return new CcGrayImageFloat; }, "deepf_" + size + ".bmp", side("deepf", "flt"), 4,
         77, SampleBytes(77.0f), kDeepFloat},
        {"int32", w, h, [] { return new CcGrayImageInt32; }, "deep32_" + size + ".bmp", side("deep32", "i32"), 4,
         77, SampleBytes(int32_t(77)), kDeepInt32},
        {"int16", w, h, [] { return new CcGrayImageInt16; }, "deep16_" + size + ".bmp", side("deep16", "i16"), 2,
         77, SampleBytes(uint16_t(77)), kDeepInt16},
    };
}

// A loaded source, its pixel data checked against the independent bytes.
std::unique_ptr<CcImage> Load(const ClassCase& c)
{
    std::unique_ptr<CcImage> img(c.make());
    EXPECT_EQ(CC_OK, img->LoadBmp((kData + c.file).c_str()));
    int h = 0, w = 0;
    img->GetSize(&h, &w);
    EXPECT_EQ(c.h, h);
    EXPECT_EQ(c.w, w);
    EXPECT_EQ(c.data.size(), static_cast<size_t>(c.w) * c.h * c.elem);
    if (img->GetBits() && c.data.size() == static_cast<size_t>(c.w) * c.h * c.elem) {
        EXPECT_EQ(0, std::memcmp(img->GetBits(), c.data.data(), c.data.size())) << c.what << " source";
    }
    img->SetName("frame");
    return img;
}

Bytes Pixels(CcImage* img, int elem)
{
    int h = 0, w = 0;
    img->GetSize(&h, &w);
    const uint8_t* p = static_cast<const uint8_t*>(img->GetBits());
    return p ? Bytes(p, p + static_cast<size_t>(w) * h * elem) : Bytes();
}

Bytes Plane(Cc24BitHSLImage* img)
{
    int h = 0, w = 0;
    img->GetSize(&h, &w);
    const uint8_t* p = img->GetHSLBits();
    return p ? Bytes(p, p + static_cast<size_t>(w) * h * 3) : Bytes();
}

// The plane bytes of a gray value's hue, saturation and lightness.
Bytes GrayHsl(int v)
{
    char hsl[3];
    Cc24BitHSLImage::RGBToHSL(uint8_t(v), uint8_t(v), uint8_t(v), hsl);
    return Bytes(hsl, hsl + 3);
}

// A row list per row of a region; a row without an entry gives no list.
typedef std::map<int, std::vector<int>> Rows;
struct Box {
    int minX, maxY, maxX, minY;
};

// The image a cut must give (w x h pixels of elem bytes): the fill
// everywhere, and for each row y from min y to max y - 1 the first n - 1
// entries x of its list copied from (x, y) of the source (sw x sh pixels),
// where both (x, y) and (x - min x, y - min y) lie inside their images.
Bytes Expected(const Bytes& source, int sw, int sh, int elem, const Bytes& fill, const Rows& rows, Box box, int w,
               int h)
{
    Bytes out(static_cast<size_t>(w) * h * elem);
    for (size_t i = 0; i < out.size(); i += elem) std::memcpy(&out[i], fill.data(), elem);
    for (int y = box.minY; y < box.maxY; ++y) {
        auto it = rows.find(y);
        if (it == rows.end()) continue;
        const std::vector<int>& xs = it->second;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            long long x = xs[i], tx = x - box.minX, ty = y - box.minY;
            if (x < 0 || x >= sw || y < 0 || y >= sh || tx < 0 || tx >= w || ty >= h) continue;
            std::memcpy(&out[static_cast<size_t>(ty * w + tx) * elem],
                        &source[static_cast<size_t>(y * sw + x) * elem], elem);
        }
    }
    return out;
}

// The extremes a deep image must report for its samples (finite ones only).
template <class Sample>
void SampleRange(const Bytes& b, float* lo, float* hi)
{
    bool any = false;
    for (size_t i = 0; i + sizeof(Sample) <= b.size(); i += sizeof(Sample)) {
        Sample s;
        std::memcpy(&s, &b[i], sizeof(s));
        float v = static_cast<float>(s);
        if (!std::isfinite(v)) continue;
        if (!any || v < *lo) *lo = v;
        if (!any || v > *hi) *hi = v;
        any = true;
    }
}

void ExpectRange(CcImage* img, Layer layer, const Bytes& samples)
{
    float lo = 0, hi = 0;
    if (layer == kDeepFloat) SampleRange<float>(samples, &lo, &hi);
    else if (layer == kDeepInt32) SampleRange<int32_t>(samples, &lo, &hi);
    else if (layer == kDeepInt16) SampleRange<uint16_t>(samples, &lo, &hi);
    else return;
    EXPECT_EQ(lo, img->GetMinValue());
    EXPECT_EQ(hi, img->GetMaxValue());
}

// What every successful cut is checked for: class, size, name, pixel data,
// the HSL plane and the deep image's extremes.
void ExpectCut(const ClassCase& c, CcImage* source, CcImage* cut, int w, int h, const Bytes& want,
               const Bytes& wantPlane)
{
    ASSERT_NE(nullptr, cut);
    char sourceClass[64] = "", cutClass[64] = "";
    source->GetClassName(sourceClass, sizeof(sourceClass));
    cut->GetClassName(cutClass, sizeof(cutClass));
    EXPECT_STREQ(sourceClass, cutClass);
    EXPECT_EQ(typeid(*source), typeid(*cut));
    EXPECT_EQ(source->GetPixelType(), cut->GetPixelType());
    int ch = 0, cw = 0;
    cut->GetSize(&ch, &cw);
    EXPECT_EQ(h, ch);
    EXPECT_EQ(w, cw);
    EXPECT_TRUE(Pixels(cut, c.elem) == want) << c.what << ": pixel data";
    if (c.layer == kHsl) {
        EXPECT_TRUE(Plane(static_cast<Cc24BitHSLImage*>(cut)) == wantPlane) << c.what << ": plane";
    }
    ExpectRange(cut, c.layer, want);
}

std::unique_ptr<CcRoiRect> Rect(int left, int top, int right, int bottom)
{
    std::unique_ptr<CcRoiRect> r(new CcRoiRect);
    stImageRect rec = {left, top, right, bottom};
    r->SetData(&rec);
    return r;
}

// The regions and their row lists that Python wrote (contours with their
// point lists).
struct OracleRegion {
    int l, t, r, b;
    Rows rows;
    std::vector<stPOINTS> points;
};

std::vector<OracleRegion> ReadOracle(const char* kind)
{
    std::vector<OracleRegion> out;
    std::ifstream in(kData + "extract_spans.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string k;
        OracleRegion reg;
        head >> k >> reg.l >> reg.t >> reg.r >> reg.b;
        while (std::getline(in, line) && line != "end") {
            std::istringstream row(line);
            if (line.compare(0, 7, "points ") == 0) {
                std::string word;
                int n = 0;
                row >> word >> n;
                reg.points.resize(n);
                for (stPOINTS& pt : reg.points) row >> pt.x >> pt.y;
                continue;
            }
            int y = 0, n = 0;
            row >> y >> n;
            std::vector<int> xs(n);
            for (int& x : xs) row >> x;
            reg.rows[y] = xs;
        }
        if (k == kind) out.push_back(reg);
    }
    return out;
}

// A region that answers from a script: its box, and per row a list (rows
// without one answer NULL) whose count may differ from its length. It
// records the rows asked for.
class ScriptedRoi : public CcRoi {
public:
    ScriptedRoi(Box box, Rows rows, std::map<int, int> counts) : m_box(box), m_rows(rows), m_counts(counts)
    {
        SetName("scripted");
    }
    int* PrepareSpans() override
    {
        m_bounds[0] = m_box.minX;
        m_bounds[1] = m_box.maxY;
        m_bounds[2] = m_box.maxX;
        m_bounds[3] = m_box.minY;
        return m_bounds;
    }
    int* GetRowSpan(int y, int* count) override
    {
        asked.push_back(y);
        auto it = m_rows.find(y);
        if (it == m_rows.end()) {
            *count = 5;  // a count with no list: nothing to read
            return nullptr;
        }
        auto c = m_counts.find(y);
        *count = c != m_counts.end() ? c->second : static_cast<int>(it->second.size());
        return it->second.data();
    }
    std::vector<int> asked;

private:
    Box m_box;
    Rows m_rows;
    std::map<int, int> m_counts;
};

// The same class with a size it cannot be made in: a blank image of its
// width cannot be created, so a cut of that width fails in its creation.
// No pixel is ever read.
template <class Base>
class Oversized : public Base {
public:
    Oversized()
    {
        this->m_width = 70000;
        this->m_height = 1;
        this->m_dib = &m_header;
        this->m_bits = m_byte;
    }
    ~Oversized() override
    {
        this->m_width = this->m_height = 0;
        this->m_dib = nullptr;
        this->m_bits = nullptr;
    }

protected:
    BITMAPINFOHEADER m_header = {};
    unsigned char m_byte[4] = {};
};

class OversizedHsl : public Oversized<Cc24BitHSLImage> {
public:
    OversizedHsl() { m_plane = m_byte; }
    ~OversizedHsl() override { m_plane = nullptr; }
};

template <class Deep>
class OversizedDeep : public Oversized<Deep> {
public:
    OversizedDeep()
    {
        this->m_samples = reinterpret_cast<typename Deep::Sample*>(this->m_byte);
        this->m_sampleCount = 70000;
    }
    ~OversizedDeep() override
    {
        this->m_samples = nullptr;
        this->m_sampleCount = 0;
    }
};

}  // namespace

// The rectangle from column 10 to 18 and row 5 to 20: aligned 12 pixels
// wide, columns 0 to 7 from source columns 10 to 17 and the last 4 the fill;
// unaligned 8 wide. 15 rows from rows 5 to 19.
TEST(Extract, RectangleWithAndWithoutAlignInEveryClass)
{
    BoxRecorder boxes;
    auto rect = Rect(10, 20, 18, 5);
    for (const auto& size : kSizes)
    for (const ClassCase& c : Classes(size[0], size[1])) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.w << "x" << c.h);
        auto source = Load(c);
        Bytes sourcePlane = c.layer == kHsl ? Plane(static_cast<Cc24BitHSLImage*>(source.get())) : Bytes();
        for (int align : {1, 0}) {
            SCOPED_TRACE(align);
            const int w = align ? 12 : 8, h = 15;
            Bytes want, wantPlane;
            for (int ty = 0; ty < h; ++ty)
                for (int tx = 0; tx < w; ++tx) {
                    size_t from = static_cast<size_t>((5 + ty) * c.w + 10 + tx);
                    for (int k = 0; k < c.elem; ++k)
                        want.push_back(tx < 8 ? c.data[from * c.elem + k] : c.fillBytes[k]);
                    if (c.layer == kHsl) {
                        Bytes fillPlane = GrayHsl(c.fill);
                        for (int k = 0; k < 3; ++k)
                            wantPlane.push_back(tx < 8 ? sourcePlane[from * 3 + k] : fillPlane[k]);
                    }
                }
            std::unique_ptr<CcImage> cut(source->ExtractRoi(rect.get(), c.fill, align));
            ExpectCut(c, source.get(), cut.get(), w, h, want, wantPlane);
        }
        // The source is unchanged.
        EXPECT_TRUE(Pixels(source.get(), c.elem) == c.data);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Cuts of every class through regions that Python described, with and
// without align, against Python's row lists. region(e) gives the region.
void CutOracleRegions(const std::vector<OracleRegion>& regions,
                      const std::function<std::unique_ptr<CcRoi>(const OracleRegion&)>& region)
{
    BoxRecorder boxes;
    for (const auto& size : kSizes)
    for (const ClassCase& c : Classes(size[0], size[1])) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.w << "x" << c.h);
        auto source = Load(c);
        Bytes sourcePlane = c.layer == kHsl ? Plane(static_cast<Cc24BitHSLImage*>(source.get())) : Bytes();
        for (const OracleRegion& e : regions) {
            std::unique_ptr<CcRoi> roi = region(e);
            for (int align : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << e.l << " " << e.t << " " << e.r << " " << e.b << " align " << align);
                int w = align ? (e.r - e.l) / 4 * 4 + 4 : e.r - e.l, h = e.t - e.b;
                std::unique_ptr<CcImage> cut(source->ExtractRoi(roi.get(), c.fill, align));
                if (w > c.w || h > c.h) {
                    EXPECT_EQ(nullptr, cut.get());
                    continue;
                }
                Box box = {e.l, e.t, e.r, e.b};
                Bytes want = Expected(c.data, c.w, c.h, c.elem, c.fillBytes, e.rows, box, w, h);
                Bytes wantPlane =
                    c.layer == kHsl ? Expected(sourcePlane, c.w, c.h, 3, GrayHsl(c.fill), e.rows, box, w, h) : Bytes();
                ExpectCut(c, source.get(), cut.get(), w, h, want, wantPlane);
                // Something was cut and something was filled.
                EXPECT_NE(Expected(c.data, c.w, c.h, c.elem, c.fillBytes, Rows(), box, w, h), want);
            }
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Ellipses inside, partly outside and as large as the picture.
TEST(Extract, EllipsesAgainstPythonsRowLists)
{
    std::vector<OracleRegion> ellipses = ReadOracle("ellipse");
    ASSERT_EQ(4u, ellipses.size());
    CutOracleRegions(ellipses, [](const OracleRegion& e) {
        std::unique_ptr<CcRoi> roi(new CcRoiEllipse);
        stImageEllipse rec = {e.l, e.t, e.r, e.b};
        roi->SetData(&rec);
        return roi;
    });
}

// A contour of the given kind with Python's point list.
template <class Kind>
std::unique_ptr<CcRoi> ContourOf(const OracleRegion& e)
{
    std::unique_ptr<CcRoi> roi(new Kind);
    stImageFreeHand rec = {0, 0, 0, static_cast<int>(e.points.size()), const_cast<stPOINTS*>(e.points.data()),
                           nullptr};
    EXPECT_EQ(CC_OK, roi->SetData(&rec));
    return roi;
}

// Closed contours, both kinds: the contour's pixels and its inside are cut,
// the fill stays outside it (between the arms of the U, beyond the slanted
// sides, on the single-pixel rows at the tips).
TEST(Extract, ClosedContoursAgainstPythonsRowLists)
{
    std::vector<OracleRegion> contours = ReadOracle("contour");
    ASSERT_EQ(2u, contours.size());
    for (const OracleRegion& e : contours) {
        std::unique_ptr<CcRoi> roi = ContourOf<CcRoiPolyFreeHand>(e);
        const int* box = roi->PrepareSpans();
        ASSERT_NE(nullptr, box);
        EXPECT_EQ((std::vector<int>{e.l, e.t, e.r, e.b}), std::vector<int>(box, box + 4));
    }
    // Between the U's arms is outside, its arms inside.
    const OracleRegion& u = contours[0];
    ASSERT_TRUE(u.rows.count(20));
    const std::vector<int>& row = u.rows.at(20);
    EXPECT_TRUE(std::find(row.begin(), row.end(), 16) == row.end());
    EXPECT_TRUE(std::find(row.begin(), row.end(), 5) != row.end());
    {
        SCOPED_TRACE("polygon");
        CutOracleRegions(contours, ContourOf<CcRoiPolyFreeHand>);
    }
    {
        SCOPED_TRACE("free-hand outline");
        CutOracleRegions(contours, ContourOf<CcRoiFreeHand>);
    }
}

// The box against the picture's 40 x 30 pixels: the unaligned width is the
// span, the aligned one the next multiple of 4 above it, even for a span
// that is already one.
TEST(Extract, BoxSizesAgainstThePicture)
{
    BoxRecorder boxes;
    struct Case {
        Box box;
        int align;
        int w, h;  // 0: no image
    } cases[] = {
        {{0, 30, 40, 0}, 0, 40, 30},   // the whole picture
        {{0, 31, 40, 0}, 0, 0, 0},     // one row too many
        {{0, 30, 41, 0}, 0, 0, 0},     // one column too many
        {{-1, 30, 40, 0}, 0, 0, 0},    // one column too many, on the left
        {{0, 30, 40, -1}, 0, 0, 0},    // one row too many, below
        {{2, 30, 39, 0}, 1, 40, 30},   // span 37 aligned: 40
        {{0, 30, 36, 0}, 1, 40, 30},   // span 36 aligned: 40, not 36
        {{0, 30, 40, 0}, 1, 0, 0},     // span 40 aligned: 44
        {{3, 9, 12, 1}, 1, 12, 8},     // span 9 aligned: 12
    };
    for (const ClassCase& c : Classes()) {
        SCOPED_TRACE(c.what);
        auto source = Load(c);
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.box.minX << " " << k.box.maxY << " " << k.box.maxX << " "
                                            << k.box.minY << " align " << k.align);
            auto rect = Rect(k.box.minX, k.box.maxY, k.box.maxX, k.box.minY);
            ASSERT_NE(nullptr, rect->PrepareSpans());
            int64_t before = LiveAllocations();
            std::unique_ptr<CcImage> cut(source->ExtractRoi(rect.get(), c.fill, k.align));
            if (!k.w) {
                EXPECT_EQ(nullptr, cut.get());
                EXPECT_EQ(before, LiveAllocations()) << "nothing created";
                continue;
            }
            Rows rows;
            for (int y = k.box.minY; y <= k.box.maxY; ++y)
                for (int x = k.box.minX; x <= k.box.maxX; ++x) rows[y].push_back(x);
            Bytes want = Expected(c.data, c.w, c.h, c.elem, c.fillBytes, rows, k.box, k.w, k.h);
            if (c.layer != kHsl) {
                ExpectCut(c, source.get(), cut.get(), k.w, k.h, want, Bytes());
            } else {
                Bytes plane = Plane(static_cast<Cc24BitHSLImage*>(source.get()));
                ExpectCut(c, source.get(), cut.get(), k.w, k.h, want,
                          Expected(plane, c.w, c.h, 3, GrayHsl(c.fill), rows, k.box, k.w, k.h));
            }
        }
        // The whole picture unaligned is the picture itself.
        auto whole = Rect(0, 30, 40, 0);
        std::unique_ptr<CcImage> cut(source->ExtractRoi(whole.get(), c.fill, 0));
        ASSERT_NE(nullptr, cut.get());
        EXPECT_TRUE(Pixels(cut.get(), c.elem) == c.data);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The new image is named "<image>-<region>", cut to the 259 characters a
// name holds.
TEST(Extract, NameJoinsImageAndRegion)
{
    BoxRecorder boxes;
    const std::string a200(200, 'a'), b200(200, 'b'), a259(259, 'a'), b259(259, 'b');
    struct Case {
        std::string image, region, want;
    } cases[] = {
        {"frame", "Rect.1", "frame-Rect.1"},
        {a200, b200, (a200 + "-" + b200).substr(0, 259)},
        {a259, b259, a259},
        {"", "", "-"},
    };
    for (const ClassCase& c : Classes()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CcImage> source(c.make());
        ASSERT_EQ(CC_OK, source->CreateBlank(20, 20, 3, "x"));
        for (const Case& k : cases) {
            auto rect = Rect(2, 9, 6, 3);
            ASSERT_EQ(CC_OK, rect->SetName(k.region.c_str()));
            ASSERT_EQ(CC_OK, source->SetName(k.image.c_str()));
            ASSERT_EQ(k.image, source->GetNamePtr());
            ASSERT_EQ(k.region, rect->GetNamePtr());
            std::unique_ptr<CcImage> cut(source->ExtractRoi(rect.get(), 0, 0));
            ASSERT_NE(nullptr, cut.get());
            EXPECT_EQ(k.want, cut->GetNamePtr());
        }
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// No region, a region without a box, and boxes without area: nothing is
// created and no message is shown.
TEST(Extract, NoRegionAndEmptyBoxesCreateNothing)
{
    BoxRecorder boxes;
    std::vector<std::pair<const char*, std::unique_ptr<CcRoi>>> regions;
    regions.emplace_back("no region", nullptr);
    regions.emplace_back("no box", std::unique_ptr<CcRoi>(new CcRoi));
    auto add = [&](const char* what, CcRoi* roi, const void* record) {
        roi->SetData(record);
        regions.emplace_back(what, std::unique_ptr<CcRoi>(roi));
    };
    stSubPixelImagePoint point = {12.5f, 7.25f};
    add("point", new CcRoiPoint, &point);
    stImageLine horizontal = {3, 8, 30, 8}, vertical = {9, 2, 9, 25}, slanted = {3, 4, 30, 20};
    add("horizontal line", new CcRoiLine, &horizontal);
    add("vertical line", new CcRoiLine, &vertical);
    stImageRect row = {4, 6, 20, 6}, column = {7, 20, 7, 2}, inverted = {20, 5, 4, 15};
    add("one-row rectangle", new CcRoiRect, &row);
    add("one-column rectangle", new CcRoiRect, &column);
    add("rectangle inside out", new CcRoiRect, &inverted);
    add("ellipse inside out", new CcRoiEllipse, &inverted);
    add("flat ellipse", new CcRoiEllipse, &row);
    for (const ClassCase& c : Classes()) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CcImage> source(c.make());
        ASSERT_EQ(CC_OK, source->CreateBlank(30, 40, 5, "src"));
        for (auto& r : regions) {
            SCOPED_TRACE(r.first);
            for (int align : {0, 1}) {
                int64_t before = LiveAllocations();
                EXPECT_EQ(nullptr, source->ExtractRoi(r.second.get(), 0, align));
                EXPECT_EQ(before, LiveAllocations());
            }
        }
        // A slanted line has a box: it cuts.
        CcRoiLine line;
        line.SetData(&slanted);
        std::unique_ptr<CcImage> cut(source->ExtractRoi(&line, 0, 0));
        ASSERT_NE(nullptr, cut.get());
        int h = 0, w = 0;
        cut->GetSize(&h, &w);
        EXPECT_EQ(16, h);
        EXPECT_EQ(27, w);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    // A bare image cuts nothing, without a message.
    CcImage bare;
    auto rect = Rect(0, 5, 5, 0);
    EXPECT_EQ(nullptr, bare.ExtractRoi(rect.get(), 0, 0));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A binary image keeps only the labels as its fill: any other fill gives 0.
TEST(Extract, BinaryFillOtherThanALabelBecomesZero)
{
    BoxRecorder boxes;
    CcBinaryImage source;
    ASSERT_EQ(CC_OK, source.LoadBmp((kData + "ff_gray_40x30.bmp").c_str()));
    auto rect = Rect(10, 20, 18, 5);
    const std::pair<int, int> fills[] = {{7, 0}, {1, 1}, {0, 0}, {-1, 0}, {257, 0}};
    for (auto fill : fills) {
        SCOPED_TRACE(fill.first);
        std::unique_ptr<CcImage> cut(source.ExtractRoi(rect.get(), fill.first, 1));
        ASSERT_NE(nullptr, cut.get());
        Bytes px = Pixels(cut.get(), 1);
        ASSERT_EQ(12u * 15u, px.size());
        for (int ty = 0; ty < 15; ++ty)
            for (int tx = 8; tx < 12; ++tx) EXPECT_EQ(fill.second, px[ty * 12 + tx]) << tx << "," << ty;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A region whose lists hold entries outside the source, outside the new
// image, or none at all; rows of the box above the source. Only entries
// inside both images are copied, every list's last entry stays behind, and
// the HSL image walks the rows twice (picture, then plane).
TEST(Extract, ListsWithEntriesOutsideBothImages)
{
    BoxRecorder boxes;
    // Box columns 35 to 43 (8 wide, the source ends at 39), rows 26 to 31
    // (the source ends at 29).
    const Box box = {35, 32, 43, 26};
    const Rows rows = {
        {26, {36, 39, 40, 34, 43, 44, -5, INT_MIN, INT_MAX, 37, 38}},  // 38 is the last entry
        {28, {35}},                                                     // only a last entry
        {29, {36, 37, 38, 39, 35}},                                     // count 0 below
        {30, {36, 37, 38}},                                             // above the source
        {31, {36, 37, 38}},
    };
    const std::map<int, int> counts = {{29, 0}};
    // What gets copied: row 26 (ty 0): 36, 39, 37; nothing else.
    const Rows copied = {{26, {36, 39, 37, 0}}};
    for (const ClassCase& c : Classes()) {
        SCOPED_TRACE(c.what);
        auto source = Load(c);
        ScriptedRoi roi(box, rows, counts);
        std::unique_ptr<CcImage> cut(source->ExtractRoi(&roi, c.fill, 0));
        Bytes want = Expected(c.data, c.w, c.h, c.elem, c.fillBytes, copied, box, 8, 6);
        Bytes wantPlane;
        if (c.layer == kHsl)
            wantPlane = Expected(Plane(static_cast<Cc24BitHSLImage*>(source.get())), c.w, c.h, 3, GrayHsl(c.fill),
                                 copied, box, 8, 6);
        ExpectCut(c, source.get(), cut.get(), 8, 6, want, wantPlane);
        std::vector<int> walk = {26, 27, 28, 29, 30, 31}, asked = walk;
        if (c.layer == kHsl) asked.insert(asked.end(), walk.begin(), walk.end());
        EXPECT_EQ(asked, roi.asked);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A cut of a deep image is shown from its samples: drawn, it looks like an
// image of the same size whose samples were written directly and marked as
// changed.
TEST(Extract, DeepCutIsDrawnFromItsSamples)
{
    BoxRecorder boxes;
    auto rect = Rect(4, 27, 36, 3);
    for (const ClassCase& c : Classes()) {
        if (c.layer < kDeepFloat) continue;
        SCOPED_TRACE(c.what);
        auto source = Load(c);
        std::unique_ptr<CcImage> cut(source->ExtractRoi(rect.get(), c.fill, 0));
        ASSERT_NE(nullptr, cut.get());
        std::unique_ptr<CcImage> ref(c.make());
        ASSERT_EQ(CC_OK, ref->CreateBlank(24, 32, 0, "ref"));
        Bytes samples = Pixels(cut.get(), c.elem);
        ASSERT_EQ(24u * 32u * c.elem, samples.size());
        std::memcpy(ref->GetBits(), samples.data(), samples.size());
        ref->MarkModified();
        TestWindow win(32, 24);
        ASSERT_EQ(CC_OK, cut->DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
        std::vector<uint32_t> shown = ReadWindow(win.Handle(), 32, 24);
        FillWindow(win.Handle(), RGB(255, 0, 0));
        ASSERT_EQ(CC_OK, ref->DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
        std::vector<uint32_t> expected = ReadWindow(win.Handle(), 32, 24);
        EXPECT_EQ(expected, shown);
        int distinct = 0;
        for (uint32_t p : shown) distinct += p != shown[0];
        EXPECT_GT(distinct, 100) << "a picture, not a blank";
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// When the new image cannot be given its pixels, it is deleted: only the
// blank image's own message remains.
TEST(Extract, NewImageIsDeletedWhenItCannotBeMade)
{
    BoxRecorder boxes;
    std::vector<std::pair<const char*, std::function<CcImage*()>>> classes = {
        {"gray", [] { return new Oversized<CcGrayImage256>; }},
        {"binary", [] { return new Oversized<CcBinaryImage>; }},
        {"rgb", [] { return new Oversized<Cc24BitRGBImage>; }},
        {"hsl", [] { return new OversizedHsl; }},
        {"float", [] { return new OversizedDeep<CcGrayImageFloat>; }},
        {"int32", [] { return new OversizedDeep<CcGrayImageInt32>; }},
        {"int16", [] { return new OversizedDeep<CcGrayImageInt16>; }},
    };
    auto rect = Rect(0, 1, 69999, 0);
    ASSERT_NE(nullptr, rect->PrepareSpans());
    bool warm = false;
    for (auto& c : classes) {
        SCOPED_TRACE(c.first);
        std::unique_ptr<CcImage> source(c.second());
        if (!warm) {
            // The recorder's own list grows once.
            delete source->ExtractRoi(rect.get(), 0, 0);
            warm = true;
        }
        boxes.Clear();
        int64_t before = LiveAllocations();
        EXPECT_EQ(nullptr, source->ExtractRoi(rect.get(), 0, 0));
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ("Could not make Blank DIB", boxes.Boxes()[0].text);
        boxes.Clear();
        EXPECT_EQ(before, LiveAllocations());
    }
}
