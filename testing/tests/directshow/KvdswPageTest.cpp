// The General page created by its class and driven as a frame drives it,
// with the recording site: the image-type list, the time-out, the status
// changes of opening, page information, help and the page without objects.
#include "DswPageFixture.h"
#include "ModalDriver.h"
#include "RecordingPageSite.h"
#include "WinHelpCatcher.h"

using namespace dsw;

namespace {

// Control ids inside the page's dialog; the tests reach the image-type combo box and the time-out
// edit field through them.
const int kImageType = 406;
const int kTimeout = 410;

// Owns one activated page with the site and parent window it depends on. Members die in reverse
// order, so the site and the parent are gone before the page pointer is released; the destructor
// body therefore has to detach the page from both first.
struct OpenPage {
    ComPtr<IPropertyPage> page;
    RecordingPageSite site;
    TestWindow parent{700, 400};
    HWND dlg = nullptr;

    // The site and the object are handed over before Activate, so the page already has them when
    // its dialog is shown. A null object skips SetObjects altogether. A failing ASSERT leaves only
    // this function, and the calling test runs on.
    void Open(IUnknown* object)
    {
        ASSERT_EQ(CoCreateInstance(CLSID_KvdswGeneralPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   page.PutVoid()), S_OK);
        ASSERT_EQ(page->SetPageSite(&site), S_OK);
        if (object) {
            ASSERT_EQ(page->SetObjects(1, &object), S_OK);
        }
        RECT r = {10, 10, 600, 300};
        ASSERT_EQ(page->Activate(parent.Handle(), &r, TRUE), S_OK);
        // The parent is a fresh window, so its first child is taken to be the dialog that Activate
        // created.
        dlg = GetWindow(parent.Handle(), GW_CHILD);
        ASSERT_NE(dlg, nullptr);
    }
    ~OpenPage()
    {
        // The pointer is null when creation failed in Open or Open was never called.
        if (page) {
            page->Deactivate();
            page->SetPageSite(nullptr);
        }
    }
    // Joins each entry's text and item data in list order, for example "24-Bit RGB=16", so one
    // comparison covers names, values and order. CB_GETLBTEXT takes no buffer size: entries must
    // fit 64 bytes with their terminator.
    std::vector<std::string> Types() const
    {
        std::vector<std::string> names;
        HWND combo = GetDlgItem(dlg, kImageType);
        const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[64] = {};
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            names.push_back(text + std::string("=") +
                            std::to_string(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
        }
        return names;
    }
    std::string Selected() const
    {
        HWND combo = GetDlgItem(dlg, kImageType);
        const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        if (sel == CB_ERR) return "";
        char text[64] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
        return text;
    }
};

}  // namespace

TEST(DswGeneralPage, ImageTypesListedInBitOrderWithTheActiveDefaultSelected)
{
    const struct {
        const wchar_t* catalogue;
        std::vector<std::string> types;
    } cases[] = {
        {L"one", {"24-Bit RGB=16", "24-Bit HSL=32"}},
        {L"three",
         {"8-Bit Grayscale=1", "16-Bit Grayscale=2", "32-Bit Grayscale=4", "Float Grayscale=8", "24-Bit RGB=16",
          "24-Bit HSL=32"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::Narrow(c.catalogue));
        DeviceSet devices{{L"p1", L"Page Camera", c.catalogue, 0}};
        Plugin p;
        Plugin::CreateOpen(p, L"Page Camera");
        OpenPage page;
        page.Open(p.src.Get());
        // Alphabetical sorting would put "24-Bit HSL" before "24-Bit RGB"; the expected lists
        // instead rise by item data, 16 before 32.
        EXPECT_EQ(page.Types(), c.types);
        // The combo box keeps the insertion order although its style sorts.
        EXPECT_TRUE(ModalDriver::ControlStyle(page.dlg, kImageType) & CBS_SORT);
        EXPECT_EQ(page.Selected(), "24-Bit RGB");
        EXPECT_EQ(ModalDriver::ControlText(page.dlg, kTimeout), "10");
        // Setting the edit text marked the page dirty once; the update cleared it.
        EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{3, 0}));
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
    }
}

TEST(DswGeneralPage, ApplySetsTimeoutAndTypeAndMarksDirtyOnce)
{
    DeviceSet devices{{L"p1", L"Page Camera", L"three", 0}};
    Plugin p;
    Plugin::CreateOpen(p, L"Page Camera");
    OpenPage page;
    page.Open(p.src.Get());
    // Drops the status changes recorded while opening, so the list checked below holds only those
    // caused by the edits.
    page.site.Clear();

    // Text that is no number, and empty text, give 0, while a negative number is kept. The -3
    // before the empty text matters: a 0 read back afterwards must have been written by that
    // Apply, not left over from "abc".
    const struct {
        const char* text;
        long timeout;
    } cases[] = {{"25", 25}, {"abc", 0}, {"-3", -3}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ModalDriver::SetControlText(page.dlg, kTimeout, c.text);
        EXPECT_EQ(page.page->IsPageDirty(), S_OK);
        EXPECT_EQ(page.page->Apply(), S_OK);
        EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
        // A start value no case expects, so a getter that writes nothing is noticed.
        long timeout = -99;
        ASSERT_EQ(p.src->get_Timeout(&timeout), S_OK);
        EXPECT_EQ(timeout, c.timeout);
    }
    // Each edit after an Apply reported dirty once more; a second edit
    // before Apply reports nothing.
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>(4, 3)));
    page.site.Clear();
    ModalDriver::SetControlText(page.dlg, kTimeout, "1");
    ModalDriver::SetControlText(page.dlg, kTimeout, "2");
    // 3 is PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE (1 | 2).
    EXPECT_EQ(page.site.StatusChanges(), (std::vector<DWORD>{3}));

}

TEST(DswGeneralPage, PageInformationSizeAndHelp)
{
    DeviceSet devices{{L"p1", L"Page Camera", L"one", 0}};
    Plugin p;
    Plugin::CreateOpen(p, L"Page Camera");
    OpenPage page;
    page.Open(p.src.Get());
    PROPPAGEINFO info = {};
    info.cb = sizeof(info);
    ASSERT_EQ(page.page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(host::Narrow(info.pszTitle), "General");
    EXPECT_TRUE(!info.pszDocString || !*info.pszDocString);
    EXPECT_TRUE(!info.pszHelpFile || !*info.pszHelpFile);
    EXPECT_EQ(info.dwHelpContext, 0xFFFFFFFFu);
    // 335 x 130 dialog units under the page's own font.
    RECT units = {0, 0, 335, 130};
    // Converts dialog units to pixels, the unit of info.size. The rectangle starts at 0, 0, so
    // right and bottom are the width and height.
    MapDialogRect(page.dlg, &units);
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);
    // The caller owns the strings GetPageInfo returns; CoTaskMemFree accepts null for those left
    // out.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);

    WinHelpCatcher help;
    EXPECT_EQ(page.page->Help(L"C:\\ignored"), S_OK);
    ASSERT_EQ(help.Calls().size(), 1u);
    // Compares just the last 10 characters, the length of "NoHelp.hlp", so the folder in front may
    // vary.
    EXPECT_EQ(help.Calls()[0].file.substr(help.Calls()[0].file.size() - 10), "NoHelp.hlp");
    EXPECT_EQ(help.Calls()[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(help.Calls()[0].data, 0xFFFFFFFFul);

    // Only IPropertyPage is offered.
    ComPtr<IPropertyNotifySink> sink;
    EXPECT_EQ(page.page.As(IID_IPropertyNotifySink, sink), E_NOINTERFACE);
}

TEST(DswGeneralPage, PageWithoutObjectsFillsAndAppliesNothing)
{
    OpenPage page;
    page.Open(nullptr);
    EXPECT_TRUE(page.Types().empty());
    EXPECT_EQ(ModalDriver::ControlText(page.dlg, kTimeout), "");
    // Gives Apply an edit to deal with, although there is no object to receive the value.
    ModalDriver::SetControlText(page.dlg, kTimeout, "5");
    EXPECT_EQ(page.page->Apply(), S_OK);
    EXPECT_EQ(page.page->IsPageDirty(), S_FALSE);
}
