// The settings dialog of KvkvvPlugin, driven inside its modal loop: its
// template, OK and Cancel, the open-file dialog, the loop option, long paths.
#include <gtest/gtest.h>
#include "ComEnvironment.h"
#include "KvvTestSupport.h"
#include "ModalDriver.h"
#include "FileBytes.h"
#include "BrowseDriver.h"
#include "TestWindow.h"

using namespace kvvtest;

namespace {

// The order and values matter to the tests below: 300 and 301 differ from the standard IDOK (1)
// and IDCANCEL (2), so a standard command does not reach these two buttons.
const int IDC_OK = 300, IDC_CANCEL = 301, IDC_BROWSE = 302, IDC_PATH = 303, IDC_GROUP = 304, IDC_LOOP = 306;
const char kCannotOpen[] =
    "The named KVVF could not be opened. Please make sure that the file is not currently being used by another application.";

int Checked(HWND dlg) { return static_cast<int>(SendDlgItemMessageA(dlg, IDC_LOOP, BM_GETCHECK, 0, 0)); }

// Browse, the open-file dialog, then a final button of the settings dialog.
struct KvvBrowse : BrowseDriver {
    // The base class gets the ids of the button to press and of the path box to read, the expected
    // title, the file to pick, and the button that ends the settings dialog.
    KvvBrowse(std::string pick, int finalButton)
        : BrowseDriver(IDC_BROWSE, IDC_PATH, "Open Korvane Video File", std::move(pick), finalButton) {}
};

}  // namespace

TEST(KvkvvDialog, TemplateOwnerAndCancel)
{
    // The owner must exist and be active before ShowSettings runs, because the dialog is expected
    // to take the active window as its owner.
    TestWindow owner(100, 100, "settings owner");
    SetActiveWindow(owner.Handle());
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("gray.kvv"), 1), S_OK);
    HWND seenOwner = nullptr;
    std::string caption;
    std::vector<std::string> texts;
    std::vector<LONG> styles;
    // units starts as 212 by 78 dialog units; MapDialogRect turns it into pixels in place, using
    // the dialog's own font, so the size check holds at any font or display scaling.
    RECT client = {}, units = {0, 0, 212, 78};
    // The driver is set up before ShowSettings, which blocks until the dialog closes. The callback
    // copies what it sees into locals, since the controls no longer exist when the checks run.
    ModalDriver driver([&](HWND dlg) {
        seenOwner = GetWindow(dlg, GW_OWNER);
        caption = ModalDriver::WindowTextOf(dlg);
        // This order fixes the indexes used below: 0 is OK, 3 the path box, 4 the group box and 5
        // the loop check box.
        for (int id : {IDC_OK, IDC_CANCEL, IDC_BROWSE, IDC_PATH, IDC_GROUP, IDC_LOOP}) {
            texts.push_back(ModalDriver::ControlText(dlg, id));
            styles.push_back(ModalDriver::ControlStyle(dlg, id));
        }
        GetClientRect(dlg, &client);
        MapDialogRect(dlg, &units);
        ModalDriver::PressButton(dlg, IDC_CANCEL);
    });
    // The argument is not used: the owner is the active window.
    EXPECT_EQ(p.src->ShowSettings(GetDesktopWindow()), S_OK);
    EXPECT_EQ(p.Text(), "The operation succeeded.");
    ASSERT_TRUE(driver.Fired());
    EXPECT_EQ(seenOwner, owner.Handle());
    EXPECT_EQ(caption, "Kvv Settings");
    // Stops the test here if the count is off, because the lines below index both vectors.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "OK");
    EXPECT_EQ(texts[1], "Cancel");
    EXPECT_EQ(texts[2], "KVV File ...");
    EXPECT_EQ(texts[3], "videofile-media\\gray.kvv");
    EXPECT_EQ(texts[4], "KVV Configuration");
    EXPECT_EQ(texts[5], "Loop at end of stream");
    // Button types are values in the low bits, not separate flags, so they are masked and
    // compared; a default button would give BS_DEFPUSHBUTTON (1) instead of 0.
    EXPECT_EQ(styles[0] & BS_TYPEMASK, BS_PUSHBUTTON) << "no default push button";
    EXPECT_EQ(styles[1] & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(styles[2] & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_TRUE(styles[3] & ES_READONLY);
    EXPECT_TRUE(styles[3] & ES_AUTOHSCROLL);
    EXPECT_EQ(styles[4] & BS_TYPEMASK, BS_GROUPBOX);
    EXPECT_EQ(styles[5] & BS_TYPEMASK, BS_AUTOCHECKBOX);
    for (int i : {0, 1, 2, 3, 5}) EXPECT_TRUE(styles[static_cast<size_t>(i)] & WS_TABSTOP) << i;
    EXPECT_FALSE(styles[4] & WS_TABSTOP);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
    // Cancel also returns S_OK, so only the saved bytes show that path and loop flag are
    // untouched.
    EXPECT_EQ(p.Save(), SettingsBytes("videofile-media\\gray.kvv", 1));
}

TEST(KvkvvDialog, OkTakesThePathAndTheLoopOption)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("gray.kvv"), 1), S_OK);
    // -1 is no button state, so the check fails if the callback never runs.
    int checkedBefore = -1;
    ModalDriver driver([&](HWND dlg) {
        checkedBefore = Checked(dlg);
        // A click on the check box clears it.
        SendDlgItemMessageA(dlg, IDC_LOOP, BM_CLICK, 0, 0);
        ModalDriver::PressButton(dlg, IDC_OK);
    });
    EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
    EXPECT_EQ(checkedBefore, BST_CHECKED);
    // The flag was loaded as 1 and toggled once, so it is saved as 0 while the path stays.
    EXPECT_EQ(p.Save(), SettingsBytes("videofile-media\\gray.kvv", 0));
    long v = 0;
    EXPECT_EQ(p.src->get_FrameWidth(&v), S_OK);
    EXPECT_EQ(v, 80);
}

TEST(KvkvvDialog, EnterAndEscapeDoNotCloseButTheCloseBoxCancels)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("gray.kvv")), S_OK);
    bool openAfterKeys = false;
    ModalDriver driver([&](HWND dlg) {
        // A different path is typed first, so that a key command wrongly handled as OK would show
        // up in the saved settings.
        SetDlgItemTextA(dlg, IDC_PATH, "videofile-media\\rgb.kvv");
        // SendMessage returns only after the dialog has handled the command, so both have taken
        // effect before the window is tested.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        openAfterKeys = IsWindow(dlg) && IsWindowVisible(dlg);
        // Posted rather than sent, so the callback can return before the dialog handles the close.
        PostMessageA(dlg, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(p.Save(), SettingsBytes("videofile-media\\gray.kvv", 0));
}

TEST(KvkvvDialog, CancelAfterBrowsingKeepsTheSettings)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("gray.kvv"), 1), S_OK);
    const std::string pick = FullPath(Media("rgb.kvv"));
    // The open-file dialog moves the current folder to the picked file's.
    char cwd[MAX_PATH];
    // Media paths are relative, so the folder is saved here and restored before anything else uses
    // them.
    GetCurrentDirectoryA(MAX_PATH, cwd);
    {
        Watchdog dog(30000, "browse dialog");
        KvvBrowse driver(pick, IDC_CANCEL);
        EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
        EXPECT_EQ(driver.state, 3);
        EXPECT_EQ(driver.fileDialogTitle, "Open Korvane Video File");
        EXPECT_EQ(driver.filterText, "KVV Files (*.kvv)");
        EXPECT_EQ(driver.pathBefore, "videofile-media\\gray.kvv");
        // Compared without regard to case, as Windows file names are.
        EXPECT_STRCASEEQ(driver.pathAfter.c_str(), pick.c_str());
    }
    SetCurrentDirectoryA(cwd);
    EXPECT_EQ(p.Save(), SettingsBytes("videofile-media\\gray.kvv", 1));
    long v = 0;
    EXPECT_EQ(p.src->get_FrameWidth(&v), S_OK);
    // 80 is the width of gray.kvv; rgb.kvv would give 64.
    EXPECT_EQ(v, 80);
}

TEST(KvkvvDialog, LongPathsAreCutTo259Characters)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    // A stream whose path fills all 260 bytes shows 259 characters.
    MemoryStream* s = MemoryStream::Create(ReadFileBytes(Media("settings-unterminated.bin")));
    ASSERT_EQ(p.src->LoadSettings(s), S_OK);
    s->Release();
    std::string shown;
    {
        ModalDriver driver([&](HWND dlg) {
            shown = ModalDriver::ControlText(dlg, IDC_PATH);
            // The box is given 300 characters, more than the 259 plus terminator that fit in 260
            // bytes.
            SetDlgItemTextA(dlg, IDC_PATH, std::string(300, 'y').c_str());
            ModalDriver::PressButton(dlg, IDC_OK);
        });
        // OK opens the file at once; its failure is the result.
        EXPECT_EQ(p.src->ShowSettings(nullptr), Itf(222));
        EXPECT_EQ(p.Text(), kCannotOpen);
    }
    EXPECT_EQ(shown, std::string(259, 'x'));
    {
        // A second dialog shows what the failed OK left behind: the new path was kept, cut from
        // 300 to 259 characters.
        ModalDriver driver([&](HWND dlg) {
            shown = ModalDriver::ControlText(dlg, IDC_PATH);
            ModalDriver::PressButton(dlg, IDC_CANCEL);
        });
        EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
    }
    EXPECT_EQ(shown, std::string(259, 'y'));
}

TEST(KvkvvDialog, WorksWithoutAnOpenDevice)
{
    Plugin p;
    // The second argument leaves the device closed; OpenDevice is called only after the dialog is
    // done.
    ASSERT_EQ(p.Create(true, false), S_OK);
    ModalDriver driver([&](HWND dlg) {
        SetDlgItemTextA(dlg, IDC_PATH, "videofile-media\\rgb.kvv");
        ModalDriver::PressButton(dlg, IDC_OK);
    });
    EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
    EXPECT_EQ(p.Text(), "The operation succeeded.");
    ASSERT_EQ(p.dev->OpenDevice(Bstr(L"KVV File").Get()), S_OK);
    long v = 0;
    EXPECT_EQ(p.src->get_FrameWidth(&v), S_OK);
    // The width of rgb.kvv shows that the path accepted earlier is the one the device opened.
    EXPECT_EQ(v, 64);
}
