// The Input page of the monochrome plug-in over the stand-in control: six
// lists of the control's value names, dependent enabling, writes in list order.
#include "PageTestSupport.h"
#include "WinHelpCatcher.h"

using namespace pages;

namespace {

// Checks the Input property page, whose six lists each show and set one property of the control.
// kLists ties each list to its dispid and names in the order in which the page reads and writes
// them, and the value vectors, selection loops and expected logs all follow that order. A test
// puts values into the simulator, creates the page, which reads them on activation, then chooses
// items or sends notifications and compares the selections, the enabled states and the writes made
// by Apply. Sync source 0 disables the polarity lists, and trigger type 0 disables the transition
// list.
enum : int {
    kSync = 424, kHPol = 425, kVPol = 426, kTrigger = 427, kTransition = 428, kClock = 429,
    kSyncLabel = 430, kHPolLabel = 431, kVPolLabel = 432, kTriggerLabel = 433, kTransitionLabel = 434,
    kClockLabel = 435, kSyncGroup = 436, kTriggerGroup = 437, kClockGroup = 438,
};
// One row of the table that links a list on the page to the control's property behind it; the
// dispid is also the number in log entries such as "Put:125=0".
struct ListProperty {
    int list;
    DISPID dispid;
    std::vector<std::string> names;  // the stand-in's names
};
// The row order is the page's own order, not that of the dispids: the clock (150) comes after the
// trigger properties (175 and 176). Moving a row changes the meaning of every value vector below.
const ListProperty kLists[] = {
    {kSync, 125, {"Internal", "Composite", "External"}},
    {kHPol, 126, {"Negative", "Positive"}},
    {kVPol, 127, {"Negative", "Positive"}},
    {kTrigger, 175, {"None", "External", "Software"}},
    {kTransition, 176, {"Falling", "Rising"}},
    {kClock, 150, {"Internal", "External"}},
};

// Values of the six properties in list order.
void SetValues(const std::vector<long>& values)
{
    // Takes at most six values, since each one indexes kLists; a shorter vector leaves the
    // remaining properties as they are.
    for (size_t i = 0; i < values.size(); ++i) GrabSimSetProperty(GRABSIM_MONO, kLists[i].dispid, values[i]);
}

class InputPageTest : public ::testing::Test {
protected:
    // Clears the property values and armed failures of the test before, which the simulator keeps
    // outside the fixture.
    void SetUp() override { GrabSimReset(); }
    void TearDown() override { EXPECT_TRUE(host::HeapsValid()); }
    host::Watchdog m_watchdog{60000, "input page test"};
};

}  // namespace

TEST_F(InputPageTest, ListsShowTheControlsValuesWithDependentControls)
{
    struct Case {
        const char* what;
        std::vector<long> values;
        // Whether the two polarity lists and the transition list, each with its label, are
        // expected to be enabled.
        bool polarity, transition;
    };
    // Any value other than 0 enables the dependent lists: sync 1 and 2 both give usable
    // polarities, and trigger 1 and 2 both give a usable transition.
    const Case cases[] = {
        {"external sync, software trigger", {2, 1, 0, 2, 1, 1}, true, true},
        {"internal sync, no trigger", {0, 0, 1, 0, 0, 0}, false, false},
        {"composite sync, external trigger", {1, 1, 1, 1, 0, 1}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandinControl control;
        SetValues(c.values);
        ActivePage page(kInputPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(page.Items(kLists[i].list), kLists[i].names) << kLists[i].list;
            EXPECT_EQ(page.Selected(kLists[i].list), c.values[i]) << kLists[i].list;
        }
        for (int id : {kSyncGroup, kTriggerGroup, kClockGroup, kClock, kClockLabel, kSync, kSyncLabel, kTrigger,
                       kTriggerLabel})
            EXPECT_TRUE(page.Enabled(id)) << id;
        for (int id : {kHPolLabel, kHPol, kVPolLabel, kVPol}) EXPECT_EQ(page.Enabled(id), c.polarity) << id;
        for (int id : {kTransitionLabel, kTransition}) EXPECT_EQ(page.Enabled(id), c.transition) << id;
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        // Filling the lists sends no status at all, so a freshly shown page has nothing to take
        // back.
        EXPECT_TRUE(page.site.StatusChanges().empty());
    }
}

TEST_F(InputPageTest, ClosedBoardClearsAndDisablesEverything)
{
    StandinControl control(false);
    ActivePage page(kInputPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    for (const ListProperty& l : kLists) {
        // The names are still listed without a board; only the selection is missing.
        EXPECT_EQ(page.Items(l.list), l.names);
        EXPECT_EQ(page.Selected(l.list), -1);
    }
    // The ids run without a gap from 424 to 438, so this loop covers every list, label and group;
    // a control with an id outside that range would escape it.
    for (int id = kSync; id <= kClockGroup; ++id) EXPECT_FALSE(page.Enabled(id)) << id;
}

TEST_F(InputPageTest, ChoicesEnableDependentListsAndApplyWritesEveryListInOrder)
{
    StandinControl control;
    SetValues({2, 1, 1, 2, 1, 1});
    ActivePage page(kInputPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);

    page.Choose(kSync, 0);
    EXPECT_FALSE(page.Enabled(kHPol));
    EXPECT_FALSE(page.Enabled(kVPolLabel));
    // The first choice marks the page; the four that follow add no further report, as the second
    // check shows.
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
    page.Choose(kTrigger, 0);
    EXPECT_FALSE(page.Enabled(kTransition));
    EXPECT_FALSE(page.Enabled(kTransitionLabel));
    page.Choose(kTrigger, 1);
    EXPECT_TRUE(page.Enabled(kTransition));
    // The polarity list is disabled at this point because the sync is internal, but its new value
    // still has to reach the control.
    page.Choose(kHPol, 0);
    page.Choose(kClock, 0);
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
    EXPECT_EQ(page.page->IsPageDirty(), S_OK);

    // Disabled polarity lists are written all the same.
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    // Lists nobody touched are written as well: the vertical polarity and the transition keep
    // their 1, while sync, horizontal polarity and clock go out as 0 and the trigger as the last
    // choice, 1.
    EXPECT_EQ(Puts(TakeLog()), (std::vector<std::string>{"Put:125=0", "Put:126=0", "Put:127=1", "Put:175=1",
                                                         "Put:176=1", "Put:150=0"}));
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
}

TEST_F(InputPageTest, ValueOutsideItsListOrAnEmptyListIsNotWritten)
{
    StandinControl control;
    SetValues({7, 1, 1, 1, 1, 1});  // sync source beyond the three names
    {
        ActivePage page(kInputPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        // Value 7 has no item among the three names, so nothing is selected.
        EXPECT_EQ(page.Selected(kSync), -1);
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        // There is no "Put:125": a list without a selection is left out, so the 7 in the control
        // is not overwritten, and the other five are still written.
        EXPECT_EQ(Puts(TakeLog()),
                  (std::vector<std::string>{"Put:126=1", "Put:127=1", "Put:175=1", "Put:176=1", "Put:150=1"}));
    }
    // A control with no names at all: every list stays empty and nothing is written.
    SetValues({1, 1, 1, 1, 1, 1});
    // The same empty array answers for every property, so each of the six lists is left without
    // items.
    ValueListOverride object(control.Unknown(), Names({}));
    ActivePage page(kInputPageClsid, {static_cast<IPropertyValueList*>(&object)});
    ASSERT_EQ(page.activated, S_OK);
    for (const ListProperty& l : kLists) EXPECT_TRUE(page.Items(l.list).empty()) << l.list;
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_TRUE(Puts(TakeLog()).empty());
}

TEST_F(InputPageTest, NamesWithALowerBoundOfOneStandForTheirOwnValues)
{
    StandinControl control;
    // Name i of each list names value i; value 0 has no name here.
    SetValues({3, 1, 2, 0, 1, 2});
    // With lower bound 1 the value of an item is its index plus 1, in both directions; the same
    // three names are given to all six lists.
    ValueListOverride object(control.Unknown(), Names({L"One", L"Two", L"Three"}, 1));
    ActivePage page(kInputPageClsid, {static_cast<IPropertyValueList*>(&object)});
    ASSERT_EQ(page.activated, S_OK);
    EXPECT_EQ(page.Items(kSync), (std::vector<std::string>{"One", "Two", "Three"}));
    // Each index is the value less 1: 3 gives 2, 1 gives 0, 2 gives 1. The trigger value 0 comes
    // before the first name and gives -1.
    const long selected[] = {2, 0, 1, -1, 0, 1};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(page.Selected(kLists[i].list), selected[i]) << kLists[i].list;
    EXPECT_FALSE(page.Enabled(kTransition));  // trigger type 0
    // The first name of the sync list is value 1, not 0: the polarities stay usable.
    page.Choose(kSync, 0);
    // The enabling has to go by the item's value; going by index 0 would disable the list here.
    EXPECT_TRUE(page.Enabled(kHPol));
    // The third name of the trigger list writes its value, 3.
    page.Choose(kTrigger, 2);
    EXPECT_TRUE(page.Enabled(kTransition));
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    // Index plus 1 again: sync index 0 writes 1, vertical polarity index 1 writes 2, trigger index
    // 2 writes 3 and clock index 1 writes 2.
    EXPECT_EQ(Puts(TakeLog()), (std::vector<std::string>{"Put:125=1", "Put:126=1", "Put:127=2", "Put:175=3",
                                                         "Put:176=1", "Put:150=2"}));
}

TEST_F(InputPageTest, RefusedTriggerTypeStopsApplyWithTheErrorBox)
{
    WinHelpCatcher help;
    StandinControl control;
    SetValues({1, 1, 1, 1, 1, 1});
    ActivePage page(kInputPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    // Only the write is made to fail, so the page loads normally and meets the error in Apply.
    GrabSimFailCall(GRABSIM_MONO, "Put:175", 0, "The trigger type is refused.");
    TakeLog();
    MessageBoxCatcher boxes(IDYES);
    EXPECT_EQ(page.page->Apply(), S_OK);
    // The refused write is logged as an attempt, and the transition and the clock after it are
    // never tried. The three writes before it have already reached the control and are not undone.
    EXPECT_EQ(Puts(TakeLog()), (std::vector<std::string>{"Put:125=1", "Put:126=1", "Put:127=1", "Put:175=1"}));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, std::string("The trigger type is refused.") + kQuestion);
    EXPECT_EQ(boxes.Boxes()[0].caption, "KVFGCTLS.KVAFGMON");
    ASSERT_EQ(help.Calls().size(), 1u);
    EXPECT_EQ(help.Calls()[0].file, "Vintamono.hlp");
    EXPECT_EQ(help.Calls()[0].data, 1000u);
}

TEST_F(InputPageTest, NotificationsReselectTheirList)
{
    StandinControl control;
    SetValues({1, 1, 1, 1, 1, 1});
    ActivePage page(kInputPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    // The control's own writes tell the page.
    EXPECT_EQ(control.control->put_HSyncInPolarity(0), S_OK);
    EXPECT_EQ(page.Selected(kHPol), 0);
    EXPECT_EQ(control.control->put_PixelClockSource(0), S_OK);
    EXPECT_EQ(page.Selected(kClock), 0);
    // Selecting an item because the control changed is not an edit by the user, so the page stays
    // clean.
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
    // Reload all after the board closed.
    EXPECT_EQ(control.control->Close(), S_OK);
    ComPtr<IPropertyNotifySink> sink;
    ASSERT_EQ(page.page.As(IID_IPropertyNotifySink, sink), S_OK);
    // Reload all is sent by hand, so the result does not depend on whether closing the board
    // announces it.
    EXPECT_EQ(sink->OnChanged(25), S_OK);
    EXPECT_FALSE(page.Enabled(kSync));
    EXPECT_EQ(page.Selected(kTrigger), -1);
}

TEST_F(InputPageTest, HelpIdsLabelsAndPageInfo)
{
    WinHelpCatcher help;
    StandinControl control;
    ActivePage page(kInputPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    const struct {
        int id;
        DWORD help;
    } helpIds[] = {{kSync, 2070}, {kHPol, 2022}, {kVPol, 2040}, {kTrigger, 2037}, {kTransition, 2036}, {kClock, 2041}};
    // Each list has a context of its own, so the catcher is cleared every round and has to hold
    // exactly one call.
    for (const auto& h : helpIds) {
        help.Clear();
        page.PressF1(h.id);
        ASSERT_EQ(help.Calls().size(), 1u) << h.id;
        EXPECT_EQ(help.Calls()[0].data, h.help);
        EXPECT_EQ(help.Calls()[0].file, "Vintamono.hlp");
    }
    help.Clear();
    page.PressF1(kSyncLabel);
    // A label has no help context, and the key does not fall back to the page's help.
    EXPECT_TRUE(help.Calls().empty());

    CheckPlacement(page, {
        {kSyncGroup, "Input Sync", {4, 4, 168, 68}, false},
        {kTriggerGroup, "Trigger", {178, 4, 172, 68}, false},
        {kClockGroup, "Pixel Clock", {4, 76, 168, 31}, false},
        {kSyncLabel, "Sync Source", {10, 14, 48, 12}, false},
        {kHPolLabel, "Horizontal Polarity", {10, 33, 60, 12}, false},
        {kVPolLabel, "Vertical Polarity", {10, 52, 61, 12}, false},
        {kTriggerLabel, "Trigger Type", {185, 14, 48, 12}, false},
        {kTransitionLabel, "Trigger Transition", {185, 33, 60, 12}, false},
        {kClockLabel, "Clock Source", {11, 87, 48, 12}, false},
        {kSync, nullptr, {71, 14, 93, 138}, true},
        {kHPol, nullptr, {71, 33, 93, 142}, true},
        {kVPol, nullptr, {71, 52, 93, 124}, true},
        {kTrigger, nullptr, {245, 14, 97, 128}, true},
        {kTransition, nullptr, {245, 33, 97, 122}, true},
        {kClock, nullptr, {71, 87, 93, 135}, true},
    });

    help.Clear();
    EXPECT_EQ(page.page->Help(nullptr), S_OK);
    ASSERT_EQ(help.Calls().size(), 1u);
    // Help on the page itself asks for context 4, the same number GetPageInfo reports below.
    EXPECT_EQ(help.Calls()[0].data, 4u);
    PROPPAGEINFO info;
    ASSERT_EQ(page.page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(host::Narrow(info.pszTitle), "Input");
    EXPECT_EQ(host::Narrow(info.pszHelpFile), "Vintamono.hlp");
    EXPECT_EQ(info.dwHelpContext, 4u);
    SIZE want = TemplatePixels(301, page.window.Handle());
    EXPECT_EQ(info.size.cx, want.cx);
    EXPECT_EQ(info.size.cy, want.cy);
    // Title and help file were allocated for the caller, who has to free them.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
}

TEST_F(InputPageTest, FailingReadEndsTheUpdateWithTheErrorBox)
{
    StandinControl control;
    SetValues({1, 1, 1, 1, 1, 1});
    // Armed before the page is created, because the values are read during activation.
    GrabSimFailCall(GRABSIM_MONO, "Get:176", 0, "The transition cannot be read.");
    MessageBoxCatcher boxes(IDNO);
    ActivePage page(kInputPageClsid, {control.Unknown()});
    // A failing read is reported in the box only; activation still succeeds and the page is
    // usable.
    ASSERT_EQ(page.activated, S_OK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, std::string("The transition cannot be read.") + kQuestion);
    // The lists before the failing read show their values, the rest nothing.
    for (int id : {kSync, kHPol, kVPol, kTrigger}) EXPECT_EQ(page.Selected(id), 1) << id;
    // The simulator holds 1 for the clock too, so its -1 shows that the update stopped at the
    // transition and never got to the last list.
    for (int id : {kTransition, kClock}) EXPECT_EQ(page.Selected(id), -1) << id;
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
}
