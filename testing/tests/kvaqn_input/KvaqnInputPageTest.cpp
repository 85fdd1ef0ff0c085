// The KVAQN Input page over the stand-in control: what each device type
// shows and what Apply writes, the A/D ranges, sliders and gain items, the
// video-type, filter and pixel-clock lists, the error box, and help.
#include "InputPageSupport.h"
#include "WinHelpCatcher.h"
#include <algorithm>
#include <climits>

using namespace input;

namespace {

// Adds nothing to the base fixture. It gives these tests a suite name of their own while the
// shared set-up stays in KvaqnPageTest.
class InputPageTest : public kvaqn_pages::KvaqnPageTest {};

// The gain control is left out on purpose: whether it is enabled depends on the device type, while
// these eight are expected enabled for each type in the tables that use them.
const int kAnalogueValues[] = {IDC_INPUT_REFERENCE_LABEL, IDC_INPUT_REFERENCE, IDC_INPUT_REFERENCE_UNIT,
                               IDC_INPUT_REFERENCE_SLIDER, IDC_INPUT_OFFSET_LABEL, IDC_INPUT_OFFSET,
                               IDC_INPUT_OFFSET_UNIT, IDC_INPUT_OFFSET_SLIDER};

// Runs one load and one Apply per device type without an edit in between, so the writes expected
// are the board's own values coming back through the page's controls.
TEST_F(InputPageTest, EachDeviceTypeShowsItsControlsAndApplyWritesItsValues)
{
    // The whole log is compared, so an extra, missing or reordered call fails the case. Gain is
    // written in hundredths: the item shown as "1" gives SetInputGain 100.
    const Lines full = {"SetInputFilter 1", "SetVideoType 1", "SetInputGain 100", "SetInputReference 0",
                        "SetInputOffset 0", "SetPixelClockSource 1", "SetPixelClockFrequency 25000000",
                        "SetPixelClockTransition 0"};
    // One row is a board and what the page makes of it. videoData holds the numbers behind the
    // video items, and writes is the exact log of one Apply.
    struct Case {
        long type;
        short variableScan;
        std::vector<std::string> videoItems;
        std::vector<long> videoData;
        bool videoEnabled, gainEnabled;
        const char* gainText;
        Lines writes;
    };
    // With variable scan set on type 46 the video list is empty, so no item is selected and Apply
    // has no video type to write.
    const Lines noVideoType = {"SetInputFilter 1", "SetInputGain 100", "SetInputReference 0", "SetInputOffset 0",
                               "SetPixelClockSource 1", "SetPixelClockFrequency 25000000",
                               "SetPixelClockTransition 0"};
    // Type 32 shows a gain but does not write it. The board holds 400 in that case, so a
    // SetInputGain 100 here would overwrite a value the user never saw.
    const Lines noGain = {"SetInputFilter 1", "SetVideoType 1", "SetInputReference 0", "SetInputOffset 0",
                          "SetPixelClockSource 1", "SetPixelClockFrequency 25000000", "SetPixelClockTransition 0"};
    // On type 43 the frequency write is bracketed: the flag is read (7), set to 0 for the one
    // call, then put back. The source is written before the bracket and the transition after it.
    const Lines guarded = {"SetInputFilter 1", "SetVideoType 1", "SetInputGain 100", "SetInputReference 0",
                           "SetInputOffset 0", "SetPixelClockSource 1", "GetWriteGuardFlag", "SetWriteGuardFlag 0",
                           "SetPixelClockFrequency 25000000", "SetWriteGuardFlag 7", "SetPixelClockTransition 0"};
    const std::vector<std::string> cvs = {"Composite", "Variable Scan"};
    const std::vector<std::string> cvsYc = {"Composite", "Variable Scan", "YC"};
    // The number behind a video item is not its position plus one: on type 45 RGB is third in the
    // list but stands for 4, since YC, which is 3, is not offered there.
    const Case cases[] = {
        {42, 0, cvs, {1, 2}, true, true, "1", full},
        {46, 0, cvs, {1, 2}, true, true, "1", full},
        {46, 1, {}, {}, false, true, "1", noVideoType},
        {44, 0, cvsYc, {1, 2, 3}, true, false, "1", full},
        {45, 0, {"Composite", "Variable Scan", "RGB"}, {1, 2, 4}, true, false, "1", full},
        {32, 0, cvs, {1, 2}, true, false, "1", noGain},
        {43, 0, cvs, {1, 2}, true, false, "1", guarded},
        {112, 0, cvsYc, {1, 2, 3}, true, false, "1", full},
        {32896, 0, cvsYc, {1, 2, 3}, true, false, "1", full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device type " << c.type << ", variable scan " << c.variableScan);
        // Without the reset, settings of one case would reach the next: the gain of 400 given to
        // type 32 would spoil the SetInputGain 100 expected of type 43.
        KvqSimReset();
        Board board(c.type);
        // Board values have to be in place before the ActivePage is made, because its construction
        // activates the page and that is when the board is read.
        KvqSimSetBoardValue(kVariableScan, c.variableScan);
        // Type 32 shows gain 1 whatever the board holds.
        if (c.type == 32) KvqSimSetBoardValue(kGain, 400);
        // Made before the page so that a box raised during activation is caught and can be
        // counted.
        MessageBoxCatcher boxes(IDNO);
        ActivePage page({board.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_TRUE(page.Enabled(IDC_INPUT_GROUP));
        EXPECT_EQ(page.Items(IDC_INPUT_VIDEO), c.videoItems);
        EXPECT_EQ(page.ItemData(IDC_INPUT_VIDEO), c.videoData);
        EXPECT_EQ(page.Enabled(IDC_INPUT_VIDEO), c.videoEnabled);
        EXPECT_EQ(page.Enabled(IDC_INPUT_VIDEO_LABEL), c.videoEnabled);
        EXPECT_EQ(page.Text(IDC_INPUT_VIDEO), c.variableScan ? "" : "Composite");
        EXPECT_EQ(page.Enabled(IDC_INPUT_GAIN), c.gainEnabled);
        EXPECT_EQ(page.Text(IDC_INPUT_GAIN), c.gainText);
        for (int id : kAnalogueValues) EXPECT_TRUE(page.Enabled(id)) << id;
        EXPECT_TRUE(page.Enabled(IDC_INPUT_AD_GROUP));
        EXPECT_TRUE(page.Enabled(IDC_INPUT_FILTER));
        EXPECT_TRUE(page.Enabled(IDC_INPUT_LUT));
        // The frequency shown marks the page modified.
        EXPECT_TRUE(page.Dirty());
        // Throws away the calls made while loading; the next TakeLog then holds Apply's calls
        // alone.
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_EQ(TakeLog(), c.writes);
        EXPECT_FALSE(page.Dirty());
        // Holds for type 43 because the flag was put back, and for the other types because they do
        // not touch it.
        EXPECT_EQ(KvqSimBoardValue(kWriteGuard), 7);
    }
}

// Device type 0 is not an error to the page: no box appears, and Apply succeeds with nothing to
// do.
TEST_F(InputPageTest, NoBoardTypeReadsNothingShowsEmptyGroupsAndApplyOnlyClears)
{
    Board board(0);
    MessageBoxCatcher boxes(IDNO);
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    // The exact match proves that loading stops at the type: no capability or value is asked for
    // once the answer is 0.
    EXPECT_EQ(TakeLog(), Lines{"GetDeviceType"});
    EXPECT_TRUE(boxes.Boxes().empty());
    for (int id : {IDC_INPUT_GROUP, IDC_INPUT_VIDEO, IDC_INPUT_FILTER, IDC_INPUT_AD_GROUP, IDC_INPUT_GAIN,
                   IDC_INPUT_REFERENCE_SLIDER, IDC_INPUT_OFFSET_SLIDER, IDC_INPUT_LUT_GROUP, IDC_INPUT_LUT,
                   IDC_INPUT_LUT_IDENTITY, IDC_INPUT_CLOCK_GROUP, IDC_INPUT_SOURCE, IDC_INPUT_FREQUENCY,
                   IDC_INPUT_TRANSITION})
        EXPECT_FALSE(page.Enabled(id)) << id;
    EXPECT_TRUE(page.Items(IDC_INPUT_VIDEO).empty());
    EXPECT_TRUE(page.Items(IDC_INPUT_GAIN).empty());
    // Unlike the video and gain lists, the source list holds one blank item. Choosing it gives the
    // test an edit that marks the page modified, so that Apply can be seen to clear the flag.
    EXPECT_EQ(page.Items(IDC_INPUT_SOURCE), (std::vector<std::string>{""}));
    EXPECT_EQ(page.Text(IDC_INPUT_FREQUENCY), "");
    page.Choose(IDC_INPUT_SOURCE, 0);
    EXPECT_TRUE(page.Dirty());
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_FALSE(page.Dirty());
}

// A value is cut to a multiple of the step, and a slider position is the number of steps above the
// lowest multiple in range. The labels show thousandths of the board's unit with two decimals.
TEST_F(InputPageTest, OffsetAndReferenceRangesStepsPositionsAndLabels)
{
    // The capability rows start with minimum, maximum and step. In the first case the reference
    // runs from 0 to 5000 in steps of 250, so the slider ends at 20; 1234 is cut to 1000, which is
    // position 4 and reads 1.00.
    struct Case {
        long type;
        std::vector<long> offsetCap, referenceCap;
        long offset, reference;
        const char* offsetText;
        long offsetMax, offsetPos;
        const char* referenceText;
        long referenceMax, referencePos;
    };
    // For type 32 the reference runs from 1000 + 1000 = 2000 to 9000 - 1000 = 8000, or 12 steps of
    // 500; 4700 is cut to 4500, position 5. For type 112 the reference -999 is cut towards zero,
    // to 0 and position 1, not down to -1000 and position 0.
    const Case cases[] = {
        // Offset -999 ... 999 in steps of 3: 10 µV becomes 9, shown as 0.01.
        {42, {-1000, 1000, 3, 0}, {0, 5000, 250, 0}, 10, 1234, "  0.01", 666, 336, "  1.00", 20, 4},
        // Type 32 takes its reference base less the offset's bounds.
        {32, {-1000, 1000, 10, 0}, {1000, 9000, 500, 0}, -650, 4700, " -0.65", 200, 35, "  4.50", 12, 5},
        // Other types take the reference range from capability 277 as 42 does.
        {112, {-2000, 2000, 100, 0}, {-1000, 5000, 1000, 0}, 550, -999, "  0.50", 40, 25, "  0.00", 6, 1},
        // A minimum that is no multiple of the step is rounded up to one:
        // 1000 in steps of 300 gives 1200 (truncation would give 900).
        {42, {-1000, 1000, 3, 0}, {1000, 5000, 300, 0}, 10, 2000, "  0.01", 666, 336, "  1.80", 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device type " << c.type);
        KvqSimReset();
        Board board(c.type);
        SetCapability(275, c.offsetCap);
        SetCapability(277, c.referenceCap);
        KvqSimSetBoardValue(kOffset, c.offset);
        KvqSimSetBoardValue(kReference, c.reference);
        ActivePage page({board.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(page.Text(IDC_INPUT_OFFSET), c.offsetText);
        // Positions count steps from 0, so a range that starts below zero still gives a slider
        // minimum of 0.
        EXPECT_EQ(page.SliderMin(IDC_INPUT_OFFSET_SLIDER), 0);
        EXPECT_EQ(page.SliderMax(IDC_INPUT_OFFSET_SLIDER), c.offsetMax);
        EXPECT_EQ(page.SliderPos(IDC_INPUT_OFFSET_SLIDER), c.offsetPos);
        EXPECT_EQ(page.Text(IDC_INPUT_REFERENCE), c.referenceText);
        EXPECT_EQ(page.SliderMax(IDC_INPUT_REFERENCE_SLIDER), c.referenceMax);
        EXPECT_EQ(page.SliderPos(IDC_INPUT_REFERENCE_SLIDER), c.referencePos);
    }
}

// Follows one slider move of each kind through label, modified flag and Apply, with a step of 3
// for the offset so that the value held and the value shown differ.
TEST_F(InputPageTest, SlidersSetTheValuesAndApplyWritesTheReferenceHeldAndTheOffsetShown)
{
    Board board(42);
    SetCapability(275, {-1000, 1000, 3, 0});
    SetCapability(277, {0, 50000, 2500, 0});
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    // Loading leaves the page modified because of the frequency it shows. Applying first and
    // clearing the site's record means that what is seen below comes from the slider.
    page.page->Apply();
    page.site.Clear();
    // Reference position 5: 12500 µV, shown as 12.50; the whole value is written.
    page.Slide(IDC_INPUT_REFERENCE_SLIDER, 5);
    EXPECT_EQ(page.Text(IDC_INPUT_REFERENCE), " 12.50");
    EXPECT_TRUE(page.Dirty());
    // The single Slide call is expected to give two notices to the site; the count is part of what
    // is checked.
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty, kDirty}));
    // Offset position 0: -999 µV, shown as -1.00 and written as the label says.
    page.Slide(IDC_INPUT_OFFSET_SLIDER, 0);
    EXPECT_EQ(page.Text(IDC_INPUT_OFFSET), " -1.00");
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    // The offset goes through its label: -999 is shown as -1.00 and is written as -1000, one unit
    // away from the slider's own value. The reference is 5 steps of 2500, written as 12500.
    EXPECT_EQ(Only(TakeLog(), {"SetInputReference", "SetInputOffset"}),
              (Lines{"SetInputReference 12500", "SetInputOffset -1000"}));
    // A scroll message from another window changes nothing.
    page.page->Apply();
    // The message names the table list as its sender. Taken for the reference slider's, position 3
    // would have given 3 x 2500 = 7500 and the label would read 7.50.
    SendMessageA(page.dlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 3), reinterpret_cast<LPARAM>(page.Item(IDC_INPUT_LUT)));
    EXPECT_EQ(page.Text(IDC_INPUT_REFERENCE), " 12.50");
}

// Steps the control answers below 1 count as 1, and no answer makes a range
// computation divide by 0 or LONG_MIN by -1 (which would end the host's
// process): the A/D group works with any step and any bounds, and a step
// below 1 writes what a step of 1 writes.
TEST_F(InputPageTest, StepsOfAnyAnswerCountAtLeastOne)
{
    // Slider position 30 in steps of 1 is -970 µV of offset (shown as -0.97)
    // or 30 µV of reference.
    struct Bounds {
        // Capability 275 gives the offset's range and 277 the reference's; the test picks the
        // slider to move from this number.
        long which, minimum, maximum;
        const char* moved;  // the write the slider makes with a step of 1
    };
    // The last two rows put both bounds at the lowest long. No write is foretold for them, so
    // moved is null and those rows check the number of writes and that steps below 1 agree with a
    // step of 1.
    const Bounds bounds[] = {
        {275, -1000, 1000, "SetInputOffset -970"},
        {277, 0, 5000, "SetInputReference 30"},
        {275, LONG_MIN, LONG_MIN, nullptr},
        {277, LONG_MIN, LONG_MIN, nullptr},
    };
    for (const Bounds& b : bounds) {
        Lines ofStepOne;
        // Step 1 has to come first: its writes are kept in ofStepOne, and the runs with 0, -1 and
        // LONG_MIN are compared with them. LONG_MAX is compared with nothing; it has to load and
        // write both values.
        for (long step : {1L, 0L, -1L, LONG_MIN, LONG_MAX}) {
            SCOPED_TRACE(testing::Message() << "capability " << b.which << " from " << b.minimum << " to "
                                            << b.maximum << ", step " << step);
            KvqSimReset();
            Board board(42);
            SetCapability(b.which, {b.minimum, b.maximum, step, 0});
            // Both board values are the lowest long, the dividend that overflows when divided by
            // -1, so the cutting to a step is tried at its worst for the offset and the reference
            // alike.
            KvqSimSetBoardValue(kOffset, LONG_MIN);
            KvqSimSetBoardValue(kReference, LONG_MIN);
            MessageBoxCatcher boxes(IDNO);
            ActivePage page({board.Unknown()});
            ASSERT_EQ(page.activated, S_OK);
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_TRUE(page.Enabled(IDC_INPUT_AD_GROUP));
            EXPECT_TRUE(page.Enabled(IDC_INPUT_GAIN));
            for (int id : kAnalogueValues) EXPECT_TRUE(page.Enabled(id)) << id;
            EXPECT_EQ(page.Items(IDC_INPUT_GAIN).size(), 4u);
            page.Slide(b.which == 275 ? IDC_INPUT_OFFSET_SLIDER : IDC_INPUT_REFERENCE_SLIDER, 30);
            TakeLog();
            EXPECT_EQ(page.page->Apply(), S_OK);
            const Lines writes = Only(TakeLog(), {"SetInputReference", "SetInputOffset"});
            // Apply writes both values although one slider moved, so two writes are due whichever
            // capability is being tried.
            EXPECT_EQ(writes.size(), 2u);
            if (step == 1) {
                if (b.moved) {
                    // Looks for the one write instead of comparing the list, because the other
                    // value comes from the extreme number put on the board and is not foretold
                    // here.
                    EXPECT_NE(std::find(writes.begin(), writes.end(), b.moved), writes.end());
                }
                ofStepOne = writes;
            } else if (step < 1) {
                EXPECT_EQ(writes, ofStepOne);
            }
        }
    }
}

TEST_F(InputPageTest, GainItemsAndSelection)
{
    // Gains are in hundredths and matched by the number behind the item: 200 selects "2" at
    // position 2. A gain of 800 has no item, so nothing is selected instead of the nearest one.
    const struct {
        long gain;
        long selected;
    } cases[] = {{200, 2}, {400, 3}, {50, 0}, {100, 1}, {800, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        KvqSimReset();
        Board board(46);
        KvqSimSetBoardValue(kGain, c.gain);
        ActivePage page({board.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(page.Items(IDC_INPUT_GAIN), (std::vector<std::string>{"0.5", "1", "2", "4"}));
        EXPECT_EQ(page.ItemData(IDC_INPUT_GAIN), (std::vector<long>{50, 100, 200, 400}));
        EXPECT_EQ(page.Selected(IDC_INPUT_GAIN), c.selected);
    }
    // A choice is written on Apply.
    KvqSimReset();
    // A fresh board after the reset, to follow the opposite way: position 0 stands for 50, and
    // that number is written, not the position or the text "0.5".
    Board board(42);
    ActivePage page({board.Unknown()});
    page.Choose(IDC_INPUT_GAIN, 0);
    TakeLog();
    page.page->Apply();
    EXPECT_EQ(Only(TakeLog(), {"SetInputGain"}), Lines{"SetInputGain 50"});
}

// Both lists are filled from what the board offers, and Apply writes the number behind the chosen
// item. The second half repeats the load on a board without filter support.
TEST_F(InputPageTest, VideoTypeAndFilterLists)
{
    Board board(45);
    // Capability 257 is a bit mask whose bits are also the filter values: 0x0A is 2 + 8, which
    // gives two items. The board's filter 4 is not among them, so the list ends up with no
    // selection.
    SetCapability(257, {0x0A});
    KvqSimSetBoardValue(kFilter, 4);
    KvqSimSetBoardValue(kVideoType, 4);
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    EXPECT_EQ(page.Items(IDC_INPUT_FILTER), (std::vector<std::string>{"AC Coupled, 50Hz", "DC Coupled, None"}));
    EXPECT_EQ(page.ItemData(IDC_INPUT_FILTER), (std::vector<long>{2, 8}));
    EXPECT_EQ(page.Selected(IDC_INPUT_FILTER), -1);
    EXPECT_EQ(page.Text(IDC_INPUT_VIDEO), "RGB");
    // Position 1 stands for 8 in the filter list and for 2 in the video list, so a page that wrote
    // positions would fail on both.
    page.Choose(IDC_INPUT_FILTER, 1);
    page.Choose(IDC_INPUT_VIDEO, 1);
    TakeLog();
    page.page->Apply();
    EXPECT_EQ(Only(TakeLog(), {"SetInputFilter", "SetVideoType"}), (Lines{"SetInputFilter 8", "SetVideoType 2"}));

    // Without filter support the filter is neither shown nor written.
    KvqSimReset();
    Board plain(42);
    SetCapability(256, {0});
    ActivePage second({plain.Unknown()});
    EXPECT_FALSE(second.Enabled(IDC_INPUT_FILTER));
    EXPECT_FALSE(second.Enabled(IDC_INPUT_FILTER_LABEL));
    EXPECT_TRUE(second.Items(IDC_INPUT_FILTER).empty());
    TakeLog();
    second.page->Apply();
    // The loading calls were dropped just before, so this covers Apply: it neither writes the
    // filter nor reads it.
    EXPECT_TRUE(Only(TakeLog(), {"SetInputFilter", "GetInputFilter"}).empty());
}

TEST_F(InputPageTest, PixelClockSourceListAndEnabling)
{
    {
        // The external clock alone: its item is selected for source 2.
        Board board(42);
        // With the external clock as the sole item, source 2 sits at position 0. The selection has
        // to be found by the number behind the item, or the list would show nothing.
        SetCapability(354, {2});
        KvqSimSetBoardValue(kClockSource, 2);
        KvqSimSetBoardValue(kClockTransition, 1);
        ActivePage page({board.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(page.Items(IDC_INPUT_SOURCE), (std::vector<std::string>{"External"}));
        EXPECT_EQ(page.Selected(IDC_INPUT_SOURCE), 0);
        EXPECT_EQ(page.Items(IDC_INPUT_TRANSITION), (std::vector<std::string>{"On Low To High", "On High To Low"}));
        EXPECT_EQ(page.Selected(IDC_INPUT_TRANSITION), 1);
        EXPECT_FALSE(page.Enabled(IDC_INPUT_FREQUENCY));
        EXPECT_TRUE(page.Enabled(IDC_INPUT_TRANSITION));
        // No frequency is put into its field here, so loading leaves the page unmodified, in
        // contrast to a board with an internal clock.
        EXPECT_FALSE(page.Dirty());
        page.Choose(IDC_INPUT_TRANSITION, 0);
        TakeLog();
        page.page->Apply();
        // The full list without a frequency: a board with no internal clock gets the source and
        // the transition alone.
        EXPECT_EQ(TakeLog(), (Lines{"SetInputFilter 1", "SetVideoType 1", "SetInputGain 100", "SetInputReference 0",
                                    "SetInputOffset 0", "SetPixelClockSource 2", "SetPixelClockTransition 0"}));
    }
    KvqSimReset();
    {
        // Both clocks: choosing External switches the enabled controls at once.
        Board board(42);
        ActivePage page({board.Unknown()});
        EXPECT_EQ(page.Items(IDC_INPUT_SOURCE), (std::vector<std::string>{"Internal", "External"}));
        EXPECT_EQ(page.Selected(IDC_INPUT_SOURCE), 0);
        EXPECT_EQ(page.Text(IDC_INPUT_FREQUENCY), "25000000");
        EXPECT_TRUE(page.Enabled(IDC_INPUT_FREQUENCY));
        EXPECT_FALSE(page.Enabled(IDC_INPUT_TRANSITION));
        page.Choose(IDC_INPUT_SOURCE, 1);
        EXPECT_FALSE(page.Enabled(IDC_INPUT_FREQUENCY));
        EXPECT_FALSE(page.Enabled(IDC_INPUT_FREQUENCY_LABEL));
        EXPECT_TRUE(page.Enabled(IDC_INPUT_TRANSITION));
        EXPECT_TRUE(page.Enabled(IDC_INPUT_TRANSITION_LABEL));
        EXPECT_EQ(page.Selected(IDC_INPUT_SOURCE), 1);
        // The field is disabled by now, but its text still counts: where both clocks exist Apply
        // writes the frequency even with External chosen.
        SetDlgItemTextA(page.dlg, IDC_INPUT_FREQUENCY, "40000000");
        TakeLog();
        page.page->Apply();
        // The name given to Only is a beginning, so "SetPixelClock" takes in the source, frequency
        // and transition writes at once.
        EXPECT_EQ(Only(TakeLog(), {"SetPixelClock"}),
                  (Lines{"SetPixelClockSource 2", "SetPixelClockFrequency 40000000", "SetPixelClockTransition 0"}));
    }
    KvqSimReset();
    {
        // No pixel clock: empty items, disabled group, nothing written.
        Board board(42);
        // Both capabilities are cleared to get a board without a pixel clock.
        SetCapability(352, {0});
        SetCapability(519, {0});
        ActivePage page({board.Unknown()});
        EXPECT_EQ(page.Items(IDC_INPUT_SOURCE), (std::vector<std::string>{""}));
        EXPECT_EQ(page.Items(IDC_INPUT_TRANSITION), (std::vector<std::string>{""}));
        for (int id : {IDC_INPUT_CLOCK_GROUP, IDC_INPUT_SOURCE_LABEL, IDC_INPUT_SOURCE, IDC_INPUT_FREQUENCY,
                       IDC_INPUT_FREQUENCY_LABEL, IDC_INPUT_FREQUENCY_UNIT, IDC_INPUT_TRANSITION,
                       IDC_INPUT_TRANSITION_LABEL})
            EXPECT_FALSE(page.Enabled(id)) << id;
        // An edit elsewhere on the page gives Apply something to write, so the empty result below
        // says something about the clock and not about an idle Apply.
        page.Choose(IDC_INPUT_GAIN, 2);
        TakeLog();
        page.page->Apply();
        EXPECT_TRUE(Only(TakeLog(), {"SetPixelClock", "GetPixelClock"}).empty());
    }
}

// Fails the one call made while the guard flag is down, the moment at which stopping early would
// leave the board with the flag at 0.
TEST_F(InputPageTest, RefusedFrequencyOnType43RestoresTheWriteGuardAndKeepsThePageModified)
{
    WinHelpCatcher help;
    Board board(43);
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    const KvqFailure refused = kvaqn_pages::Failure(static_cast<HRESULT>(0x80040250), "The frequency is refused.",
                                                    "board.hlp", 77);
    // Set after activation so that loading is not disturbed. Call 66 is the frequency write, as
    // the log shows: it is the last pixel-clock call before the flag is put back.
    KvqSimFailCallAs(66, 0, &refused);
    MessageBoxCatcher boxes(IDYES);
    TakeLog();
    // Apply still returns S_OK; the failure reaches the user through the box and the frame through
    // the modified flag.
    EXPECT_EQ(page.page->Apply(), S_OK);
    // The flag goes back to 7 after the refusal, and SetPixelClockTransition is absent: Apply
    // stops at the failed call once the guard is restored.
    EXPECT_EQ(Only(TakeLog(), {"GetWriteGuard", "SetWriteGuard", "SetPixelClock"}),
              (Lines{"SetPixelClockSource 1", "GetWriteGuardFlag", "SetWriteGuardFlag 0",
                     "SetPixelClockFrequency 25000000", "SetWriteGuardFlag 7"}));
    EXPECT_EQ(KvqSimBoardValue(kWriteGuard), 7);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, std::string("The frequency is refused.") + kQuestion);
    EXPECT_EQ(boxes.Boxes()[0].caption, "KvaqnStandin");
    EXPECT_TRUE(page.Dirty());
    // Yes opens the help the frequency's failure names.
    ASSERT_EQ(help.Calls().size(), 1u);
    EXPECT_EQ(help.Calls()[0].file, "board.hlp");
    EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(help.Calls()[0].data, 77u);
}

// Loading goes from the filter over the gain to the pixel clock and the table. A failure in the
// middle keeps the earlier part on show and leaves the later groups disabled.
TEST_F(InputPageTest, AFailedReadShowsTheBoxAndKeepsWhatWasRead)
{
    Board board(42);
    SetCapability(257, {0x03});
    KvqSimFailCall(kGain, 0, "The gain cannot be read.");
    MessageBoxCatcher boxes(IDNO);
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // For E_FAIL the box shows the system's message, not the description given with the failure. A
    // code of the interface's own, such as 0x80040250, shows its description instead.
    EXPECT_EQ(boxes.Boxes()[0].text, SystemMessage(E_FAIL) + kQuestion);
    // Read before the failure: the filter; not read: the pixel clock.
    EXPECT_EQ(page.Items(IDC_INPUT_FILTER), (std::vector<std::string>{"AC Coupled, None", "AC Coupled, 50Hz"}));
    EXPECT_EQ(page.Selected(IDC_INPUT_FILTER), 0);
    EXPECT_FALSE(page.Enabled(IDC_INPUT_CLOCK_GROUP));
    EXPECT_FALSE(page.Enabled(IDC_INPUT_LUT));
}

TEST_F(InputPageTest, AnObjectWithoutTheControlShowsTheErrorBoxWithoutErrorInformation)
{
    MessageBoxCatcher boxes(IDNO);
    ActivePage page({});
    ASSERT_EQ(page.activated, S_OK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::string& text = boxes.Boxes()[0].text;
    // Needed before the subtraction below: with a shorter text the unsigned difference would wrap
    // round and substr would throw. The -1 leaves out the terminating null of kQuestion.
    ASSERT_GT(text.size(), sizeof(kQuestion) - 1);
    EXPECT_EQ(text.substr(text.size() - (sizeof(kQuestion) - 1)), kQuestion);
    EXPECT_FALSE(page.Enabled(IDC_INPUT_GROUP));
    // Without a board type Apply writes nothing and clears the flag.
    boxes.Clear();
    page.Choose(IDC_INPUT_SOURCE, 0);
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(page.Dirty());
}

// Each pass changes the board behind the page's back, shows that dispid 210 is passed over, and
// then that the tested dispid brings the new values in.
TEST_F(InputPageTest, ChangesOfDispids203_209And1105ReadEverythingAgain)
{
    Board board(42);
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    EXPECT_EQ(page.Text(IDC_INPUT_GAIN), "1");
    for (long dispid : {203L, 209L, 1105L}) {
        SCOPED_TRACE(dispid);
        KvqSimSetBoardValue(kGain, 200);
        KvqSimSetCapability(257, std::vector<long>{0x08}.data(), 1);
        KvqSimSetBoardValue(kFilter, 8);
        // An unapplied table replacement is lost by the reading.
        page.Click(IDC_INPUT_LUT_IDENTITY);
        TakeLog();
        KvqSimNotifyChanged(210);
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_EQ(page.Text(IDC_INPUT_GAIN), "1");
        KvqSimNotifyChanged(dispid);
        // One GetDeviceType means one reading for one notification, and the table is read again
        // along with the rest.
        EXPECT_EQ(Only(TakeLog(), {"GetDeviceType", "ReadInputLut"}),
                  (Lines{"GetDeviceType", "ReadInputLut 0 0 array 256"}));
        EXPECT_EQ(page.Text(IDC_INPUT_GAIN), "2");
        EXPECT_EQ(page.Items(IDC_INPUT_FILTER), (std::vector<std::string>{"DC Coupled, None"}));
        EXPECT_EQ(page.Selected(IDC_INPUT_FILTER), 0);
        page.page->Apply();
        // The identity table was clicked before the reading, so a table write here would mean the
        // old edit had outlived it.
        EXPECT_TRUE(Only(TakeLog(), {"WriteInputLut", "SetActiveInputLut"}).empty());
        // Puts the board back and has the page read it through 209, since the next pass expects to
        // start from gain "1" again.
        KvqSimSetBoardValue(kGain, 100);
        SetCapability(257, {0x0F});
        KvqSimSetBoardValue(kFilter, 1);
        KvqSimNotifyChanged(209);
    }
}

TEST_F(InputPageTest, EveryObjectIsConnectedOnceUntilThePageGoes)
{
    Board board(42);
    ComPtr<IKvaqnControlDisp> second;
    ASSERT_EQ(CoCreateInstance(kControlClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IKvaqnControlDisp, second.PutVoid()),
              S_OK);
    {
        ActivePage page({board.Unknown(), second.Get()});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(KvqSimConnections(), 2);
        // A second activation does not connect again.
        page.page->Deactivate();
        RECT r = {0, 0, 700, 500};
        ASSERT_EQ(page.page->Activate(page.window.Handle(), &r, TRUE), S_OK);
        // Deactivating destroyed the first dialog. The handle has to be fetched again, because the
        // page helper reaches the controls through it.
        page.dlg = GetWindow(page.window.Handle(), GW_CHILD);
        EXPECT_EQ(KvqSimConnections(), 2);
        EXPECT_EQ(page.Items(IDC_INPUT_LUT).size(), 4u);
    }
    // The inner block has ended the page while both controls are still alive, so the count can
    // fall to 0 only because the page disconnected.
    EXPECT_EQ(KvqSimConnections(), 0);
}

// The page is created and released without a site, objects or activation; its hold on the module
// must not depend on a dialog having existed.
TEST_F(InputPageTest, APageWhoseDialogNeverOpenedLetsTheModuleUnload)
{
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CoCreateInstance(kInputPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()),
              S_OK);
    // GetModuleHandle adds no reference of its own, so the lookup does not keep the module loaded.
    HMODULE module = GetModuleHandleA("KvaqnPlugin.dll");
    ASSERT_NE(module, nullptr);
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    // The check while the page lives gives the later S_OK its meaning: the answer changes because
    // of the release.
    EXPECT_EQ(canUnload(), S_FALSE);
    page.Reset();
    EXPECT_EQ(canUnload(), S_OK);
}

// The page builds the path from the system directory, so the folder handed to Help has no effect.
// The Help button uses the page's context 3, F1 the id of the control.
TEST_F(InputPageTest, HelpAndF1OpenTheSystemHelpFile)
{
    WinHelpCatcher help;
    Board board(42);
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string file = std::string(system) + "\\Help\\KVAQNFG.hlp";

    EXPECT_EQ(page.page->Help(L"C:\\elsewhere"), S_OK);
    ASSERT_EQ(help.Calls().size(), 1u);
    EXPECT_EQ(help.Calls()[0].file, file);
    EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(help.Calls()[0].data, 3u);
    EXPECT_EQ(help.Calls()[0].caller, page.dlg);

    help.Clear();
    SetWindowContextHelpId(page.Item(IDC_INPUT_GAIN), 4321);
    page.PressF1(IDC_INPUT_GAIN);
    ASSERT_EQ(help.Calls().size(), 1u);
    EXPECT_EQ(help.Calls()[0].file, file);
    EXPECT_EQ(help.Calls()[0].data, 4321u);
    // A control without a help id asks for context 0.
    help.Clear();
    page.PressF1(IDC_INPUT_FILTER);
    ASSERT_EQ(help.Calls().size(), 1u);
    EXPECT_EQ(help.Calls()[0].file, file);
    EXPECT_EQ(help.Calls()[0].data, 0u);

    PROPPAGEINFO info = {};
    ASSERT_EQ(page.page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Input");
    EXPECT_STREQ(info.pszHelpFile, L"KVAQNFG.hlp");
    EXPECT_STREQ(info.pszDocString, L"Your Help String");
    EXPECT_EQ(info.dwHelpContext, 3u);
    // GetPageInfo allocates these strings with the COM task allocator and leaves them to the
    // caller to free.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    CoTaskMemFree(info.pszDocString);
}

}  // namespace

// The frame may apply a page whose dialog it has already destroyed: the
// offset as its label showed it and the typed frequency still reach the
// board.
TEST_F(InputPageTest, ApplyAfterTheDialogIsGoneWritesTheEdits)
{
    Board board(42);
    // A step of 3 makes the lowest offset -999, shown as -1.00. The write of -1000 after the
    // dialog has gone therefore proves that the page kept the label's value, not the slider's.
    SetCapability(275, {-1000, 1000, 3, 0});
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    page.Slide(IDC_INPUT_OFFSET_SLIDER, 0);
    page.Type(IDC_INPUT_FREQUENCY, "12345");
    ASSERT_EQ(page.page->Deactivate(), S_OK);
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(Only(TakeLog(), {"SetInputOffset", "SetPixelClockFrequency"}),
              (Lines{"SetInputOffset -1000", "SetPixelClockFrequency 12345"}));
    EXPECT_FALSE(page.Dirty());
}

// While its dialog does not exist the page ignores the control's change
// notifications: no control calls, no boxes, and an unapplied table change
// stays for the next Apply.
TEST_F(InputPageTest, NotificationsWhileTheDialogIsClosedAreIgnored)
{
    Board board(42);
    ActivePage page({board.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    // Leaves a table change unapplied, which a new reading would discard; the single WriteInputLut
    // further down shows that none took place.
    page.Click(IDC_INPUT_LUT_INVERSE);
    ASSERT_EQ(page.page->Deactivate(), S_OK);
    KvqFailure f = kvaqn_pages::Failure(E_FAIL, "No answer.");
    // If the page did react to a notification, its first call would fail and raise a box, so the
    // closed page is checked by the log and by the boxes.
    KvqSimFailCallAs(kvaqn::kGetDeviceType, 0, &f);
    MessageBoxCatcher boxes(IDNO);
    TakeLog();
    for (long dispid : {203L, 209L, 1105L}) KvqSimNotifyChanged(dispid);
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_TRUE(boxes.Boxes().empty());
    KvqSimClearLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(Only(TakeLog(), {"WriteInputLut"}).size(), 1u);
    // Activated again, the page reads the board again (the failure now
    // shows its box).
    RECT r = {0, 0, 760, 560};
    // The failure is still set and the box catcher still in place, so the box this activation
    // raises is answered with No.
    ASSERT_EQ(page.page->Activate(page.window.Handle(), &r, TRUE), S_OK);
    page.dlg = GetWindow(page.window.Handle(), GW_CHILD);
    EXPECT_FALSE(Only(TakeLog(), {"GetDeviceType"}).empty());
}
