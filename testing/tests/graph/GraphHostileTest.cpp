// Settings files cut at every length and mutated at random, each loaded,
// drawn, hit-tested and edited under a watchdog, with the heaps checked.
#include <gtest/gtest.h>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CcGraph.h"
#include "FileBytes.h"
#include "GraphTestUtil.h"
#include "ImageTestUtil.h"
#include "SourcePlugin.h"
#include "TestWindow.h"

namespace {

const int kMutations = 3000;

// Values that break arithmetic: extremes, zero, one, NaN and infinities.
const uint32_t kNasty[] = {0x00000000u, 0x00000001u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7FC00000u,
                           0x7F800000u, 0xFF800000u, 0x7F7FFFFFu, 0x00000002u, 0x3F800000u, 0x0000FFFFu};

// Returns a changed copy of the sample after one to six edits. About half overwrite a 4-byte
// aligned field with a value from kNasty, the others a single byte. The sample needs at least 4
// bytes, or the field count used as a divisor would be zero; 3560 bytes give 890 fields.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& sample, std::mt19937& rng)
{
    std::vector<uint8_t> d = sample;
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        size_t field = (rng() % (d.size() / 4)) * 4;
        if (rng() % 2) {
            uint32_t v = kNasty[rng() % (sizeof(kNasty) / sizeof(kNasty[0]))];
            std::memcpy(&d[field], &v, 4);
        } else {
            d[rng() % d.size()] = static_cast<uint8_t>(rng());
        }
    }
    // About one copy in eight is also cut, to anywhere from 0 bytes to one less than its size.
    // This comes after the edits because they index into the full length.
    if (rng() % 8 == 0) d.resize(rng() % d.size());
    return d;
}

struct Bench {
    TestWindow wnd{320, 240};
    MemoryCanvas canvas{320, 240};
    float points[8] = {10, 10, 250, 400, 480, 20, 0, 0};
    CcCurve curve;
    CcList list;
    std::string path = TempPath("kv_graph_hostile.gsf");

    Bench()
    {
        curve.SetAttributes(5, 0xFF, 1);
        curve.SetPoints(points, 4);
        list.AddTail(&curve);
        // IsCursorOnSelectedBP tests only the selected curve, so one has to be selected.
        list.Select(0);
    }

    // The ASSERT macros leave only this function, so callers must check HasFatalFailure after each
    // call to stop.
    void Exercise(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        CcGraph g;
        g.SetCurveList(&list);
        // Even an empty or cut file has to load with CC_OK.
        ASSERT_EQ(CC_OK, g.LoadSettings(path.c_str()));
        // Whatever the file holds, the limits are finite and differ.
        float l[4];
        g.GetAxes(&l[0], &l[1], &l[2], &l[3], nullptr, nullptr, nullptr, nullptr);
        for (float v : l) ASSERT_TRUE(std::isfinite(v)) << "a limit loaded as " << v;
        ASSERT_NE(l[0], l[1]);
        ASSERT_NE(l[2], l[3]);
        HDC dc = canvas.Dc();
        POINT p = {160, 120};
        // Hit tests on the loaded layout, then on a fresh one.
        for (int round = 0; round < 2; ++round) {
            g.IsCursorOnBP(dc, &p);
            g.IsCursorOnBPX(dc, &p);
            g.IsCursorOnBPY(dc, &p);
            g.IsCursorOnSelectedBP(dc, &p);
            g.IsCursorOnOrigin(dc, &p);
            float v[2];
            POINT l;
            g.CursorToValue(dc, &p, &l, v);
            // Drawing replaces the loaded mapping, so it has to follow the first round of hit
            // tests.
            g.Draw(wnd.Handle(), dc, 0);
            int idx[] = {0, 3};
            g.DrawBPMarks(wnd.Handle(), dc, idx, 2, 0);
            g.DrawPolyline(wnd.Handle(), dc, points, 4, 0);
        }
        GuardedTitle t, x, y;
        g.GetTitles(t.text, x.text, y.text);
        for (const GuardedTitle* gd : {&t, &x, &y}) ASSERT_TRUE(gd->GuardIntact()) << "title overran its field";
        // Restore the points the hit tests may have moved.
        const float initial[8] = {10, 10, 250, 400, 480, 20, 0, 0};
        std::memcpy(points, initial, sizeof(points));
    }
};

}  // namespace

TEST(GraphHostile, TruncatedAndMutatedSettingsFiles)
{
    BoxRecorder boxes;
    host::Watchdog watchdog(240000, "hostile graph settings");
    Bench bench;
    std::vector<uint8_t> sample;
    {
        // Drawing before saving puts a computed origin and plot rectangle into the sample.
        CcGraph g;
        g.SetCurveList(&bench.list);
        g.Draw(bench.wnd.Handle(), bench.canvas.Dc(), 0);
        ASSERT_EQ(CC_OK, g.SaveSettings(bench.path.c_str()));
        sample = ReadFileBytes(bench.path);
    }
    ASSERT_EQ(3560u, sample.size());
    // Cuts at every byte up to 400, which covers the settings and the first curve style (bytes 360
    // to 391), then at every seventh byte, ending at 3557.
    for (size_t n = 0; n <= sample.size(); n += (n < 400 ? 1 : 7)) {
        bench.Exercise(std::vector<uint8_t>(sample.begin(), sample.begin() + static_cast<long>(n)));
        if (HasFatalFailure()) return;
        // Past 400 the steps of 7 meet a multiple of 64 only every 448 bytes: 512, 960 and so on.
        if (n % 64 == 0) {
            ASSERT_TRUE(host::HeapsValid()) << "after cutting at " << n;
        }
    }
    // The fixed seed repeats the same mutations, so the index in a failure message identifies the
    // file.
    std::mt19937 rng(20261217);
    for (int i = 0; i < kMutations; ++i) {
        bench.Exercise(Mutate(sample, rng));
        if (HasFatalFailure()) return;
        if (i % 64 == 0) {
            ASSERT_TRUE(host::HeapsValid()) << "after mutation " << i;
        }
    }
    // The last check in the loop is at 2944; this one covers the mutations after it.
    EXPECT_TRUE(host::HeapsValid());
    // A fatal failure in Exercise returns earlier and leaves the failing file on disk.
    DeleteFileA(bench.path.c_str());
}
