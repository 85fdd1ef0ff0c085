// The property-page frame through the test plug-in's page, created by CLSID
// and driven as a property frame drives it: a recording site, an object with a
// property-notification connection point, activation in a visible window.
#include <gtest/gtest.h>
#include "ComEnvironment.h"
#include "CallTable.h"
#include "ModalDriver.h"
#include "PluginHost.h"
#include "NotifyingObject.h"
#include "PropertyPageBase.h"
#include "RecordingPageSite.h"
#include "TestWindow.h"
#include "WinHelpCatcher.h"
#include <olectl.h>
#include <string>

namespace {

// The same id in two forms, binary for CoCreateInstance and text for the registry checks; change
// both together.
const CLSID CLSID_KvtestPage = {0x6D1F0C52, 0x3A8E, 0x4B7D, {0x9C, 0x21, 0x5E, 0x0A, 0x7B, 0x3F, 0x8D, 0x44}};
const char kPageClsid[] = "{6D1F0C52-3A8E-4B7D-9C21-5E0A7B3F8D44}";
const int kValueEdit = 1001, kCheck = 1002, kNotified = 1003, kButton = 1004;
const DWORD kDirty = PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE;

std::string Text(HWND dlg, int id) { return ModalDriver::ControlText(dlg, id); }

// Takes ownership of a string the page allocated and frees it, so a pointer may be passed in once.
// Null gives "<null>", and CoTaskMemFree accepts null.
std::string FromTask(LPOLESTR s)
{
    std::string out = s ? host::Narrow(s) : "<null>";
    CoTaskMemFree(s);
    return out;
}

// A page of the test plug-in with its site, object and window.
struct PageFixture {
    ComPtr<IPropertyPage> page;
    RecordingPageSite site;
    NotifyingObject object;
    TestWindow window{500, 400};
    HWND dlg = nullptr;

    explicit PageFixture(bool offersConnection = true) : object(offersConnection)
    {
        // EXPECT, because a constructor cannot use the ASSERT macros. On failure page stays null,
        // which Activate and the destructor check for.
        EXPECT_EQ(CoCreateInstance(CLSID_KvtestPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   page.PutVoid()),
                  S_OK);
    }
    // Hands over the site and the object before activating. The result of Activate is returned
    // unchecked, since some tests expect it to fail.
    HRESULT Activate(RECT rect = {10, 20, 410, 320})
    {
        if (!page) return E_POINTER;
        EXPECT_EQ(page->SetPageSite(&site), S_OK);
        // NotifyingObject reaches IUnknown through three bases, so the cast has to pick one of
        // them.
        IUnknown* objects[] = {static_cast<IDispatch*>(&object)};
        EXPECT_EQ(page->SetObjects(1, objects), S_OK);
        HRESULT hr = page->Activate(window.Handle(), &rect, TRUE);
        // Looked up even when hr is a failure: a dialog may be there all the same, and
        // ObjectWithoutConnectionPointFailsActivation needs its handle.
        dlg = GetWindow(window.Handle(), GW_CHILD);
        return hr;
    }
    // The page lets go of the object and the site while they still exist; they are members and die
    // right after this body. Tests that have already deactivated the page come through here too,
    // so the results are not checked.
    ~PageFixture()
    {
        if (!page) return;
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        page.Reset();
    }
    // Replaces the whole text in one step, unlike real typing, which would change it once per key.
    void Type(const char* text) { SetDlgItemTextA(dlg, kValueEdit, text); }
    // Sends the notification straight to the dialog. The button itself sees no click, so a check
    // box keeps its state.
    void Click(int id) { SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id))); }
};

// Handles nothing, so the dialog keeps the size the dialog manager gives it.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// F1 pressed on a control: the message the system turns the key into; the
// control's default handling makes the help request from its help id.
void PressF1(HWND control)
{
    const UINT WM_KEYF1_ = 0x004D;
    SetFocus(control);
    // Sent, not posted, so the caller can check the outcome at once without a message loop.
    SendMessageA(control, WM_KEYF1_, 0, 0);
}

}  // namespace

TEST(PropertyPageBase, PageInfoComesFromTheStringTableAndTheTemplate)
{
    PageFixture f;
    ASSERT_TRUE(f.page);
    PROPPAGEINFO info;
    // Filled with junk so that a field the page forgets to set cannot pass as a zero or a null. It
    // also shows that the page sets cb itself.
    memset(&info, 0xCC, sizeof(info));
    ASSERT_EQ(f.page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
    EXPECT_EQ(FromTask(info.pszTitle), "Test Page");
    EXPECT_EQ(FromTask(info.pszDocString), "Test page documentation");
    EXPECT_EQ(FromTask(info.pszHelpFile), "TestPage.hlp");
    EXPECT_EQ(info.dwHelpContext, 7u);
    EXPECT_EQ(f.page->GetPageInfo(nullptr), E_POINTER);

    // The dialog manager's own size for a dialog made from the same template.
    HMODULE module = GetModuleHandleA("KvtestPlugin.dll");
    ASSERT_NE(module, nullptr);
    // Made from the plug-in's own template, to measure what the page should report.
    HWND dlg = CreateDialogParamA(module, MAKEINTRESOURCEA(300), f.window.Handle(), &PlainDialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    RECT client;
    GetClientRect(dlg, &client);
    RECT units = {0, 0, 250, 120};
    // Scales by the dialog's font, so the dialog must still exist. With base units of 6 by 13, for
    // instance, 250 by 120 units become 250*6/4 = 375 by 120*13/8 = 195 pixels.
    MapDialogRect(dlg, &units);
    DestroyWindow(dlg);
    EXPECT_EQ(info.size.cx, client.right);
    EXPECT_EQ(info.size.cy, client.bottom);
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);
    EXPECT_GT(info.size.cx, 250);  // pixels, not dialog units
}

TEST(PropertyPageBase, ActivateShowsTheObjectConnectsAndDeactivateUndoesIt)
{
    PageFixture f;
    ASSERT_TRUE(f.page);
    f.object.value = -42;
    // Counts are taken before the page sees either object, so the end of the test can ask for
    // exactly these values again.
    LONG siteRefs = f.site.References();
    LONG objectRefs = f.object.References();
    ASSERT_EQ(f.Activate({10, 20, 410, 320}), S_OK);
    ASSERT_NE(f.dlg, nullptr);
    // How many references the page takes is left open; that it gives them all back is checked
    // below.
    EXPECT_GT(f.site.References(), siteRefs);
    EXPECT_GT(f.object.References(), objectRefs);
    EXPECT_EQ(f.object.SinkCount(), 1u);

    // Child of the frame's window, at the rectangle given.
    EXPECT_TRUE(GetWindowLongA(f.dlg, GWL_STYLE) & WS_CHILD);
    RECT r;
    GetWindowRect(f.dlg, &r);
    // A RECT is two POINTs in a row, so both corners go from screen to frame window coordinates in
    // one call.
    MapWindowPoints(nullptr, f.window.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 410);
    EXPECT_EQ(r.bottom, 320);
    EXPECT_EQ(Text(f.dlg, kValueEdit), "-42");
    // Filling the edit marked the page and initialisation took it back.
    EXPECT_EQ(f.site.StatusChanges(), (std::vector<DWORD>{kDirty, 0}));
    EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);

    // The last two numbers are edges, not a size: the page becomes 200 by 100.
    RECT moved = {30, 40, 230, 140};
    EXPECT_EQ(f.page->Move(&moved), S_OK);
    GetWindowRect(f.dlg, &r);
    MapWindowPoints(nullptr, f.window.Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.bottom, 140);
    EXPECT_EQ(f.page->Show(SW_SHOW), S_OK);
    EXPECT_TRUE(IsWindowVisible(f.dlg));
    EXPECT_EQ(f.page->Show(SW_HIDE), S_OK);
    EXPECT_FALSE(IsWindowVisible(f.dlg));

    EXPECT_EQ(f.page->Deactivate(), S_OK);
    EXPECT_FALSE(IsWindow(f.dlg));
    EXPECT_EQ(f.object.SinkCount(), 0u);
    // With the dialog gone there is nothing to show, and the page says so instead of succeeding
    // quietly.
    EXPECT_EQ(f.page->Show(SW_SHOW), E_UNEXPECTED);
    // Deactivate ends the notifications, but the object is let go of here, so its count is
    // compared after this call.
    EXPECT_EQ(f.page->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(f.object.References(), objectRefs);
    // A null array is fine for a count of zero, as above, but not when an object is promised.
    EXPECT_EQ(f.page->SetObjects(1, nullptr), E_POINTER);
    EXPECT_EQ(f.page->SetPageSite(nullptr), S_OK);
    EXPECT_EQ(f.site.References(), siteRefs);
}

TEST(PropertyPageBase, DirtyMarkingTellsTheSiteAndApplyClearsSilently)
{
    PageFixture f;
    ASSERT_EQ(f.Activate(), S_OK);
    // Forgets the two status calls made during activation, so that the lists below start empty.
    f.site.Clear();

    // The edit tells the site only when the flag changes.
    f.Type("17");
    f.Type("170");
    EXPECT_EQ(f.site.StatusChanges(), (std::vector<DWORD>{kDirty}));
    EXPECT_EQ(f.page->IsPageDirty(), S_OK);

    // Apply writes and clears the flag without telling the site.
    f.site.Clear();
    EXPECT_EQ(f.page->Apply(), S_OK);
    // One write with the final text; the 17 in between never reaches the object.
    EXPECT_EQ(f.object.puts, (std::vector<long>{170}));
    EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(f.site.StatusChanges().empty());

    // The repeating marker tells the site on every edit, twice when the flag changes.
    f.Click(kCheck);
    // Apply left the page unmarked, so this click tells the site once for the flag and once for
    // the repeating marker. The next click adds just the marker's call, giving three, as the list
    // is not cleared in between.
    EXPECT_EQ(f.site.StatusChanges(), (std::vector<DWORD>{kDirty, kDirty}));
    f.Click(kCheck);
    EXPECT_EQ(f.site.StatusChanges(), (std::vector<DWORD>{kDirty, kDirty, kDirty}));
    EXPECT_EQ(f.page->IsPageDirty(), S_OK);
}

TEST(PropertyPageBase, PropertyNotificationsReachThePageWhileActive)
{
    PageFixture f;
    ASSERT_EQ(f.Activate(), S_OK);
    // FireChanged calls the sink directly, so the page has handled the change by the time it
    // returns.
    f.object.FireChanged(30);
    EXPECT_EQ(Text(f.dlg, kNotified), "30");
    // A dispatch id of -1 is DISPID_UNKNOWN; it has to arrive as a signed number like the others.
    f.object.FireChanged(-1);
    EXPECT_EQ(Text(f.dlg, kNotified), "-1");
    ComPtr<IPropertyNotifySink> sink;
    ASSERT_EQ(f.page.As(IID_IPropertyNotifySink, sink), S_OK);
    // NotifyingObject never asks for permission to change, so the test asks the page's sink
    // itself. S_OK allows the change.
    EXPECT_EQ(sink->OnRequestEdit(30), S_OK);
}

TEST(PropertyPageBase, ObjectWithoutConnectionPointFailsActivation)
{
    // With false the object refuses IID_IConnectionPointContainer with E_NOINTERFACE, the same
    // code Activate is expected to return.
    PageFixture f(false);
    EXPECT_EQ(f.Activate(), E_NOINTERFACE);
    // The dialog was made before the connection was tried; Deactivate removes it.
    ASSERT_NE(f.dlg, nullptr);
    EXPECT_EQ(f.page->Deactivate(), S_OK);
    EXPECT_FALSE(IsWindow(f.dlg));

    // No object at all: the same answer.
    ComPtr<IPropertyPage> page;
    // A bare page, given neither a site nor an object; the fixture's window serves as its parent.
    ASSERT_EQ(CoCreateInstance(CLSID_KvtestPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid()),
              S_OK);
    RECT rect = {0, 0, 100, 100};
    EXPECT_EQ(page->Activate(f.window.Handle(), &rect, TRUE), E_NOINTERFACE);
    EXPECT_EQ(page->Deactivate(), S_OK);
}

TEST(PropertyPageBase, HelpGoesToWinHelp)
{
    // Declared before the fixture, so it is destroyed after the page has gone.
    WinHelpCatcher help;
    PageFixture f;
    ASSERT_EQ(f.Activate(), S_OK);

    struct Case {
        int control;
        bool calls;
        unsigned long context;
    };
    const Case cases[] = {
        {kValueEdit, true, 5001},  // the edit's help id from the template
        {kButton, false, 0},       // no help id: nothing
    };
    for (const Case& c : cases) {
        help.Clear();
        PressF1(GetDlgItem(f.dlg, c.control));
        // ASSERT, since the checks below index the first call. The button's case expects none and
        // skips them.
        ASSERT_EQ(help.Calls().size(), c.calls ? 1u : 0u) << c.control;
        if (!c.calls) continue;
        EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
        EXPECT_EQ(help.Calls()[0].data, c.context);
        EXPECT_EQ(help.Calls()[0].file, "TestPage.hlp");
        EXPECT_EQ(help.Calls()[0].caller, f.dlg);
    }

    // The frame's Help button: the page's help context.
    help.Clear();
    // The path passed in must not matter: the call still names the page's own file and context 7,
    // as in GetPageInfo.
    EXPECT_EQ(f.page->Help(L"C:\\ignored"), S_OK);
    ASSERT_EQ(help.Calls().size(), 1u);
    EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(help.Calls()[0].data, 7u);
    EXPECT_EQ(help.Calls()[0].file, "TestPage.hlp");
}

TEST(PropertyPageBase, RefusedWriteShowsTheErrorBox)
{
    WinHelpCatcher help;
    const std::string question = " Would you like to see additional help?";
    struct Case {
        const char* what;
        HRESULT hr;
        bool errorInfo;
        int button;
        std::string text;       // empty: the system's text for hr
        const char* caption;
        bool helpCalled;
    };
    // The codes probe which errors may use the object's description. Low words 0x300 and 0xFFFF
    // get it, while 0x200 gets the generic text although error information is set. The caption
    // follows the error source in either case. Help opens when Yes is pressed and there is error
    // information to name a help file, so the fourth case answers Yes and still expects no call.
    const Case cases[] = {
        {"description of an interface error, Yes", static_cast<HRESULT>(0x80040300), true, IDYES,
         "Value out of range" + question, "Test Control", true},
        {"description, No", static_cast<HRESULT>(0x8004FFFF), true, IDNO, "Value out of range" + question,
         "Test Control", false},
        {"code 0x200 is not the control's own", static_cast<HRESULT>(0x80040200), true, IDNO,
         "Unknown error 0x80040200" + question, "Test Control", false},
        {"no error information", static_cast<HRESULT>(0x80040300), false, IDYES,
         "Unknown error 0x80040300" + question, "Error", false},
        {"system error", E_OUTOFMEMORY, true, IDNO, "", "Test Control", false},
    };
    for (const Case& c : cases) {
        // A new page and object per case, so no dirty flag or recorded write carries over.
        PageFixture f;
        ASSERT_EQ(f.Activate(), S_OK);
        f.object.putResult = c.hr;
        f.object.putSetsErrorInfo = c.errorInfo;
        f.object.errorDescription = L"Value out of range";
        f.object.errorSource = L"Test Control";
        f.object.errorHelpFile = L"Control.hlp";
        f.object.errorHelpContext = 77;
        f.Type("5");
        help.Clear();
        // Must exist before Apply, which puts up a modal box and would otherwise wait for a user.
        MessageBoxCatcher boxes(c.button);
        // The page has already told the user about the refused write, so Apply itself reports
        // success.
        EXPECT_EQ(f.page->Apply(), S_OK) << c.what;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.what;
        std::string expected = c.text;
        // The system's wording depends on the language of Windows, so it is fetched at run time
        // instead of being written into the table.
        if (expected.empty()) {
            char* sys = nullptr;
            FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(c.hr), 0, reinterpret_cast<LPSTR>(&sys), 0, nullptr);
            ASSERT_NE(sys, nullptr);
            expected = sys;
            LocalFree(sys);
            ASSERT_GE(expected.size(), 2u);
            ASSERT_EQ(expected.substr(expected.size() - 2), "\r\n");
            // The system text ends in a line break, which the page drops before adding the
            // question: "Text.\r\n" becomes "Text. Would you like to see additional help?".
            expected = expected.substr(0, expected.size() - 2) + question;
        }
        EXPECT_EQ(boxes.Boxes()[0].text, expected) << c.what;
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption) << c.what;
        ASSERT_EQ(help.Calls().size(), c.helpCalled ? 1u : 0u) << c.what;
        if (c.helpCalled) {
            EXPECT_EQ(help.Calls()[0].file, "Control.hlp");
            EXPECT_EQ(help.Calls()[0].data, 77u);
            EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
        }
        // The mark is cleared even though the object refused the value.
        EXPECT_EQ(f.page->IsPageDirty(), S_FALSE) << c.what;
    }
}

TEST(PropertyPageBase, StyleChangesKeepControlParentAndTheCursorIsKept)
{
    HCURSOR cross = LoadCursorA(nullptr, MAKEINTRESOURCEA(32515) /* IDC_CROSS */);
    HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */);
    // Has to come before the fixture, because the page remembers the cursor it finds when it is
    // created.
    SetCursor(cross);
    PageFixture f;  // constructed while the cross is the cursor
    ASSERT_EQ(f.Activate(), S_OK);
    // A different cursor now, so finding the cross again proves that the page put it back.
    SetCursor(arrow);
    EXPECT_EQ(SendMessageA(f.dlg, WM_SETCURSOR, reinterpret_cast<WPARAM>(f.dlg), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), cross);

    // Asks for a style without WS_EX_CONTROLPARENT. The page must add that bit, which lets Tab
    // move into its controls from the frame, and keep the one asked for.
    SetWindowLongA(f.dlg, GWL_EXSTYLE, WS_EX_NOPARENTNOTIFY);
    LONG ex = GetWindowLongA(f.dlg, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_CONTROLPARENT);
    EXPECT_TRUE(ex & WS_EX_NOPARENTNOTIFY);
}

TEST(PropertyPageBase, TranslateAcceleratorGivesKeysToTheDialog)
{
    PageFixture f;
    ASSERT_EQ(f.Activate(), S_OK);
    HWND edit = GetDlgItem(f.dlg, kValueEdit);
    SetFocus(edit);
    // The message as a frame's loop would hold it. S_OK means the page used it up, here by moving
    // the focus on to the check box.
    MSG tab = {edit, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_EQ(f.page->TranslateAccelerator(&tab), S_OK);
    EXPECT_EQ(GetFocus(), GetDlgItem(f.dlg, kCheck));
    MSG paint = {f.dlg, WM_PAINT, 0, 0, 0, {0, 0}};
    // S_FALSE leaves the message to the frame.
    EXPECT_EQ(f.page->TranslateAccelerator(&paint), S_FALSE);
    EXPECT_EQ(f.page->TranslateAccelerator(nullptr), E_POINTER);
    f.page->Deactivate();
    // The edit named in the message no longer exists, and the page has to decline without a
    // dialog.
    EXPECT_EQ(f.page->TranslateAccelerator(&tab), S_FALSE);
}

TEST(PropertyPageBase, ErrorTextFallsBackToTheSystemText)
{
    // Null stands for no error information, so even a code in the interface range gets the generic
    // text. The next code has its top bit clear, which makes it no failure at all, and is written
    // out the same way.
    EXPECT_EQ(PropertyPageBase::ComErrorText(static_cast<HRESULT>(0x80040201), nullptr), "Unknown error 0x80040201");
    EXPECT_EQ(PropertyPageBase::ComErrorText(static_cast<HRESULT>(0x12345678), nullptr), "Unknown error 0x12345678");
    std::string sys = PropertyPageBase::ComErrorText(E_INVALIDARG, nullptr);
    EXPECT_FALSE(sys.empty());
    // Unlike the raw system text, the result has no line breaks, so more text can follow on the
    // same line.
    EXPECT_EQ(sys.find('\r'), std::string::npos);
    EXPECT_EQ(sys.find('\n'), std::string::npos);
}

TEST(PropertyPageBase, RegistryScriptOfAPage)
{
    using host::RegValue;
    const std::string clsid = kPageClsid;
    EXPECT_EQ(RegValue("KvtestPlugin.KvtestPage.1"), "Kvtest Plugin Test Page");
    // Compared without regard to case, as the hex digits of a class id may be stored either way.
    EXPECT_STRCASEEQ(RegValue("KvtestPlugin.KvtestPage.1\\CLSID").c_str(), clsid.c_str());
    // The version-independent key under its own name: CurVer and the CLSID.
    EXPECT_EQ(RegValue("KVTEST.KvtestPage"), "Kvtest Plugin Test Page");
    EXPECT_EQ(RegValue("KVTEST.KvtestPage\\CurVer"), "KvtestPlugin.KvtestPage.1");
    EXPECT_STRCASEEQ(RegValue("KVTEST.KvtestPage\\CLSID").c_str(), clsid.c_str());
    // The version-independent name exists under KVTEST alone, not under the prefix of the
    // versioned one.
    EXPECT_EQ(RegValue("KvtestPlugin.KvtestPage"), "<missing>");
    EXPECT_EQ(RegValue("CLSID\\" + clsid), "Kvtest Plugin Test Page");
    EXPECT_EQ(RegValue("CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"), "both");
    // These subkeys are common for a COM class, but a page's registration leaves them out.
    for (const char* absent : {"ProgID", "VersionIndependentProgID", "TypeLib"})
        EXPECT_EQ(RegValue("CLSID\\" + clsid + "\\" + absent), "<missing>") << absent;
}
