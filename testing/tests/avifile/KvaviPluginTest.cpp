// KvaviPlugin through its registered DLL, driven in the host's call order:
// registration, guards, results and texts, grab order over ffmpeg-made files
// compared with ffmpeg's decode, refused files, settings streams.
#include <gtest/gtest.h>
#include "KvaviTestSupport.h"
#include "ComEnvironment.h"
#include "CallTable.h"
#include "FileSourceRoundTrip.h"

using namespace kvavitest;

namespace {

// These texts are compared character for character, spelling included, with the string table
// inside the DLL and with what the plug-in returns after a call. A changed letter here must match
// the DLL's resources, or the string table test fails for that id.
const char kNotSupported[] = "The invoked method is not supported.";
const char kNull[] = "One or more of the supplied pointer arguments was NULL.";
const char kBadId[] = "The supplied device id is invalid.";
const char kAlreadyOpen[] = "A device is already open. Please close the open device.";
const char kNotOpen[] = "A device is not currently open.";
const char kBadType[] = "The supplied image type is not supported.";
const char kBadWindow[] = "The supplied window handle is invalid.";
const char kOutOfRange[] = "The value of the argument is out of range.";
const char kNotRunning[] = "Live video is not currently runing.";

using host::CheckCalls;
using host::RegValue;

}  // namespace

// Checks the registration from three sides: the class is listed among the plug-in classes, the
// registered type library describes it, and the registry keys lead from ProgID to CLSID and back.
// Creating objects at the end shows that those keys really lead to a working class.
TEST(KvaviRegistration, CategoryTypeLibraryProgIdsAndKeys)
{
    bool found = false;
    // The result is or-ed over the whole list, so neither the position of the class nor other
    // registered plug-ins matter.
    for (const CLSID& c : host::PluginClasses()) found = found || IsEqualCLSID(c, CLSID_Kvavi);
    EXPECT_TRUE(found);

    // LoadRegTypeLib finds the library through the registry by its id and version 1.0, so S_OK
    // here proves that the type library is registered and not merely present on disk.
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_Kvavi, 1, 0, 0, &lib), S_OK);
    BSTR name = nullptr, doc = nullptr;
    // Member id -1 is MEMBERID_NIL and asks for the name and description of the library itself
    // instead of one of its types. Both strings belong to the caller, hence the two SysFreeString
    // calls.
    ASSERT_EQ(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(host::Narrow(name), "KVAVIPLUGINLib");
    EXPECT_EQ(host::Narrow(doc), "KVAVI Device Manager Plugin V1.0");
    SysFreeString(name);
    SysFreeString(doc);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Kvavi, &info), S_OK);
    // The TYPEATTR is owned by the type info that returned it. It has to go back through
    // ReleaseTypeAttr on the same object before that object is released, so keep the order of the
    // three release calls below.
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // The type library also names IDigitalIO for the class.
    ASSERT_EQ(attr->cImplTypes, 4);
    std::vector<std::string> names;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        // An implemented interface is reached in two steps: its index gives a reference handle,
        // and the handle gives the type info that knows the name. Each pass frees its own string
        // and interface, so nothing is carried over to the next index.
        HREFTYPE ref = 0;
        ITypeInfo* itf = nullptr;
        BSTR n = nullptr;
        ASSERT_EQ(info->GetRefTypeOfImplType(i, &ref), S_OK);
        ASSERT_EQ(info->GetRefTypeInfo(ref, &itf), S_OK);
        itf->GetDocumentation(MEMBERID_NIL, &n, nullptr, nullptr, nullptr);
        names.push_back(host::Narrow(n));
        SysFreeString(n);
        itf->Release();
    }
    // The vector comparison also fixes the order in which the coclass lists its interfaces, so
    // reordering them in the type library fails here even if the set stays the same.
    EXPECT_EQ(names, (std::vector<std::string>{"IDevicePlugin", "IPluginErrorText", "IImageSource", "IDigitalIO"}));
    info->ReleaseTypeAttr(attr);
    info->Release();
    lib->Release();

    // Values that hold a GUID are compared without regard to case, because the same GUID may be
    // written with upper or lower case hex digits; the type library id below is itself spelled
    // with a small d. The other values must match exactly.
    const std::string clsid = "{548B5998-8DCB-11D5-80EF-00C04FA043FB}";
    EXPECT_EQ(RegValue("KvaviPlugin.KvaviPluginImpl.1"), "KVAVI Device Manager Plugin");
    EXPECT_EQ(RegValue("KvaviPlugin.KvaviPluginImpl"), "KVAVI Device Manager Plugin");
    EXPECT_EQ(RegValue("KvaviPlugin.KvaviPluginImpl\\CurVer"), "KvaviPlugin.KvaviPluginImpl.1");
    EXPECT_STRCASEEQ(RegValue("KvaviPlugin.KvaviPluginImpl\\CLSID").c_str(), clsid.c_str());
    EXPECT_EQ(RegValue("CLSID\\" + clsid), "KVAVI Device Manager Plugin");
    EXPECT_EQ(RegValue("CLSID\\" + clsid + "\\ProgID"), "KvaviPlugin.KvaviPluginImpl.1");
    EXPECT_EQ(RegValue("CLSID\\" + clsid + "\\VersionIndependentProgID"), "KvaviPlugin.KvaviPluginImpl");
    EXPECT_EQ(RegValue("CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // Only the file name is searched for, since the stored server path depends on where the DLL
    // was registered. The search is case sensitive, and a missing key would give no match and fail
    // as well.
    EXPECT_NE(RegValue("CLSID\\" + clsid + "\\InprocServer32").find("KvaviPlugin.dll"), std::string::npos);
    EXPECT_STRCASEEQ(RegValue("CLSID\\" + clsid + "\\TypeLib").c_str(), "{548B5997-8DCB-11d5-80EF-00C04FA043FB}");

    // Both the version-independent ProgID and the versioned one must create an object. The pointer
    // is declared inside the loop, so each object is released before the next one is made.
    for (const wchar_t* progId : {L"KvaviPlugin.KvaviPluginImpl", L"KvaviPlugin.KvaviPluginImpl.1"}) {
        ComPtr<IDevicePlugin> p;
        EXPECT_EQ(host::CreateByProgId(progId, p), S_OK);
    }
    // The COM map holds only the three interfaces, whatever the type library names.
    ComPtr<IDevicePlugin> p;
    ASSERT_EQ(host::Create(CLSID_Kvavi, p), S_OK);
    ComPtr<IDigitalIO> dio;
    EXPECT_EQ(p.As(IID_IDigitalIO, dio), E_NOINTERFACE);
}

TEST(KvaviRegistration, StringTableHoldsTheStatusTexts)
{
    // As a data file the module is mapped for its resources only; its DllMain does not run and no
    // COM registration is involved. That is enough for LoadStringA.
    HMODULE dll = LoadLibraryExA("KvaviPlugin.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(dll, nullptr);
    // The resource id of a status text is also the number given to Itf for the matching result.
    // For example, a call on a closed device returns Itf(205), and its text is entry 205,
    // kNotOpen. New status codes need both halves kept in step.
    const std::pair<UINT, const char*> texts[] = {
        {100, "KvaviPlugin"},
        {200, kSucceeded},
        {201, kNotSupported},
        {202, kNull},
        {203, kBadId},
        {204, kAlreadyOpen},
        {205, kNotOpen},
        {206, kBadFormat},
        {207, "An error occurred while trying to read a frame from the current AVI file."},
        {208, kNoFile},
        {209, kCannotOpen},
        {210, kBadType},
        {211, kBadWindow},
        {212, kStreamWrite},
        {213, kStreamRead},
        {214, kOutOfRange},
        {215, "The granularity of the argument is invalid."},
        {216, "The dimensions of the AVI frame could not be determined."},
        {217, "The type of the AVI frame could not be determined."},
        {218, "The number of frames in the AVI could not be determined."},
        {219, "Live video is currently running."},
        {220, kNotRunning},
        {221, "There are not enought resources to perform the requested operation."},
    };
    for (const auto& t : texts) {
        // The buffer is cleared for each entry, so an id without a string compares as an empty
        // text and cannot pass on what the previous entry left. The id is printed on a mismatch,
        // and the remaining entries are still checked.
        char buf[512] = {};
        LoadStringA(dll, t.first, buf, sizeof(buf));
        EXPECT_STREQ(buf, t.second) << t.first;
    }
    char buf[512] = {};
    EXPECT_EQ(LoadStringA(dll, 222, buf, sizeof(buf)), 0) << "no pass-through text";
    FreeLibrary(dll);
}

// Walks the whole interface on one plug-in whose device stays closed until the last rows, so the
// row order matters: rows added after OpenDevice would see an open device. The table also fixes
// which guard comes first. get_ImageType with a null pointer answers 202, so it looks at the
// pointer before the device, while GrabFrame with two nulls answers 205, so it looks at the device
// first.
TEST(KvaviGuards, BeforeTheDeviceIsOpen)
{
    Plugin p;
    // Initialize is not needed for anything; it only sets the success text.
    ASSERT_EQ(p.Create(false, false), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    // The locals are shared by the rows and captured by reference, so they must outlive the
    // CheckCalls call. A value left by one row is still there in the next unless the row sets it
    // itself.
    long v = 0;
    BSTR b = nullptr;
    std::vector<uint8_t> buf(16);
    SYSTEMTIME t;
    IMAGE_TYPE_INFO info;
    FRAME_LIMITS limits;
    const HRESULT notOpen = Itf(205), null = Itf(202);
    CheckCalls(p, {
        {"Initialize", [](Plugin& q) { return q.dev->Initialize(0); }, S_OK, kSucceeded},
        {"Uninitialize", [](Plugin& q) { return q.dev->Uninitialize(0); }, S_OK, kSucceeded},
        {"FamilyName", [&](Plugin& q) { Bstr n; HRESULT hr = q.dev->get_FamilyName(n.Put());
                                         EXPECT_EQ(host::Narrow(n), "KV-AVI File Reader"); return hr; }, S_OK, kSucceeded},
        {"FamilyName null", [](Plugin& q) { return q.dev->get_FamilyName(nullptr); }, null, kNull},
        {"DeviceCount", [&](Plugin& q) { HRESULT hr = q.dev->get_DeviceCount(&v); EXPECT_EQ(v, 1); return hr; }, S_OK, kSucceeded},
        {"DeviceCount null", [](Plugin& q) { return q.dev->get_DeviceCount(nullptr); }, null, kNull},
        {"DeviceName", [&](Plugin& q) { Bstr n; HRESULT hr = q.dev->GetDeviceName(n.Put(), 0);
                                         EXPECT_EQ(host::Narrow(n), "AVI File"); return hr; }, S_OK, kSucceeded},
        {"DeviceName null", [](Plugin& q) { return q.dev->GetDeviceName(nullptr, 0); }, null, kNull},
        {"DeviceName -1", [&](Plugin& q) { b = reinterpret_cast<BSTR>(8); HRESULT hr = q.dev->GetDeviceName(&b, -1);
                                            // The value 8 is only a marker and is neither
                                            // dereferenced nor freed. Finding it unchanged shows
                                            // that a refused device index leaves the out argument
                                            // untouched; the next row sets b back to null.
                                            EXPECT_EQ(b, reinterpret_cast<BSTR>(8)); return hr; }, Itf(203), kBadId},
        {"DeviceName 1", [&](Plugin& q) { b = nullptr; return q.dev->GetDeviceName(&b, 1); }, Itf(203), kBadId},
        {"DeviceCaps", [&](Plugin& q) { return q.dev->get_DeviceCaps(&v); }, notOpen, kNotOpen},
        {"CloseDevice", [](Plugin& q) { return q.dev->CloseDevice(); }, notOpen, kNotOpen},
        {"SourceCaps", [&](Plugin& q) { return q.src->get_SourceCaps(&v); }, notOpen, kNotOpen},
        {"GrabFrame", [&](Plugin& q) { return q.src->GrabFrame(buf.data(), &t); }, notOpen, kNotOpen},
        {"GrabFrame nulls", [&](Plugin& q) { return q.src->GrabFrame(nullptr, nullptr); }, notOpen, kNotOpen},
        {"get_ImageType null first", [](Plugin& q) { return q.src->get_ImageType(nullptr); }, null, kNull},
        {"get_ImageType", [&](Plugin& q) { return q.src->get_ImageType(&v); }, notOpen, kNotOpen},
        {"put_ImageType", [](Plugin& q) { return q.src->put_ImageType(IMAGE_TYPE_GRAY8); }, notOpen, kNotOpen},
        {"GetImageTypes null first", [](Plugin& q) { return q.src->GetImageTypes(nullptr); }, null, kNull},
        {"GetImageTypes", [&](Plugin& q) { return q.src->GetImageTypes(&info); }, notOpen, kNotOpen},
        {"get_Source", [&](Plugin& q) { return q.src->get_Source(&v); }, notOpen, kNotOpen},
        {"put_Source", [](Plugin& q) { return q.src->put_Source(0); }, notOpen, kNotOpen},
        {"get_SourceCount", [&](Plugin& q) { return q.src->get_SourceCount(&v); }, notOpen, kNotOpen},
        {"get_FrameWidth null first", [](Plugin& q) { return q.src->get_FrameWidth(nullptr); }, null, kNull},
        {"get_FrameWidth", [&](Plugin& q) { return q.src->get_FrameWidth(&v); }, notOpen, kNotOpen},
        {"put_FrameWidth", [](Plugin& q) { return q.src->put_FrameWidth(64); }, notOpen, kNotOpen},
        {"get_FrameHeight", [&](Plugin& q) { return q.src->get_FrameHeight(&v); }, notOpen, kNotOpen},
        {"put_FrameHeight", [](Plugin& q) { return q.src->put_FrameHeight(48); }, notOpen, kNotOpen},
        {"GetFrameLimits", [&](Plugin& q) { return q.src->GetFrameLimits(&limits); }, notOpen, kNotOpen},
        {"StartLiveVideo", [](Plugin& q) { return q.src->StartLiveVideo(GetDesktopWindow()); }, notOpen, kNotOpen},
        {"StopLiveVideo", [](Plugin& q) { return q.src->StopLiveVideo(); }, notOpen, kNotOpen},
        {"SaveSettings", [](Plugin& q) { return q.src->SaveSettings(nullptr); }, notOpen, kNotOpen},
        {"LoadSettings", [](Plugin& q) { return q.src->LoadSettings(nullptr); }, notOpen, kNotOpen},
        {"SettingsFileExtension", [&](Plugin& q) { return q.src->get_SettingsFileExtension(&b); }, notOpen, kNotOpen},
        {"SettingsFileDescription", [&](Plugin& q) { return q.src->get_SettingsFileDescription(&b); }, notOpen, kNotOpen},
        {"Reserved4", [&](Plugin& q) { return q.err->Reserved4(&v); }, S_OK, kSucceeded},
        {"Reserved4 null", [](Plugin& q) { return q.err->Reserved4(nullptr); }, null, kNull},
        {"Reserved5", [&](Plugin& q) { return q.err->Reserved5(&v); }, S_OK, kSucceeded},
        {"Reserved5 null", [](Plugin& q) { return q.err->Reserved5(nullptr); }, null, kNull},
        {"GetLastErrorText null", [](Plugin& q) { return q.err->GetLastErrorText(nullptr); }, null, kNull},
        {"OpenDevice null", [](Plugin& q) { return q.dev->OpenDevice(nullptr); }, null, kNull},
        {"OpenDevice", [](Plugin& q) { return q.dev->OpenDevice(Bstr(L"any name").Get()); }, S_OK, kSucceeded},
        {"OpenDevice again", [](Plugin& q) { return q.dev->OpenDevice(Bstr(L"AVI File").Get()); }, Itf(204), kAlreadyOpen},
    });
}

// The second stage of the guards: the device is open but no file is. Calls that need frame data
// answer 208, while the capabilities and the source number work without a file. Null pointers are
// still caught first, so GrabFrame with a null buffer gives 202 and not 208. CloseDevice has to
// stay the last row, as the rows before it need the open device.
TEST(KvaviGuards, OpenDeviceWithoutAFile)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    // The start value is one that no getter here is expected to return, so a call that reports
    // success without writing its result is noticed. The get_Source row sets 9 for the same reason
    // before it expects 0.
    long v = -5;
    BSTR b = nullptr;
    std::vector<uint8_t> buf(16);
    SYSTEMTIME t;
    IMAGE_TYPE_INFO info;
    FRAME_LIMITS limits;
    const HRESULT noFile = Itf(208), null = Itf(202);
    CheckCalls(p, {
        {"DeviceCaps", [&](Plugin& q) { HRESULT hr = q.dev->get_DeviceCaps(&v); EXPECT_EQ(v, DEVCAP_IMAGE_SOURCE); return hr; }, S_OK, kSucceeded},
        {"DeviceCaps null", [](Plugin& q) { return q.dev->get_DeviceCaps(nullptr); }, null, kNull},
        {"SourceCaps", [&](Plugin& q) { HRESULT hr = q.src->get_SourceCaps(&v); EXPECT_EQ(v, 0x1E0); return hr; }, S_OK, kSucceeded},
        {"SourceCaps null", [](Plugin& q) { return q.src->get_SourceCaps(nullptr); }, null, kNull},
        {"GrabFrame null buffer", [&](Plugin& q) { return q.src->GrabFrame(nullptr, &t); }, null, kNull},
        {"GrabFrame null time", [&](Plugin& q) { return q.src->GrabFrame(buf.data(), nullptr); }, null, kNull},
        {"GrabFrame", [&](Plugin& q) { return q.src->GrabFrame(buf.data(), &t); }, noFile, kNoFile},
        {"get_ImageType", [&](Plugin& q) { return q.src->get_ImageType(&v); }, noFile, kNoFile},
        {"put_ImageType", [](Plugin& q) { return q.src->put_ImageType(IMAGE_TYPE_RGB24); }, noFile, kNoFile},
        {"GetImageTypes", [&](Plugin& q) { return q.src->GetImageTypes(&info); }, noFile, kNoFile},
        {"get_Source", [&](Plugin& q) { v = 9; HRESULT hr = q.src->get_Source(&v); EXPECT_EQ(v, 0); return hr; }, S_OK, kSucceeded},
        {"put_Source same", [](Plugin& q) { return q.src->put_Source(0); }, S_OK, kSucceeded},
        {"get_SourceCount", [&](Plugin& q) { HRESULT hr = q.src->get_SourceCount(&v); EXPECT_EQ(v, 1); return hr; }, S_OK, kSucceeded},
        {"get_FrameWidth", [&](Plugin& q) { return q.src->get_FrameWidth(&v); }, noFile, kNoFile},
        {"put_FrameWidth", [](Plugin& q) { return q.src->put_FrameWidth(64); }, noFile, kNoFile},
        {"get_FrameHeight", [&](Plugin& q) { return q.src->get_FrameHeight(&v); }, noFile, kNoFile},
        {"put_FrameHeight", [](Plugin& q) { return q.src->put_FrameHeight(48); }, noFile, kNoFile},
        {"GetFrameLimits", [&](Plugin& q) { return q.src->GetFrameLimits(&limits); }, noFile, kNoFile},
        {"StartLiveVideo", [](Plugin& q) { return q.src->StartLiveVideo(GetDesktopWindow()); }, noFile, kNoFile},
        {"StopLiveVideo", [](Plugin& q) { return q.src->StopLiveVideo(); }, noFile, kNoFile},
        {"SaveSettings null", [](Plugin& q) { return q.src->SaveSettings(nullptr); }, null, kNull},
        {"LoadSettings null", [](Plugin& q) { return q.src->LoadSettings(nullptr); }, null, kNull},
        {"SettingsFileExtension", [&](Plugin& q) { return q.src->get_SettingsFileExtension(&b); }, noFile, kNoFile},
        {"SettingsFileDescription", [&](Plugin& q) { return q.src->get_SettingsFileDescription(&b); }, noFile, kNoFile},
        {"GetMediaTypeCount", [&](Plugin& q) { return q.src->get_MediaTypeCount(&v); }, E_NOTIMPL, kNotSupported},
        {"get_Timeout", [&](Plugin& q) { return q.src->get_Timeout(&v); }, E_NOTIMPL, kNotSupported},
        {"StartStreaming", [](Plugin& q) { return q.src->StartStreaming(); }, E_NOTIMPL, kNotSupported},
        {"SetProperty", [](Plugin& q) { return q.src->SetProperty(1, 2); }, E_NOTIMPL, kNotSupported},
        {"GetProperty", [&](Plugin& q) { return q.src->GetProperty(1, &v); }, E_NOTIMPL, kNotSupported},
        {"CloseDevice", [](Plugin& q) { return q.dev->CloseDevice(); }, S_OK, kSucceeded},
    });
}

TEST(KvaviGrab, FramesComeInOrderAndWrapRoundAsFfmpegDecodesThem)
{
    // MS Video 1 (5-bit fields), raw 24-bit top-down and 8-bit palette
    // indices of an odd width.
    for (const Clip& c : {kThree, kLive, kPal8}) {
        SCOPED_TRACE(c.avi);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media(c.avi)), S_OK);
        EXPECT_EQ(p.Text(), kSucceeded);
        std::vector<uint8_t> buffer;
        // Two full rounds and one more grab. With the 3 frames of kLive that makes 7 grabs giving
        // frames 0, 1, 2, 0, 1, 2, 0, so the wrap at the end is crossed twice and not just once.
        for (int i = 0; i < 2 * c.frames + 1; ++i) {
            // The buffer is made 16 bytes longer than a frame, so that a write past the end lands
            // in memory the test owns and can be seen as a changed 0xCD byte.
            ASSERT_EQ(p.Grab(buffer, FrameBytes(c) + 16), S_OK) << i;
            const std::vector<uint8_t> expected = Expected(c, i % c.frames);
            // This must hold before the comparison below: std::equal takes its length from the
            // expected bytes alone, so a longer reference would read past the frame into the
            // filler or beyond. The buffer itself cannot be compared with ==, because it is longer
            // than the frame.
            ASSERT_EQ(expected.size(), FrameBytes(c));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin())) << "grab " << i;
            // Exactly the frame's bytes are written.
            EXPECT_EQ(buffer[FrameBytes(c)], 0xCD) << i;
        }
        EXPECT_EQ(p.Text(), kSucceeded);
    }
}

// The size and pixel type are properties of the open file, so the setters accept the current value
// and refuse others. A width one too large or a height one too small gives 214, and a type the
// file does not have gives 210, as does IMAGE_TYPE_DEFAULT.
TEST(KvaviGrab, FrameFormatComesFromTheFile)
{
    struct Case {
        Clip clip;
        long type;
    };
    for (const Case& k : {Case{kThree, IMAGE_TYPE_RGB24}, Case{kPal8, IMAGE_TYPE_GRAY8}}) {
        const Clip& c = k.clip;
        SCOPED_TRACE(c.avi);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media(c.avi)), S_OK);
        // Picks whichever of the two pixel types the file does not have, so the refusal is tested
        // with a type that is valid in itself: GRAY8 for kThree and RGB24 for kPal8.
        const long other = k.type == IMAGE_TYPE_RGB24 ? IMAGE_TYPE_GRAY8 : IMAGE_TYPE_RGB24;
        long v = 0;
        IMAGE_TYPE_INFO info = {};
        FRAME_LIMITS l = {};
        BSTR b = nullptr;
        CheckCalls(p, {
            {"width", [&](Plugin& q) { HRESULT hr = q.src->get_FrameWidth(&v); EXPECT_EQ(v, c.width); return hr; }, S_OK, kSucceeded},
            {"height", [&](Plugin& q) { HRESULT hr = q.src->get_FrameHeight(&v); EXPECT_EQ(v, c.height); return hr; }, S_OK, kSucceeded},
            {"type", [&](Plugin& q) { HRESULT hr = q.src->get_ImageType(&v); EXPECT_EQ(v, k.type); return hr; }, S_OK, kSucceeded},
            {"types", [&](Plugin& q) { HRESULT hr = q.src->GetImageTypes(&info);
                                        EXPECT_EQ(info.SupportedTypes, k.type); EXPECT_EQ(info.DefaultType, k.type); return hr; }, S_OK, kSucceeded},
            {"limits", [&](Plugin& q) { HRESULT hr = q.src->GetFrameLimits(&l);
                                         // A file has one frame size, so minimum, maximum and
                                         // default are all that size. The increment is 1, not 0,
                                         // although there is no range to step through.
                                         EXPECT_EQ(l.WidthMin, c.width); EXPECT_EQ(l.WidthMax, c.width);
                                         EXPECT_EQ(l.WidthDefault, c.width); EXPECT_EQ(l.WidthInc, 1);
                                         EXPECT_EQ(l.HeightMin, c.height); EXPECT_EQ(l.HeightMax, c.height);
                                         EXPECT_EQ(l.HeightDefault, c.height); EXPECT_EQ(l.HeightInc, 1); return hr; }, S_OK, kSucceeded},
            {"put width", [&](Plugin& q) { return q.src->put_FrameWidth(c.width); }, S_OK, kSucceeded},
            {"put width + 1", [&](Plugin& q) { return q.src->put_FrameWidth(c.width + 1); }, Itf(214), kOutOfRange},
            {"put height - 1", [&](Plugin& q) { return q.src->put_FrameHeight(c.height - 1); }, Itf(214), kOutOfRange},
            {"put height", [&](Plugin& q) { return q.src->put_FrameHeight(c.height); }, S_OK, kSucceeded},
            {"put type", [&](Plugin& q) { return q.src->put_ImageType(k.type); }, S_OK, kSucceeded},
            {"put other type", [&](Plugin& q) { return q.src->put_ImageType(other); }, Itf(210), kBadType},
            {"put default", [&](Plugin& q) { return q.src->put_ImageType(IMAGE_TYPE_DEFAULT); }, Itf(210), kBadType},
            {"extension", [&](Plugin& q) { Bstr e; HRESULT hr = q.src->get_SettingsFileExtension(e.Put());
                                            EXPECT_EQ(host::Narrow(e), "aps"); return hr; }, S_OK, kSucceeded},
            {"extension null", [&](Plugin& q) { return q.src->get_SettingsFileExtension(nullptr); }, Itf(202), "One or more of the supplied pointer arguments was NULL."},
            {"description", [&](Plugin& q) { Bstr e; HRESULT hr = q.src->get_SettingsFileDescription(e.Put());
                                              EXPECT_EQ(host::Narrow(e), "AVI Plugin Settings"); return hr; }, S_OK, kSucceeded},
            {"put_Source other", [&](Plugin& q) { return q.src->put_Source(3); }, S_OK, kSucceeded},
            {"get_Source", [&](Plugin& q) { HRESULT hr = q.src->get_Source(&v); EXPECT_EQ(v, 3); return hr; }, S_OK, kSucceeded},
        });
        (void)b;
    }
}

// A refused file shows up in stages: loading its path succeeds, the width getter then answers 208
// because nothing is open, and only a grab tells why the open failed. A fresh plug-in for each
// case keeps one failure from influencing the next.
TEST(KvaviGrab, RefusedFilesGiveTheirTextsAndLeaveNoFileOpen)
{
    struct Case {
        const char* file;
        HRESULT hr;
        const char* text;
    };
    const Case cases[] = {
        {"missing.avi", Itf(209), kCannotOpen},
        {"y800.avi", Itf(209), kCannotOpen},    // no decompressor for the format
        {"bgra.avi", Itf(206), kBadFormat},     // 32-bit frames
        {"audio.avi", Itf(206), kBadFormat},    // no video stream at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        // The load reports success whatever the open gives ...
        EXPECT_EQ(p.Load(Media(c.file)), S_OK);
        EXPECT_EQ(p.Text(), kSucceeded);
        long v = 0;
        EXPECT_EQ(p.src->get_FrameWidth(&v), Itf(208));
        // ... and each grab tries again and reports it.
        std::vector<uint8_t> buffer;
        // The second round shows that a failed attempt changes nothing: the same result and text
        // come back, not the plain 208 of a plug-in without a file.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(p.Grab(buffer, 64), c.hr);
            EXPECT_EQ(p.Text(), c.text);
            EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xCD)) << "the buffer is left alone";
        }
        // A good file afterwards is taken.
        EXPECT_EQ(p.Load(Media(kThree.avi)), S_OK);
        EXPECT_EQ(p.Grab(buffer, FrameBytes(kThree)), S_OK);
        EXPECT_EQ(buffer, Expected(kThree, 0));
    }
}

// Closing the device drops the open file and its position but not the path. The two grabs move the
// position on before the close. While closed, a grab answers 205 even though the path is known.
TEST(KvaviGrab, CloseDeviceClosesTheFileAndKeepsThePath)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
    std::vector<uint8_t> buffer;
    ASSERT_EQ(p.Grab(buffer, FrameBytes(kThree)), S_OK);
    ASSERT_EQ(p.Grab(buffer, FrameBytes(kThree)), S_OK);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.Grab(buffer, FrameBytes(kThree)), Itf(205));
    ASSERT_EQ(p.dev->OpenDevice(Bstr(L"AVI File").Get()), S_OK);
    long v = 0;
    // Opening the device does not open the file by itself. The getter still answers 208 here, and
    // the same getter succeeds after the grab below has opened the file.
    EXPECT_EQ(p.src->get_FrameWidth(&v), Itf(208));
    // The next grab opens the same file again, from its first frame.
    ASSERT_EQ(p.Grab(buffer, FrameBytes(kThree)), S_OK);
    EXPECT_EQ(buffer, Expected(kThree, 0));
    EXPECT_EQ(p.src->get_FrameWidth(&v), S_OK);
    EXPECT_EQ(v, kThree.width);
}

TEST(KvaviSettings, SavedStreamsForThePythonReader)
{
    // The result is ignored on purpose, since the directory may exist from an earlier run. If it
    // could not be created, the first WriteBytes in it fails and reports the problem.
    CreateDirectoryA("aviplugin-out", nullptr);
    std::string expected;
    // Writes one settings file and adds its line to the list, in the form name|path, so closed.aps
    // ends with an empty path after the bar. The ASSERT inside leaves only the lambda, not the
    // test: a failed write is reported and its line is left out, but the test goes on.
    auto keep = [&](const std::string& name, const std::vector<uint8_t>& bytes, const std::string& path) {
        ASSERT_TRUE(WriteBytes(OutPath(name), bytes));
        expected += name + "|" + path + "\n";
    };
    {
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
        // Starts as a failure code, so a Save that never sets it cannot pass as S_OK.
        HRESULT hr = E_FAIL;
        std::vector<uint8_t> saved = p.Save(&hr);
        EXPECT_EQ(hr, S_OK);
        // The saved stream is compared byte for byte with a record built by the test from the same
        // path, so a change in the layout or padding fails here before the files are read
        // elsewhere.
        EXPECT_EQ(saved, SettingsBytes(Media(kThree.avi)));
        keep("open.aps", saved, Media(kThree.avi));

        // Saved and loaded again into a second plug-in: the same file plays.
        Plugin q;
        ASSERT_EQ(q.Create(), S_OK);
        ASSERT_EQ(q.LoadBytes(saved), S_OK);
        std::vector<uint8_t> buffer;
        ASSERT_EQ(q.Grab(buffer, FrameBytes(kThree)), S_OK);
        EXPECT_EQ(buffer, Expected(kThree, 0));
    }
    {
        // No file open: the saved path is empty, the plug-in keeps its own.
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media("missing.avi")), S_OK);
        HRESULT hr = E_FAIL;
        std::vector<uint8_t> saved = p.Save(&hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(saved, SettingsBytes(""));
        keep("closed.aps", saved, "");
        std::vector<uint8_t> buffer;
        // The result tells two states apart: 209 means that a path is known but cannot be opened,
        // while a plug-in that was never given a path answers 208.
        EXPECT_EQ(p.Grab(buffer, 16), Itf(209));
    }
    // The list is written last, when both blocks have added their lines, so it names the files
    // that were actually written.
    ASSERT_TRUE(WriteBytes(OutPath("expected.txt"), std::vector<uint8_t>(expected.begin(), expected.end())));
}

TEST(KvaviSettings, StreamWrittenByThePythonWriterLoads)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    // The test holds its own reference to the stream and gives it up only after reading the
    // position, since the object may be gone after that Release.
    MemoryStream* s = MemoryStream::Create(ReadBytes(Media("python.aps")));
    // The size is checked first so that the position after the load has a clear meaning: 364 is
    // then also the end of the stream.
    ASSERT_EQ(s->Data().size(), 364u);
    EXPECT_EQ(p.src->LoadSettings(s), S_OK);
    // The load reads exactly the 364 bytes of the record.
    EXPECT_EQ(s->Position(), 364u);
    s->Release();
    std::vector<uint8_t> buffer;
    // Success of the load alone does not prove that the path was understood, as a load also
    // succeeds for a file that cannot be opened. The first frame of kThree does prove it.
    ASSERT_EQ(p.Grab(buffer, FrameBytes(kThree)), S_OK);
    EXPECT_EQ(buffer, Expected(kThree, 0));
}

TEST(KvaviSettings, SeededRoundTripsReadBackEveryGetter)
{
    // KV_AVI_ROUNDTRIP_SEED=<n> replays one seed.
    host::FileRoundTripSpec spec;
    spec.seedVariable = "KV_AVI_ROUNDTRIP_SEED";
    spec.create = [](host::SourcePlugin& p) { return p.CreateSource(CLSID_Kvavi, true, true); };
    // Each entry pairs a path with whether the plug-in can open it. Besides the playable and the
    // refused files, the list has an empty path and a name without a file extension, which must
    // also count as not opened.
    spec.files = {{"", false},
                  {Media(kThree.avi), true},
                  {Media(kLive.avi), true},
                  {Media(kPal8.avi), true},
                  {Media("y800.avi"), false},
                  {Media("bgra.avi"), false},
                  {Media("audio.avi"), false},
                  {Media("missing.avi"), false},
                  {"aviplugin-media", false}};
    spec.options = {0};
    // The option argument is ignored, because the record built here depends on the path alone; the
    // single option value 0 above fits that.
    spec.stream = [](const std::string& path, int32_t) { return SettingsBytes(path); };
    host::FileSourceRoundTrips(spec, 150);
    EXPECT_TRUE(HeapsValid());
}
