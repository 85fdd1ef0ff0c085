// Generic properties and the settings frame of the KVAQN plug-in through the
// registered DLL over the stand-in control: host ids to the control's
// dispids, the ids the plug-in keeps, conversion of the control's answers;
// the frame with the stand-in's recording pages, the values handed to the
// page proxy (bounds included) and those taken back from it.
#include "KvaqnFixture.h"
#include <commctrl.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include "ActivePage.h"
#include "CallTable.h"
#include "KvaqnPlugin.h"
#include "MemoryStream.h"
#include "ModalDriver.h"
#include "TestWindow.h"

using namespace kvaqn;

namespace {

const HRESULT kBadPropertyId = Itf(424);
const HRESULT kNoProxy = Itf(423);
const char kBadPropertyIdText[] = "The supplied property id is invalid.";
const char kNoProxyText[] = "The proxy object for communicating with the property pages could not be created.";
const int kInvoke = 6;  // IDispatch::Invoke's vtable slot

// {A92DE365-EFE4-11D1-BF0C-0020AF152C2E}
const CLSID kControlClsid = {0xA92DE365, 0xEFE4, 0x11D1, {0xBF, 0x0C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}};
// {7959FE16-4DB8-4151-90E7-1806BC89D27D}
const CLSID kSpatialPageClsid = {0x7959FE16, 0x4DB8, 0x4151, {0x90, 0xE7, 0x18, 0x06, 0xBC, 0x89, 0xD2, 0x7D}};
// The Spatial page's scale edits.
const int kHScaleEdit = 672;
const int kVScaleEdit = 673;

// {6F766E88-41A9-4D02-B0A5-D06DCB8CB74B}
const CLSID kProxyClsid = {0x6F766E88, 0x41A9, 0x4D02, {0xB0, 0xA5, 0xD0, 0x6D, 0xCB, 0x8C, 0xB7, 0x4B}};
// {C1006302-BE24-4592-800D-4BCAB0495564}
const IID kGeneralIid = {0xC1006302, 0xBE24, 0x4592, {0x80, 0x0D, 0x4B, 0xCA, 0xB0, 0x49, 0x55, 0x64}};
// {C8006659-94E2-488D-B6F6-699C2846E73B}
const IID kSpatialIid = {0xC8006659, 0x94E2, 0x488D, {0xB6, 0xF6, 0x69, 0x9C, 0x28, 0x46, 0xE7, 0x3B}};

// Control dispid of each host property id; 0 marks the ids the plug-in keeps.
const long kDispids[56] = {
    409, 413, 410, 811, 814, 804, 412, 414, 416, 417, 415, 805, 1001, 1002, 1003, 1004, 418, 419, 0, 0,
    0, 420, 810, 813, 901, 902, 443, 422, 423, 808, 424, 425, 427, 426, 428, 411, 905, 809, 812, 441,
    900, 429, 430, 431, 432, 433, 434, 435, 807, 903, 904, 444, 438, 806, 439, 440,
};

// Everything in the page proxy.
struct ProxyState {
    long sup = -1, cur = -1, streaming = -1, source = -1;
    long left = -1, top = -1, width = -1, height = -1, hScale = -1, vScale = -1, type = -1;
    KV_FRAME_BOUNDS bounds = {};
};

ProxyState ReadProxy()
{
    ProxyState s;
    ComPtr<IKVGeneralPageProps> general;
    ComPtr<IKVSpatialPageProps> spatial;
    EXPECT_EQ(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kGeneralIid, general.PutVoid()), S_OK);
    EXPECT_EQ(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kSpatialIid, spatial.PutVoid()), S_OK);
    if (!general || !spatial) return s;
    general->get_SupImageTypes(&s.sup);
    general->get_CurImageType(&s.cur);
    general->get_StreamingEnabled(&s.streaming);
    general->get_FixedSource(&s.source);
    spatial->get_FrameLeft(&s.left);
    spatial->get_FrameTop(&s.top);
    spatial->get_FrameWidth(&s.width);
    spatial->get_FrameHeight(&s.height);
    spatial->get_FrameHScale(&s.hScale);
    spatial->get_FrameVScale(&s.vScale);
    spatial->get_FrameType(&s.type);
    spatial->get_FrameBounds(&s.bounds);
    return s;
}

// The bounds as one row: left, top, width, height, H scale, V scale
// (minimum, maximum, increment each), frame types, flags.
std::vector<long> Row(const KV_FRAME_BOUNDS& b)
{
    const long* f = reinterpret_cast<const long*>(&b);
    return std::vector<long>(f, f + 20);
}

// The lines of a log that start with prefix.
Lines Only(const Lines& log, const std::string& prefix)
{
    Lines out;
    for (const std::string& l : log)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

VARIANT Answer(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

class KvaqnPropertiesTest : public KvaqnTest {
protected:
    // Calls show with a visible owner; action runs on the frame once it is
    // up, then the frame is cancelled. Answers whether the frame appeared.
    bool WithFrame(const std::function<HRESULT(HWND)>& show, const std::function<void(HWND)>& action, HRESULT* hr)
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TAB_CLASSES};
        InitCommonControlsEx(&icc);
        TestWindow owner(300, 200);
        ModalDriver driver([&](HWND frame) {
            if (action) action(frame);
            ModalDriver::PressButton(frame, IDCANCEL);
        });
        *hr = show(owner.Handle());
        return driver.Fired();
    }
    bool ShowSettings(const std::function<void()>& action = nullptr)
    {
        HRESULT hr = E_FAIL;
        const bool shown = WithFrame([&](HWND owner) { return p.src->ShowSettings(owner); },
                                     [&](HWND) {
                                         if (action) action();
                                     },
                                     &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(p.Text(), kSucceeded);
        return shown;
    }
};

}  // namespace

TEST_F(KvaqnPropertiesTest, HostIdsReachTheControlsPropertiesByDispid)
{
    OpenBoard("KV447X-0", Profile(112));
    for (long id = 0; id < 56; ++id) {
        if (!kDispids[id]) continue;
        SCOPED_TRACE(id);
        const long value = 1000 + 3 * id;
        ASSERT_EQ(p.src->SetProperty(id, value), S_OK) << p.Text();
        EXPECT_EQ(KvqSimPropertyValue(kDispids[id]), value);
        long got = -1;
        ASSERT_EQ(p.src->GetProperty(id, &got), S_OK);
        EXPECT_EQ(got, value);
        // Locale 0x400, and the plug-in holds a second reference for the call.
        const std::string d = std::to_string(kDispids[id]);
        EXPECT_EQ(TakeLog(), (Lines{"PropertyPut " + d + " " + std::to_string(value) + " lcid 400 refs 2",
                                    "PropertyGet " + d + " lcid 400 refs 2"}));
    }
    EXPECT_EQ(p.Text(), kSucceeded);
}

TEST_F(KvaqnPropertiesTest, FrameLeftTopAndTypeStayInTheCurrentRecord)
{
    OpenBoard("KV447X-0", Profile(112));
    const struct { long id, value; } kept[] = {{18, 40}, {19, -7}, {20, 0x7FFFFFFF}};
    for (const auto& k : kept) EXPECT_EQ(p.src->SetProperty(k.id, k.value), S_OK);
    for (const auto& k : kept) {
        long got = 0;
        EXPECT_EQ(p.src->GetProperty(k.id, &got), S_OK);
        EXPECT_EQ(got, k.value) << k.id;
    }
    EXPECT_TRUE(TakeLog().empty());
    // Each input has its own record.
    ASSERT_EQ(p.src->put_Source(1), S_OK);
    long left = -1;
    EXPECT_EQ(p.src->GetProperty(18, &left), S_OK);
    EXPECT_EQ(left, 0);
    ASSERT_EQ(p.src->put_Source(0), S_OK);
    EXPECT_EQ(p.src->GetProperty(18, &left), S_OK);
    EXPECT_EQ(left, 40);
}

TEST_F(KvaqnPropertiesTest, GuardsAndRefusedIds)
{
    long v = 0;
    using C = host::Call<Plugin>;
    // No board open.
    host::CheckCalls(p, {
        C{"set closed", [](Plugin& q) { return q.src->SetProperty(0, 1); }, kNotOpen, kNotOpenText},
        C{"get closed", [&](Plugin& q) { return q.src->GetProperty(0, &v); }, kNotOpen, kNotOpenText},
    });
    OpenBoard("KV447X-0", Profile(112));
    host::CheckCalls(p, {
        C{"set 56", [](Plugin& q) { return q.src->SetProperty(56, 1); }, kBadPropertyId, kBadPropertyIdText},
        C{"set -1", [](Plugin& q) { return q.src->SetProperty(-1, 1); }, kBadPropertyId, kBadPropertyIdText},
        C{"get 56", [&](Plugin& q) { return q.src->GetProperty(56, &v); }, kBadPropertyId, kBadPropertyIdText},
        C{"get -1", [&](Plugin& q) { return q.src->GetProperty(-1, &v); }, kBadPropertyId, kBadPropertyIdText},
        C{"get null", [](Plugin& q) { return q.src->GetProperty(0, nullptr); }, kNullPointer, kNullPointerText},
        C{"get null, bad id", [](Plugin& q) { return q.src->GetProperty(99, nullptr); }, kNullPointer,
          kNullPointerText},
    });
    EXPECT_TRUE(TakeLog().empty());
    // The control refuses: its text and the control's result.
    KvqSimFailCall(kInvoke, 0, "The property is read-only.");
    EXPECT_EQ(p.src->SetProperty(5, 3), kControlError);
    EXPECT_EQ(p.Text(), "The property is read-only.");
    KvqSimFailCall(kInvoke, 0, "The property cannot be read.");
    EXPECT_EQ(p.src->GetProperty(5, &v), kControlError);
    EXPECT_EQ(p.Text(), "The property cannot be read.");

    // Without a control every call answers that first.
    Plugin bare;
    ASSERT_EQ(bare.Create(false), S_OK);
    EXPECT_EQ(bare.src->SetProperty(0, 1), kNoControl);
    EXPECT_EQ(bare.Text(), kNoControlText);
    EXPECT_EQ(bare.src->GetProperty(0, nullptr), kNoControl);
    EXPECT_EQ(bare.src->ShowSettings(nullptr), kNoControl);
    bare.Release();
}

TEST_F(KvaqnPropertiesTest, AnswersOfOtherTypesAreConverted)
{
    OpenBoard("KV447X-0", Profile(112));
    VARIANT yes = Answer(VT_BOOL);
    yes.boolVal = VARIANT_TRUE;
    VARIANT no = Answer(VT_BOOL);
    no.boolVal = VARIANT_FALSE;
    VARIANT shortValue = Answer(VT_I2);
    shortValue.iVal = -12;
    VARIANT real = Answer(VT_R8);
    real.dblVal = 41.75;
    VARIANT numberText = Answer(VT_BSTR);
    numberText.bstrVal = SysAllocString(L"1234");
    VARIANT text = Answer(VT_BSTR);
    text.bstrVal = SysAllocString(L"not a number");
    VARIANT huge = Answer(VT_R8);
    huge.dblVal = 3e10;
    VARIANT empty = Answer(VT_EMPTY);
    const struct { const char* what; VARIANT* answer; HRESULT hr; long value; } cases[] = {
        {"true", &yes, S_OK, -1}, {"false", &no, S_OK, 0}, {"short", &shortValue, S_OK, -12},
        {"real", &real, S_OK, 42}, {"number text", &numberText, S_OK, 1234},
        {"text", &text, kOutOfRange, 77}, {"too large", &huge, kOutOfRange, 77}, {"empty", &empty, S_OK, 0},
    };
    for (const auto& c : cases) {
        KvqSimSetPropertyAnswer(413, c.answer);
        long v = 77;
        EXPECT_EQ(p.src->GetProperty(1, &v), c.hr) << c.what;
        EXPECT_EQ(v, c.value) << c.what;
        EXPECT_EQ(p.Text(), c.hr == S_OK ? kSucceeded : kOutOfRangeText) << c.what;
    }
    VariantClear(&numberText);
    VariantClear(&text);
}

TEST_F(KvaqnPropertiesTest, SettingsFrameSharesTheFrameValuesThroughTheProxy)
{
    OpenBoard("KV447X-0", Profile(112));
    ASSERT_EQ(p.src->put_FrameWidth(320), S_OK);
    ASSERT_EQ(p.src->put_HScale(50), S_OK);
    ASSERT_EQ(p.src->SetProperty(18, 8), S_OK);
    ASSERT_EQ(p.src->SetProperty(19, 4), S_OK);
    ASSERT_EQ(p.src->SetProperty(20, 2), S_OK);

    ProxyState shown;
    ASSERT_TRUE(ShowSettings([&] {
        shown = ReadProxy();
        // What the General and Spatial pages leave after the user's choice.
        ComPtr<IKVGeneralPageProps> general;
        ComPtr<IKVSpatialPageProps> spatial;
        if (SUCCEEDED(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kGeneralIid,
                                       general.PutVoid())) &&
            SUCCEEDED(general.As(kSpatialIid, spatial))) {
            general->put_CurImageType(IMAGE_TYPE_GRAY16);
            general->put_StreamingEnabled(1);
            general->put_FixedSource(5);
            spatial->put_FrameWidth(400);
            spatial->put_FrameHeight(240);
            spatial->put_FrameVScale(50);
            spatial->put_FrameLeft(16);
        }
    }));
    const Lines log = TakeLog();

    // Handed to the pages: the applied values, the mask and the bounds.
    EXPECT_EQ(shown.sup, 0x4000003F);
    EXPECT_EQ(shown.cur, IMAGE_TYPE_GRAY8);
    EXPECT_EQ(shown.streaming, 0);
    EXPECT_EQ(shown.left, 8);
    EXPECT_EQ(shown.top, 4);
    EXPECT_EQ(shown.width, 320);
    EXPECT_EQ(shown.height, 480);
    EXPECT_EQ(shown.hScale, 50);
    EXPECT_EQ(shown.vScale, 100);
    EXPECT_EQ(shown.type, 2);
    EXPECT_EQ(Row(shown.bounds), (std::vector<long>{0, 256, 4, 0, 64, 2, 16, 1024, 4, 8, 768, 2, 25, 100, 25,
                                                    25, 100, 25, 0x3, 0x7F}));

    // Taken back: the record holds what the pages left and was applied again.
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 400);
    EXPECT_EQ(p.Get(&IImageSource::get_FrameHeight), 240);
    EXPECT_EQ(p.Get(&IImageSource::get_VScale), 50);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY16);
    long left = 0;
    EXPECT_EQ(p.src->GetProperty(18, &left), S_OK);
    EXPECT_EQ(left, 16);
    EXPECT_EQ(Only(log, "SetFrameFormat"), (Lines{"SetFrameFormat 0 0 320 480 50 100 2 1",
                                                   "SetFrameFormat 0 0 400 240 50 50 2 1"}));
    // The bounds come from the capabilities and scale limits, in this order.
    const Lines bounds = {"QueryCapability 336 4", "QueryCapability 338 16", "QueryCapability 337 16",
                          "QueryCapability 339 16", "QueryCapability 340 16", "QueryCapability 32 4",
                          "IsFeatureSupported 4", "GetScaleLimit 0", "GetScaleLimit 1", "GetScaleLimit 2"};
    EXPECT_NE(std::search(log.begin(), log.end(), bounds.begin(), bounds.end()), log.end());
    // The control's five pages, in this order, each given the control and the
    // frame's locale.
    Lines pages;
    for (const char* page : {"92EB95D2", "92EB95D3", "92EB95D5", "5B5DF6D3", "C2191964"}) {
        pages.push_back(std::string("Page ") + page + " created");
        pages.push_back(std::string("Page ") + page + " locale 800");
        pages.push_back(std::string("Page ") + page + " objects 1 controls 1");
    }
    EXPECT_EQ(Only(log, "Page"), pages);

    // The next frame starts from the streaming choice and the record; the
    // fixed source is the General page's alone and stays as it left it.
    ProxyState again;
    ASSERT_TRUE(ShowSettings([&] { again = ReadProxy(); }));
    EXPECT_EQ(again.streaming, 1);
    EXPECT_EQ(again.source, 5);
    EXPECT_EQ(again.cur, IMAGE_TYPE_GRAY16);
    EXPECT_EQ(again.width, 400);
    EXPECT_TRUE(Only(TakeLog(), "SetFrameFormat").empty());
}

TEST_F(KvaqnPropertiesTest, SettingsFrameShowsThePluginsPagesBeforeTheControls)
{
    OpenBoard("KV447X-0", Profile(112));
    std::vector<std::string> titles;
    HRESULT hr = E_FAIL;
    ASSERT_TRUE(WithFrame([&](HWND owner) { return p.src->ShowSettings(owner); },
                          [&](HWND frame) { titles = ModalDriver::FrameTabTexts(frame); }, &hr));
    EXPECT_EQ(hr, S_OK);
    // The plug-in's own three pages come first; the control's five follow.
    ASSERT_EQ(titles.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 3),
              (std::vector<std::string>{"General", "Input", "Spatial"}));
}

TEST_F(KvaqnPropertiesTest, FrameBoundsOfEachKindOfBoard)
{
    KvqBoardProfile noScaling = Profile(112);
    noScaling.hardwareScaling = 0;
    KvqBoardProfile noTypes = Profile(42);
    noTypes.frameTypes = 0;
    // Fixed-size boards report no position or size bounds (zero).
    const struct { const char* what; KvqBoardProfile profile; std::vector<long> row; } boards[] = {
        {"variable, software scaling", noScaling,
         {0, 256, 4, 0, 64, 2, 16, 1024, 4, 8, 768, 2, 50, 100, 50, 50, 100, 50, 0x3, 0x7F}},
        {"fixed with frame types", Profile(42),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3, PROP_FRAME_TYPE}},
        {"fixed without frame types", noTypes, std::vector<long>(20, 0)},
    };
    for (const auto& b : boards) {
        SCOPED_TRACE(b.what);
        OpenBoard("KV-B", b.profile);
        // Leftovers of an earlier frame must not show through.
        ComPtr<IKVSpatialPageProps> spatial;
        ASSERT_EQ(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kSpatialIid, spatial.PutVoid()), S_OK);
        KV_FRAME_BOUNDS junk;
        memset(&junk, 0x5A, sizeof(junk));
        spatial->put_FrameBounds(&junk);
        ProxyState shown;
        EXPECT_TRUE(ShowSettings([&] { shown = ReadProxy(); }));
        EXPECT_EQ(Row(shown.bounds), b.row);
        ASSERT_EQ(p.dev->CloseDevice(), S_OK);
        KvqSimReset();
    }
}

TEST_F(KvaqnPropertiesTest, SettingsFrameRefusals)
{
    OpenBoard("KV447X-0", Profile(112));
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY32), S_OK);
    // An owner that is not a window (none, made up, destroyed): nothing
    // shown, nothing applied.
    HWND destroyed = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(destroyed, nullptr);
    DestroyWindow(destroyed);
    for (HWND owner : {static_cast<HWND>(nullptr), reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)), destroyed}) {
        EXPECT_EQ(p.src->ShowSettings(owner), E_INVALIDARG);
        EXPECT_EQ(p.Text(), kBadWindowText);
    }
    EXPECT_TRUE(TakeLog().empty());

    // Bounds that cannot be read: the proxy text, no frame, nothing read back.
    KvqSimFailCall(kQueryCapability, 0, "Capability failed.");
    HRESULT hr = S_OK;
    EXPECT_FALSE(WithFrame([&](HWND owner) { return p.src->ShowSettings(owner); }, nullptr, &hr));
    EXPECT_EQ(hr, kNoProxy);
    EXPECT_EQ(p.Text(), kNoProxyText);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY32);
    EXPECT_TRUE(Only(TakeLog(), "Page").empty());

    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    TestWindow owner(100, 100);
    EXPECT_EQ(p.src->ShowSettings(owner.Handle()), kNotOpen);
    EXPECT_EQ(p.Text(), kNotOpenText);
}

TEST_F(KvaqnPropertiesTest, DigitalIOFrameShowsTheControlsPage)
{
    KvqBoardProfile lines = Profile(43);
    OpenBoard("KV4465-0", lines);
    ComPtr<IDigitalIO> dio;
    ASSERT_EQ(p.dev.As(IID_IDigitalIO, dio), S_OK);
    HRESULT hr = E_FAIL;
    EXPECT_TRUE(WithFrame([&](HWND owner) { return dio->ShowDioSettings(owner); }, nullptr, &hr));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    EXPECT_EQ(Only(TakeLog(), "Page"),
              (Lines{"Page 925EA932 created", "Page 925EA932 locale 800", "Page 925EA932 objects 1 controls 1"}));
}

// The host may call the plug-in from inside the settings frame's modal loop
// (a timer, a message): a board closed or an input switched there leaves no
// record the frame's read-back may write, and the frame answers as usual.
TEST_F(KvaqnPropertiesTest, HostCallsFromInsideTheSettingsFrame)
{
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"CloseDevice", [&] { EXPECT_EQ(p.dev->CloseDevice(), S_OK); }},
        {"put_Source", [&] { EXPECT_EQ(p.src->put_Source(1), S_OK); }},
        {"CloseDevice and OpenDevice", [&] {
             EXPECT_EQ(p.dev->CloseDevice(), S_OK);
             EXPECT_EQ(p.Open("KV447X-0"), S_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvqSimReset();
        OpenBoard("KV447X-0", Profile(112));
        ASSERT_EQ(p.src->put_FrameWidth(320), S_OK);
        ASSERT_TRUE(ShowSettings([&] {
            // The pages' choice, then the host's call.
            ComPtr<IKVSpatialPageProps> spatial;
            if (SUCCEEDED(CoCreateInstance(kProxyClsid, nullptr, CLSCTX_INPROC_SERVER, kSpatialIid,
                                           spatial.PutVoid())))
                spatial->put_FrameWidth(400);
            c.call();
        }));
        EXPECT_TRUE(host::HeapsValid());
        long source = -1;
        if (KvqSimBoardOpen() && p.src->get_Source(&source) == S_OK) {
            // The input the frame was opened for keeps its values; the other
            // has its own.
            EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 640);
            if (source == 1) {
                ASSERT_EQ(p.src->put_Source(0), S_OK);
                EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 320);
            }
            std::vector<uint8_t> out(640 * 480 + 16, 0xCD);
            SYSTEMTIME t;
            EXPECT_EQ(p.src->put_FrameWidth(640), S_OK);
            EXPECT_EQ(p.src->GrabFrame(out.data(), &t), S_OK) << p.Text();
            EXPECT_EQ(p.dev->CloseDevice(), S_OK);
        } else {
            EXPECT_EQ(p.src->get_Source(&source), kNotOpen);
        }
    }
}

// Scales up to a board's limit of 200 %, set on the Spatial page while the
// settings frame is open, reach the record; a settings file saved then holds
// them and loads again with them and every board property it holds.
TEST_F(KvaqnPropertiesTest, ScalesTheSpatialPageSetLoadFromTheirSettingsFile)
{
    OpenBoard("KV4461-0", ScalingBoard64x48(42));
    const int kGainSlot = 75;
    KvqSimSetBoardValue(kGainSlot, 400);

    HRESULT applied = E_FAIL;
    size_t boxes = 99;
    ASSERT_TRUE(ShowSettings([&] {
        // The Spatial page over a control object of the open board, as the
        // frame would drive it: the user types both scales and applies.
        ComPtr<IUnknown> control;
        if (FAILED(CoCreateInstance(kControlClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.PutVoid())))
            return;
        MessageBoxCatcher catcher;
        host::ActivePage page(kSpatialPageClsid, {control.Get()});
        if (page.activated != S_OK) return;
        page.Type(kHScaleEdit, "200");
        page.Type(kVScaleEdit, "150");
        applied = page.page->Apply();
        boxes = catcher.Boxes().size();
    }));
    EXPECT_EQ(applied, S_OK);
    EXPECT_EQ(boxes, 0u) << "the page took both scales";
    ASSERT_EQ(p.Get(&IImageSource::get_HScale), 200);
    ASSERT_EQ(p.Get(&IImageSource::get_VScale), 150);

    MemoryStream* out = MemoryStream::Create();
    ASSERT_EQ(p.src->SaveSettings(out), S_OK) << p.Text();
    const std::vector<uint8_t> saved = out->Data();
    out->Release();
    ASSERT_EQ(saved.size(), 352u);
    int32_t scales[2] = {};
    memcpy(scales, saved.data() + 44 + 16, sizeof(scales));
    EXPECT_EQ(scales[0], 200);
    EXPECT_EQ(scales[1], 150);

    ASSERT_EQ(p.src->put_HScale(100), S_OK);
    ASSERT_EQ(p.src->put_VScale(100), S_OK);
    KvqSimSetBoardValue(kGainSlot, 100);
    MemoryStream* in = MemoryStream::Create();
    in->SetData(saved);
    EXPECT_EQ(p.src->LoadSettings(in), S_OK) << p.Text();
    in->Release();
    EXPECT_EQ(p.Get(&IImageSource::get_HScale), 200);
    EXPECT_EQ(p.Get(&IImageSource::get_VScale), 150);
    EXPECT_EQ(KvqSimBoardValue(kGainSlot), 400) << "the file's board properties are restored";
    EXPECT_EQ(p.Get(&IImageSource::get_OutputWidth), 128);
    EXPECT_EQ(p.Get(&IImageSource::get_OutputHeight), 72);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// Frame values only the Spatial page sets (a height down to the board's own
// minimum, a scale within the scale limits that takes the frame below its
// minimum size) reach the record, and a settings file saved with them loads
// again on a freshly opened board.
TEST_F(KvaqnPropertiesTest, FrameValuesTheSpatialPageSetLoadFromTheirSettingsFile)
{
    const int kWidthEdit = 669, kHeightEdit = 668;
    KvqBoardProfile soft = Profile(112);
    soft.hardwareScaling = 0;  // scales 50 and 100
    const KvqBoardProfile fixed = ScalingBoard64x48(42);
    struct Case {
        const char* what;
        KvqBoardProfile board;
        const char* width;   // null: the page has no such edit for the board
        const char* height;
        const char* hScale;
        const char* vScale;
        long record[4];      // width, height, H scale, V scale
        long output[2];
    };
    const Case cases[] = {
        {"variable size, height 8 (the board's own minimum)", Profile(112), "640", "8", "100", "100",
         {640, 8, 100, 100}, {640, 8}},
        {"variable size, 16 at 25 %", Profile(112), "16", "480", "25", "100", {16, 480, 25, 100}, {4, 480}},
        {"variable size, scales 50/100, 16 by 20 at 50 %", soft, "16", "20", "50", "50", {16, 20, 50, 50}, {8, 10}},
        {"fixed size 64 by 48 at 25 %", fixed, nullptr, nullptr, "25", "25", {64, 48, 25, 25}, {16, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvqSimReset();
        OpenBoard("KV-S", c.board);
        HRESULT applied = E_FAIL;
        size_t boxes = 99;
        ASSERT_TRUE(ShowSettings([&] {
            ComPtr<IUnknown> control;
            if (FAILED(CoCreateInstance(kControlClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        control.PutVoid())))
                return;
            MessageBoxCatcher catcher;
            host::ActivePage page(kSpatialPageClsid, {control.Get()});
            if (page.activated != S_OK) return;
            if (c.width) page.Type(kWidthEdit, c.width);
            if (c.height) page.Type(kHeightEdit, c.height);
            page.Type(kHScaleEdit, c.hScale);
            page.Type(kVScaleEdit, c.vScale);
            applied = page.page->Apply();
            boxes = catcher.Boxes().size();
        }));
        EXPECT_EQ(applied, S_OK);
        EXPECT_EQ(boxes, 0u) << "the page took the values";
        auto record = [&] {
            return std::vector<long>{p.Get(&IImageSource::get_FrameWidth), p.Get(&IImageSource::get_FrameHeight),
                                     p.Get(&IImageSource::get_HScale), p.Get(&IImageSource::get_VScale),
                                     p.Get(&IImageSource::get_OutputWidth), p.Get(&IImageSource::get_OutputHeight)};
        };
        const std::vector<long> expected = {c.record[0], c.record[1], c.record[2],
                                            c.record[3], c.output[0], c.output[1]};
        ASSERT_EQ(record(), expected);
        const std::vector<uint8_t> saved = p.Save();
        ASSERT_EQ(saved.size(), 352u);

        // A fresh open starts from the board's defaults; the file brings the
        // page's values back.
        ASSERT_EQ(p.dev->CloseDevice(), S_OK);
        ASSERT_EQ(p.Open("KV-S"), S_OK) << p.Text();
        ASSERT_NE(record(), expected);
        EXPECT_EQ(p.LoadBytes(saved), S_OK) << p.Text();
        EXPECT_EQ(record(), expected);
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    }
}
