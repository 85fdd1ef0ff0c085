// The General page of the KVAQN plug-in, created by CLSID from the registered
// DLL and driven directly over the stand-in control and the page proxy, as
// the property frame would drive it (and Apply, which Wine's frame never
// calls): what it shows, what marks it modified, what Apply writes, the error
// box of a failed control call, help, its page information and registration.
#include "KvaqnPageFixture.h"
#include "GeneralPageValues.h"
#include "PlexaneConst.h"

using namespace kvaqn_pages;

namespace {

// Control ids of the page's dialog. The tests reach the controls by number, so a dialog that is
// renumbered needs the same change here.
enum : int {
    kStreamingGroup = 601, kStreaming = 602, kSourceLabel = 603, kSource = 604, kTypeLabel = 605, kType = 606,
    kDeviceGroup = 620, kTimeoutLabel = 621, kTimeout = 622, kTimeoutUnit = 623, kTypeGroup = 639,
};
// Controls that are disabled when no board is open. kDeviceGroup is left out because it stays
// enabled even then.
const int kAllControls[] = {kTimeout, kTimeoutLabel, kTimeoutUnit, kStreamingGroup, kStreaming, kSourceLabel,
                            kSource, kTypeGroup, kTypeLabel, kType};
// Ends the text of each error box; the leading space separates it from the message and is part of
// the comparison.
const char kQuestion[] = " Would you like to see additional help?";

// The proxy's four General values.
using GeneralValues = host::GeneralPageValues;

// A failed ASSERT leaves this helper but not the test that called it; the test goes on and fails
// at its own comparisons.
void PutGeneral(const GeneralValues& v)
{
    ComPtr<IKVGeneralPageProps> p = Proxy<IKVGeneralPageProps>(kGeneralPropsIid);
    ASSERT_TRUE(p);
    host::PutGeneralPageValues(p.Get(), v);
}

// Without the proxy the answer is four times -1, which matches no expected row. Zeros could pass
// for real values.
GeneralValues GetGeneral()
{
    ComPtr<IKVGeneralPageProps> p = Proxy<IKVGeneralPageProps>(kGeneralPropsIid);
    return p ? host::GetGeneralPageValues(p.Get()) : GeneralValues{-1, -1, -1, -1};
}

// The board's time-out as the control holds it.
void SetTimeout(const StandinControl& control, long value)
{
    // Goes straight to the control, past the page, and then clears the log so that this call is
    // not mistaken for one of the page's.
    EXPECT_EQ(control.control->SetTimeout(value), S_OK);
    KvqSimClearLog();
}

// Starts each test from the same proxy values: the gray types on offer, 8-bit chosen, streaming
// off and source 0.
class GeneralPageTest : public KvaqnPageTest {
protected:
    void SetUp() override
    {
        KvaqnPageTest::SetUp();
        PutGeneral({IMAGE_TYPES_GRAY, IMAGE_TYPE_GRAY8, 0, 0});
    }
};

}  // namespace

// Loads the page from two places, the time-out from the control and the rest from the proxy, and
// checks that showing it leaves the proxy as it was.
TEST_F(GeneralPageTest, ShowsTheBoardAndTheProxyValues)
{
    // proxy.sup is a mask of the types on offer, one list item per bit set; typeSelected is a
    // position in that list, or -1 for no selection.
    struct Case {
        const char* what;
        bool open;
        GeneralValues proxy;
        std::vector<std::string> items;
        long typeSelected;
    };
    const std::vector<std::string> gray = {"8-Bit Grayscale", "16-Bit Grayscale", "32-Bit Grayscale",
                                           "Float Grayscale"};
    // The mask 0x0F gives the four gray types. 0x41 has bits 0 and 6, so Binary comes second
    // although its bit is the seventh. A type with two bits set equals no single item and selects
    // nothing.
    const Case cases[] = {
        {"gray, 32-bit, streaming", true, {0x0F, IMAGE_TYPE_GRAY32, 1, 0}, gray, 2},
        {"gray, float, no streaming", true, {0x0F, IMAGE_TYPE_GRAYFLOAT, 0, 3}, gray, 3},
        // Bit order, not the sorted order the list's style asks for.
        {"binary and 8-bit", true, {0x41, IMAGE_TYPE_BINARY, 1, 0}, {"8-Bit Grayscale", "Binary"}, 1},
        {"type not in the list", true, {0x0F, IMAGE_TYPE_DEFAULT, 0, 0}, gray, -1},
        {"two bits", true, {0x0F, IMAGE_TYPE_GRAY8 | IMAGE_TYPE_GRAY16, 0, 0}, gray, -1},
        {"no board", false, {0x0F, IMAGE_TYPE_GRAY8, 1, 0}, gray, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandinControl control(42, c.open);
        // A negative time-out has to reach the field with its sign. Without an open board the
        // field stays empty, so no value is set.
        if (c.open) SetTimeout(control, -7);
        PutGeneral(c.proxy);
        KvqSimClearLog();
        {
            ActivePage page(kGeneralPageClsid, {control.Unknown()});
            ASSERT_EQ(page.activated, S_OK);

            EXPECT_EQ(page.Items(kType), c.items);
            // i counts items while bit walks the set bits of the mask. For 0x41 item 0 has bit 0
            // and data 1; the inner loop then skips to bit 6 and expects data 64 for item 1. A row
            // must not list more items than its mask has bits, or the walk would not end.
            for (size_t i = 0, bit = 0; i < c.items.size(); ++i, ++bit) {
                while (!(c.proxy.sup & (1L << bit))) ++bit;
                EXPECT_EQ(SendMessageA(page.Item(kType), CB_GETITEMDATA, i, 0), 1L << bit);
            }
            EXPECT_EQ(page.Selected(kType), c.typeSelected);
            // The fixed-source list is never filled, so no source is selected.
            EXPECT_TRUE(page.Items(kSource).empty());
            EXPECT_EQ(page.Selected(kSource), -1);
            EXPECT_TRUE(page.Enabled(kDeviceGroup));
            // The streaming controls stay hidden.
            for (int id : {kStreamingGroup, kStreaming, kSourceLabel, kSource})
                EXPECT_FALSE(IsWindowVisible(page.Item(id))) << id;
            for (int id : {kTimeout, kType, kTypeGroup}) EXPECT_TRUE(IsWindowVisible(page.Item(id))) << id;
            if (c.open) {
                EXPECT_EQ(page.Text(kTimeout), "-7");
                for (int id : kAllControls) {
                    bool source = id == kSource || id == kSourceLabel;
                    // With a board open one thing alone disables a control here: streaming off
                    // disables the source and its label. This holds even though both are hidden.
                    EXPECT_EQ(page.Enabled(id), !source || c.proxy.streaming != 0) << id;
                }
                EXPECT_EQ(IsDlgButtonChecked(page.dlg, kStreaming), c.proxy.streaming ? BST_CHECKED : BST_UNCHECKED);
                EXPECT_EQ(TakeLog(), (Lines{"GetCurrentDeviceName", "GetTimeout"}));
                // Filling the time-out marked the page; the load took it back.
                EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty, 0}));
            } else {
                EXPECT_EQ(page.Text(kTimeout), "");
                for (int id : kAllControls) EXPECT_FALSE(page.Enabled(id)) << id;
                // With no board the page stops after asking for the device name and does not ask
                // for the time-out.
                EXPECT_EQ(TakeLog(), (Lines{"GetCurrentDeviceName"}));
            }
            EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        }
        // Showing the page changes nothing in the proxy.
        EXPECT_EQ(GetGeneral(), c.proxy);
    }
}

// The site hears of the change from unmodified to modified, not of each edit, and Apply resets the
// flag in silence because the frame asked for it.
TEST_F(GeneralPageTest, EveryEditMarksThePageOnce)
{
    StandinControl control;
    SetTimeout(control, 5);
    // The lambdas capture nothing, so they fit a plain function pointer. The source list is empty,
    // so choosing item 0 there can select nothing, yet the page must still become modified.
    const struct {
        const char* what;
        void (*edit)(const ActivePage&);
    } edits[] = {
        {"image type", [](const ActivePage& p) { p.Choose(kType, 1); }},
        {"fixed source", [](const ActivePage& p) { p.Choose(kSource, 0); }},
        {"time-out", [](const ActivePage& p) { p.Type(kTimeout, "12"); }},
        {"streaming", [](const ActivePage& p) { p.Click(kStreaming); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        // Drops the two notices that loading gives, modified and back, so the counts below start
        // from zero.
        page.site.Clear();
        e.edit(page);
        EXPECT_EQ(page.page->IsPageDirty(), S_OK);
        EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
        // A second edit of an already modified page tells the site nothing.
        e.edit(page);
        EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
        // Apply clears the flag without telling the site.
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
    }
}

TEST_F(GeneralPageTest, StreamingClickEnablesTheFixedSource)
{
    StandinControl control;
    PutGeneral({0x0F, IMAGE_TYPE_GRAY8, 1, 0});
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    EXPECT_TRUE(page.Enabled(kSource));
    page.Click(kStreaming);
    EXPECT_EQ(IsDlgButtonChecked(page.dlg, kStreaming), BST_UNCHECKED);
    EXPECT_FALSE(page.Enabled(kSource));
    EXPECT_FALSE(page.Enabled(kSourceLabel));
    EXPECT_EQ(page.page->IsPageDirty(), S_OK);
    // The second click shows that the source controls follow the state of the check box in both
    // directions.
    page.Click(kStreaming);
    EXPECT_TRUE(page.Enabled(kSource));
    EXPECT_TRUE(page.Enabled(kSourceLabel));
}

// The time-out goes to the control, the type and streaming to the proxy. Both ends are compared
// after each Apply, so a value sent to the wrong place shows up.
TEST_F(GeneralPageTest, ApplyWritesTheTimeoutToTheControlAndTheChoicesToTheProxy)
{
    // A null time-out leaves the loaded text alone, while an empty string clears the field; the
    // two give different writes.
    struct Case {
        const char* what;
        const char* timeout;      // typed (null: as loaded)
        long typeChosen;          // item chosen (-1: none)
        bool clickStreaming;
        Lines log;
        GeneralValues proxy;      // after Apply
    };
    // Loaded: time-out 30, type 16-bit, streaming off, source 2.
    const Case cases[] = {
        {"unchanged", nullptr, -1, false, {"SetTimeout 30"}, {0x0F, IMAGE_TYPE_GRAY16, 0, 2}},
        {"negative time-out", "-5", -1, false, {"SetTimeout -5"}, {0x0F, IMAGE_TYPE_GRAY16, 0, 2}},
        {"letters read as 0", "abc", -1, false, {"SetTimeout 0"}, {0x0F, IMAGE_TYPE_GRAY16, 0, 2}},
        {"empty read as 0", "", -1, false, {"SetTimeout 0"}, {0x0F, IMAGE_TYPE_GRAY16, 0, 2}},
        {"float and streaming", "8", 3, true, {"SetTimeout 8"}, {0x0F, IMAGE_TYPE_GRAYFLOAT, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandinControl control;
        SetTimeout(control, 30);
        PutGeneral({0x0F, IMAGE_TYPE_GRAY16, 0, 2});
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        if (c.timeout) page.Type(kTimeout, c.timeout);
        if (c.typeChosen >= 0) page.Choose(kType, c.typeChosen);
        if (c.clickStreaming) page.Click(kStreaming);
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(GetGeneral(), c.proxy);
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
    }
}

TEST_F(GeneralPageTest, TypeNotInTheListIsLeftAsItWas)
{
    StandinControl control;
    // The stored type is not among the four on offer, so the list has no selection. Apply has to
    // leave the type alone instead of storing something made from position -1; streaming 1 and
    // source 5 survive as well.
    PutGeneral({0x0F, IMAGE_TYPE_DEFAULT, 1, 5});
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(GetGeneral(), (GeneralValues{0x0F, IMAGE_TYPE_DEFAULT, 1, 5}));
}

// Two ways of having nothing to apply: a dialog without a board, and a board without a dialog.
// Both return S_OK with no control call, no box and no change in the proxy.
TEST_F(GeneralPageTest, NothingIsWrittenWithoutABoardOrWithoutTheDialog)
{
    const struct {
        const char* what;
        bool open, activate;
    } cases[] = {{"no board open", false, true}, {"never activated", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandinControl control(42, c.open);
        if (c.open) SetTimeout(control, 30);
        PutGeneral({0x0F, IMAGE_TYPE_GRAY16, 1, 2});
        // Created by hand because ActivePage activates its page, and one case needs a page that
        // was never activated.
        ComPtr<IPropertyPage> page;
        RecordingPageSite site;
        TestWindow window(400, 300);
        ASSERT_EQ(CoCreateInstance(kGeneralPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   page.PutVoid()),
                  S_OK);
        page->SetPageSite(&site);
        IUnknown* objects[] = {control.Unknown()};
        page->SetObjects(1, objects);
        RECT r = {0, 0, 380, 280};
        if (c.activate) {
            ASSERT_EQ(page->Activate(window.Handle(), &r, TRUE), S_OK);
            HWND dlg = GetWindow(window.Handle(), GW_CHILD);
            // Typing into the disabled, empty time-out still leaves nothing to write.
            SetDlgItemTextA(dlg, kTimeout, "9");
        }
        MessageBoxCatcher boxes(IDNO);
        TakeLog();
        EXPECT_EQ(page->Apply(), S_OK);
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(GetGeneral(), (GeneralValues{0x0F, IMAGE_TYPE_GRAY16, 1, 2}));
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
        page->Deactivate();
        page->SetObjects(0, nullptr);
        // The page was declared before the site and so is destroyed after it. It has to let go of
        // the site here, or it would release an object that no longer exists.
        page->SetPageSite(nullptr);
    }
}

// Each case has edits waiting for the proxy when the time-out write fails. The text, caption and
// help depend on the code and on whether error information came with it.
TEST_F(GeneralPageTest, FailedControlCallShowsTheErrorBoxAndStopsApply)
{
    // A code of the interface's own range, for which the box shows the description that came with
    // the failure.
    const HRESULT itf = static_cast<HRESULT>(0x80040321);
    // A code the system has no message for, so the box falls back to the number in hexadecimal.
    const HRESULT unknown = static_cast<HRESULT>(0x8FFF1234);
    // button is the answer given to the box; helpFile and helpContext count only where help is
    // true.
    struct Case {
        const char* what;
        KvqFailure failure;
        int button;
        std::string text, caption;
        bool help;
        std::string helpFile;
        unsigned long helpContext;
    };
    const Case cases[] = {
        {"interface code, Yes", Failure(itf, "The time-out is refused.", "KVAQNCTL.hlp", 77), IDYES,
         "The time-out is refused.", "KvaqnStandin", true, "KVAQNCTL.hlp", 77},
        {"interface code, No", Failure(itf, "The time-out is refused.", "KVAQNCTL.hlp", 77), IDNO,
         "The time-out is refused.", "KvaqnStandin", false, "", 0},
        {"system code", Failure(E_FAIL, "not shown"), IDNO, SystemMessage(E_FAIL), "KvaqnStandin", false, "", 0},
        // Without error information: no description, the default caption, and
        // Yes opens help at context 0.
        {"interface code without information", Failure(itf, "", nullptr, 0, true), IDYES, "", "Error", true, "", 0},
        {"unknown code", Failure(unknown, "", nullptr, 0, true), IDNO, "Unknown error 0x8FFF1234", "Error", false,
         "", 0},
    };
    // If the system had no text for E_FAIL, that case would compare an empty message and could not
    // tell it from a missing one.
    ASSERT_FALSE(SystemMessage(E_FAIL).empty());
    WinHelpCatcher help;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandinControl control;
        PutGeneral({0x0F, IMAGE_TYPE_GRAY8, 0, 0});
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        // Leaves 32-bit and streaming waiting. The time-out is written first, so its failure has
        // to keep both from the proxy, which still holds 8-bit and 0.
        page.Choose(kType, 2);
        page.Click(kStreaming);
        // Set after activation, so the failure meets Apply and not the load. The help catcher
        // serves all the cases and is therefore cleared in each.
        KvqSimFailCallAs(kvaqn::kSetTimeout, 0, &c.failure);
        help.Clear();
        MessageBoxCatcher boxes(c.button);
        EXPECT_EQ(page.page->Apply(), S_OK);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text + kQuestion);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        // Owned by the page: a child cannot own, so the box belongs to its top-level window.
        EXPECT_EQ(boxes.Boxes()[0].owner, page.window.Handle());
        EXPECT_EQ(boxes.Boxes()[0].icon, LoadIcon(nullptr, IDI_EXCLAMATION));
        // The proxy is not written after the failure; the flag is cleared all the same.
        EXPECT_EQ(GetGeneral(), (GeneralValues{0x0F, IMAGE_TYPE_GRAY8, 0, 0}));
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        if (c.help) {
            ASSERT_EQ(help.Calls().size(), 1u);
            EXPECT_EQ(help.Calls()[0].file, c.helpFile);
            EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
            EXPECT_EQ(help.Calls()[0].data, c.helpContext);
            EXPECT_EQ(help.Calls()[0].caller, page.dlg);
        } else {
            EXPECT_TRUE(help.Calls().empty());
        }
    }
}

// Loading asks for the board name, then the time-out, then the proxy. A failure at either of the
// first two leaves the proxy's values off the page.
TEST_F(GeneralPageTest, FailedLoadShowsTheErrorBoxAndLeavesTheRestUnread)
{
    const struct {
        const char* what;
        int slot;
        Lines log;
        const char* timeout;
    } cases[] = {
        {"board name", 18, {"GetCurrentDeviceName"}, ""},
        {"time-out", kvaqn::kGetTimeout, {"GetCurrentDeviceName", "GetTimeout"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandinControl control;
        PutGeneral({0x0F, IMAGE_TYPE_GRAY32, 1, 0});
        KvqFailure f = Failure(static_cast<HRESULT>(0x80040300), "No answer today.");
        // Set before the page exists, because activation makes the call that has to fail.
        KvqSimFailCallAs(c.slot, 0, &f);
        MessageBoxCatcher boxes(IDNO);
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, std::string("No answer today.") + kQuestion);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(page.Text(kTimeout), c.timeout);
        // The proxy's values were not shown.
        EXPECT_EQ(page.Selected(kType), -1);
        EXPECT_EQ(IsDlgButtonChecked(page.dlg, kStreaming), BST_UNCHECKED);
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        // What was never read is not written back; what the user types is.
        TakeLog();
        EXPECT_EQ(page.page->Apply(), S_OK);
        // The field is empty, and empty text would count as 0; the missing SetTimeout shows that a
        // value which was not read is not written.
        EXPECT_EQ(TakeLog(), Lines{});
        EXPECT_EQ(GetGeneral(), (GeneralValues{0x0F, IMAGE_TYPE_GRAY32, 1, 0}));
        page.Type(kTimeout, "12");
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_EQ(TakeLog(), Lines{"SetTimeout 12"});
        // Typing a time-out brings back that one write. The type and streaming were not loaded, so
        // the blank controls must not replace 32-bit and 1 in the proxy.
        EXPECT_EQ(GetGeneral(), (GeneralValues{0x0F, IMAGE_TYPE_GRAY32, 1, 0}));
    }
}

// The frame may apply a page whose dialog it has already destroyed: the
// edits are the page's own and reach the control and the proxy all the same.
TEST_F(GeneralPageTest, ApplyAfterTheDialogIsGoneWritesTheEdits)
{
    StandinControl control;
    SetTimeout(control, 30);
    PutGeneral({0x0F, IMAGE_TYPE_GRAY8, 0, 0});
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    page.Type(kTimeout, "45");
    page.Choose(kType, 2);
    page.Click(kStreaming);
    ASSERT_EQ(page.page->Deactivate(), S_OK);
    TakeLog();
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(TakeLog(), Lines{"SetTimeout 45"});
    EXPECT_EQ(GetGeneral(), (GeneralValues{0x0F, IMAGE_TYPE_GRAY32, 1, 0}));
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
}

TEST_F(GeneralPageTest, WithoutTheControlEveryAccessFailsWithENullPointer)
{
    // The site is no control: the first object does not answer the control's interface.
    RecordingPageSite notAControl;
    // An empty list and an object of the wrong kind have to end the same way, with E_POINTER and
    // the default caption.
    const struct {
        const char* what;
        std::vector<IUnknown*> objects;
    } cases[] = {{"no object", {}}, {"another object", {&notAControl}}};
    const std::string text = SystemMessage(E_POINTER) + kQuestion;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxCatcher boxes(IDNO);
        ActivePage page(kGeneralPageClsid, c.objects);
        ASSERT_EQ(page.activated, S_OK);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, text);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
        // The proxy still fills the type list.
        EXPECT_EQ(page.Items(kType).size(), 4u);
        boxes.Clear();
        // Typing is needed for the second box: an unread time-out is not written by itself, so
        // Apply would not reach for the missing control.
        page.Type(kTimeout, "3");
        EXPECT_EQ(page.page->Apply(), S_OK);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, text);
    }
    // Counts the references after both pages have gone: the page has to give back what it took
    // even from an object it could not use.
    EXPECT_EQ(notAControl.References(), 0);
}

TEST_F(GeneralPageTest, HelpOpensTheHelpFileInTheFramesFolderAsAPopup)
{
    StandinControl control;
    ActivePage page(kGeneralPageClsid, {control.Unknown()});
    ASSERT_EQ(page.activated, S_OK);
    WinHelpCatcher help;
    // A folder is joined to the file name with a backslash; a null folder leaves the bare name.
    const struct {
        const wchar_t* dir;
        const char* file;
    } cases[] = {{L"C:\\Program Files\\Imagora\\Help", "C:\\Program Files\\Imagora\\Help\\KVAQNFG.hlp"},
                 {nullptr, "KVAQNFG.hlp"}};
    for (const auto& c : cases) {
        help.Clear();
        EXPECT_EQ(page.page->Help(c.dir), S_OK);
        ASSERT_EQ(help.Calls().size(), 1u) << c.file;
        EXPECT_EQ(help.Calls()[0].file, c.file);
        EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXTPOPUP));
        EXPECT_EQ(help.Calls()[0].data, 0u);
        EXPECT_EQ(help.Calls()[0].caller, page.dlg);
    }
    // F1 is left to the frame: the page's parent gets WM_HELP, no help opens.
    help.Clear();
    // The watch has to be set before F1 is pressed, and the pump then lets the message arrive
    // before the count is read.
    page.window.WatchMessage(WM_HELP);
    page.PressF1(kTimeout);
    TestWindow::Pump(50);
    EXPECT_TRUE(help.Calls().empty());
    EXPECT_EQ(page.window.Received().size(), 1u);
}

TEST_F(GeneralPageTest, PageInfoComesFromTheStringTableAndTheTemplate)
{
    StandinControl control;
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CoCreateInstance(kGeneralPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()),
              S_OK);
    IUnknown* objects[] = {control.Unknown()};
    page->SetObjects(1, objects);
    PROPPAGEINFO info = {};
    // Asked before activation, so the size cannot come from a live dialog; it is compared later
    // with one that the system has made.
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    // Takes over the string and frees it, so it may be called once per field. A missing string
    // gives "<null>", which fails the comparison instead of crashing it.
    auto text = [](LPOLESTR s) {
        std::string out = s ? host::Narrow(s) : std::string("<null>");
        CoTaskMemFree(s);
        return out;
    };
    EXPECT_EQ(text(info.pszTitle), "General");
    EXPECT_EQ(text(info.pszHelpFile), "KVAQNFG.hlp");
    EXPECT_EQ(text(info.pszDocString), "Your Help String");
    EXPECT_EQ(info.dwHelpContext, 2u);
    // The size of a 335 x 272 unit dialog in the template's font, as the dialog manager makes it.
    TestWindow window(800, 600);
    RECT r = {0, 0, 10, 10};
    ASSERT_EQ(page->Activate(window.Handle(), &r, TRUE), S_OK);
    HWND dlg = GetWindow(window.Handle(), GW_CHILD);
    RECT units = {0, 0, 335, 272};
    // Turns dialog units into pixels by the font of this dialog, so the expected size follows the
    // machine's font and is not a fixed number.
    MapDialogRect(dlg, &units);
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);
    // The mask lets two things show: the dialog must be a child window and must have no caption,
    // as it sits inside the frame.
    EXPECT_EQ(GetWindowLongA(dlg, GWL_STYLE) & (WS_CHILD | WS_CAPTION), WS_CHILD);
    page->Deactivate();
    // The page answers the property-page interface, and no property-change sink.
    ComPtr<IPropertyNotifySink> sink;
    // The General page takes no change notices from the control, so the query for a sink has to be
    // refused.
    EXPECT_EQ(page.As(IID_IPropertyNotifySink, sink), E_NOINTERFACE);
    page->SetObjects(0, nullptr);
}

// Covers the full life of a page with objects, a site and a dialog. The inner block ends the page
// and the control before the module is asked.
TEST_F(GeneralPageTest, ReleasedPageLetsTheDllUnload)
{
    {
        StandinControl control;
        ActivePage page(kGeneralPageClsid, {control.Unknown()});
        ASSERT_EQ(page.activated, S_OK);
    }
    HMODULE dll = GetModuleHandleA("KvaqnPlugin.dll");
    ASSERT_TRUE(dll);
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_TRUE(canUnload);
    // S_OK means that no object is still counted; a reference the page had kept would give
    // S_FALSE.
    EXPECT_EQ(canUnload(), S_OK);
}
