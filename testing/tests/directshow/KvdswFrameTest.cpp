// ShowSettings: the tabbed frame in its modal loop over the General page and
// the test device's logging pages; tab order, size, Apply, OK, Cancel and
// the close box, the retry without the filter's pages and the failures.
#include "DswPageFixture.h"
#include "ModalDriver.h"
#include "qedit.h"

using namespace dsw;

namespace {

const int kOk = 100, kApply = 101, kCancel = 102, kTabs = 103;
const char kNoResources[] = "There are not enought resources to perform the requested operation.";

std::vector<std::string> TabTitles(HWND dlg)
{
    return ModalDriver::TabTexts(GetDlgItem(dlg, kTabs));
}

// Changes the tab as a click does: the notifications around the selection.
void SwitchTab(HWND dlg, int index)
{
    HWND tabs = GetDlgItem(dlg, kTabs);
    NMHDR hdr = {tabs, static_cast<UINT_PTR>(kTabs), static_cast<UINT>(TCN_SELCHANGING)};
    SendMessageA(dlg, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&hdr));
    SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    hdr.code = static_cast<UINT>(TCN_SELCHANGE);
    SendMessageA(dlg, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&hdr));
}

bool ApplyEnabled(HWND dlg) { return IsWindowEnabled(GetDlgItem(dlg, kApply)) != FALSE; }

size_t Count(const std::vector<std::string>& calls, const std::string& call)
{
    size_t n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
}

struct Frame {
    Plugin p;
    TestWindow owner{300, 200};
    explicit Frame(const wchar_t* catalogue = L"standard", int flags = 0) : devices{{L"f1", L"Frame Camera", catalogue, flags}}
    {
        Plugin::CreateOpen(p, L"Frame Camera");
    }
    // ShowSettings with action run on the frame inside its modal loop.
    HRESULT Show(std::function<void(HWND)> action, bool* shown = nullptr)
    {
        ModalDriver driver(action);
        const HRESULT hr = p.src->ShowSettings(owner.Handle());
        if (shown) *shown = driver.Fired();
        return hr;
    }
    DeviceSet devices;
};

}  // namespace

TEST(DswFrame, TabsInOrderSizedToTheLargestPageAndCancelAppliesNothing)
{
    PageOptions options([](CAPSIM_PAGES& o) {
        o.pinPages = 2;
        o.pinSize = {640, 380};
        o.dirtyOnActivate = TRUE;
    });
    Frame f;
    std::vector<std::string> titles;
    std::string caption;
    RECT client = {}, expected = {};
    bool applyAtOpening = false;
    LONG style = 0;
    const HRESULT hr = f.Show([&](HWND dlg) {
        titles = TabTitles(dlg);
        caption = ModalDriver::WindowTextOf(dlg);
        style = GetWindowLongA(dlg, GWL_STYLE);
        applyAtOpening = ApplyEnabled(dlg);
        GetClientRect(dlg, &client);
        const LONG units = GetDialogBaseUnits();
        expected = {0, 0, MulDiv(640, 4, LOWORD(units)) + 120, MulDiv(380, 8, HIWORD(units)) + 106};
        MapDialogRect(dlg, &expected);
        SwitchTab(dlg, 1);
        ModalDriver::PressButton(dlg, kCancel);
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(f.p.Text(), kSucceeded);
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Pin Page 1", "Pin Page 2", "Filter Page"}));
    EXPECT_EQ(caption, "Camera Properties");
    EXPECT_EQ(static_cast<DWORD>(style) & 0xFFFF0000u, 0x94C80000u);
    EXPECT_TRUE(applyAtOpening);  // the General page reported dirty while opening
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);

    const std::vector<std::string> log = PageLog();
    const std::vector<std::string> pin1 = Calls(log, "pin1");
    // Sited, described and given the pin before the dialog; activated at the
    // page position when its tab was shown, asked the frame's locale;
    // deactivated without Apply by Cancel; unsited at the end.
    ASSERT_GE(pin1.size(), 9u);
    EXPECT_EQ(pin1[0], "SetPageSite");
    EXPECT_EQ(pin1[1], "GetPageInfo");
    EXPECT_EQ(pin1[2], "SetObjects 1");
    EXPECT_EQ(pin1[3], "Activate modal");
    EXPECT_EQ(pin1[4], "Locale 800");
    EXPECT_EQ(pin1[5], "Move 24,35,664,415");
    EXPECT_EQ(pin1[6], "Show 5");
    EXPECT_EQ(Count(pin1, "Apply"), 0u);
    EXPECT_EQ(Count(pin1, "Deactivate"), 1u);
    EXPECT_EQ(pin1.back(), "SetPageSite null");
    // Tabs never shown are never activated nor deactivated.
    for (const char* page : {"pin2", "filter"}) {
        const std::vector<std::string> calls = Calls(log, page);
        EXPECT_EQ(Count(calls, "Activate modal"), 0u) << page;
        EXPECT_EQ(Count(calls, "Deactivate"), 0u) << page;
        EXPECT_EQ(calls.back(), "SetPageSite null") << page;
    }
}

TEST(DswFrame, LeavingADirtyTabAppliesItAndOkAppliesOnlyTheCurrentPage)
{
    PageOptions options([](CAPSIM_PAGES& o) {
        o.pinPages = 2;
        o.dirtyOnActivate = TRUE;
    });
    Frame f;
    bool applyAfterLeaving = true, applyAfterCommand = true;
    size_t pin1AppliesOnLeaving = 0, activationsAfterReturn = 0;
    const HRESULT hr = f.Show([&](HWND dlg) {
        SwitchTab(dlg, 1);
        SwitchTab(dlg, 2);  // leaves pin1 dirty: applied
        applyAfterLeaving = ApplyEnabled(dlg);
        pin1AppliesOnLeaving = Count(Calls(PageLog(), "pin1"), "Apply");
        SwitchTab(dlg, 1);  // leaves pin2 dirty: applied; pin1 shown again, not activated again
        activationsAfterReturn = Count(Calls(PageLog(), "pin1"), "Activate modal");
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(kApply, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, kApply)));
        applyAfterCommand = ApplyEnabled(dlg);
        SwitchTab(dlg, 3);  // pin1 clean now: no Apply; the filter page opens dirty
        ModalDriver::PressButton(dlg, kOk);
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_FALSE(applyAfterLeaving);
    EXPECT_FALSE(applyAfterCommand);
    EXPECT_EQ(pin1AppliesOnLeaving, 1u);
    EXPECT_EQ(activationsAfterReturn, 1u);
    const std::vector<std::string> log = PageLog();
    EXPECT_EQ(Count(Calls(log, "pin1"), "Apply"), 2u);    // leaving, Apply command
    EXPECT_EQ(Count(Calls(log, "pin2"), "Apply"), 1u);    // leaving only
    EXPECT_EQ(Count(Calls(log, "filter"), "Apply"), 1u);  // current and dirty at OK
    for (const char* page : {"pin1", "pin2", "filter"}) EXPECT_EQ(Count(Calls(log, page), "Deactivate"), 1u) << page;
}

TEST(DswFrame, CancelAndCloseBoxDeactivateWithoutApply)
{
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        PageOptions options([](CAPSIM_PAGES& o) { o.dirtyOnActivate = TRUE; });
        Frame f;
        EXPECT_EQ(f.Show([&](HWND dlg) {
            SwitchTab(dlg, 2);
            if (closeBox) SendMessageA(dlg, WM_CLOSE, 0, 0);
            else ModalDriver::PressButton(dlg, kCancel);
        }), S_OK);
        const std::vector<std::string> filter = Calls(PageLog(), "filter");
        EXPECT_EQ(Count(filter, "Activate modal"), 1u);
        EXPECT_EQ(Count(filter, "Deactivate"), 1u);
        EXPECT_EQ(Count(filter, "Apply"), 0u);
    }
}

TEST(DswFrame, PagesThatCannotBeShown)
{
    const struct {
        const char* name;
        void (*change)(CAPSIM_PAGES&);
        int flags;
        HRESULT hr;
        std::vector<std::string> tabs;  // empty: no frame at all
    } cases[] = {
        {"filter page cannot be created", [](CAPSIM_PAGES& o) { o.uncreatableFilter = TRUE; }, 0, S_OK,
         {"General", "Pin Page 1"}},
        {"filter without pages", [](CAPSIM_PAGES& o) { o.filterPages = 0; }, 0, S_OK, {"General", "Pin Page 1"}},
        {"pin page cannot be created", [](CAPSIM_PAGES& o) { o.uncreatablePin = TRUE; }, 0, Itf(517), {}},
        {"device without property pages", nullptr, CAPSIM_NO_PAGES, Itf(517), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageOptions options(c.change);
        Frame f(L"standard", c.flags);
        std::vector<std::string> tabs;
        bool shown = false;
        EXPECT_EQ(f.Show([&](HWND dlg) {
            tabs = TabTitles(dlg);
            ModalDriver::PressButton(dlg, kOk);
        }, &shown), c.hr);
        EXPECT_EQ(shown, !c.tabs.empty());
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(f.p.Text(), c.hr == S_OK ? std::string(kSucceeded) : std::string(kNoResources));
        // The device stays usable.
        long count = 0;
        EXPECT_EQ(f.p.src->get_MediaTypeCount(&count), S_OK);
        EXPECT_EQ(count, kStandardCount);
    }
}

TEST(DswFrame, Guards)
{
    Frame f;
    EXPECT_EQ(f.p.src->ShowSettings(nullptr), Itf(510));
    EXPECT_EQ(f.p.src->ShowSettings(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7654))), Itf(510));
    ASSERT_EQ(f.p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(f.p.src->ShowSettings(f.owner.Handle()), Itf(506));
    EXPECT_EQ(f.p.Text(), kNotOpen);
}

TEST(DswFrame, FormatSetByADevicePageIsReadBackAfterOk)
{
    PageOptions options([](CAPSIM_PAGES& o) {
        o.dirtyOnActivate = TRUE;
        o.applyFormat = kPalette32x24;
    });
    Frame f;
    ASSERT_EQ(f.p.Active(), 0);
    // A sample of the first format is pending when the frame opens.
    ASSERT_EQ(f.p.src->put_Timeout(0), S_OK);
    ComPtr<ISampleGrabberCB> cb;
    ASSERT_EQ(f.p.dev.As(IID_ISampleGrabberCB, cb), S_OK);
    std::vector<uint8_t> sample(92 * 20, 0x33);
    ASSERT_EQ(cb->BufferCB(0.0, sample.data(), static_cast<long>(sample.size())), S_OK);
    const long before = CapSimSetFormatCalls();
    EXPECT_EQ(f.Show([&](HWND dlg) {
        SwitchTab(dlg, 1);
        ModalDriver::PressButton(dlg, kOk);
    }), S_OK);
    EXPECT_EQ(CapSimSetFormatCalls(), before + 1);
    EXPECT_EQ(f.p.Active(), kPalette32x24);
    long type = 0;
    EXPECT_EQ(f.p.src->get_ImageType(&type), S_OK);
    EXPECT_EQ(type, 1);  // the 8-bit format's default type
    // The sample of the earlier format is no longer pending.
    std::vector<uint8_t> frame;
    bool intact = false;
    EXPECT_EQ(f.p.GrabGuarded(frame, 32 * 24, &intact), Itf(522));
}

TEST(DswFrame, ButtonsAndTabsSitWhereTheTemplatePutsThem)
{
    // The largest page decides the frame: a tall pin page and a wide filter
    // page (both larger than the General page) give w and h from different
    // pages.
    PageOptions options([](CAPSIM_PAGES& o) {
        o.pinSize = {600, 420};
        o.filterSize = {820, 150};
    });
    Frame f;
    struct Item {
        int id;
        const char* className;
        const char* text;
        RECT read;
    };
    Item items[] = {
        {kOk, "Button", "OK", {}},
        {kCancel, "Button", "Cancel", {}},
        {kApply, "Button", "Apply", {}},
        {kTabs, "SysTabControl32", "TabCtrl", {}},
    };
    int w = 0, h = 0;
    RECT expected[4] = {};
    std::vector<std::string> classes, texts;
    EXPECT_EQ(f.Show([&](HWND dlg) {
        const LONG units = GetDialogBaseUnits();
        w = MulDiv(820, 4, LOWORD(units));
        h = MulDiv(420, 8, HIWORD(units));
        // Dialog units of the template: x, y, width, height.
        const RECT layout[4] = {
            {w - 45, h + 87, 50, 14}, {w + 10, h + 87, 50, 14}, {w + 65, h + 87, 50, 14}, {5, 5, w + 110, h + 77}};
        for (int i = 0; i < 4; ++i) {
            // Position and size are converted each on its own, as the
            // dialog manager does when it creates the item.
            RECT r = layout[i];
            MapDialogRect(dlg, &r);
            expected[i] = {r.left, r.top, r.left + r.right, r.top + r.bottom};
            HWND item = GetDlgItem(dlg, items[i].id);
            GetWindowRect(item, &items[i].read);
            MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&items[i].read), 2);
            char text[64] = {}, name[64] = {};
            GetClassNameA(item, name, sizeof(name));
            GetWindowTextA(item, text, sizeof(text));
            classes.push_back(name);
            texts.push_back(text);
        }
        ModalDriver::PressButton(dlg, kCancel);
    }), S_OK);
    ASSERT_EQ(classes.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(items[i].text);
        EXPECT_EQ(items[i].read.left, expected[i].left);
        EXPECT_EQ(items[i].read.top, expected[i].top);
        EXPECT_EQ(items[i].read.right, expected[i].right);
        EXPECT_EQ(items[i].read.bottom, expected[i].bottom);
        EXPECT_STRCASEEQ(classes[static_cast<size_t>(i)].c_str(), items[i].className);
        EXPECT_EQ(texts[static_cast<size_t>(i)], items[i].text);
    }
}
