// IImageSource::ShowSettings of the Camera Link plug-in: the frame with the
// General page over the control, a data-format change made while it is open
// reaching the proxy and the page's type list, and the proxy's type back in
// the plug-in.
#include "ClnFixture.h"
#include <commctrl.h>
#include <olectl.h>
#include "KvclnPlugin.h"
#include "ModalDriver.h"
#include "TestWindow.h"

using namespace cln;

namespace {

// {5EE1A376-D92D-4884-860C-4F7A11E31080}
const CLSID kProxyClsid = {0x5EE1A376, 0xD92D, 0x4884, {0x86, 0x0C, 0x4F, 0x7A, 0x11, 0xE3, 0x10, 0x80}};
// {0369B66F-7164-41F5-A314-0CD29A71D6A7}
const IID kProxyIid = {0x0369B66F, 0x7164, 0x41F5, {0xA3, 0x14, 0x0C, 0xD2, 0x9A, 0x71, 0xD6, 0xA7}};

// Carries the wanted id into the window enumeration and the result out of it, through the
// callback's LPARAM.
struct FindId {
    int id;
    HWND found;
};

BOOL CALLBACK FindById(HWND wnd, LPARAM lp)
{
    FindId* f = reinterpret_cast<FindId*>(lp);
    // The first match is kept if several windows share an id. Enumeration goes on regardless,
    // since the callback always returns TRUE.
    if (GetDlgCtrlID(wnd) == f->id && !f->found) f->found = wnd;
    return TRUE;
}

HWND FindControl(HWND frame, int id)
{
    FindId f = {id, nullptr};
    // EnumChildWindows also visits children of children, so a control is found inside a page
    // nested in the frame. With no match the result is null.
    EnumChildWindows(frame, FindById, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

std::vector<std::string> Items(HWND combo)
{
    std::vector<std::string> out;
    const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // CB_GETLBTEXT is not told the buffer size, so list texts must stay within 63 characters.
        // A count of CB_ERR, which is -1, simply gives an empty list.
        char text[64] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

std::string Selected(HWND combo)
{
    const LRESULT i = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (i < 0) return "";
    char text[64] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
}

struct ProxyPair {
    // The -1 values remain if the proxy cannot be created, and so never equal an expected pair.
    long mask = -1, type = -1;
    bool operator==(const ProxyPair& o) const { return mask == o.mask && type == o.type; }
};

// Each call asks for the proxy class anew and still expects the values the plug-in put there, so
// the test relies on them being shared beyond a single instance.
ProxyPair ReadProxy()
{
    ProxyPair v;
    ComPtr<IKVGenPageProps> proxy;
    if (SUCCEEDED(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kProxyIid,
                                   proxy.PutVoid()))) {
        proxy->get_SupImageTypes(&v.mask);
        proxy->get_CurImageType(&v.type);
    }
    return v;
}

}  // namespace

TEST_F(ClnTest, DataFormatChangedWhileTheFrameIsOpenReachesProxyAndPage)
{
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    Make(0);
    GrabSimSetProperty(kKind, 30, 6);
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY32), S_OK);
    TestWindow owner(300, 200);
    ProxyPair pushed, after;
    std::vector<std::string> before, refilled;
    std::string selectedBefore, selectedAfter, timeout;
    // The driver has to exist before ShowSettings, which returns only once the frame is closed.
    // Its callback runs while the frame is open, so it gathers results in locals that are checked
    // afterwards.
    ModalDriver driver([&](HWND frame) {
        pushed = ReadProxy();
        HWND combo = FindControl(frame, 406);
        before = Items(combo);
        selectedBefore = Selected(combo);
        timeout = ModalDriver::WindowTextOf(FindControl(frame, 422));
        // What one of the control's pages does: a new data format, told to the sinks.
        GrabSimSetProperty(kKind, kDataFormat, 8);
        GrabSimFireChanged(kKind, kDataFormat, 0);
        // Read straight after the notification, with no waiting: the plug-in must have updated the
        // proxy and the page by the time the call returns.
        after = ReadProxy();
        refilled = Items(combo);
        selectedAfter = Selected(combo);
        ModalDriver::PressButton(frame, IDCANCEL);
    });
    EXPECT_EQ(p.src->ShowSettings(owner.Handle()), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    ASSERT_TRUE(driver.Fired());
    EXPECT_TRUE((pushed == ProxyPair{0x0F, IMAGE_TYPE_GRAY32}));
    EXPECT_EQ(before, (std::vector<std::string>{"8-Bit Grayscale", "16-Bit Grayscale", "32-Bit Grayscale",
                                                "Float Grayscale"}));
    EXPECT_EQ(selectedBefore, "32-Bit Grayscale");
    EXPECT_EQ(timeout, "6");
    // 32-bit gray is not in the new mask 0x30, so the type falls to that format's default, RGB24.
    EXPECT_TRUE((after == ProxyPair{0x30, IMAGE_TYPE_RGB24}));
    EXPECT_EQ(refilled, (std::vector<std::string>{"24-Bit RGB", "24-Bit HSL"}));
    EXPECT_EQ(selectedAfter, "24-Bit RGB");
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_RGB24);
    // Closed, the frame no longer reaches the proxy.
    GrabSimSetProperty(kKind, kDataFormat, 2);
    GrabSimFireChanged(kKind, kDataFormat, 0);
    // Format 2 after closing must leave the proxy at its old pair, while the plug-in itself still
    // follows the control and moves to 16-bit gray.
    EXPECT_TRUE((ReadProxy() == ProxyPair{0x30, IMAGE_TYPE_RGB24}));
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY16);
}

TEST_F(ClnTest, SettingsFrameTakesTheTypeThePageLeftInTheProxy)
{
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    Make(3);
    TestWindow owner(300, 200);
    ModalDriver driver([&](HWND frame) {
        // What the General page's Apply leaves in the proxy.
        ComPtr<IKVGenPageProps> proxy;
        if (SUCCEEDED(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kProxyIid, proxy.PutVoid())))
            proxy->put_CurImageType(IMAGE_TYPE_GRAYFLOAT);
        // The frame is closed with Cancel, yet the type left in the proxy must be taken over: the
        // plug-in reads it back however the frame ends.
        ModalDriver::PressButton(frame, IDCANCEL);
    });
    EXPECT_EQ(p.src->ShowSettings(owner.Handle()), S_OK);
    ASSERT_TRUE(driver.Fired());
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAYFLOAT);
    // The mask is not read back.
    IMAGE_TYPE_INFO info = {};
    EXPECT_EQ(p.src->GetImageTypes(&info), S_OK);
    EXPECT_EQ(info.SupportedTypes, 0x0E);
    // A null owner window is refused with an error of its own while the device is open. Once it is
    // closed, even a valid window gets kNotOpen.
    EXPECT_EQ(p.src->ShowSettings(nullptr), host::Itf(508));
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.src->ShowSettings(owner.Handle()), kNotOpen);
}
