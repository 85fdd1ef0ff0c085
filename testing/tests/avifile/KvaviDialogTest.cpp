// The settings dialog of KvaviPlugin, driven inside its modal loop: its
// template, OK and Cancel, the open-file dialog on the dialog's own path, a
// chosen file that cannot be opened.
#include <gtest/gtest.h>
#include "KvaviTestSupport.h"
#include "ComEnvironment.h"
#include "ModalDriver.h"
#include "FileBytes.h"
#include "BrowseDriver.h"
#include "TestWindow.h"

using namespace kvavitest;

namespace {

// OK and Cancel have their own numbers here, distinct from the IDOK and IDCANCEL that Windows
// sends for Enter and Escape.
const int IDC_OK = 300, IDC_CANCEL = 301, IDC_BROWSE = 302, IDC_PATH = 303, IDC_GROUP = 304;


// Browse, the open-file dialog, then a final button of the settings dialog;
// the current folder is put back afterwards (the open-file dialog moves it).
struct AviBrowse : BrowseDriver {
    // Create this before ShowSettings and keep it until that returns: the constructor notes the
    // current folder before the open-file dialog can move it, and the destructor restores it for
    // later relative paths.
    AviBrowse(std::string pick, int finalButton)
        : BrowseDriver(IDC_BROWSE, IDC_PATH, "Open Avi File", std::move(pick), finalButton)
    {
        GetCurrentDirectoryA(MAX_PATH, m_cwd);
    }
    ~AviBrowse() { SetCurrentDirectoryA(m_cwd); }
    char m_cwd[MAX_PATH];
};

// The result code is dropped; -1 is left when the getter stores nothing, which the tests take to
// mean that no file is open.
long Width(Plugin& p)
{
    long v = -1;
    p.src->get_FrameWidth(&v);
    return v;
}

}  // namespace

TEST(KvaviDialog, TemplateOwnerAndCancel)
{
    TestWindow owner(100, 100, "settings owner");
    // The dialog takes its owner from the active window, so this has to come before ShowSettings.
    SetActiveWindow(owner.Handle());
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
    HWND seenOwner = nullptr;
    std::string caption;
    std::vector<std::string> texts;
    std::vector<LONG> styles;
    RECT client = {}, units = {0, 0, 212, 65};
    // This runs while ShowSettings is still in its modal loop. The handles and the dialog are
    // valid only here, so values are collected now and checked afterwards. The final button press
    // is what lets ShowSettings return.
    ModalDriver driver([&](HWND dlg) {
        seenOwner = GetWindow(dlg, GW_OWNER);
        caption = ModalDriver::WindowTextOf(dlg);
        for (int id : {IDC_OK, IDC_CANCEL, IDC_BROWSE, IDC_PATH, IDC_GROUP}) {
            texts.push_back(ModalDriver::ControlText(dlg, id));
            styles.push_back(ModalDriver::ControlStyle(dlg, id));
        }
        GetClientRect(dlg, &client);
        // Converts 212 x 65 dialog units to pixels in place, using the dialog's own font, so the
        // size check does not depend on the font's pixel size.
        MapDialogRect(dlg, &units);
        ModalDriver::PressButton(dlg, IDC_CANCEL);
    });
    // The argument is not used: the owner is the active window.
    EXPECT_EQ(p.src->ShowSettings(GetDesktopWindow()), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    ASSERT_TRUE(driver.Fired());
    EXPECT_EQ(seenOwner, owner.Handle());
    EXPECT_EQ(caption, "Avi Settings");
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Ok");
    EXPECT_EQ(texts[1], "Cancel");
    EXPECT_EQ(texts[2], "Avi File ...");
    EXPECT_EQ(texts[3], Media(kThree.avi));
    EXPECT_EQ(texts[4], "Current Avi File");
    // The mask keeps only the button kind; a default button would show BS_DEFPUSHBUTTON here.
    for (int i : {0, 1, 2}) EXPECT_EQ(styles[static_cast<size_t>(i)] & BS_TYPEMASK, BS_PUSHBUTTON) << "no default button";
    EXPECT_TRUE(styles[3] & ES_READONLY);
    EXPECT_TRUE(styles[3] & ES_AUTOHSCROLL);
    EXPECT_EQ(styles[4] & BS_TYPEMASK, BS_GROUPBOX);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
    EXPECT_EQ(p.Save(), SettingsBytes(Media(kThree.avi)));
}

TEST(KvaviDialog, OkWithoutBrowsingKeepsThePathAndOpensIt)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
    std::vector<uint8_t> buffer;
    // Moves past the first frame. Without this grab, the last check would pass even if OK did not
    // reopen the file.
    ASSERT_EQ(p.Grab(buffer, FrameBytes(kThree)), S_OK);
    ModalDriver driver([&](HWND dlg) { ModalDriver::PressButton(dlg, IDC_OK); });
    EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    EXPECT_EQ(p.Save(), SettingsBytes(Media(kThree.avi)));
    // Opened afresh: grabbing starts at the first frame again.
    ASSERT_EQ(p.Grab(buffer, FrameBytes(kThree)), S_OK);
    EXPECT_EQ(buffer, Expected(kThree, 0));
}

TEST(KvaviDialog, EnterAndEscapeDoNotCloseButTheCloseBoxCancels)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
    bool openAfterKeys = false;
    ModalDriver driver([&](HWND dlg) {
        // Enter and Escape reach a dialog as these two commands. SendMessage returns only after
        // they are handled, so the visibility test that follows sees their effect.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        openAfterKeys = IsWindow(dlg) && IsWindowVisible(dlg);
        // Posted rather than sent, so this callback can finish before the dialog closes.
        PostMessageA(dlg, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
    EXPECT_TRUE(openAfterKeys);
}

TEST(KvaviDialog, BrowseThenOkTakesTheNewFile)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
    const std::string pick = FullPath(Media(kLive.avi));
    {
        // A dialog left open would block ShowSettings for good; the watchdog ends the run after 30
        // seconds instead.
        Watchdog dog(30000, "browse then ok");
        AviBrowse driver(pick, IDC_OK);
        EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
        EXPECT_EQ(driver.state, 3);
        EXPECT_EQ(driver.fileDialogTitle, "Open Avi File");
        EXPECT_EQ(driver.filterText, "AVI Files (*.avi)");
        EXPECT_EQ(driver.pathBefore, Media(kThree.avi));
        // Case is ignored, as Windows file names do not depend on it.
        EXPECT_STRCASEEQ(driver.pathAfter.c_str(), pick.c_str());
    }
    EXPECT_EQ(Width(p), kLive.width);
    std::vector<uint8_t> saved = p.Save();
    // The path starts at byte 104 and has room for 260 bytes, which makes 364.
    ASSERT_EQ(saved.size(), 364u);
    EXPECT_STRCASEEQ(reinterpret_cast<const char*>(saved.data() + 104), pick.c_str());
}

// The picked file reaches the dialog's path field, but Cancel must leave both the saved path and
// the open file as they were.
TEST(KvaviDialog, BrowseThenCancelKeepsThePath)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
    {
        Watchdog dog(30000, "browse then cancel");
        AviBrowse driver(FullPath(Media(kLive.avi)), IDC_CANCEL);
        EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
        EXPECT_EQ(driver.state, 3);
    }
    EXPECT_EQ(p.Save(), SettingsBytes(Media(kThree.avi)));
    EXPECT_EQ(Width(p), kThree.width);
}

TEST(KvaviDialog, FileThatCannotBeOpenedKeepsTheOldPath)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
    {
        Watchdog dog(30000, "unopenable pick");
        // A real AVI file the platform has no decompressor for.
        AviBrowse driver(FullPath(Media("y800.avi")), IDC_OK);
        // The error only appears after OK, when the plug-in tries to open the pick; choosing the
        // file in the dialog works normally.
        EXPECT_EQ(p.src->ShowSettings(nullptr), Itf(209));
        EXPECT_EQ(p.Text(), kCannotOpen);
        EXPECT_EQ(driver.state, 3);
    }
    // The failed open closed the file; the settings still name the old one,
    // which the next grab opens again.
    EXPECT_EQ(Width(p), -1);
    std::vector<uint8_t> buffer;
    ASSERT_EQ(p.Grab(buffer, FrameBytes(kThree)), S_OK);
    EXPECT_EQ(buffer, Expected(kThree, 0));
    // Saved again after the grab, to show that the rejected path was not kept.
    EXPECT_EQ(p.Save(), SettingsBytes(Media(kThree.avi)));
}

// OK succeeds while the device is closed and only the path is taken over; opening the device
// afterwards must open that file.
TEST(KvaviDialog, WorksWithoutAnOpenDevice)
{
    Plugin p;
    ASSERT_EQ(p.Create(false, false), S_OK);
    {
        Watchdog dog(30000, "closed device");
        AviBrowse driver(FullPath(Media(kPal8.avi)), IDC_OK);
        EXPECT_EQ(p.src->ShowSettings(nullptr), S_OK);
        EXPECT_EQ(p.Text(), kSucceeded);
    }
    ASSERT_EQ(p.dev->OpenDevice(Bstr(L"AVI File").Get()), S_OK);
    // The width is read only after OpenDevice, and it matches the file picked earlier.
    EXPECT_EQ(Width(p), kPal8.width);
}
