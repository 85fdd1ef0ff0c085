// What the tests of the KVAQN plug-in's own pages share: the stand-in control
// made in the test's apartment (as the frame's object) with a board open, the
// single page proxy, the page classes, and each page driven directly in a
// visible window with a recording site (host::ActivePage).
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <olectl.h>
#include <memory>
#include <string>
#include <vector>
#include "ActivePage.h"
#include "../kvaqn/KvaqnFixture.h"
#include "KvaqnControl.h"
#include "KvaqnPlugin.h"
#include "ModalDriver.h"
#include "WinHelpCatcher.h"

namespace kvaqn_pages {

using kvaqn::Lines;
using kvaqn::TakeLog;
using host::ActivePage;

// {A92DE365-EFE4-11D1-BF0C-0020AF152C2E}
const CLSID kControlClsid = {0xA92DE365, 0xEFE4, 0x11D1, {0xBF, 0x0C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}};
// {A92DE364-EFE4-11D1-BF0C-0020AF152C2E}
const IID kControlDispIid = {0xA92DE364, 0xEFE4, 0x11D1, {0xBF, 0x0C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}};
// {6F766E88-41A9-4D02-B0A5-D06DCB8CB74B}
const CLSID kProxyClsid = {0x6F766E88, 0x41A9, 0x4D02, {0xB0, 0xA5, 0xD0, 0x6D, 0xCB, 0x8C, 0xB7, 0x4B}};
// {C1006302-BE24-4592-800D-4BCAB0495564}
const IID kGeneralPropsIid = {0xC1006302, 0xBE24, 0x4592, {0x80, 0x0D, 0x4B, 0xCA, 0xB0, 0x49, 0x55, 0x64}};
// {C8006659-94E2-488D-B6F6-699C2846E73B}
const IID kSpatialPropsIid = {0xC8006659, 0x94E2, 0x488D, {0xB6, 0xF6, 0x69, 0x9C, 0x28, 0x46, 0xE7, 0x3B}};
// {F9D654B1-492C-11D4-8B05-00A0C9A580D6}
const CLSID kGeneralPageClsid = {0xF9D654B1, 0x492C, 0x11D4, {0x8B, 0x05, 0x00, 0xA0, 0xC9, 0xA5, 0x80, 0xD6}};
// {7959FE16-4DB8-4151-90E7-1806BC89D27D}
const CLSID kSpatialPageClsid = {0x7959FE16, 0x4DB8, 0x4151, {0x90, 0xE7, 0x18, 0x06, 0xBC, 0x89, 0xD2, 0x7D}};
// {5F3EE605-9B87-4838-932F-E1F41B39CCA6}
const CLSID kInputPageClsid = {0x5F3EE605, 0x9B87, 0x4838, {0x93, 0x2F, 0xE1, 0xF4, 0x1B, 0x39, 0xCC, 0xA6}};

const DWORD kDirty = PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE;
const char kBoardName[] = "KV4461-0";

// The stand-in control as the frame hands it to a page, with board
// kBoardName of deviceType open (none with open false). The log is cleared.
struct StandinControl {
    ComPtr<IKvaqnControlDisp> control;
    explicit StandinControl(long deviceType = 42, bool open = true)
    {
        kvaqn::AddBoard(kBoardName, kvaqn::Profile(deviceType));
        EXPECT_EQ(CoCreateInstance(kControlClsid, nullptr, CLSCTX_INPROC_SERVER, kControlDispIid,
                                   control.PutVoid()),
                  S_OK);
        if (open && control) {
            Bstr name(host::Widen(kBoardName).c_str());
            EXPECT_EQ(control->Open(name.Get()), S_OK);
        }
        KvqSimClearLog();
    }
    ~StandinControl()
    {
        if (control && KvqSimBoardOpen()) control->Close();
        KvqSimClearLog();
    }
    StandinControl(const StandinControl&) = delete;
    StandinControl& operator=(const StandinControl&) = delete;
    IUnknown* Unknown() const { return control.Get(); }
};

// The single page proxy through one of its interfaces.
template <class T>
ComPtr<T> Proxy(const IID& iid)
{
    ComPtr<T> p;
    EXPECT_EQ(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, iid, p.PutVoid()), S_OK);
    return p;
}

// A failure of the control as the error box reports it.
inline KvqFailure Failure(HRESULT hr, const char* text, const char* helpFile = nullptr, unsigned long context = 0,
                          bool noErrorInfo = false)
{
    return KvqFailure{static_cast<long>(hr), text, helpFile, context, noErrorInfo ? 1 : 0};
}

// The system's message for hr without its line end, or the text of a code
// the system has no message for, as the error box shows them.
inline std::string SystemMessage(HRESULT hr)
{
    char* buffer = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = n && buffer ? std::string(buffer, n) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!n) {
        char unknown[40];
        snprintf(unknown, sizeof(unknown), "Unknown error 0x%lX", static_cast<unsigned long>(hr));
        text = unknown;
    }
    return text;
}

// Every test starts from a stand-in with no boards and ends with no control
// object left and the heaps intact.
class KvaqnPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        watchdog = std::make_unique<host::Watchdog>(60000, "a KVAQN page test");
        KvqSimReset();
    }
    void TearDown() override
    {
        EXPECT_EQ(KvqSimObjects(), 0) << "control object leaked";
        EXPECT_TRUE(host::HeapsValid());
        KvqSimReset();
        watchdog.reset();
    }
    std::unique_ptr<host::Watchdog> watchdog;
};

}  // namespace kvaqn_pages
