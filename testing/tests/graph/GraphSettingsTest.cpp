// The graph settings file: what a new graph writes (read back in Python),
// a file written in Python loaded and saved back, round trips, short files
// and failing files.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "CcGraph.h"
#include "FileBytes.h"
#include "GraphTestUtil.h"
#include "ImageTestUtil.h"
#include "SourcePlugin.h"
#include "TestWindow.h"

namespace {

std::string DataPath(const char* name)
{
    CreateDirectoryA("graph_data", nullptr);
    return FullPath(std::string("graph_data\\") + name);
}

}  // namespace

TEST(GraphSettings, NewGraphFileForThePythonReader)
{
    CcGraph g;
    std::string path = DataPath("new_graph.gsf");
    ASSERT_EQ(CC_OK, g.SaveSettings(path.c_str()));
    EXPECT_EQ(3560u, ReadFileBytes(path).size());
}

TEST(GraphSettings, PythonWrittenFileLoadsAndSavesBackByteForByte)
{
    std::string in = DataPath("python_written.gsf");
    std::vector<uint8_t> original = ReadFileBytes(in);
    ASSERT_EQ(3560u, original.size()) << "written by make_settings.py";
    CcGraph g;
    ASSERT_EQ(CC_OK, g.LoadSettings(in.c_str()));
    float xmin, xmax, ymin, ymax, xc, yc;
    int xe, xp, ye, yp;
    g.GetAxes(&xmin, &xmax, &ymin, &ymax, &xe, &xp, &ye, &yp);
    g.GetAxisCrossing(&xc, &yc);
    EXPECT_EQ(-12.5f, xmin);
    EXPECT_EQ(1.5f, xc);
    EXPECT_EQ(87.25f, xmax);
    EXPECT_EQ(-3.0f, ymin);
    EXPECT_EQ(0.5f, yc);
    EXPECT_EQ(1000.0f, ymax);
    EXPECT_EQ(-1, xe);
    EXPECT_EQ(3, xp);
    EXPECT_EQ(2, ye);
    EXPECT_EQ(4, yp);
    int v[8];
    g.GetGridMarkings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // File: x major grid 0, x minor 1, y major 1, y minor 0; counts 6, 7, 8, 9.
    EXPECT_EQ((std::vector<int>{6, 7, 8, 9, 0, 1, 1, 0}), std::vector<int>(v, v + 8));
    char t[80], x[80], y[80];
    g.GetTitles(t, x, y);
    EXPECT_STREQ("Pressure over time", t);
    EXPECT_STREQ("Seconds", x);
    EXPECT_STREQ("Pascal", y);
    std::string out = DataPath("python_written.saved.gsf");
    ASSERT_EQ(CC_OK, g.SaveSettings(out.c_str()));
    EXPECT_TRUE(original == ReadFileBytes(out));
}

TEST(GraphSettings, RoundTripRestoresEveryField)
{
    TestWindow wnd(320, 240);
    MemoryCanvas canvas(320, 240);
    CcGraph a;
    a.SetAxes(-5, 5, 10, 20, 1, 3, -1, 0);
    a.SetAxisCrossing(1, 15);
    a.SetGridMarkings(4, 5, 6, 7, 0, 1, 1, 0);
    a.SetTitles("G", "X", "Y");
    a.Draw(wnd.Handle(), canvas.Dc(), 0);
    std::string path = TempPath("kv_graph_roundtrip.gsf");
    ASSERT_EQ(CC_OK, a.SaveSettings(path.c_str()));
    CcGraph b;
    ASSERT_EQ(CC_OK, b.LoadSettings(path.c_str()));
    GraphSettingsFile sa = Saved(a), sb = Saved(b);
    EXPECT_EQ(0, std::memcmp(&sa, &sb, sizeof(sa)));
    // The origins and plot rectangle came back too: the hit tests of b agree.
    POINT o = {sa.viewportOrgX, sa.viewportOrgY};
    EXPECT_NE(0, sa.plotRight);
    EXPECT_EQ(1, b.IsCursorOnOrigin(canvas.Dc(), &o));
    DeleteFileA(path.c_str());
}

TEST(GraphSettings, ShortFileReplacesOnlyWhatItHolds)
{
    CcGraph source;
    source.SetGridMarkings(21, 22, 23, 24, 25, 26, 27, 28);
    source.SetAxes(-1, 2, -3, 4, 0, 1, 0, 1);
    std::string full = TempPath("kv_graph_full.gsf");
    ASSERT_EQ(CC_OK, source.SaveSettings(full.c_str()));
    std::vector<uint8_t> bytes = ReadFileBytes(full);
    bytes.resize(100);
    std::string shortFile = TempPath("kv_graph_short.gsf");
    ASSERT_TRUE(WriteFileBytes(shortFile, bytes));

    CcGraph g;
    g.SetGridMarkings(1, 2, 3, 4, 5, 6, 7, 8);
    g.SetTitles("keep", "keep x", "keep y");
    g.SetAxes(0, 10, 0, 10, 0, 4, 0, 5);
    ASSERT_EQ(CC_OK, g.LoadSettings(shortFile.c_str()));
    int v[8];
    g.GetGridMarkings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // The first seven stored ints (four flags, three counts) are replaced;
    // the y minor tick count, at 100, is not.
    EXPECT_EQ((std::vector<int>{21, 22, 23, 4, 25, 26, 27, 28}), std::vector<int>(v, v + 8));
    float xmin, xmax, ymin, ymax;
    int xe, xp, ye, yp;
    g.GetAxes(&xmin, &xmax, &ymin, &ymax, &xe, &xp, &ye, &yp);
    EXPECT_EQ(-1.0f, xmin);
    EXPECT_EQ(4.0f, ymax);
    EXPECT_EQ(4, xp);
    EXPECT_EQ(5, yp);
    char t[80], x[80], y[80];
    g.GetTitles(t, x, y);
    EXPECT_STREQ("keep", t);
    EXPECT_STREQ("keep x", x);
    DeleteFileA(full.c_str());
    DeleteFileA(shortFile.c_str());
}

TEST(GraphSettings, NonFiniteLimitsInAFileKeepTheCurrentOnes)
{
    // A file whose limits are x -5..5, y 10..20, crossing (1, 15), with
    // some limits replaced by infinities and NaNs (as older files may hold),
    // loaded into a graph whose limits are x -1..1, y 2..3.
    CcGraph source;
    source.SetAxes(-5, 5, 10, 20, 0, 2, 0, 2);
    source.SetAxisCrossing(1, 15);
    source.SetTitles("From the file", "x", "y");
    std::string path = TempPath("kv_graph_nonfinite.gsf");
    ASSERT_EQ(CC_OK, source.SaveSettings(path.c_str()));
    const std::vector<uint8_t> written = ReadFileBytes(path);
    const uint32_t kInf = 0x7F800000u, kMinusInf = 0xFF800000u, kNan = 0x7FC00000u, kOtherNan = 0xFFFFFFFFu;
    const uint32_t kOne = 0x3F800000u, kKeep = 0;  // 1.0f; kKeep leaves the file's value
    const size_t offsets[4] = {32, 40, 44, 52};      // x min, x max, y min, y max
    struct Case {
        uint32_t bits[4];
        float want[4];
    } cases[] = {
        {{kInf, kInf, kInf, kInf}, {-1, 1, 2, 3}},
        {{kMinusInf, kMinusInf, kNan, kNan}, {-1, 1, 2, 3}},
        {{kNan, kKeep, kKeep, kOtherNan}, {-1, 5, 10, 3}},
        {{kKeep, kMinusInf, kInf, kKeep}, {-5, 1, 2, 20}},
        {{kOne, kNan, kKeep, kKeep}, {1, 2, 10, 20}},  // equal once the current one stays
        {{kKeep, kKeep, kKeep, kKeep}, {-5, 5, 10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bits[0] << " " << c.bits[1] << " " << c.bits[2] << " "
                                        << c.bits[3]);
        std::vector<uint8_t> bytes = written;
        for (int i = 0; i < 4; ++i)
            if (c.bits[i] != kKeep) std::memcpy(&bytes[offsets[i]], &c.bits[i], 4);
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        BoxRecorder boxes;
        CcGraph g;
        g.SetAxes(-1, 1, 2, 3, 0, 2, 0, 2);
        ASSERT_EQ(CC_OK, g.LoadSettings(path.c_str()));
        float l[4], xc, yc;
        g.GetAxes(&l[0], &l[1], &l[2], &l[3], nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(std::vector<float>(c.want, c.want + 4), std::vector<float>(l, l + 4));
        // The rest of the file is taken as it is.
        g.GetAxisCrossing(&xc, &yc);
        EXPECT_EQ(1.0f, xc);
        EXPECT_EQ(15.0f, yc);
        char t[80];
        g.GetTitles(t, nullptr, nullptr);
        EXPECT_STREQ("From the file", t);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    // A file of finite limits comes back byte for byte.
    ASSERT_TRUE(WriteFileBytes(path, written));
    CcGraph g;
    ASSERT_EQ(CC_OK, g.LoadSettings(path.c_str()));
    ASSERT_EQ(CC_OK, g.SaveSettings(path.c_str()));
    EXPECT_TRUE(written == ReadFileBytes(path));
    DeleteFileA(path.c_str());
}

TEST(GraphSettings, TextsEndInsideTheirFields)
{
    CcGraph source;
    std::string path = TempPath("kv_graph_texts.gsf");
    ASSERT_EQ(CC_OK, source.SaveSettings(path.c_str()));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Titles and every curve-style name without a NUL.
    std::memset(&bytes[104], 'T', 240);
    for (int i = 0; i < 100; ++i) std::memset(&bytes[360 + 32 * i + 12], 'N', 20);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    CcGraph g;
    ASSERT_EQ(CC_OK, g.LoadSettings(path.c_str()));
    GuardedTitle t, x, y;
    g.GetTitles(t.text, x.text, y.text);
    for (const GuardedTitle* gd : {&t, &x, &y}) {
        EXPECT_EQ(std::string(79, 'T'), gd->text);
        EXPECT_TRUE(gd->GuardIntact());
    }
    GraphSettingsFile s = Saved(g);
    for (const CurveStyle& cs : s.styles) ASSERT_EQ(std::string(19, 'N'), cs.name);
    DeleteFileA(path.c_str());
}

TEST(GraphSettings, FilesThatCannotBeUsed)
{
    BoxRecorder boxes;
    CcGraph g;
    g.SetTitles("before", "x", "y");
    std::string missing = TempPath("kv_no_such_folder\\graph.gsf");
    EXPECT_EQ(CC_ERROR, g.LoadSettings(missing.c_str()));
    EXPECT_EQ(CC_ERROR, g.SaveSettings(missing.c_str()));
    // A device that takes no data: the write fails after the file opened.
    EXPECT_EQ(CC_ERROR, g.SaveSettings("Z:\\dev\\full"));
    ASSERT_EQ(3u, boxes.Boxes().size());
    EXPECT_EQ("Can't open file:" + missing + " for reading", boxes.Boxes()[0].text);
    EXPECT_EQ("Can't open file:" + missing + " for saving", boxes.Boxes()[1].text);
    EXPECT_EQ("Can't open file:Z:\\dev\\full for saving", boxes.Boxes()[2].text);
    for (const auto& b : boxes.Boxes()) EXPECT_EQ("Error...", b.caption);
    char t[80];
    g.GetTitles(t, nullptr, nullptr);
    EXPECT_STREQ("before", t);
}

TEST(GraphSettings, LoadedExtentsThatMagnifyTooMuchDrawAsTheDefaults)
{
    host::Watchdog watchdog(60000, "drawing with loaded extents");
    TestWindow wnd(320, 240);
    float pts[] = {50, 50, 450, 300};
    CcCurve curve;
    curve.SetAttributes(PS_SOLID, 0xFF, 1);
    curve.SetPoints(pts, 2);
    CcList list;
    list.AddTail(&curve);
    CcGraph reference;
    reference.SetCurveList(&list);
    MemoryCanvas want(320, 240);
    reference.Draw(wnd.Handle(), want.Dc(), 0);
    std::string path = TempPath("kv_graph_extents.gsf");
    ASSERT_EQ(CC_OK, reference.SaveSettings(path.c_str()));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    struct Case {
        int32_t ext[4];  // window x, y, viewport x, y
    } cases[] = {
        {{1, -1, -8388608, 1}},  // 8 million device pixels to the logical one
        {{0, -1, 1, 1}},
        {{1, -1, 1, 65}},
        {{3, -3, 3, 3}},  // the same mapping as the defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext[2]);
        std::memcpy(&bytes[0], c.ext, sizeof(c.ext));
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        CcGraph g;
        g.SetCurveList(&list);
        ASSERT_EQ(CC_OK, g.LoadSettings(path.c_str()));
        MemoryCanvas got(320, 240);
        g.Draw(wnd.Handle(), got.Dc(), 0);
        int differ = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) differ += got.At(x, y) != want.At(x, y);
        EXPECT_EQ(0, differ);
        // The stored values stay as loaded.
        GraphSettingsFile s = Saved(g);
        EXPECT_EQ(0, std::memcmp(&bytes[0], &s, sizeof(c.ext)));
    }
    DeleteFileA(path.c_str());
}
