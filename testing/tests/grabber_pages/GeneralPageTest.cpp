// The General page of the monochrome plug-in, created by CLSID from the
// registered DLL and driven directly over the stand-in control and the page
// proxy, as the property frame would drive it (and Apply, which Wine's frame
// never calls).
#include "PageTestSupport.h"
#include "WinHelpCatcher.h"

using namespace pages;

namespace {

// Checks the General property page from outside: what its controls show, what marks it dirty, and
// what Apply sends on. Each test sets simulator properties and the proxy first and then creates
// the ActivePage, because the page fills its controls while it is activated. Afterwards the test
// works the dialog controls and reads back the control states, the recorded status changes, the
// simulator's log and the proxy. Apply has two destinations: the time-out goes to the control as
// property 30, while image type, streaming flag and source go to the proxy, so both have to be
// looked at.
enum : int {
    kStreamingGroup = 401, kStreaming = 402, kSourceLabel = 403, kSource = 404, kTypeLabel = 405, kType = 406,
    kDeviceGroup = 420, kTimeoutLabel = 421, kTimeout = 422, kTimeoutUnit = 423, kTypeGroup = 439,
};
// The same number appears in the log entries ("Put:30=9") and in the key that makes the write fail
// ("Put:30"); those strings have to change along with it.
const DISPID kTimeoutId = 30;
// The order matters: item i carries the type bit 1 << i, so "Float Grayscale" at index 3 stands
// for 8.
const std::vector<std::string> kGrayNames = {"8-Bit Grayscale", "16-Bit Grayscale", "32-Bit Grayscale",
                                             "Float Grayscale"};
// These names start at source 0, so here the list index and the source number are the same.
const std::vector<std::string> kChannels = {"Channel 0", "Channel 1", "Channel 2"};

class GeneralPageTest : public ::testing::Test {
protected:
    // The simulator and the proxy live outside the fixture, so both are put back before each test;
    // otherwise a property or an armed failure could reach the next one.
    void SetUp() override
    {
        GrabSimReset();
        PutProxy({IMAGE_TYPES_GRAY, IMAGE_TYPE_GRAY8, 0, 0});
    }
    // By now the locals of the test body are destroyed, so the heap check also covers the teardown
    // of the page and the control.
    void TearDown() override { EXPECT_TRUE(host::HeapsValid()); }
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // test, including a page that hangs on activation.
    host::Watchdog m_watchdog{60000, "general page test"};
};

}  // namespace

TEST_F(GeneralPageTest, ShowsTheBoardAndTheProxyValues)
{
    struct Case {
        const char* what;
        bool open;
        ProxyValues proxy;
        // Expected list indices; -1 is what CB_GETCURSEL gives for no selection.
        long typeSelected, sourceSelected;
    };
    const Case cases[] = {
        {"open, streaming, 32-bit", true, {0x0F, IMAGE_TYPE_GRAY32, 1, 2}, 2, 2},
        {"open, no streaming, float", true, {0x0F, IMAGE_TYPE_GRAYFLOAT, 0, 1}, 3, 1},
        // The lowest set bit picks the item; no bit and a source outside the list pick nothing.
        {"open, two bits", true, {0x0F, IMAGE_TYPE_GRAY16 | IMAGE_TYPE_GRAYFLOAT, 1, 0}, 1, 0},
        {"open, no type, source outside", true, {0x0F, 0, 1, 3}, -1, -1},
        {"closed board", false, {0x0F, IMAGE_TYPE_GRAY8, 1, 0}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandinControl control(c.open);
        // A negative number shows that the time-out is displayed with its sign.
        if (c.open) GrabSimSetProperty(GRABSIM_MONO, kTimeoutId, -7);
        PutProxy(c.proxy);
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);

        EXPECT_EQ(page.Items(kType), kGrayNames);
        // The data is the type bit and not the index: items 0 to 3 carry 1, 2, 4 and 8. That is
        // why choosing item 3 later stores IMAGE_TYPE_GRAYFLOAT.
        for (long i = 0; i < 4; ++i)
            EXPECT_EQ(SendMessageA(page.Item(kType), CB_GETITEMDATA, static_cast<WPARAM>(i), 0), 1L << i);
        EXPECT_EQ(page.Items(kSource), kChannels);
        EXPECT_EQ(page.Selected(kType), c.typeSelected);
        EXPECT_EQ(page.Selected(kSource), c.sourceSelected);
        // Checked for the closed board too: the device frame stays enabled there, which is why it
        // is absent from the list of disabled controls below.
        EXPECT_TRUE(page.Enabled(kDeviceGroup));
        if (c.open) {
            EXPECT_EQ(page.Text(kTimeout), "-7");
            for (int id : {kTimeout, kTimeoutLabel, kTimeoutUnit, kType, kStreaming}) EXPECT_TRUE(page.Enabled(id)) << id;
            EXPECT_EQ(IsDlgButtonChecked(page.dlg, kStreaming), c.proxy.streaming ? BST_CHECKED : BST_UNCHECKED);
            // Only the enabling follows the streaming flag, not the selection: the second case has
            // streaming off and still shows source 1 as selected.
            EXPECT_EQ(page.Enabled(kSource), c.proxy.streaming != 0);
            EXPECT_EQ(page.Enabled(kSourceLabel), c.proxy.streaming != 0);
        } else {
            EXPECT_EQ(page.Text(kTimeout), "");
            for (int id : {kTimeout, kTimeoutLabel, kTimeoutUnit, kTypeGroup, kTypeLabel, kType, kStreamingGroup,
                           kStreaming, kSourceLabel, kSource})
                EXPECT_FALSE(page.Enabled(id)) << id;
        }
        // A freshly shown page is clean: the filled edit's mark was taken back.
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        // Filling the edit may report dirty and then clean again, so only the last status counts
        // and has to be 0; no report at all passes as well.
        EXPECT_EQ(page.site.StatusChanges().empty() ? 0 : page.site.StatusChanges().back(), 0u);
    }
}

TEST_F(GeneralPageTest, OnlyTheTimeoutAndStreamingMarkThePageAndApplyStoresEverything)
{
    StandinControl control;
    GrabSimSetProperty(GRABSIM_MONO, kTimeoutId, 5);
    PutProxy({0x0F, IMAGE_TYPE_GRAY8, 0, 0});
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    // Drops whatever activation reported, so that the status lists compared below hold only what
    // the user's actions caused.
    page.site.Clear();

    // Choosing a type or a source alone leaves the page clean.
    page.Choose(kType, 3);
    page.Choose(kSource, 2);
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(page.site.StatusChanges().empty());

    // Ticking streaming enables the source and marks the page once.
    page.Click(kStreaming);
    EXPECT_EQ(IsDlgButtonChecked(page.dlg, kStreaming), BST_CHECKED);
    EXPECT_TRUE(page.Enabled(kSource));
    EXPECT_TRUE(page.Enabled(kSourceLabel));
    page.Type(kTimeout, "9");
    // Two edits but one report: the tick already made the page dirty, so typing the time-out sends
    // nothing more.
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
    EXPECT_EQ(page.page->IsPageDirty(), S_OK);

    // Throws away the entries recorded so far, so the next reading shows the writes of this Apply
    // alone.
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(Puts(TakeLog()), (std::vector<std::string>{"Put:30=9"}));
    EXPECT_EQ(GrabSimProperty(GRABSIM_MONO, kTimeoutId), 9);
    // The type and source chosen earlier are stored although they never marked the page: index 3
    // becomes IMAGE_TYPE_GRAYFLOAT and index 2 becomes source 2. The type mask 0x0F passes through
    // unchanged.
    EXPECT_EQ(GetProxy(), (ProxyValues{0x0F, IMAGE_TYPE_GRAYFLOAT, 1, 2}));
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));  // Apply told nothing

    // Unticking disables the source again; the source index stays as chosen.
    page.Click(kStreaming);
    EXPECT_FALSE(page.Enabled(kSource));
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(GetProxy(), (ProxyValues{0x0F, IMAGE_TYPE_GRAYFLOAT, 0, 2}));
}

TEST_F(GeneralPageTest, TimeoutTextIsReadAsASignedNumber)
{
    const struct {
        const char* text;
        long written;
    } cases[] = {{"-5", -5}, {"abc", 0}, {"", 0}, {"12", 12}};
    // Text that is no number is neither refused nor skipped: "abc" and the empty edit are both
    // written as 0.
    for (const auto& c : cases) {
        StandinControl control;
        // 77 differs from each typed text, so every case really changes the edit.
        GrabSimSetProperty(GRABSIM_MONO, kTimeoutId, 77);
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        page.Type(kTimeout, c.text);
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_EQ(Puts(TakeLog()), (std::vector<std::string>{"Put:30=" + std::to_string(c.written)})) << c.text;
    }
}

TEST_F(GeneralPageTest, RefusedTimeoutShowsTheControlsErrorAndStopsApply)
{
    WinHelpCatcher help;
    // Both answers give the same box and the same untouched proxy; only Yes goes on to open the
    // help.
    for (int button : {IDYES, IDNO}) {
        StandinControl control;
        PutProxy({0x0F, IMAGE_TYPE_GRAY8, 0, 0});
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        // Type and streaming are changed so that a proxy written in spite of the refusal would
        // differ from the values set above.
        page.Choose(kType, 2);
        page.Click(kStreaming);
        GrabSimFailCall(GRABSIM_MONO, "Put:30", 0, "The time-out is refused.");
        help.Clear();
        // Has to exist before Apply, because the error box comes up inside that call.
        MessageBoxCatcher boxes(button);
        // Apply returns S_OK even when the control refuses the value, so the refusal shows only in
        // the box and in the proxy that was not written.
        EXPECT_EQ(page.page->Apply(), S_OK);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, std::string("The time-out is refused.") + kQuestion);
        EXPECT_EQ(boxes.Boxes()[0].caption, "KVFGCTLS.KVAFGMON");
        // The proxy is not written after the refusal.
        EXPECT_EQ(GetProxy(), (ProxyValues{0x0F, IMAGE_TYPE_GRAY8, 0, 0}));
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        if (button == IDYES) {
            ASSERT_EQ(help.Calls().size(), 1u);
            EXPECT_EQ(help.Calls()[0].file, "Vintamono.hlp");
            EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
            // The error box leads to context 1000, not to the page's own context 3.
            EXPECT_EQ(help.Calls()[0].data, 1000u);
            EXPECT_EQ(help.Calls()[0].caller, page.dlg);
        } else {
            EXPECT_TRUE(help.Calls().empty());
        }
    }
}

TEST_F(GeneralPageTest, FailingBoardNameShowsTheErrorBoxAndLeavesTheControls)
{
    StandinControl control;
    GrabSimSetProperty(GRABSIM_MONO, kTimeoutId, 4);
    GrabSimFailCall(GRABSIM_MONO, "CurrentDeviceName", 0, "No name today.");
    // Created before the page, since the failing name is met during activation and the box appears
    // there.
    MessageBoxCatcher boxes(IDNO);
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, std::string("No name today.") + kQuestion);
    // The simulator holds 4, yet the edit stays empty: the error ends the update before the
    // time-out is shown, while activation itself still succeeds.
    EXPECT_EQ(page.Text(kTimeout), "");
}

TEST_F(GeneralPageTest, ControlNotificationsReloadThePage)
{
    StandinControl control;
    GrabSimSetProperty(GRABSIM_MONO, kTimeoutId, 3);
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    // The one sink is the page's own connection, made on activation.
    EXPECT_EQ(GrabSimNotifySinks(GRABSIM_MONO), 1);

    // The control's time-out changed elsewhere: the control tells the page (30).
    EXPECT_EQ(control.control->put_Timeout(12), S_OK);
    EXPECT_EQ(page.Text(kTimeout), "12");

    // The board closed: reload all (25) disables the page.
    EXPECT_EQ(control.control->Close(), S_OK);
    ComPtr<IPropertyNotifySink> sink;
    // The page itself is the sink, so the test can send it a notification directly, without
    // waiting for the control to do so.
    ASSERT_EQ(page.page.As(IID_IPropertyNotifySink, sink), S_OK);
    EXPECT_EQ(sink->OnChanged(25), S_OK);
    EXPECT_FALSE(page.Enabled(kTimeout));
    EXPECT_EQ(page.Text(kTimeout), "");
    // S_OK is the answer that lets the control go ahead with the change.
    EXPECT_EQ(sink->OnRequestEdit(30), S_OK);

    page.page->Deactivate();
    // Deactivate has to end the connection; otherwise the control would go on notifying a page
    // that is no longer shown.
    EXPECT_EQ(GrabSimNotifySinks(GRABSIM_MONO), 0);
}

TEST_F(GeneralPageTest, HelpForTheTimeoutAndThePage)
{
    WinHelpCatcher help;
    StandinControl control;
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    page.PressF1(kTimeout);
    page.PressF1(kType);  // no help id: nothing
    EXPECT_EQ(page.page->Help(nullptr), S_OK);
    // Three requests give two calls, in order: the edit's own context 2032, then the page's
    // context 3.
    ASSERT_EQ(help.Calls().size(), 2u);
    EXPECT_EQ(help.Calls()[0].data, 2032u);
    EXPECT_EQ(help.Calls()[1].data, 3u);
    for (const WinHelpCatcher::Call& c : help.Calls()) {
        EXPECT_EQ(c.file, "Vintamono.hlp");
        EXPECT_EQ(c.command, static_cast<UINT>(HELP_CONTEXT));
    }
}

TEST_F(GeneralPageTest, WithoutAControlThePageIsDisabledAndAppliesNothing)
{
    StandinControl control;
    // Serves here merely as a COM object that lacks the control's interface.
    RecordingPageSite notAControl;
    const struct {
        const char* what;
        std::vector<IUnknown*> objects;
    } cases[] = {{"no object", {}}, {"object without the control interface", {&notAControl}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ActivePage page(kGeneralPageClsid, c.objects);
        EXPECT_TRUE(FAILED(page.activated));  // nothing to connect to
        // The failed activation still leaves a dialog behind, and its controls have to be
        // disabled.
        ASSERT_NE(page.dlg, nullptr);
        for (int id : {kTimeout, kType, kStreaming, kSource}) EXPECT_FALSE(page.Enabled(id)) << id;
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        // The whole log must be empty, not just the writes: Apply makes no call the simulator
        // records.
        EXPECT_TRUE(TakeLog().empty());
    }
}

TEST_F(GeneralPageTest, ValueNameListsOfAnotherShapeLeaveTheSourceListEmpty)
{
    StandinControl control;
    SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 3);
    // Each bound is an element count followed by a lower bound, so this makes a 2 by 2 array of
    // strings: the right element type in the wrong shape.
    SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_BSTR, 2, two);
    VARIANT wrongType, twoDims, empty, nothing, shifted;
    VariantInit(&wrongType);
    V_VT(&wrongType) = VT_ARRAY | VT_I4;
    V_ARRAY(&wrongType) = longs;
    VariantInit(&twoDims);
    V_VT(&twoDims) = VT_ARRAY | VT_BSTR;
    V_ARRAY(&twoDims) = square;
    empty = Names({});
    VariantInit(&nothing);
    // The two names sit at indices 5 and 6; the page must begin at the array's own lower bound to
    // find them.
    shifted = Names({L"A", L"B"}, 5);
    const struct {
        const char* what;
        VARIANT names;
        std::vector<std::string> items;
    } cases[] = {
        {"array of longs", wrongType, {}},
        {"two dimensions", twoDims, {}},
        {"empty array", empty, {}},
        {"no array", nothing, {}},
        {"lower bound 5", shifted, {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in front of the real control and answers with the names of this case, so the rest
        // of the page still works on an open board.
        ValueListOverride object(control.Unknown(), c.names);
        ActivePage page(kGeneralPageClsid, {static_cast<IPropertyValueList*>(&object)});
        ASSERT_EQ(page.activated, S_OK);
        EXPECT_EQ(page.Items(kSource), c.items);
        // The type names do not depend on the value names, so this list is complete in every case.
        EXPECT_EQ(page.Items(kType), kGrayNames);
    }
}

TEST_F(GeneralPageTest, SourceNamesWithALowerBoundOfOneStandForTheirOwnSources)
{
    StandinControl control;
    PutProxy({0x0F, IMAGE_TYPE_GRAY8, 1, 3});
    // With lower bound 1 the source is the list index plus 1: source 3 selects index 2, and
    // choosing index 0 stores source 1.
    ValueListOverride object(control.Unknown(), Names({L"Cam A", L"Cam B", L"Cam C"}, 1));
    ActivePage page(kGeneralPageClsid, {static_cast<IPropertyValueList*>(&object)});
    ASSERT_EQ(page.activated, S_OK);
    // Source 3 is the third name.
    EXPECT_EQ(page.Selected(kSource), 2);
    page.Choose(kSource, 0);
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(GetProxy(), (ProxyValues{0x0F, IMAGE_TYPE_GRAY8, 1, 1}));
}

TEST_F(GeneralPageTest, ReloadWithoutAndThenWithABoardEnablesTheListsAgain)
{
    StandinControl control;
    // Streaming has to be on here, because the source list and its label are enabled only then and
    // the last loop expects them enabled.
    PutProxy({0x0F, IMAGE_TYPE_GRAY16, 1, 1});
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    ComPtr<IPropertyNotifySink> sink;
    ASSERT_EQ(page.page.As(IID_IPropertyNotifySink, sink), S_OK);
    const int board[] = {kTimeout, kTimeoutLabel, kTimeoutUnit, kTypeGroup, kTypeLabel, kType, kStreaming,
                         kSourceLabel, kSource};
    EXPECT_EQ(control.control->Close(), S_OK);
    EXPECT_EQ(sink->OnChanged(25), S_OK);
    for (int id : board) EXPECT_FALSE(page.Enabled(id)) << id;
    Bstr name(L"MonoBoard-0");
    // Opening the board is followed by an explicit reload (25), as closing it was, so the test
    // does not depend on the control announcing either.
    ASSERT_EQ(control.control->Open(name.Get()), S_OK);
    EXPECT_EQ(sink->OnChanged(25), S_OK);
    for (int id : board) EXPECT_TRUE(page.Enabled(id)) << id;
    // A closed board shows no selection, so these indices prove that the reload read the proxy
    // again: IMAGE_TYPE_GRAY16 is item 1, and source 1 is item 1.
    EXPECT_EQ(page.Selected(kType), 1);
    EXPECT_EQ(page.Selected(kSource), 1);
}

TEST_F(GeneralPageTest, TemplateTextsRectanglesAndPageInfo)
{
    StandinControl control;
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    CheckPlacement(page, {
        {kTypeGroup, "Output Image Type", {4, 4, 178, 34}, false},
        {kTypeLabel, "Image Type", {11, 18, 42, 12}, false},
        {kType, nullptr, {59, 18, 116, 114}, true},
        {kDeviceGroup, "Device", {188, 4, 139, 34}, false},
        {kTimeoutLabel, "Timeout", {194, 16, 28, 14}, false},
        {kTimeout, nullptr, {225, 16, 56, 14}, false},
        {kTimeoutUnit, "(seconds)", {287, 16, 33, 14}, false},
        {kStreamingGroup, "Video Streaming", {4, 42, 178, 52}, false},
        {kStreaming, "Enable Video Streaming (Continuous Acquire)", {11, 55, 163, 14}, false},
        {kSourceLabel, "Fixed Source", {11, 74, 44, 12}, false},
        {kSource, nullptr, {59, 74, 116, 114}, true},
    });
    EXPECT_EQ(GetWindowContextHelpId(page.Item(kTimeout)), 2032u);
    // The edit turns its border into a sunken client edge.
    EXPECT_TRUE((GetWindowLongA(page.Item(kTimeout), GWL_STYLE) & WS_BORDER) ||
                (GetWindowLongA(page.Item(kTimeout), GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
    EXPECT_TRUE(GetWindowLongA(page.Item(kTimeout), GWL_STYLE) & ES_AUTOHSCROLL);
    // With the automatic style the box flips its own tick on a click, which the streaming test
    // relies on.
    EXPECT_EQ(GetWindowLongA(page.Item(kStreaming), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    // The mask of 3 keeps the combo box kind, and CBS_SORT has to be absent: sorting would put
    // "16-Bit Grayscale" ahead of "8-Bit Grayscale".
    EXPECT_EQ(GetWindowLongA(page.Item(kType), GWL_STYLE) & (CBS_SORT | 3), CBS_DROPDOWNLIST);

    PROPPAGEINFO info;
    ASSERT_EQ(page.page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(host::Narrow(info.pszTitle), "General");
    EXPECT_EQ(host::Narrow(info.pszHelpFile), "Vintamono.hlp");
    EXPECT_EQ(info.pszDocString, nullptr);
    EXPECT_EQ(info.dwHelpContext, 3u);
    SIZE want = TemplatePixels(300, page.window.Handle());
    EXPECT_EQ(info.size.cx, want.cx);
    EXPECT_EQ(info.size.cy, want.cy);
    // The strings in PROPPAGEINFO belong to the caller, who frees them with the COM allocator; the
    // doc string is null, so there are only two.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
}
