// The KVAQN plug-in seen from the host over the stand-in control:
// registration, the guards, opening each board model (capabilities, image
// types, limits and the calls made), frame size, scales and inputs, live
// video and closing.
#include "KvaqnFixture.h"
#include "CallTable.h"
#include "TestWindow.h"
#include "MemoryStream.h"
#include <climits>
#include <cstring>
#include <functional>

using namespace kvaqn;

namespace {

// Adds the bool of each comparison, so a line counts when it begins with the prefix. A line
// shorter than the prefix does not match, and an empty prefix would count them all. The match is
// not on whole lines: "Get" would count "GetInput" as well as "GetDeviceType".
int Count(const Lines& lines, const std::string& prefix)
{
    int n = 0;
    for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

}  // namespace

TEST(KvaqnRegistration, ClassIsRegisteredInTheCategoryWithItsTypeLibrary)
{
    bool found = false;
    // The or keeps an earlier match, so the place of the class in the enumeration does not matter.
    for (const CLSID& c : host::PluginClasses()) found = found || IsEqualCLSID(c, CLSID_Kvaqn);
    EXPECT_TRUE(found);
    const std::string key = "CLSID\\{782C823D-F9B7-11D3-8ADA-00A0C9A580D6}";
    EXPECT_EQ(host::RegValue(key), "KVAQN Imagora Plugin");
    EXPECT_EQ(host::RegValue("KvaqnPlugin.KvaqnPluginImpl.1"), "KVAQN Imagora Plugin");
    // CurVer leads from the version-independent name to the versioned one checked just before. The
    // two must agree, or a client that asks by the short name ends up nowhere.
    EXPECT_EQ(host::RegValue("KvaqnPlugin.KvaqnPluginImpl\\CurVer"), "KvaqnPlugin.KvaqnPluginImpl.1");
    EXPECT_EQ(host::RegValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // Just the file name is searched for, because the folder in front of it depends on where the
    // DLL was registered.
    EXPECT_NE(host::RegValue(key + "\\InprocServer32").find("KvaqnPlugin.dll"), std::string::npos);

    ITypeLib* lib = nullptr;
    // Version 1.0 in the neutral locale. The call hands out a counted reference, which the Release
    // at the end gives back.
    ASSERT_EQ(LoadRegTypeLib(LIBID_Kvaqn, 1, 0, 0, &lib), S_OK);
    std::string name, doc;
    ASSERT_EQ(host::LibraryDocumentation(lib, &name, &doc), S_OK);
    EXPECT_EQ(name, "KVAQNPLUGINLib");
    EXPECT_EQ(doc, "KVAQN Device Manager Plugin V1.0");
    lib->Release();
}

TEST_F(KvaqnTest, AnswersItsInterfacesWithOneDigitalIoPointer)
{
    ComPtr<IDigitalIO> io;
    ComPtr<IDigitalIO2> io2;
    ComPtr<IPropertyNotifySink> sink;
    ASSERT_EQ(p.dev.As(IID_IDigitalIO, io), S_OK);
    ASSERT_EQ(p.dev.As(IID_IDigitalIO2, io2), S_OK);
    // IDigitalIO2 is first cast to its base IDigitalIO, so that two pointers of the same interface
    // are compared. Equal addresses mean that both queries lead to one implementation rather than
    // to two separate ones.
    EXPECT_EQ(static_cast<void*>(io.Get()), static_cast<void*>(static_cast<IDigitalIO*>(io2.Get())));
    ASSERT_EQ(p.dev.As(IID_IPropertyNotifySink, sink), S_OK);
    EXPECT_EQ(sink->OnChanged(12), S_OK);
    EXPECT_EQ(sink->OnRequestEdit(12), S_OK);
    Bstr family;
    EXPECT_EQ(p.dev->get_FamilyName(family.Put()), S_OK);
    EXPECT_EQ(host::Narrow(family), "KV-ZEPH/MV PCI Frame Grabbers");
}

// Goes through the guards in two states, initialized but closed and then open, and checks both the
// result and the error text of each call. The order is not uniform: with no board open,
// get_DeviceCaps(nullptr) reports kNotOpen, while get_ImageType(nullptr) reports kNullPointer.
// Reordering the guards of a method changes what a host sees.
TEST_F(KvaqnTest, GuardsRunInOrderBeforeAnyControlCall)
{
    // The output variables live outside the table because its lambdas capture them by reference.
    // They are only valid targets here; their contents are not looked at.
    long v = 0;
    IMAGE_TYPE_INFO info;
    FRAME_LIMITS frame;
    SCALE_LIMITS scale;
    SYSTEMTIME t;
    BYTE buffer[16];
    using C = host::Call<Plugin>;
    // Not open.
    host::CheckCalls(p, {
        C{"get_DeviceCaps", [&](Plugin& q) { return q.dev->get_DeviceCaps(&v); }, kNotOpen, kNotOpenText},
        C{"get_DeviceCaps null", [&](Plugin& q) { return q.dev->get_DeviceCaps(nullptr); }, kNotOpen, kNotOpenText},
        C{"get_SourceCaps", [&](Plugin& q) { return q.src->get_SourceCaps(&v); }, kNotOpen, kNotOpenText},
        C{"get_ImageType null", [&](Plugin& q) { return q.src->get_ImageType(nullptr); }, kNullPointer,
          kNullPointerText},
        C{"get_ImageType", [&](Plugin& q) { return q.src->get_ImageType(&v); }, kNotOpen, kNotOpenText},
        C{"put_ImageType", [&](Plugin& q) { return q.src->put_ImageType(1); }, kNotOpen, kNotOpenText},
        C{"GetImageTypes", [&](Plugin& q) { return q.src->GetImageTypes(&info); }, kNotOpen, kNotOpenText},
        C{"get_Source null", [&](Plugin& q) { return q.src->get_Source(nullptr); }, kNullPointer, kNullPointerText},
        C{"put_Source", [&](Plugin& q) { return q.src->put_Source(0); }, kNotOpen, kNotOpenText},
        C{"put_FrameWidth", [&](Plugin& q) { return q.src->put_FrameWidth(640); }, kNotOpen, kNotOpenText},
        C{"GetFrameLimits", [&](Plugin& q) { return q.src->GetFrameLimits(&frame); }, kNotOpen, kNotOpenText},
        C{"get_Timeout null", [&](Plugin& q) { return q.src->get_Timeout(nullptr); }, kNullPointer, kNullPointerText},
        C{"put_HScale", [&](Plugin& q) { return q.src->put_HScale(50); }, kNotOpen, kNotOpenText},
        C{"get_OutputWidth", [&](Plugin& q) { return q.src->get_OutputWidth(&v); }, kNotOpen, kNotOpenText},
        C{"GetScaleLimits", [&](Plugin& q) { return q.src->GetScaleLimits(&scale); }, kNotOpen, kNotOpenText},
        C{"GrabFrame", [&](Plugin& q) { return q.src->GrabFrame(buffer, &t); }, kNotOpen, kNotOpenText},
        C{"StartLiveVideo", [&](Plugin& q) { return q.src->StartLiveVideo(nullptr); }, kNotOpen, kNotOpenText},
        C{"StopLiveVideo", [&](Plugin& q) { return q.src->StopLiveVideo(); }, kNotOpen, kNotOpenText},
        C{"CloseDevice", [&](Plugin& q) { return q.dev->CloseDevice(); }, kNotOpen, kNotOpenText},
        C{"OpenDevice null", [&](Plugin& q) { return q.dev->OpenDevice(nullptr); }, kNullPointer, kNullPointerText},
        C{"GetDeviceName -1", [&](Plugin& q) { return q.dev->GetDeviceName(nullptr, -1); }, kNullPointer,
          kNullPointerText},
        // Not supported whatever the arguments, open or not.
        C{"get_MediaTypeCount", [&](Plugin& q) { return q.src->get_MediaTypeCount(nullptr); }, E_NOTIMPL,
          kNotSupportedText},
        C{"StartStreaming", [&](Plugin& q) { return q.src->StartStreaming(); }, E_NOTIMPL, kNotSupportedText},
        C{"get_AcquireModes", [&](Plugin& q) { return q.src->get_AcquireModes(nullptr); }, E_NOTIMPL,
          kNotSupportedText},
        C{"Reserved4", [&](Plugin& q) { return q.err->Reserved4(&v); }, E_NOTIMPL, kNotSupportedText},
    });
    // The return codes alone would not show that a guard ran before the control was touched; the
    // empty log does.
    EXPECT_EQ(TakeLog(), Lines{});

    // A fixed-size board without scaling. OpenBoard leaves the log empty, unlike p.Open, so the
    // log check after the table covers just the table's calls.
    OpenBoard("KV-A", Profile(42));
    // With the board open, the later guards come into view. StartLiveVideo(nullptr), which gave
    // kNotOpen above, now gets as far as the window check and gives kBadWindow.
    host::CheckCalls(p, {
        C{"GrabFrame null buffer", [&](Plugin& q) { return q.src->GrabFrame(nullptr, &t); }, kNullPointer,
          kNullPointerText},
        C{"GrabFrame null time", [&](Plugin& q) { return q.src->GrabFrame(buffer, nullptr); }, kNullPointer,
          kNullPointerText},
        C{"GetFrameLimits null", [&](Plugin& q) { return q.src->GetFrameLimits(nullptr); }, kNullPointer,
          kNullPointerText},
        // A fixed-size board without hardware scaling has no scaling methods;
        // the not-supported test comes before the pointer test.
        C{"GetScaleLimits null", [&](Plugin& q) { return q.src->GetScaleLimits(nullptr); }, E_NOTIMPL,
          kNotSupportedText},
        C{"put_VScale", [&](Plugin& q) { return q.src->put_VScale(100); }, E_NOTIMPL, kNotSupportedText},
        C{"get_OutputHeight", [&](Plugin& q) { return q.src->get_OutputHeight(&v); }, E_NOTIMPL, kNotSupportedText},
        C{"OpenDevice again", [&](Plugin& q) { return q.Open("KV-A"); }, kAlreadyOpen, kAlreadyOpenText},
        C{"StartLiveVideo no window", [&](Plugin& q) { return q.src->StartLiveVideo(nullptr); }, kBadWindow,
          kBadWindowText},
        C{"StopLiveVideo", [&](Plugin& q) { return q.src->StopLiveVideo(); }, kLiveNotRunning, kLiveNotRunningText},
    });
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// Uses a second object beside the fixture's own one, which is why the control counts below start
// at 1 and not at 0.
TEST_F(KvaqnTest, BeforeInitializeOnlyTheDeviceListWorks)
{
    Plugin q;
    ASSERT_EQ(q.Create(false), S_OK);
    long count = -1, v = 0;
    EXPECT_EQ(q.dev->get_DeviceCount(&count), S_OK);
    Bstr family;
    EXPECT_EQ(q.dev->get_FamilyName(family.Put()), S_OK);
    Bstr name;
    // Device indexes start at 0, so the count itself is the first index past the end of the list,
    // whatever number of boards is present.
    EXPECT_EQ(q.dev->GetDeviceName(name.Put(), count), kBadDeviceId);
    EXPECT_EQ(q.Text(), kBadDeviceIdText);
    using C = host::Call<Plugin>;
    // The test for a control comes ahead of the pointer and open tests. OpenDevice(nullptr) gives
    // kNoControl here, but kNullPointer once the object is initialized.
    host::CheckCalls(q, {
        C{"OpenDevice", [&](Plugin& x) { return x.Open("KV-A"); }, kNoControl, kNoControlText},
        C{"OpenDevice null", [&](Plugin& x) { return x.dev->OpenDevice(nullptr); }, kNoControl, kNoControlText},
        C{"CloseDevice", [&](Plugin& x) { return x.dev->CloseDevice(); }, kNoControl, kNoControlText},
        C{"get_DeviceCaps", [&](Plugin& x) { return x.dev->get_DeviceCaps(nullptr); }, kNoControl, kNoControlText},
        C{"get_ImageType", [&](Plugin& x) { return x.src->get_ImageType(nullptr); }, kNoControl, kNoControlText},
        C{"put_HScale", [&](Plugin& x) { return x.src->put_HScale(50); }, kNoControl, kNoControlText},
        C{"GrabFrame", [&](Plugin& x) { return x.src->GrabFrame(nullptr, nullptr); }, kNoControl, kNoControlText},
        C{"StopLiveVideo", [&](Plugin& x) { return x.src->StopLiveVideo(); }, kNoControl, kNoControlText},
        C{"get_Timeout", [&](Plugin& x) { return x.src->get_Timeout(&v); }, kNoControl, kNoControlText},
    });
    EXPECT_EQ(KvqSimObjects(), 1);  // only the fixture's object made a control
    EXPECT_EQ(q.dev->Initialize(0), S_OK);
    EXPECT_EQ(KvqSimObjects(), 2);
    // A second Initialize keeps the control it has.
    EXPECT_EQ(q.dev->Initialize(0), S_OK);
    EXPECT_EQ(KvqSimObjects(), 2);
    EXPECT_EQ(q.dev->Uninitialize(0), S_OK);
    // Uninitialize leaves the control in place; it goes away only with the release of the object
    // that holds it.
    EXPECT_EQ(KvqSimObjects(), 2);
    q.Release();
    EXPECT_EQ(KvqSimObjects(), 1);
}

// What opening each board model gives.
struct ModelCase {
    // Serves as the trace label and also as the name under which the board is added and opened, so
    // it has to differ from row to row.
    const char* what;
    long deviceType;
    // Edits the profile of the device type before the board is added, for rows that differ from
    // the plain model.
    std::function<void(KvqBoardProfile&)> change;
    // The mask is the full expected SupportedTypes, with the IMAGE_TYPE_DEFAULT bit included. The
    // default type is a single concrete type, and also the one in force right after the open.
    long mask, defaultType;
    long deviceCaps, sourceCaps;
    // Eight numbers, first for the width and then for the height: minimum, maximum, granularity,
    // default. The scale limits below follow the same order.
    FRAME_LIMITS frame;
    SCALE_LIMITS scale;
};

TEST_F(KvaqnTest, EachBoardModelOpensWithItsTypesLimitsAndCapabilities)
{
    const long D = IMAGE_TYPE_DEFAULT;
    // Minimum, maximum, granularity and default are all the native size, so 640 by 480 is the only
    // size that passes.
    const FRAME_LIMITS fixed = {640, 640, 640, 640, 480, 480, 480, 480};
    const FRAME_LIMITS variable = {16, 1024, 4, 640, 16, 768, 2, 480};
    const SCALE_LIMITS none = {100, 100, 100, 100, 100, 100, 100, 100};
    const SCALE_LIMITS board = {25, 100, 25, 100, 25, 100, 25, 100};
    // Expected for a variable-size board that cannot scale by itself. A granularity of 50 between
    // 50 and 100 leaves just half and full size.
    const SCALE_LIMITS halves = {50, 100, 50, 100, 50, 100, 50, 100};
    auto same = [](KvqBoardProfile&) {};
    // The rows with scaling expect source capabilities of 0x1CB, the others 0x1C9 or, without
    // property support, 0x1C1. Scaling is offered if the board does it or if its size is variable;
    // a fixed-size board without board scaling has none.
    const ModelCase cases[] = {
        {"KV4461", 42, same, D | 0x0F, 0x01, 1, 0x1C9, fixed, none},
        {"KV4461QS", 46, same, D | 0x0F, 0x01, 1, 0x1C9, fixed, none},
        {"KV4462", 44, same, D | 0x30, 0x10, 1, 0x1C9, fixed, none},
        {"KV4463", 45, same, D | 0x30, 0x10, 1, 0x1C9, fixed, none},
        {"KV4464", 32, same, D | 0x0F, 0x01, 1, 0x1C9, fixed, none},
        {"KV4465 with lines", 43, same, D | 0x03, 0x01, 3, 0x1C9, fixed, none},
        {"KV447X", 112, same, D | 0x3F, 0x01, 1, 0x1CB, variable, board},
        {"KV4470", 32896, same, D | 0x3F, 0x01, 1, 0x1CB, variable, board},
        {"fixed size, board scaling", 42, [](KvqBoardProfile& b) {
             // The limits are unlike the built-in ones on purpose: a minimum of 50, a maximum of
             // 200, steps of 10 and a default of 80. The check of get_HScale further down then
             // expects 80, which shows that the starting scale comes from the board and is not a
             // constant 100.
             b.hardwareScaling = 1;
             const long s[4] = {50, 200, 10, 80};
             memcpy(b.hScale, s, sizeof(s));
             memcpy(b.vScale, s, sizeof(s));
         }, D | 0x0F, 0x01, 1, 0x1CB, fixed, {50, 200, 10, 80, 50, 200, 10, 80}},
        {"variable size, no board scaling", 112, [](KvqBoardProfile& b) { b.hardwareScaling = 0; },
         D | 0x3F, 0x01, 1, 0x1CB, variable, halves},
        {"no property support", 44, [](KvqBoardProfile& b) { b.propertiesFlag = 0; }, D | 0x30, 0x10, 1, 0x1C1,
         fixed, none},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.what);
        KvqBoardProfile profile = Profile(c.deviceType);
        c.change(profile);
        KvqSimAddBoard(c.what, &profile);
        // On a failed open the streamed error text tells which step refused the board.
        ASSERT_EQ(p.Open(c.what), S_OK) << p.Text();
        EXPECT_EQ(p.Text(), kSucceeded);
        long v = 0;
        EXPECT_EQ(p.dev->get_DeviceCaps(&v), S_OK);
        EXPECT_EQ(v, c.deviceCaps);
        EXPECT_EQ(p.Get(&IImageSource::get_SourceCaps), c.sourceCaps);
        IMAGE_TYPE_INFO info = {};
        EXPECT_EQ(p.src->GetImageTypes(&info), S_OK);
        EXPECT_EQ(info.SupportedTypes, c.mask);
        EXPECT_EQ(info.DefaultType, c.defaultType);
        EXPECT_EQ(p.Get(&IImageSource::get_ImageType), c.defaultType);
        // Zeroed first, so that a field the call left unwritten shows up as a difference in the
        // memcmp of all the limits.
        FRAME_LIMITS f = {};
        EXPECT_EQ(p.src->GetFrameLimits(&f), S_OK);
        EXPECT_EQ(0, memcmp(&f, &c.frame, sizeof(f)));
        EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), c.frame.WidthDefault);
        EXPECT_EQ(p.Get(&IImageSource::get_FrameHeight), c.frame.HeightDefault);
        EXPECT_EQ(p.Get(&IImageSource::get_SourceCount), 2);
        EXPECT_EQ(p.Get(&IImageSource::get_Source), 0);
        // Boards without scaling answer GetScaleLimits with E_NOTIMPL, so there is nothing to
        // compare for them.
        if (c.sourceCaps & SRCCAP_SCALING) {
            SCALE_LIMITS s = {};
            EXPECT_EQ(p.src->GetScaleLimits(&s), S_OK);
            EXPECT_EQ(0, memcmp(&s, &c.scale, sizeof(s)));
            EXPECT_EQ(p.Get(&IImageSource::get_HScale), c.scale.HScaleDefault);
            EXPECT_EQ(p.Get(&IImageSource::get_VScale), c.scale.VScaleDefault);
        }
        EXPECT_EQ(KvqSimFrameCount(), 2) << "one frame per input";
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
        EXPECT_EQ(KvqSimBoardOpen(), 0);
        KvqSimClearLog();
    }
}

// Pins the exact calls and their order for a fixed-size and for a variable-size board. A change to
// the open sequence, even a harmless extra query, has to be reflected here and in the skip counts
// of the failure test that follows below.
TEST_F(KvaqnTest, OpenAsksTheBoardOnceAndDefinesAFramePerInput)
{
    KvqBoardProfile fixed = Profile(42);
    // Starts on the second input, so that the end of the sequence can show the return to it. With
    // input 0 that step would look no different from a leftover of the loop.
    fixed.currentInput = 1;
    KvqSimAddBoard("KV-A", &fixed);
    ASSERT_EQ(p.Open("KV-A"), S_OK);
    // Three phases: the queries, then select, board value and frame format for each input in turn,
    // and last the return to the input the board was on. Frame numbers start at 1, so input 1 owns
    // frame 2, the one activated at the end.
    EXPECT_EQ(TakeLog(), (Lines{
        "Open KV-A", "GetDeviceType", "GetInput", "QueryCapability 1 4", "QueryCapability 32 4",
        "QueryFeatureFlag 256 4", "QueryCapability 336 4",
        "QueryCapability 336 4", "GetNativeWidth", "GetNativeHeight",
        "IsFeatureSupported 4", "QueryCapability 336 4",
        "GetInputLineMask", "GetOutputLineMask",
        "SelectInput 0", "SetBoardValue132 0", "SetFrameFormat 0 0 640 480 100 100 0 0",
        "SelectInput 1", "SetBoardValue132 0", "SetFrameFormat 0 0 640 480 100 100 0 0",
        "SelectInput 1", "ActivateFrame 2"}));
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 1);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(TakeLog(), Lines{"Close"});

    KvqBoardProfile variable = Profile(112);
    variable.inputs = 1;
    KvqSimAddBoard("KV-B", &variable);
    ASSERT_EQ(p.Open("KV-B"), S_OK);
    // A variable-size board reads its limits by two 16-byte queries, four 32-bit longs each, in
    // place of the native width and height. As it scales by itself, the four scale limits are read
    // too. Its only input gets frame 3, because numbering goes on after the two frames of the
    // board closed before.
    EXPECT_EQ(TakeLog(), (Lines{
        "Open KV-B", "GetDeviceType", "GetInput", "QueryCapability 1 4", "QueryCapability 32 4",
        "QueryFeatureFlag 256 4", "QueryCapability 336 4",
        "QueryCapability 336 4", "QueryCapability 339 16", "QueryCapability 340 16",
        "IsFeatureSupported 4", "GetScaleLimit 0", "GetScaleLimit 1", "GetScaleLimit 3", "GetScaleLimit 2",
        "GetInputLineMask", "GetOutputLineMask",
        "SelectInput 0", "SetBoardValue132 0", "SetFrameFormat 0 0 640 480 100 100 0 1",
        "SelectInput 0", "ActivateFrame 3"}));
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// The type can be asked only after the board is open, so a refusal at this point has to undo that
// open. Exactly one Close is expected, and the plug-in itself must count as not open afterwards.
TEST_F(KvaqnTest, AnUnknownBoardTypeFailsTheOpenAndClosesTheBoard)
{
    AddBoard("KV-X", Profile(99));
    EXPECT_EQ(p.Open("KV-X"), E_FAIL);
    EXPECT_EQ(p.Text(), kBadDeviceIndexText);
    EXPECT_EQ(KvqSimBoardOpen(), 0);
    EXPECT_EQ(Count(TakeLog(), "Close"), 1);
    long v = 0;
    EXPECT_EQ(p.dev->get_DeviceCaps(&v), kNotOpen);
}

TEST_F(KvaqnTest, ControlFailuresDuringOpenPassTheTextAndCloseTheBoard)
{
    struct FailCase {
        const char* what;
        // The slot names the control method that is to fail, and skip is the number of calls to it
        // that still succeed before that.
        int slot, skip;
        HRESULT hr;
    };
    // The skip counts follow the logged open sequence of a variable-size board. QueryCapability is
    // asked for 1, 32, 336, 336, 339 and 340, so a skip of 2 fails the first 336 query and a skip
    // of 3 the second. The same query thus gives kControlError in one step and E_FAIL in the
    // other, where the limits are being read.
    const FailCase cases[] = {
        {"Open", kOpen, 0, kControlError},
        {"GetDeviceType", kGetDeviceType, 0, kControlError},
        {"GetInput", kGetInput, 0, kControlError},
        {"source count", kQueryCapability, 0, kControlError},
        {"variable size", kQueryCapability, 2, kControlError},
        {"feature flag", kQueryFeatureFlag, 0, kControlError},
        {"frame limits", kQueryCapability, 3, E_FAIL},
        {"hardware scaling", kIsFeatureSupported, 0, E_FAIL},
        {"scale limit", kGetScaleLimit, 2, E_FAIL},
    };
    // Type 112 is needed because its open reaches every step in the table; the plain fixed-size
    // board asks for no scale limits.
    AddBoard("KV-B", Profile(112));
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A text of its own for each row proves that the message came from the failing call and
        // was not left over from the row before.
        const std::string text = std::string("Board failure at ") + c.what;
        KvqSimFailCall(c.slot, c.skip, text.c_str());
        EXPECT_EQ(p.Open("KV-B"), c.hr);
        EXPECT_EQ(p.Text(), text);
        // Whatever step fails, nothing may remain: the board is closed, no frame is defined and
        // the plug-in reports not open. Otherwise the next row could not open the same board.
        EXPECT_EQ(KvqSimBoardOpen(), 0);
        EXPECT_EQ(KvqSimFrameCount(), 0);
        long v = 0;
        EXPECT_EQ(p.dev->get_DeviceCaps(&v), kNotOpen);
        KvqSimClearLog();
    }
    // An empty text of the control is passed on as it is.
    KvqSimFailCall(kOpen, 0, "");
    EXPECT_EQ(p.Open("KV-B"), kControlError);
    EXPECT_EQ(p.Text(), "");
    // And the board opens when nothing fails.
    EXPECT_EQ(p.Open("KV-B"), S_OK);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnTest, InputCountAndCurrentInputAreChecked)
{
    // No inputs, or more than a board carries (each would be selected and
    // applied at the open: a count of LONG_MAX would hang the host).
    for (long inputs : {0L, -1L, 257L, LONG_MAX}) {
        KvqBoardProfile odd = Profile(42);
        odd.inputs = inputs;
        KvqSimAddBoard("KV-odd", &odd);
        EXPECT_EQ(p.Open("KV-odd"), kOutOfRange) << inputs;
        EXPECT_EQ(p.Text(), kOutOfRangeText);
        EXPECT_EQ(KvqSimBoardOpen(), 0);
    }

    KvqBoardProfile beyond = Profile(42);
    beyond.inputs = 3;
    // Input 7 does not exist among inputs 0 to 2. The open does not fail for that but falls back
    // to input 0.
    beyond.currentInput = 7;
    KvqSimAddBoard("KV-beyond", &beyond);
    ASSERT_EQ(p.Open("KV-beyond"), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 0);
    const Lines log = TakeLog();
    // Guards the index size() - 2 below, which would wrap round to a huge number for a shorter
    // log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "SelectInput 0");
    // Frame 1 also shows that the refused opens above defined no frames, since frame numbers go on
    // counting from one open to the next.
    EXPECT_EQ(log.back(), "ActivateFrame 1");
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);

    KvqBoardProfile most = Profile(42);
    // The largest accepted count; 257 was refused above.
    most.inputs = 256;
    KvqSimAddBoard("KV-most", &most);
    ASSERT_EQ(p.Open("KV-most"), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_SourceCount), 256);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// One non-zero mask is enough to report digital I/O, as the row with no input lines and output
// mask 0x01 shows. Masks that share bits, such as 0xFF and 0x0F, count as well.
TEST_F(KvaqnTest, LineMasksGiveTheDigitalIoCapability)
{
    struct LineCase {
        long in, out;
        bool fail;
        long deviceCaps;
    };
    // The last row repeats the masks of the first but fails the read, so the drop from 3 to 1 can
    // only come from the failure.
    const LineCase cases[] = {
        {0x0F, 0xF0, false, 3}, {0xFF, 0x0F, false, 3}, {0, 0x01, false, 3},
        {0, 0, false, 1}, {0x0F, 0xF0, true, 1},
    };
    for (const LineCase& c : cases) {
        KvqBoardProfile b = Profile(44);
        b.inputLineMask = c.in;
        b.outputLineMask = c.out;
        // Adding a board under a name already in use puts the new profile in force, which lets the
        // rows share one name.
        KvqSimAddBoard("KV-D", &b);
        if (c.fail) KvqSimFailCall(kGetOutputLineMask, 0, "no lines");
        // Masks that cannot be read leave a working board without digital I/O.
        ASSERT_EQ(p.Open("KV-D"), S_OK);
        // The text "no lines" of the swallowed failure must not remain as the last error of an
        // open that succeeded.
        EXPECT_EQ(p.Text(), kSucceeded);
        long caps = 0;
        EXPECT_EQ(p.dev->get_DeviceCaps(&caps), S_OK);
        EXPECT_EQ(caps, c.deviceCaps) << c.in << " " << c.out;
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    }
}

TEST_F(KvaqnTest, FrameSizeIsCheckedAgainstTheLimits)
{
    OpenBoard("KV-B", Profile(112));  // width 16..1024 by 4, height 16..768 by 2
    struct SizeCase {
        // Chooses whether the row goes through the width or the height property.
        bool width;
        long value;
        HRESULT hr;
        const char* text;
    };
    // The range is tested before the granularity: 15 and 769 break both rules and give
    // kOutOfRange. 1028 is a multiple of 4 but above 1024, and 642 leaves a remainder of 2 when
    // divided by 4. The limits 16 and 1024 are themselves allowed.
    const SizeCase cases[] = {
        {true, 15, kOutOfRange, kOutOfRangeText}, {true, 1028, kOutOfRange, kOutOfRangeText},
        {true, 642, kBadGranularity, kBadGranularityText}, {true, 16, S_OK, kSucceeded},
        {true, 1024, S_OK, kSucceeded}, {false, 14, kOutOfRange, kOutOfRangeText},
        {false, 769, kOutOfRange, kOutOfRangeText}, {false, 101, kBadGranularity, kBadGranularityText},
        {false, 100, S_OK, kSucceeded},
    };
    for (const SizeCase& c : cases) {
        // Read before the call, so that a refused value can be shown to leave the old size in
        // place.
        const long before = p.Get(c.width ? &IImageSource::get_FrameWidth : &IImageSource::get_FrameHeight);
        EXPECT_EQ(c.width ? p.src->put_FrameWidth(c.value) : p.src->put_FrameHeight(c.value), c.hr) << c.value;
        EXPECT_EQ(p.Text(), c.text);
        const long after = p.Get(c.width ? &IImageSource::get_FrameWidth : &IImageSource::get_FrameHeight);
        EXPECT_EQ(after, c.hr == S_OK ? c.value : before);
    }
    // Nothing reaches the control until a frame is taken.
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);

    // A fixed-size board takes only its native size.
    OpenBoard("KV-A", Profile(42));
    EXPECT_EQ(p.src->put_FrameWidth(640), S_OK);
    // Here 636 fails by range and not by granularity, because the minimum is already 640.
    EXPECT_EQ(p.src->put_FrameWidth(636), kOutOfRange);
    EXPECT_EQ(p.src->put_FrameHeight(480), S_OK);
    EXPECT_EQ(p.src->put_FrameHeight(482), kOutOfRange);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnTest, ScalesAndOutputSizes)
{
    KvqBoardProfile b = Profile(112);
    b.hardwareScaling = 0;  // scales 50..100 by 50, width minimum 16
    OpenBoard("KV-B", b);
    struct ScaleCase {
        long width;
        long percent;
        HRESULT hr;
        // The scale and output width in force after the call; for a refused row these are the
        // values from before it.
        long scale, outWidth;
    };
    // The output width is width times percent over 100, rounded down to a multiple of the width
    // granularity of 4: 100 at 50 gives 50 and then 48. A percentage must be a multiple of 50, so
    // 30 is refused, while 150 passes although the maximum is 100.
    const ScaleCase cases[] = {
        {640, 50, S_OK, 50, 320},
        {100, 50, S_OK, 50, 48},
        {100, 100, S_OK, 100, 100},
        {100, 30, kBadGranularity, 100, 100},
        // Half of 20 is below the minimum of 16: nothing changes.
        {20, 50, kOutOfRange, 100, 20},
        // The scale limits themselves are not checked.
        {200, 150, S_OK, 150, 300},
        {64, 500, S_OK, 500, 320},
    };
    for (const ScaleCase& c : cases) {
        // Back to full scale before the width is set, as the row before may have left another
        // scale. The refused rows rely on this when they expect 100.
        ASSERT_EQ(p.src->put_HScale(100), S_OK);
        ASSERT_EQ(p.src->put_FrameWidth(c.width), S_OK);
        EXPECT_EQ(p.src->put_HScale(c.percent), c.hr) << c.width << " at " << c.percent;
        EXPECT_EQ(p.Get(&IImageSource::get_HScale), c.scale);
        EXPECT_EQ(p.Get(&IImageSource::get_OutputWidth), c.outWidth);
    }
    ASSERT_EQ(p.src->put_FrameHeight(102), S_OK);
    EXPECT_EQ(p.src->put_VScale(50), S_OK);
    // Half of 102 stays 51, although frame heights go in steps of 2. Unlike the output width, the
    // output height is not rounded to the granularity.
    EXPECT_EQ(p.Get(&IImageSource::get_OutputHeight), 51);
    EXPECT_EQ(p.src->put_VScale(150), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_OutputHeight), 153);
    ASSERT_EQ(p.src->put_VScale(100), S_OK);
    ASSERT_EQ(p.src->put_FrameHeight(30), S_OK);
    // Half of 30 is 15, just below the minimum height of 16, so the scale stays at 100.
    EXPECT_EQ(p.src->put_VScale(50), kOutOfRange);
    EXPECT_EQ(p.Text(), kOutOfRangeText);
    EXPECT_EQ(p.Get(&IImageSource::get_VScale), 100);
    // Sizes and scales are only kept in the plug-in at this stage; none of the calls above reached
    // the control.
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnTest, ImageTypeChoice)
{
    OpenBoard("KV-C", Profile(44));  // RGB24 and HSL24, default RGB24
    EXPECT_EQ(p.src->put_ImageType(IMAGE_TYPE_HSL24), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_HSL24);
    EXPECT_EQ(p.src->put_ImageType(IMAGE_TYPE_DEFAULT), S_OK);
    // IMAGE_TYPE_DEFAULT is turned into the concrete default of the board when it is set, so it is
    // never what get_ImageType gives back here.
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_RGB24);
    // Types this board does not offer, and 0, which names no type. They are refused as not
    // supported rather than as out of range, and the current type stays.
    for (long refused : {long(IMAGE_TYPE_GRAY8), long(IMAGE_TYPE_BINARY), 0L}) {
        EXPECT_EQ(p.src->put_ImageType(refused), E_NOTIMPL) << refused;
        EXPECT_EQ(p.Text(), kNotSupportedText);
    }
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_RGB24);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnTest, SourceSelection)
{
    KvqBoardProfile b = Profile(42);
    b.inputs = 3;
    OpenBoard("KV-A", b);  // frames 1, 2, 3 for inputs 0, 1, 2
    KvqSimAcceptAnyInput(1);

    // Choosing the input already in use succeeds without any call to the control.
    EXPECT_EQ(p.src->put_Source(0), S_OK);
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(p.src->put_Source(2), S_OK);
    // The frame number is the input index plus one on a freshly added first board: input 2 owns
    // frame 3. The input is selected before its frame is activated.
    EXPECT_EQ(TakeLog(), (Lines{"SelectInput 2", "ActivateFrame 3"}));
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 2);

    // An index outside the inputs is refused before the control sees it.
    for (long bad : {3L, -1L, 100L}) {
        EXPECT_EQ(p.src->put_Source(bad), kOutOfRange) << bad;
        EXPECT_EQ(p.Text(), kOutOfRangeText);
    }
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 2);

    // If the selection itself fails, the plug-in stays on the old input.
    KvqSimFailCall(kSelectInput, 0, "no such input now");
    EXPECT_EQ(p.src->put_Source(1), kControlError);
    EXPECT_EQ(p.Text(), "no such input now");
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 2);

    // This failure comes one step later, when input 1 is already selected. The call reports an
    // error, yet the current source is 1 and no longer 2. Code that handles an error of put_Source
    // cannot assume that the old input is still in use.
    KvqSimFailCall(kActivateFrame, 0, "frame busy");
    EXPECT_EQ(p.src->put_Source(1), kControlError);
    EXPECT_EQ(p.Text(), "frame busy");
    EXPECT_EQ(p.Get(&IImageSource::get_Source), 1);
    // Each input keeps its own settings.
    EXPECT_EQ(p.Get(&IImageSource::get_FrameWidth), 640);
    EXPECT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY16), S_OK);
    // Going to input 0 and back shows that the type set on input 1 neither spreads to the other
    // input nor is lost by the switch.
    EXPECT_EQ(p.src->put_Source(0), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY8);
    EXPECT_EQ(p.src->put_Source(1), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY16);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnTest, TimeoutGoesToTheControl)
{
    OpenBoard("KV-A", Profile(42));
    EXPECT_EQ(p.src->put_Timeout(2500), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_Timeout), 2500);
    // The plug-in keeps no copy of the timeout: reading it back asks the control again.
    EXPECT_EQ(TakeLog(), (Lines{"SetTimeout 2500", "GetTimeout"}));
    KvqSimFailCall(kGetTimeout, 0, "timer broken");
    long v = 7;
    EXPECT_EQ(p.src->get_Timeout(&v), kControlError);
    // A failed read leaves the caller's variable as it was.
    EXPECT_EQ(v, 7);
    EXPECT_EQ(p.Text(), "timer broken");
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnTest, LiveVideoIsPaintedByTheControl)
{
    TestWindow window(64, 48);
    OpenBoard("KV-A", Profile(42));
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY16), S_OK);
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    // The frame is released before its format is set anew, and passthrough begins only after the
    // frame has been acquired.
    EXPECT_EQ(TakeLog(), (Lines{"ReleaseFrame 1", "SetFrameFormat 0 0 640 480 100 100 0 0", "Acquire 1 3 0",
                                "StartPassthrough 3 4"}));
    EXPECT_EQ(KvqSimLiveWindow(), window.Handle());
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), kLiveRunning);
    EXPECT_EQ(p.Text(), kLiveRunningText);

    // A stop that fails leaves live video marked as running, so a new start is still refused and
    // the stop can be tried again, as happens next.
    KvqSimFailCall(kStopPassthrough, 0, "cannot stop");
    EXPECT_EQ(p.src->StopLiveVideo(), kControlError);
    EXPECT_EQ(p.Text(), "cannot stop");
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), kLiveRunning);
    KvqSimClearLog();
    EXPECT_EQ(p.src->StopLiveVideo(), S_OK);
    EXPECT_EQ(TakeLog(), Lines{"StopPassthrough"});
    EXPECT_EQ(KvqSimLiveWindow(), nullptr);
    EXPECT_EQ(p.src->StopLiveVideo(), kLiveNotRunning);
    EXPECT_EQ(p.Text(), kLiveNotRunningText);

    // Closing while live video runs stops it first.
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK);
    KvqSimClearLog();
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    // The stop has to come before the close, while the board is still there to take it.
    EXPECT_EQ(TakeLog(), (Lines{"StopPassthrough", "Close"}));
    EXPECT_EQ(KvqSimLiveWindow(), nullptr);
}

TEST_F(KvaqnTest, LiveVideoStartFailures)
{
    TestWindow window(64, 48);
    OpenBoard("KV-A", Profile(42));
    // Passthrough is the last step of the start. If it fails, live video must not be marked as
    // running, which the refused stop below confirms.
    KvqSimFailCall(kStartPassthrough, 0, "no overlay");
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), kControlError);
    EXPECT_EQ(p.Text(), "no overlay");
    EXPECT_EQ(p.src->StopLiveVideo(), kLiveNotRunning);
    // A record that cannot be applied fails with its text and E_FAIL.
    ASSERT_EQ(p.src->put_ImageType(IMAGE_TYPE_GRAY8 | IMAGE_TYPE_GRAY16), S_OK);
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), E_FAIL);
    EXPECT_EQ(p.Text(), kBadImageIndexText);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnTest, CloseFailureKeepsTheDeviceOpen)
{
    OpenBoard("KV-A", Profile(42));
    // Only a failure of the close call itself keeps the device open. The plug-in goes on
    // answering, and a second close succeeds.
    KvqSimFailCall(kClose, 0, "board busy");
    EXPECT_EQ(p.dev->CloseDevice(), kControlError);
    EXPECT_EQ(p.Text(), "board busy");
    long v = 0;
    EXPECT_EQ(p.dev->get_DeviceCaps(&v), S_OK);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    // The board can be opened again, from its defaults.
    ASSERT_EQ(p.Open("KV-A"), S_OK);
    EXPECT_EQ(p.Get(&IImageSource::get_ImageType), IMAGE_TYPE_GRAY8);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

TEST_F(KvaqnTest, ReleaseWhileOpenStopsLiveVideoAndClosesTheBoard)
{
    TestWindow window(64, 48);
    OpenBoard("KV-A", Profile(42));
    ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK);
    KvqSimClearLog();
    p.Release();
    EXPECT_EQ(TakeLog(), (Lines{"StopPassthrough", "Close"}));
    EXPECT_EQ(KvqSimBoardOpen(), 0);
    EXPECT_EQ(KvqSimObjects(), 0);
}

// Live video that could not be stopped at the close does not outlive the
// board: opened again, live video starts.
TEST_F(KvaqnTest, LiveVideoFlagEndsWithTheClose)
{
    TestWindow window(64, 48);
    OpenBoard("KV-A", Profile(42));
    ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK);
    // CloseDevice goes on past a failed stop and succeeds, whereas StopLiveVideo reports the same
    // failure and keeps the running mark.
    KvqSimFailCall(kStopPassthrough, 0, "cannot stop");
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(KvqSimBoardOpen(), 0);
    ASSERT_EQ(p.Open("KV-A"), S_OK);
    // The mark was cleared by the close although the stop had failed; otherwise the start below
    // would give kLiveRunning.
    EXPECT_EQ(p.src->StopLiveVideo(), kLiveNotRunning);
    EXPECT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK) << p.Text();
    EXPECT_EQ(KvqSimLiveWindow(), window.Handle());
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
}

// Scale increments the control answers below 1 set no granularity, and no
// answer makes a check divide by 0 or LONG_MIN by -1 (which would end the
// host's process), neither in the setters nor in a loaded file.
TEST_F(KvaqnTest, ScaleIncrementsOfAnyAnswerAreCheckedSafely)
{
    struct Case {
        // Used as the step of both scales and of the frame height.
        long increment;
        HRESULT half, minimum;  // put_HScale(50), put_HScale(LONG_MIN)
    };
    // With a step below 1 only the resulting size is tested, so 50 passes and LONG_MIN ends out of
    // range. With LONG_MAX the remainder decides: 50 leaves 50, and LONG_MIN, which is -LONG_MAX -
    // 1, leaves -1. Neither is 0, so both fail on granularity before any size is worked out.
    const Case cases[] = {
        {0, S_OK, kOutOfRange},
        {-1, S_OK, kOutOfRange},
        {LONG_MIN, S_OK, kOutOfRange},
        {LONG_MAX, kBadGranularity, kBadGranularity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.increment);
        KvqBoardProfile b = Profile(112);
        // Element 2 of a limits array is the step; the other elements keep the values of the
        // profile.
        b.hScale[2] = b.vScale[2] = c.increment;
        b.height[2] = c.increment;
        OpenBoard("KV-B", b);
        EXPECT_EQ(p.src->put_HScale(LONG_MIN), c.minimum);
        EXPECT_EQ(p.src->put_VScale(LONG_MIN), c.minimum);
        EXPECT_EQ(p.src->put_HScale(50), c.half);
        // 240 lies within 16 to 768, so only the step can refuse it, and 240 is no multiple of
        // LONG_MAX.
        EXPECT_EQ(p.src->put_FrameHeight(240), c.increment < 1 ? S_OK : kBadGranularity);
        // A settings file with a scale of LONG_MIN is refused.
        MemoryStream* saved = MemoryStream::Create();
        ASSERT_EQ(p.src->SaveSettings(saved), S_OK);
        // The bytes are copied out before the stream is released, since they are changed and then
        // loaded through a second stream.
        std::vector<uint8_t> bytes = saved->Data();
        saved->Release();
        // LONG_MIN fits because long has 32 bits on Windows.
        const int32_t scale = LONG_MIN;
        // Overwrites four bytes at offset 60 of the saved settings. memcpy is used because the
        // byte buffer is not an array of integers.
        memcpy(bytes.data() + 44 + 16, &scale, 4);
        MemoryStream* in = MemoryStream::Create();
        in->SetData(bytes);
        EXPECT_NE(p.src->LoadSettings(in), S_OK);
        in->Release();
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
        KvqSimReset();
    }
}
