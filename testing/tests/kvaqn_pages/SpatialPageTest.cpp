// The KVAQN Spatial page driven directly, as a property frame would, with a
// recording site, the stand-in control as its object and the plug-in's page
// proxy: the active video area per device type (what is enabled, emptied and
// written back), the frame values against the proxy's bounds, the reload on
// the control's notifications, the sink's connection, help and unloading.
#include "KvaqnPageFixture.h"
#include <algorithm>

using namespace kvaqn_pages;

namespace {

const char kQuestion[] = "\nWould you like to see additional help?";

// Dialog 201: the active video edits and their labels.
enum {
    kGroup = 608,
    kTotalPixels = 600, kTotalPixelsLabel = 602,
    kFirstPixel = 609, kFirstPixelLabel = 603,
    kPixelCount = 610, kPixelCountLabel = 606,
    kTotalLines = 613, kTotalLinesLabel = 601,
    kFirstLine = 611, kFirstLineLabel = 604,
    kLineCount = 612, kLineCountLabel = 605,
    kClampStart = 616, kClampStartLabel = 614,
    kClampEnd = 618, kClampEndLabel = 620,
    kBackPorch = 619, kBackPorchLabel = 615,
    // Frame Settings
    kLeft = 671, kTop = 670, kWidth = 669, kHeight = 668, kHScale = 672, kVScale = 673, kFrameType = 676,
};
// Labels are listed beside their edits because the two can differ: device type 112 disables the
// edits and leaves their labels enabled.
const int kAreaControls[] = {kGroup,           kTotalPixelsLabel, kTotalPixels,     kTotalLinesLabel, kTotalLines,
                             kFirstPixelLabel, kFirstPixel,       kFirstLineLabel,  kFirstLine,       kPixelCountLabel,
                             kPixelCount,      kLineCountLabel,   kLineCount,       kClampStartLabel, kClampStart,
                             kClampEndLabel,   kClampEnd,         kBackPorchLabel,  kBackPorch};

// The board's active video area: each edit with the getter slot of its
// property and the value the board holds.
struct AreaValue {
    int edit;
    // The setter of the same property has the next slot number, which the failure tests rely on:
    // total pixels are read through 101 and written through 102.
    int slot;
    long value;
};
// The nine values all differ, so an edit filled from the wrong property shows up.
const AreaValue kArea[] = {
    {kTotalPixels, 101, 800}, {kTotalLines, 99, 525}, {kFirstPixel, 73, 120},
    {kFirstLine, 71, 20},     {kPixelCount, 51, 640}, {kLineCount, 49, 480},
    {kClampStart, 63, 30},    {kClampEnd, 61, 50},    {kBackPorch, 53, 70},
};
const int kWriteGuardSlot = 175;
// Not zero, so that putting the guard back can be told from the page's own write of 0.
const long kWriteGuard = 7;
// Set to 0 for fixed and 1 for variable scan; the cases below vary it for device type 46 only.
const int kScanModeSlot = 206;

// The writes of a log, and the reads of the write guard among them.
Lines Writes(const Lines& log)
{
    // Order is kept, so a test can check that the guard is read before it is cleared and put back
    // after the totals. Other reads are dropped, as they say nothing about what Apply changed.
    Lines out;
    for (const std::string& l : log)
        if (l.compare(0, 3, "Set") == 0 || l == "GetWriteGuardFlag") out.push_back(l);
    return out;
}

ComPtr<IKVSpatialPageProps> SpatialProxy()
{
    // Each call asks for the proxy anew and still reaches the same values, because there is a
    // single proxy. PutProxy, GetProxy and the page under test share their state this way.
    return Proxy<IKVSpatialPageProps>(kSpatialPropsIid);
}

// The stand-in control with a board of deviceType open and the active video
// area above on it.
struct Standin : StandinControl {
    explicit Standin(long deviceType, short scanMode = 0) : StandinControl(deviceType)
    {
        // The base class has already opened the board, and a page must not be made before these
        // values are in place. The log is cleared last so that each test starts with an empty one.
        for (const AreaValue& a : kArea) KvqSimSetBoardValue(a.slot, a.value);
        KvqSimSetBoardValue(kWriteGuardSlot, kWriteGuard);
        KvqSimSetBoardValue(kScanModeSlot, scanMode);
        KvqSimClearLog();
    }
};

const long kAllProps = PROP_FRAME_LEFT | PROP_FRAME_TOP | PROP_FRAME_WIDTH | PROP_FRAME_HEIGHT | PROP_FRAME_TYPE |
                       PROP_FRAME_HSCALE | PROP_FRAME_VSCALE;

KV_FRAME_BOUNDS Bounds(long props = kAllProps, long types = 0x41)
{
    // Six triples of minimum, maximum and increment, then the offered types and the offered
    // properties. The third triple, 0, 640, 4, is the width's. Types 0x41 is 1 + 64, the two frame
    // types the list shows besides its default entry.
    KV_FRAME_BOUNDS b = {0, 256, 4, 0, 64, 2, 0, 640, 4, 0, 480, 2, 25, 100, 25, 25, 100, 25, types, props};
    return b;
}

// The proxy's frame values: left, top, width, height, scales, type.
struct Frame {
    long left, top, width, height, hScale, vScale, type;
    bool operator==(const Frame& o) const
    {
        return left == o.left && top == o.top && width == o.width && height == o.height && hScale == o.hScale &&
               vScale == o.vScale && type == o.type;
    }
};
// Lies within Bounds(), so an untouched frame passes the checks of Apply: width 320 is below 640
// and a multiple of 4, and type 64 is one of the bits in 0x41.
const Frame kFrame = {8, 4, 320, 240, 50, 100, 64};

void PutProxy(const KV_FRAME_BOUNDS& bounds, const Frame& f = kFrame)
{
    ComPtr<IKVSpatialPageProps> p = SpatialProxy();
    // A failed assertion leaves only this function; the calling test goes on with the proxy as it
    // was.
    ASSERT_TRUE(p);
    // The setter takes a pointer to a bounds structure that is not const, hence the copy.
    KV_FRAME_BOUNDS b = bounds;
    p->put_FrameBounds(&b);
    p->put_FrameLeft(f.left);
    p->put_FrameTop(f.top);
    p->put_FrameWidth(f.width);
    p->put_FrameHeight(f.height);
    p->put_FrameHScale(f.hScale);
    p->put_FrameVScale(f.vScale);
    p->put_FrameType(f.type);
}

Frame GetProxy()
{
    // Without a proxy the -1 values come back and match none of the frames the tests expect.
    Frame f = {-1, -1, -1, -1, -1, -1, -1};
    ComPtr<IKVSpatialPageProps> p = SpatialProxy();
    if (!p) return f;
    p->get_FrameLeft(&f.left);
    p->get_FrameTop(&f.top);
    p->get_FrameWidth(&f.width);
    p->get_FrameHeight(&f.height);
    p->get_FrameHScale(&f.hScale);
    p->get_FrameVScale(&f.vScale);
    p->get_FrameType(&f.type);
    return f;
}

// The page made by CLSID with the control as its object, activated.
struct SpatialPage : ActivePage {
    explicit SpatialPage(IUnknown* object) : ActivePage(kSpatialPageClsid, {object}) {}
    std::vector<long> ItemData() const
    {
        std::vector<long> out;
        // A missing list gives 0 or CB_ERR (-1), and either way the loop does not run and the
        // result is empty.
        LRESULT n = SendMessageA(Item(kFrameType), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
            out.push_back(static_cast<long>(SendMessageA(Item(kFrameType), CB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
        return out;
    }
    // IsPageDirty answers S_FALSE for a clean page, which is a success code too, so the comparison
    // must be with S_OK itself.
    bool Dirty() const { return page->IsPageDirty() == S_OK; }
};

// Each test starts with the proxy's bounds and frame above and ends with no
// sink left connected to the control.
class SpatialPageTest : public KvaqnPageTest {
protected:
    void SetUp() override
    {
        KvaqnPageTest::SetUp();
        PutProxy(Bounds());
    }
    void TearDown() override
    {
        EXPECT_EQ(KvqSimAdviseCount(), 0) << "sink left connected";
        KvaqnPageTest::TearDown();
    }
};

// What each device type shows of the area and writes back on Apply.
TEST_F(SpatialPageTest, DeviceTypesEnableEmptyAndWriteTheirFields)
{
    const Lines totals = {"SetTotalPixelsPerLine 800", "SetTotalLinesPerField 525"};
    const Lines firsts = {"SetFirstActivePixel 120", "SetFirstActiveLine 20"};
    const Lines counts = {"SetActivePixelCount 640", "SetActiveLineCount 480"};
    const Lines clamps = {"SetClampStart 30", "SetClampEnd 50", "SetBackPorchStart 70"};
    // The parts are joined in the order Apply must write them, since the logs are compared as
    // whole lists.
    auto join = [](std::initializer_list<Lines> parts) {
        Lines out;
        for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<int> clampControls = {kClampStartLabel, kClampStart, kClampEndLabel,
                                            kClampEnd,        kBackPorchLabel, kBackPorch};
    // Controls that are not listed as disabled must be enabled, and edits not listed as emptied
    // must show the board's value. Disabled does not mean unwritten: type 112 disables all nine
    // edits, yet its totals and first positions are written back. Types 44 and 32 keep the clamp
    // values on show but do not write them, while type 43 empties them and clears the write guard
    // around the two totals.
    const struct Case {
        const char* what;
        long type;
        short scanMode;
        std::vector<int> disabled;
        std::vector<int> emptied;
        Lines writes;
    } cases[] = {
        {"42", 42, 0, {}, {}, join({totals, firsts, counts, clamps})},
        {"45", 45, 0, {}, {}, join({totals, firsts, counts, clamps})},
        {"43", 43, 0, clampControls, {kClampStart, kClampEnd, kBackPorch},
         join({{"GetWriteGuardFlag", "SetWriteGuardFlag 0"}, totals, {"SetWriteGuardFlag 7"}, firsts, counts})},
        {"112", 112, 0,
         {kClampStart, kClampEnd, kBackPorch, kPixelCount, kLineCount, kTotalPixels, kTotalLines, kFirstPixel,
          kFirstLine},
         {}, join({totals, firsts})},
        {"44", 44, 0, clampControls, {}, join({totals, firsts, counts})},
        {"32", 32, 0, clampControls, {}, join({totals, firsts, counts})},
        {"46 fixed scan", 46, 0, {}, {}, join({totals, firsts, counts, clamps})},
        {"46 variable scan", 46, 1,
         {kGroup, kTotalPixelsLabel, kTotalPixels, kTotalLinesLabel, kTotalLines, kFirstLineLabel, kFirstLine,
          kPixelCountLabel, kPixelCount, kLineCountLabel, kLineCount, kBackPorchLabel, kBackPorch},
         {kLineCount, kPixelCount, kFirstLine, kTotalLines, kTotalPixels, kBackPorch},
         {"SetFirstActivePixel 120", "SetClampStart 30", "SetClampEnd 50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Standin control(c.type, c.scanMode);
        {
            // The inner block ends the page while the control and its board still exist.
            SpatialPage page(control.Unknown());
            ASSERT_EQ(page.activated, S_OK);
            for (int id : kAreaControls) {
                bool off = std::find(c.disabled.begin(), c.disabled.end(), id) != c.disabled.end();
                EXPECT_EQ(page.Enabled(id), !off) << id;
            }
            for (const AreaValue& a : kArea) {
                bool empty = std::find(c.emptied.begin(), c.emptied.end(), a.edit) != c.emptied.end();
                EXPECT_EQ(page.Text(a.edit), empty ? std::string() : std::to_string(a.value)) << a.edit;
            }
            // Every filled edit marks the page modified.
            EXPECT_TRUE(page.Dirty());
            // Drops the reads made during activation.
            TakeLog();
            EXPECT_EQ(page.page->Apply(), S_OK);
            EXPECT_EQ(Writes(TakeLog()), c.writes);
            EXPECT_FALSE(page.Dirty());
            // The frame is stored on the same Apply, and with nothing typed it comes back
            // unchanged.
            EXPECT_EQ(GetProxy(), kFrame);
        }
        // Removes the board, so the next case can add one of the same name with its own device
        // type.
        KvqSimReset();
    }
}

TEST_F(SpatialPageTest, TypedValuesAreWrittenAndEachEditTellsTheSite)
{
    Standin control(42);
    SpatialPage page(control.Unknown());
    ASSERT_EQ(page.activated, S_OK);
    page.site.Clear();
    page.Type(kTotalPixels, "4000000000");
    // Filling the edits has already made the page dirty, so this edit is reported once; the end of
    // the test shows the clean case.
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
    // Text that is not a number is written as 0.
    page.Type(kClampEnd, "abc");
    page.Type(kLeft, "12");
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    const Lines writes = Writes(TakeLog());
    // Nine writes is the full set for type 42, in the order totals, first positions, counts,
    // clamps. The assertion also guards the indexing below, where entry 7 is the clamp end.
    ASSERT_EQ(writes.size(), 9u);
    // The edits are unsigned; the control's long carries the same bits.
    EXPECT_EQ(writes[0], "SetTotalPixelsPerLine -294967296");
    EXPECT_EQ(writes[7], "SetClampEnd 0");
    EXPECT_EQ(GetProxy().left, 12);

    // From a clean page one edit tells the site twice.
    page.site.Clear();
    // Apply has just left the page clean, which is what makes this edit count twice.
    page.Type(kTop, "6");
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty, kDirty}));
}

TEST_F(SpatialPageTest, FrameTypeListAndSelection)
{
    Standin control(42);
    {
        SpatialPage page(control.Unknown());
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(page.Items(kFrameType), (Lines{"InterlacedStartOnEven", "NonInterlaced", "DefaultFrame"}));
        // Each entry carries its type as item data, with 0 for the default entry. The selection
        // below is therefore index 1, the place of type 64.
        EXPECT_EQ(page.ItemData(), (std::vector<long>{1, 64, 0}));
        EXPECT_EQ(page.Selected(kFrameType), 1);
        EXPECT_TRUE(page.Enabled(kFrameType));
    }
    // A type the board does not offer selects nothing, and Apply then
    // fails without a message and stores nothing.
    Frame unoffered = kFrame;
    // 2 is not among the bits of 0x41, so no entry carries it.
    unoffered.type = 2;
    PutProxy(Bounds(), unoffered);
    {
        SpatialPage page(control.Unknown());
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(page.Selected(kFrameType), -1);
        // A valid edit beside the unusable type shows that Apply stores all of the frame or
        // nothing: the new left value must not reach the proxy.
        page.Type(kLeft, "16");
        MessageBoxCatcher boxes;
        EXPECT_EQ(page.page->Apply(), E_FAIL);
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(GetProxy(), unoffered);
        EXPECT_TRUE(page.Dirty());
    }
}

TEST_F(SpatialPageTest, FrameValuesAreCheckedAgainstTheBounds)
{
    const std::string widthMessage =
        "Invalid Frame Width value. Please enter a value between 0 and 640 with a granularity of 4.";
    // 642 breaks both rules, 641 is over the maximum by one, and -4 is a multiple of 4 below the
    // minimum. 640 shows that the maximum itself is allowed. With increment 0 only the range
    // counts: 638, which 4 does not divide, passes and 642 still fails.
    const struct Case {
        const char* width;
        long increment;
        bool accepted;
    } cases[] = {
        {"642", 4, false}, {"641", 4, false}, {"-4", 4, false}, {"640", 4, true},
        // No granularity without an increment.
        {"638", 0, true}, {"642", 0, false},
    };
    Standin control(42);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " by " + std::to_string(c.increment));
        KV_FRAME_BOUNDS b = Bounds();
        b.nFrameWidthInc = c.increment;
        // Also puts the frame back to kFrame, so what an accepted case stored does not reach the
        // next one.
        PutProxy(b);
        SpatialPage page(control.Unknown());
        ASSERT_EQ(page.activated, S_OK);
        // Typed in every case and expected in the proxy only when the width is accepted, so a
        // refused width must hold back the valid left value too.
        page.Type(kLeft, "16");
        page.Type(kWidth, c.width);
        // Must exist before Apply, because the message box is modal and would wait for an answer.
        MessageBoxCatcher boxes;
        HRESULT hr = page.page->Apply();
        Frame want = kFrame;
        if (c.accepted) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_TRUE(boxes.Boxes().empty());
            want.left = 16;
            want.width = atol(c.width);
            EXPECT_FALSE(page.Dirty());
        } else {
            EXPECT_EQ(hr, E_FAIL);
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
            std::string message = widthMessage;
            // The last '4' of the message is the granularity, and the one in 640 stands before it.
            // For increment 0 the text thus ends in "granularity of 0."
            if (c.increment != 4) message.replace(message.rfind('4'), 1, std::to_string(c.increment));
            EXPECT_EQ(boxes.Boxes()[0].text, message);
            EXPECT_TRUE(page.Dirty());
        }
        EXPECT_EQ(GetProxy(), want);
    }
}

TEST_F(SpatialPageTest, NotificationsReloadBothGroups)
{
    Standin control(42);
    SpatialPage page(control.Unknown());
    ASSERT_EQ(page.activated, S_OK);
    ComPtr<IKVSpatialPageProps> proxy = SpatialProxy();
    // Counts up before each use, to 901, 902 and 903, so that every reload has a new value to
    // show.
    long value = 900;
    for (long dispid : {203L, 209L, 1105L}) {
        SCOPED_TRACE(dispid);
        const std::string before = page.Text(kTotalPixels);
        KvqSimSetBoardValue(101, ++value);
        // 901 is above every maximum in Bounds(), yet the page shows it below: the bounds are not
        // applied when values are loaded.
        proxy->put_FrameLeft(value);
        TakeLog();
        // 210 is a property the page does not follow. It must cause no read at all, and the edit
        // keeps its old text.
        KvqSimNotifyChanged(210);
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_EQ(page.Text(kTotalPixels), before);
        KvqSimNotifyChanged(dispid);
        EXPECT_EQ(page.Text(kTotalPixels), std::to_string(value));
        EXPECT_EQ(page.Text(kLeft), std::to_string(value));
    }
}

TEST_F(SpatialPageTest, ControlFailures)
{
    Standin control(42);
    // A read failing half-way disables the area without a message, and
    // Apply then writes none of it.
    KvqSimFailCall(61, 0, "The clamp end cannot be read.");
    {
        // In place before the page is made, since the failing read happens during activation.
        MessageBoxCatcher boxes;
        SpatialPage page(control.Unknown());
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_TRUE(boxes.Boxes().empty());
        for (int id : kAreaControls) EXPECT_FALSE(page.Enabled(id)) << id;
        EXPECT_TRUE(page.Enabled(kLeft));
        page.Type(kLeft, "20");
        TakeLog();
        // The frame does not depend on the area: it is stored although none of the area is
        // written.
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_TRUE(Writes(TakeLog()).empty());
        EXPECT_EQ(GetProxy().left, 20);
    }
    // Puts the left value back from 20 to 8, so the comparison with kFrame further down holds.
    PutProxy(Bounds());
    // A refused write shows the error box; the frame is not stored and the
    // page is clean again.
    {
        SpatialPage page(control.Unknown());
        ASSERT_EQ(page.activated, S_OK);
        page.Type(kLeft, "24");
        // 102 is the setter of the total pixels, the first write of Apply. It is armed after
        // activation so that the edits are filled normally.
        KvqSimFailCall(102, 0, "The total is refused.");
        // IDNO declines the additional help that the error box offers.
        MessageBoxCatcher boxes(IDNO);
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        // The refused call is logged too, and no other write follows it.
        EXPECT_EQ(Writes(TakeLog()), Lines{"SetTotalPixelsPerLine 800"});
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        // The box shows the system's text for E_FAIL and not the text given with the failure.
        EXPECT_EQ(boxes.Boxes()[0].text, SystemMessage(E_FAIL) + kQuestion);
        EXPECT_EQ(boxes.Boxes()[0].caption, "KvaqnStandin");
        EXPECT_EQ(GetProxy(), kFrame);
        EXPECT_FALSE(page.Dirty());
    }
}

TEST_F(SpatialPageTest, FrameTypeAloneMarksThePageModified)
{
    Standin control(42);
    const long none = 0;
    // With 0 as the only entry of this capability, every control of the area is disabled.
    KvqSimSetCapability(304, &none, 1);
    Frame f = kFrame;
    f.type = 1;
    // The property mask leaves only the frame type enabled among the frame controls. Type 1 is the
    // first entry of the list, so index 0 is selected.
    PutProxy(Bounds(PROP_FRAME_TYPE), f);
    SpatialPage page(control.Unknown());
    ASSERT_EQ(page.activated, S_OK);
    for (int id : kAreaControls) EXPECT_FALSE(page.Enabled(id)) << id;
    for (int id : {kLeft, kTop, kWidth, kHeight, kHScale, kVScale}) EXPECT_FALSE(page.Enabled(id)) << id;
    EXPECT_TRUE(page.Enabled(kFrameType));
    EXPECT_EQ(page.Selected(kFrameType), 0);
    // No edit was filled on activation, so the page starts clean here, unlike in the tests where
    // the area is shown.
    EXPECT_FALSE(page.Dirty());
    page.site.Clear();
    page.Choose(kFrameType, 1);
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty, kDirty}));
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_TRUE(Writes(TakeLog()).empty());
    f.type = 64;
    // Only the type moves, from 1 to 64. The six values behind disabled controls must survive
    // Apply unchanged.
    EXPECT_EQ(GetProxy(), f);
}

TEST_F(SpatialPageTest, OneConnectionUntilThePageGoes)
{
    Standin control(42);
    {
        SpatialPage page(control.Unknown());
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(KvqSimAdviseCount(), 1);
        // Deactivate destroys the dialog but keeps the sink connected, so a second Activate must
        // not add another connection.
        page.page->Deactivate();
        EXPECT_EQ(KvqSimAdviseCount(), 1);
        // Without its dialog the page reads nothing on a notification.
        TakeLog();
        KvqSimNotifyChanged(209);
        EXPECT_TRUE(TakeLog().empty());
        RECT r = {0, 0, 760, 560};
        ASSERT_EQ(page.page->Activate(page.window.Handle(), &r, TRUE), S_OK);
        EXPECT_EQ(KvqSimAdviseCount(), 1);
    }
    EXPECT_EQ(KvqSimAdviseCount(), 0);
}

TEST_F(SpatialPageTest, ThePluginUnloadsAfterAPageThatNeverOpened)
{
    Standin control(42);
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CoCreateInstance(kSpatialPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()),
              S_OK);
    // Takes no reference on the DLL, which is loaded because the page was just created from it.
    HMODULE module = GetModuleHandleA("KvaqnPlugin.dll");
    ASSERT_TRUE(module);
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_TRUE(canUnload);
    IUnknown* object = control.Unknown();
    RecordingPageSite site;
    page->SetPageSite(&site);
    page->SetObjects(1, &object);
    // The living page keeps the DLL in use although it was never activated.
    EXPECT_EQ(canUnload(), S_FALSE);
    // The object, the site and the page are let go in turn before the DLL is asked again. The site
    // is a local object, so a reference kept on it would outlive it; the count at the end checks
    // that none is left.
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    page.Reset();
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_EQ(site.References(), 0);
}

TEST_F(SpatialPageTest, HelpComesFromTheSystemHelpFolder)
{
    char dir[MAX_PATH] = {};
    GetSystemDirectoryA(dir, MAX_PATH);
    const std::string file = std::string(dir) + "\\Help\\KVAQNFG.hlp";
    Standin control(42);
    WinHelpCatcher help;
    SpatialPage page(control.Unknown());
    ASSERT_EQ(page.activated, S_OK);

    // The folder passed in is ignored: the file expected is the one built from the system
    // directory.
    EXPECT_EQ(page.page->Help(L"D:\\elsewhere"), S_OK);
    ASSERT_EQ(help.Calls().size(), 1u);
    EXPECT_EQ(help.Calls()[0].file, file);
    EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
    // 4 is the same help context that GetPageInfo reports for the page.
    EXPECT_EQ(help.Calls()[0].data, 4u);
    EXPECT_EQ(help.Calls()[0].caller, page.dlg);

    // F1 on a control: the context id the help message carries.
    help.Clear();
    // Gives the width edit an id of its own, so that the call can be told from the page's general
    // help with context 4.
    SetWindowContextHelpId(page.Item(kWidth), 5150);
    page.PressF1(kWidth);
    ASSERT_EQ(help.Calls().size(), 1u);
    EXPECT_EQ(help.Calls()[0].file, file);
    EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(help.Calls()[0].data, 5150u);

    // The page keeps its children reachable by the keyboard.
    STYLESTRUCT style = {0, 0};
    // The structure starts with no style bits, so the bit found afterwards was added by the page's
    // own handler.
    EXPECT_EQ(SendMessageA(page.dlg, WM_STYLECHANGING, static_cast<WPARAM>(GWL_EXSTYLE),
                           reinterpret_cast<LPARAM>(&style)),
              0);
    EXPECT_TRUE(style.styleNew & WS_EX_CONTROLPARENT);
}

TEST_F(SpatialPageTest, PageInfoAndDialogSize)
{
    Standin control(42);
    SpatialPage page(control.Unknown());
    ASSERT_EQ(page.activated, S_OK);
    PROPPAGEINFO info = {};
    ASSERT_EQ(page.page->GetPageInfo(&info), S_OK);
    // GetPageInfo hands its strings over to the caller, so each one is taken once.
    EXPECT_EQ(TakeTaskText(info.pszTitle), "Spatial");
    EXPECT_EQ(TakeTaskText(info.pszHelpFile), "KVAQNFG.hlp");
    EXPECT_EQ(TakeTaskText(info.pszDocString), "Your Help String");
    EXPECT_EQ(info.dwHelpContext, 4u);
    // 351 by 272 dialog units, as the dialog manager maps them.
    RECT units = {0, 0, 351, 272};
    // The size in pixels depends on the dialog's font, so the expected value is worked out from
    // the live dialog instead of being written as a number.
    MapDialogRect(page.dlg, &units);
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);
    // WS_CAPTION covers more than one bit. Comparing the masked style with WS_CHILD demands the
    // child style and none of the caption's bits.
    EXPECT_EQ(GetWindowLongA(page.dlg, GWL_STYLE) & (WS_CHILD | WS_CAPTION), WS_CHILD);
}

}  // namespace

// Device type 43: a refused total still gets the saved write guard back on
// the board (and the box shows the refusal, not the guard's write).
TEST_F(SpatialPageTest, RefusedTotalRestoresTheWriteGuard)
{
    // The setters of the two totals, pixels and then lines. Both are written while the guard is
    // cleared, so either refusal would leave it at 0 if the page did not put it back.
    for (int refused : {102, 100}) {
        SCOPED_TRACE(refused);
        Standin control(43);
        SpatialPage page(control.Unknown());
        ASSERT_EQ(page.activated, S_OK);
        page.Type(kTotalPixels, "900");
        KvqSimFailCall(refused, 0, "The total is refused.");
        MessageBoxCatcher boxes(IDNO);
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        const Lines writes = Writes(TakeLog());
        ASSERT_FALSE(writes.empty());
        // Being the last write, it also shows that the first positions and counts are skipped
        // after the refusal.
        EXPECT_EQ(writes.back(), "SetWriteGuardFlag 7");
        EXPECT_EQ(KvqSimBoardValue(kWriteGuardSlot), kWriteGuard);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, SystemMessage(E_FAIL) + kQuestion);
    }
}

// The frame may apply a page whose dialog it has already destroyed: the
// typed area and frame values are the page's own and still reach the board
// and the proxy, checked as before.
TEST_F(SpatialPageTest, ApplyAfterTheDialogIsGoneWritesTheEdits)
{
    Standin control(42);
    SpatialPage page(control.Unknown());
    ASSERT_EQ(page.activated, S_OK);
    page.Type(kTotalPixels, "900");
    page.Type(kLeft, "16");
    page.Type(kWidth, "400");
    page.Choose(kFrameType, 0);  // "InterlacedStartOnEven"
    // From here on there are no controls to read, so Apply has to use values the page kept while
    // they were edited.
    ASSERT_EQ(page.page->Deactivate(), S_OK);
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    const Lines writes = Writes(TakeLog());
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0], "SetTotalPixelsPerLine 900");
    EXPECT_EQ(KvqSimBoardValue(101), 900);
    // Left, width and type are the edited values, the chosen first entry being type 1. The other
    // four are those of kFrame.
    EXPECT_EQ(GetProxy(), (Frame{16, 4, 400, 240, 50, 100, 1}));
    EXPECT_FALSE(page.Dirty());
}
