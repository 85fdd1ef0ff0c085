// Hostile ROI files and object records: every truncation and seeded
// mutations of each kind, each followed by spans, drawing and hit tests,
// with the heaps validated after every case (run with Wine's heap checking).
#include "RoiTestUtil.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include "CcObjectStream.h"
#include "CcRoiEllipse.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiRect.h"
#include "HeapCheck.h"
#include "VectorStream.h"

namespace {

const char* const kClasses[] = {"CcRoiRect", "CcRoiLine", "CcRoiEllipse", "CcRoiPoint"};
const char* const kFiles[] = {"rect.roi", "line.roi", "ellipse.roi", "point.roi"};

std::unique_ptr<CcRoi> Make(const char* className)
{
    CcObject* o = nullptr;
    EXPECT_EQ(CC_OK, CcObjectStream::CreateObject(className, &o));
    return std::unique_ptr<CcRoi>(static_cast<CcRoi*>(o));
}

struct Rng {
    uint32_t s;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// Values a field is set to: small, edges and extremes. Not the middle range:
// a rectangle half a billion pixels high has an honest column span of that
// many entries, which a 64-bit test build allocates and fills for seconds.
int32_t IntValue(Rng& r)
{
    const int32_t picks[] = {0, 1, -1, 5, -7, 255, 40000, -65536, INT_MAX, INT_MIN, INT_MAX - 1};
    return r.Below(3) == 0 ? r.Below(2001) - 1000 : picks[r.Below(sizeof(picks) / sizeof(picks[0]))];
}

float FloatValue(Rng& r)
{
    const float picks[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3e9f, -3e9f, 0.5f, 99.75f};
    return r.Below(3) == 0 ? static_cast<float>(r.Below(2001) - 1000) / 4 : picks[r.Below(9)];
}

void PutValue(std::vector<uint8_t>& d, size_t at, bool isFloat, Rng& r)
{
    if (at + 4 > d.size()) return;
    if (isFloat) {
        float f = FloatValue(r);
        std::memcpy(&d[at], &f, 4);
    } else {
        int32_t v = IntValue(r);
        std::memcpy(&d[at], &v, 4);
    }
}

// Uses everything a loaded ROI offers; nothing may crash or damage a heap.
void Exercise(CcRoi& roi, HWND wnd, HDC dc, CcImage* img)
{
    if (const int* box = roi.PrepareSpans()) {
        const int b[4] = {box[0], box[1], box[2], box[3]};
        int64_t rows = static_cast<int64_t>(b[1]) - b[3];
        for (int64_t k = 0; k <= 8 && k <= rows; ++k) {
            int n = -1;
            const int* list = roi.GetRowSpan(static_cast<int>(b[3] + k), &n);
            ASSERT_GE(n, 0);
            if (n > 0) {
                ASSERT_NE(nullptr, list);
            }
            volatile int sum = 0;
            for (int i = 0; i < n; ++i) sum = sum + list[i];
        }
        int n = -1;
        const int* list = roi.GetColumnSpan(b[0], &n);
        ASSERT_GE(n, 0);
        volatile int sum = 0;
        for (int i = 0; i < n; ++i) sum = sum + list[i];
    }
    RECT dest = {5, 5, 60, 40};
    const int modes[] = {0, CC_DISPLAY_SCROLL}, zooms[] = {1, 3};
    for (int mode : modes)
        for (int zoom : zooms) {
            roi.DrawToDC(dc, wnd, 2, 3, mode, img, zoom, CC_PEN_AUTO);
            roi.DrawInRect(dc, &dest, 2, 3, mode, img, zoom, CC_PEN_SELECTED);
            roi.HitTest(wnd, 0, 0, mode, img, 10, 10, zoom);
            roi.HitTest(wnd, 0, 0, mode, img, 31, 17, zoom);
        }
    roi.GetRect();
}

struct Scene {
    TestWindow win{64, 48};
    MemoryDc mem{64, 48};
    std::unique_ptr<CcGrayImage256> img = MakeImage(40, 60);
};

} // namespace

TEST(RoiHostile, Files)
{
    Scene s;
    const int baseline = CcRoi::InstanceCount();
    const std::string path = TempPath("roi_hostile.roi");
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(kClasses[k]);
        const std::vector<uint8_t> good = ReadFileBytes(kRoiData + kFiles[k]);
        ASSERT_GE(good.size(), 280u);
        const bool isPoint = k == 3;
        // Every truncation fails and keeps the geometry.
        for (size_t len = 0; len < good.size(); ++len) {
            ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + len)));
            auto roi = Make(kClasses[k]);
            const int before[4] = {3, 4, 5, 6};
            roi->SetData(before);
            ASSERT_EQ(CC_ERROR, roi->LoadFromFile(path.c_str())) << len;
            ASSERT_EQ(0, std::memcmp(before, roi->GetData(), isPoint ? 8 : 16)) << len;
            Exercise(*roi, s.win.Handle(), s.mem.Dc(), s.img.get());
            ASSERT_TRUE(host::HeapsValid()) << len;
        }
        // Seeded mutations: fields set to hostile values, bytes flipped,
        // bytes added or cut.
        Rng rng{0x9E3779B9u + static_cast<uint32_t>(k)};
        for (int i = 0; i < 400; ++i) {
            std::vector<uint8_t> d = good;
            int edits = 1 + rng.Below(3);
            for (int e = 0; e < edits; ++e) {
                switch (rng.Below(5)) {
                case 0: PutValue(d, 4 * rng.Below(3), false, rng); break;                  // version, kind, size
                case 1: PutValue(d, 272 + 4 * rng.Below(isPoint ? 2 : 4), isPoint, rng); break;  // data
                case 2: d[12 + rng.Below(260)] ^= static_cast<uint8_t>(1 + rng.Below(255)); break;  // name
                // Bytes added are 0x00 or 0xFF, so values pieced together from a
                // cut and an addition stay small or extreme.
                case 3: d.resize(d.size() + 1 + rng.Below(12), rng.Below(2) ? 0xFF : 0x00); break;
                default: d.resize(272 + rng.Below(static_cast<int>(d.size()) - 271)); break;
                }
            }
            ASSERT_TRUE(WriteFileBytes(path, d));
            auto roi = Make(kClasses[k]);
            roi->LoadFromFile(path.c_str());
            ASSERT_LT(strnlen(roi->GetNamePtr(), CC_NAME_SIZE), static_cast<size_t>(CC_NAME_SIZE));
            Exercise(*roi, s.win.Handle(), s.mem.Dc(), s.img.get());
            ASSERT_TRUE(host::HeapsValid()) << i;
        }
    }
    DeleteFileA(path.c_str());
    EXPECT_EQ(baseline, CcRoi::InstanceCount());
}

TEST(RoiHostile, Records)
{
    Scene s;
    const int baseline = CcRoi::InstanceCount();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(kClasses[k]);
        const bool isPoint = k == 3;
        std::vector<uint8_t> good;
        {
            auto roi = Make(kClasses[k]);
            const int geometry[4] = {4, 30, 50, 2};
            const float point[2] = {12.5f, 20.25f};
            roi->SetData(isPoint ? static_cast<const void*>(point) : geometry);
            VectorStream out;
            ASSERT_EQ(CC_OK, out.WriteObject(roi.get()));
            good = out.bytes;
        }
        // Record header, bag header, item count, one item, data length, data.
        const size_t dataAt = 128 + 128 + 4 + 272 + 4, dataLen = isPoint ? 8 : 16;
        ASSERT_EQ(dataAt + dataLen + 117 + 117, good.size());
        for (size_t len = 0; len < good.size(); ++len) {
            VectorStream in(std::vector<uint8_t>(good.begin(), good.begin() + len));
            CcObject* o = nullptr;
            ASSERT_LT(in.ReadNewObject(&o), 0) << len;
            ASSERT_EQ(nullptr, o);
            ASSERT_EQ(baseline, CcRoi::InstanceCount());
            ASSERT_TRUE(host::HeapsValid()) << len;
        }
        Rng rng{0x51ED270Bu + static_cast<uint32_t>(k)};
        for (int i = 0; i < 600; ++i) {
            std::vector<uint8_t> d = good;
            int edits = 1 + rng.Below(4);
            for (int e = 0; e < edits; ++e) {
                if (rng.Below(3) == 0) {
                    PutValue(d, dataAt + 4 * rng.Below(static_cast<int>(dataLen / 4)), isPoint, rng);
                } else if (rng.Below(4) == 0) {
                    // Counts, offsets and lengths of the bag.
                    const size_t fields[] = {256, 256 + 4 + 264, 256 + 4 + 268, 256 + 4 + 272};
                    PutValue(d, fields[rng.Below(4)], false, rng);
                } else {
                    size_t at = static_cast<size_t>(rng.Below(static_cast<int>(d.size())));
                    if (at >= dataAt && at < dataAt + dataLen) continue;   // data values only as above
                    d[at] ^= static_cast<uint8_t>(1 + rng.Below(255));
                }
            }
            VectorStream in(d);
            CcObject* o = nullptr;
            if (in.ReadNewObject(&o) == CC_OK) {
                std::unique_ptr<CcObject> owned(o);
                char cls[32];
                ASSERT_EQ(CC_OK, o->GetClassName(cls, sizeof(cls)));
                ASSERT_EQ(CC_TYPE_ROI, o->GetType()) << cls;
                Exercise(*static_cast<CcRoi*>(o), s.win.Handle(), s.mem.Dc(), s.img.get());
            } else {
                ASSERT_EQ(nullptr, o);
            }
            ASSERT_EQ(baseline, CcRoi::InstanceCount());
            ASSERT_TRUE(host::HeapsValid()) << i;
        }
    }
}

TEST(RoiHostile, Contours)
{
    Scene s;
    const int baseline = CcRoi::InstanceCount();
    const std::string path = TempPath("roi_hostile_contour.roi");
    const char* const contours[] = {"CcRoiPolyFreeHand", "CcRoiFreeHand", "CcRoiPolyLine", "CcRoiFreeHandLine"};
    for (const char* cls : contours) {
        SCOPED_TRACE(cls);
        // Files: every truncation, then counts of 0, negative, huge and beyond
        // the data, and points set to extremes.
        const std::vector<uint8_t> good = ReadFileBytes(kRoiData + "contour_" + cls + ".roi");
        ASSERT_EQ(272u + 24u, good.size());
        for (size_t len = 0; len < good.size(); ++len) {
            ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + len)));
            auto roi = Make(cls);
            ASSERT_EQ(CC_ERROR, roi->LoadFromFile(path.c_str())) << len;
            ASSERT_EQ(0, static_cast<const stImageFreeHand*>(roi->GetData())->count);
            Exercise(*roi, s.win.Handle(), s.mem.Dc(), s.img.get());
            ASSERT_TRUE(host::HeapsValid()) << len;
        }
        const int32_t counts[] = {0, -1, INT_MIN, INT_MAX, 4, 0x20000001, 1, 2};
        Rng rng{0x2545F491u};
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> d = good;
            const int32_t count = counts[rng.Below(8)];
            std::memcpy(&d[8], &count, 4);
            for (int e = rng.Below(4); e > 0; --e) PutValue(d, 272 + 4 * rng.Below(6), false, rng);
            if (rng.Below(3) == 0) d.resize(d.size() + 8 * rng.Below(3), 0xFF);
            ASSERT_TRUE(WriteFileBytes(path, d));
            auto roi = Make(cls);
            const int r = roi->LoadFromFile(path.c_str());
            const int n = static_cast<const stImageFreeHand*>(roi->GetData())->count;
            ASSERT_TRUE(r == CC_OK ? n == count : n == 0) << count;
            Exercise(*roi, s.win.Handle(), s.mem.Dc(), s.img.get());
            ASSERT_TRUE(host::HeapsValid()) << i;
        }
    }
    DeleteFileA(path.c_str());

    // A large contour after a small one of the same kind prepared its spans:
    // the kind's scratch blocks hold three entries, so the large contour's
    // span calls give nothing until it prepares its own.
    for (const char* cls : contours) {
        SCOPED_TRACE(cls);
        auto small = Make(cls);
        const stPOINTS three[3] = {{0, 0}, {2, 0}, {1, 2}};
        stImageFreeHand rec = {0, 0, 0, 3, const_cast<stPOINTS*>(three), nullptr};
        ASSERT_EQ(CC_OK, small->SetData(&rec));
        ASSERT_NE(nullptr, small->PrepareSpans());
        std::vector<stPOINTS> many;
        for (int i = 0; i < 5000; ++i) many.push_back({i % 50, i / 50});
        auto large = Make(cls);
        rec.count = static_cast<int>(many.size());
        rec.points = many.data();
        ASSERT_EQ(CC_OK, large->SetData(&rec));
        for (int y = 0; y < 100; y += 7) {
            int n = -1;
            large->GetRowSpan(y, &n);
            ASSERT_EQ(0, n);
            large->GetColumnSpan(y % 50, &n);
            ASSERT_EQ(0, n);
        }
        ASSERT_TRUE(host::HeapsValid());
        ASSERT_NE(nullptr, large->PrepareSpans());
        int n = 0;
        large->GetColumnSpan(10, &n);
        EXPECT_EQ(100, n);
        small->GetRowSpan(0, &n);
        EXPECT_LE(2, n);
        Exercise(*large, s.win.Handle(), s.mem.Dc(), s.img.get());
        ASSERT_TRUE(host::HeapsValid());
    }
    // With every object of the kinds gone the scratch blocks are gone: a new
    // contour's span call gives nothing before it prepares.
    for (const char* cls : contours) {
        auto fresh = Make(cls);
        const stPOINTS two[2] = {{0, 0}, {1, 0}};
        stImageFreeHand rec = {0, 0, 0, 2, const_cast<stPOINTS*>(two), nullptr};
        ASSERT_EQ(CC_OK, fresh->SetData(&rec));
        int n = -1;
        fresh->GetRowSpan(0, &n);
        EXPECT_EQ(0, n) << cls;
    }
    EXPECT_EQ(baseline, CcRoi::InstanceCount());
}
