// The lookup-table group of the KVAQN Input page over the stand-in control:
// the list and its selection, reading a table when it is chosen, Identity
// and Inverse written on Apply, device type 45, lengths the page cuts, and
// the curve read back from the visible page.
#include "InputPageSupport.h"

using namespace input;

namespace {

class InputLutTest : public kvaqn_pages::KvaqnPageTest {};

std::vector<long> Table(long index)
{
    long n = KvqSimInputLut(index, nullptr, 0);
    if (n < 0) return {};
    std::vector<long> t(static_cast<size_t>(n));
    if (n) KvqSimInputLut(index, t.data(), n);
    return t;
}

void SetTable(long index, const std::vector<long>& t)
{
    KvqSimSetInputLut(index, t.data(), static_cast<long>(t.size()));
}

std::vector<long> Ramp(long n, long first, long step)
{
    std::vector<long> t(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) t[static_cast<size_t>(i)] = first + step * i;
    return t;
}

TEST_F(InputLutTest, ListSelectionAndReadingAChosenTable)
{
    Board board(42);
    KvqSimSetBoardValue(kActiveLut, 2);
    SetTable(3, Ramp(256, 1000, 2));
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    EXPECT_EQ(page.Items(IDC_INPUT_LUT), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(page.Selected(IDC_INPUT_LUT), 2);
    for (int id : {IDC_INPUT_LUT_GROUP, IDC_INPUT_LUT_LABEL, IDC_INPUT_LUT, IDC_INPUT_LUT_IDENTITY,
                   IDC_INPUT_LUT_INVERSE, IDC_INPUT_LUT_GRAPH, IDC_INPUT_LUT_INPUT_LABEL, IDC_INPUT_LUT_OUTPUT_LABEL,
                   IDC_INPUT_LUT_ORIGIN})
        EXPECT_TRUE(page.Enabled(id)) << id;

    // Choosing table 3 reads it at once: the variant holds the array itself.
    page.page->Apply();
    TakeLog();
    page.site.Clear();
    page.Choose(IDC_INPUT_LUT, 3);
    EXPECT_EQ(TakeLog(), Lines{"ReadInputLut 3 0 array 256"});
    EXPECT_TRUE(page.Dirty());
    // Nothing reaches the board's active table until Apply (Cancel keeps it).
    EXPECT_EQ(KvqSimBoardValue(kActiveLut), 2);
    // Apply writes the table as read under its own index.
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(Only(TakeLog(), {"SetActiveInputLut", "WriteInputLut"}),
              (Lines{"SetActiveInputLut 3", "WriteInputLut 3 0 array 256"}));
    EXPECT_EQ(Table(3), Ramp(256, 1000, 2));
}

TEST_F(InputLutTest, IdentityAndInverseAreWrittenOnApply)
{
    struct Case {
        int button;
        std::vector<long> written;
    };
    const Case cases[] = {
        {IDC_INPUT_LUT_IDENTITY, Ramp(256, 0, 1)},
        {IDC_INPUT_LUT_INVERSE, Ramp(256, 255, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        KvqSimReset();
        Board board(42);
        KvqSimSetBoardValue(kActiveLut, 1);
        SetTable(1, std::vector<long>(256, 77));
        ActivePage page({board.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        page.page->Apply();
        page.site.Clear();
        TakeLog();
        page.Click(c.button);
        EXPECT_TRUE(page.Dirty());
        EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty, kDirty}));
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_EQ(Table(1), std::vector<long>(256, 77));
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_EQ(Only(TakeLog(), {"SetActiveInputLut", "WriteInputLut"}),
                  (Lines{"SetActiveInputLut 1", "WriteInputLut 1 0 array 256"}));
        EXPECT_EQ(Table(1), c.written);
    }
}

TEST_F(InputLutTest, DeviceType45MakesAThirdOfTheIndexActive)
{
    Board board(45);
    SetCapability(8, {8});
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    EXPECT_EQ(page.Items(IDC_INPUT_LUT).size(), 8u);
    SetTable(5, Ramp(256, 3, 0));
    page.Choose(IDC_INPUT_LUT, 5);
    page.Click(IDC_INPUT_LUT_INVERSE);
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(Only(TakeLog(), {"SetActiveInputLut", "WriteInputLut"}),
              (Lines{"SetActiveInputLut 1", "WriteInputLut 5 0 array 256"}));
    EXPECT_EQ(Table(5), Ramp(256, 255, -1));
}

TEST_F(InputLutTest, AHugeTableCountListsAtMost256Tables)
{
    for (long count : {256L, 257L, 0x7FFFFFFFL}) {
        SCOPED_TRACE(count);
        KvqSimReset();
        Board board(42);
        SetCapability(8, {count});
        ActivePage page({board.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        const std::vector<std::string> items = page.Items(IDC_INPUT_LUT);
        ASSERT_EQ(items.size(), 256u);
        EXPECT_EQ(items.front(), "0");
        EXPECT_EQ(items.back(), "255");
    }
}

TEST_F(InputLutTest, LengthsBeyondTheBufferAreCutAndNegativeOnesCountAsEmpty)
{
    {
        // 70,000 entries announced: the page reads and writes 65,536.
        Board board(42);
        SetCapability(9, {69999});
        SetTable(0, Ramp(70000, 0, 1));
        ActivePage page({board.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(Only(TakeLog(), {"ReadInputLut"}), Lines{"ReadInputLut 0 0 array 65536"});
        page.Click(IDC_INPUT_LUT_INVERSE);
        TakeLog();
        page.page->Apply();
        EXPECT_EQ(Only(TakeLog(), {"WriteInputLut"}), Lines{"WriteInputLut 0 0 array 65536"});
        EXPECT_EQ(Table(0), Ramp(65536, 65535, -1));
    }
    for (long answer : {-1L, -6L}) {
        SCOPED_TRACE(answer);
        KvqSimReset();
        Board board(42);
        SetCapability(9, {answer});
        MessageBoxCatcher boxes(IDNO);
        ActivePage page({board.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(Only(TakeLog(), {"ReadInputLut"}), Lines{"ReadInputLut 0 0 array 0"});
        page.page->Apply();
        page.site.Clear();
        // Identity changes nothing but still marks the page modified.
        page.Click(IDC_INPUT_LUT_IDENTITY);
        EXPECT_TRUE(page.Dirty());
        TakeLog();
        page.page->Apply();
        EXPECT_EQ(Only(TakeLog(), {"WriteInputLut"}), Lines{"WriteInputLut 0 0 array 0"});
        EXPECT_TRUE(Table(0).empty());
    }
}

TEST_F(InputLutTest, AnArrayTheControlShortensGivesOnlyItsEntries)
{
    Board board(42);
    SetTable(1, std::vector<long>(256, 1000));
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    // Table 0 (the identity) is in memory; table 1 comes back with 10 entries.
    KvqSimResizeLutArrays(10);
    page.Choose(IDC_INPUT_LUT, 1);
    KvqSimResizeLutArrays(0);
    page.page->Apply();
    std::vector<long> expected = Ramp(256, 0, 1);
    for (size_t i = 0; i < 10; ++i) expected[i] = 1000;
    EXPECT_EQ(Table(1), expected);
}

TEST_F(InputLutTest, AFailedTableReadShowsTheBoxAndKeepsTheEntries)
{
    Board board(42);
    SetTable(2, std::vector<long>(256, 9));
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    KvqSimFailCall(47, 0, "The table cannot be read.");
    MessageBoxCatcher boxes(IDNO);
    page.Choose(IDC_INPUT_LUT, 2);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, SystemMessage(E_FAIL) + kQuestion);
    EXPECT_EQ(boxes.Boxes()[0].caption, "KvaqnStandin");
    page.page->Apply();
    EXPECT_EQ(Table(2), Ramp(256, 0, 1));
}

// The curve as the page draws it on itself, read back from the visible
// window: a 100 x 50 graph area and the identity of 256 entries.
TEST_F(InputLutTest, TheCurveIsDrawnOverTheGraphArea)
{
    Board board(42);
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    const int gx = 300, gy = 100;
    MoveWindow(page.Item(IDC_INPUT_LUT_GRAPH), gx, gy, 100, 50, FALSE);
    page.Click(IDC_INPUT_LUT_IDENTITY);
    TestWindow::Pump(50);
    RedrawWindow(page.dlg, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    TestWindow::Pump(50);
    std::vector<uint32_t> px = TestWindow::ReadPixels(page.dlg, gx + 110, gy + 60);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * (gx + 110) + static_cast<size_t>(x)] & 0xFFFFFF; };
    // Points 64, 128 and 253 inside the area's frame (the last segment
    // before point 255, which the line does not reach, starts at 253: 98
    // right, 1 below the top).
    EXPECT_EQ(at(gx + 25, gy + 49 - 12), 0u);
    EXPECT_EQ(at(gx + 50, gy + 49 - 24), 0u);
    EXPECT_EQ(at(gx + 98, gy + 1), 0u);
    // Away from the curve the page keeps its background.
    EXPECT_NE(at(gx + 10, gy + 10), 0u);
    EXPECT_NE(at(gx + 90, gy + 45), 0u);
}

}  // namespace
