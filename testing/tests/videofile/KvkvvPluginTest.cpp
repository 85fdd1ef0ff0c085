// KvkvvPlugin through its registered DLL, driven in the host's call order:
// registration, guards, results and texts, grabbing, looping, settings.
#include <gtest/gtest.h>
#include "ComEnvironment.h"
#include "KvvTestSupport.h"
#include "ModalDriver.h"
#include "TestWindow.h"
#include "CallTable.h"
#include "FileSourceRoundTrip.h"

using namespace kvvtest;

namespace {


// Shared by the string table test and the call tests, so each wording is kept in one place. The
// comparisons are exact, down to the punctuation.
const char kSucceeded[] = "The operation succeeded.";
const char kNotSupported[] = "The invoked method is not supported.";
const char kNull[] = "One or more of the supplied pointer arguments was NULL.";
const char kBadId[] = "The supplied device id is invalid.";
const char kAlreadyOpen[] = "A device is already open. Please close the open device.";
const char kNotOpen[] = "A device is not currently open.";
const char kNoFile[] = "No KVV file has been specified. Please select an KVV file in the device manager.";
const char kBadType[] = "The supplied image type is not supported.";
const char kStreamWrite[] = "An error occurred while writing to the stream.";
const char kStreamRead[] = "An error occurred while reading from the stream.";
const char kOutOfRange[] = "The value of the argument is out of range.";
// This text and kEnd come with result 222, which has no entry in the string table; the other texts
// here belong to the codes 200 to 214.
const char kCannotOpen[] =
    "The named KVVF could not be opened. Please make sure that the file is not currently being used by another application.";
const char kEnd[] = "Then end of the stream has been reached.";

using host::CheckCalls;
using host::RegValue;

}  // namespace

// Checks what registration left on the machine: the component category, the type library and the
// registry keys. The plug-in has to be registered before this runs, and no device is opened.
TEST(KvkvvRegistration, CategoryTypeLibraryProgIdsAndKeys)
{
    bool found = false;
    // Other plug-ins may be registered in the same category, so the class is searched for and
    // neither its place nor the number of classes matters.
    for (const CLSID& c : host::PluginClasses()) found = found || IsEqualCLSID(c, CLSID_Kvkvv);
    EXPECT_TRUE(found);
    EXPECT_EQ(host::CategoryDescription(), L"KVAX Device Manager Plugins");

    ITypeLib* lib = nullptr;
    // Asks for version 1.0 with the neutral locale. The pointer is a plain one, released by hand
    // at the end of this block.
    ASSERT_EQ(LoadRegTypeLib(LIBID_Kvkvv, 1, 0, 0, &lib), S_OK);
    std::string name, doc;
    ASSERT_EQ(host::LibraryDocumentation(lib, &name, &doc), S_OK);
    EXPECT_EQ(name, "KVKVVPLUGINLib");
    EXPECT_EQ(doc, "KV-KVV Device Manager Plugin V1.0");
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Kvkvv, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // Counts the interfaces listed for the coclass in the type library. Adding or removing one
    // there changes this number, even if QueryInterface still answers as before.
    EXPECT_EQ(attr->cImplTypes, 3);
    // The attributes belong to the type info and must be handed back to it before it is released.
    info->ReleaseTypeAttr(attr);
    info->Release();
    lib->Release();

    const std::string clsid = "{293A5718-0B23-4C6A-A51D-4FDF07275583}";
    EXPECT_EQ(RegValue("KvkvvPlugin.KvkvvPluginImpl.1"), "KVKVV Device Manager Plugin");
    EXPECT_EQ(RegValue("KvkvvPlugin.KvkvvPluginImpl"), "KVKVV Device Manager Plugin");
    // The version-independent name points to the numbered one through CurVer, while the class key
    // below names both. A new version number would have to change in all of these places.
    EXPECT_EQ(RegValue("KvkvvPlugin.KvkvvPluginImpl\\CurVer"), "KvkvvPlugin.KvkvvPluginImpl.1");
    EXPECT_EQ(RegValue("CLSID\\" + clsid), "KVKVV Device Manager Plugin");
    EXPECT_EQ(RegValue("CLSID\\" + clsid + "\\ProgID"), "KvkvvPlugin.KvkvvPluginImpl.1");
    EXPECT_EQ(RegValue("CLSID\\" + clsid + "\\VersionIndependentProgID"), "KvkvvPlugin.KvkvvPluginImpl");
    EXPECT_EQ(RegValue("CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The folder depends on where the DLL was registered, so the value is searched for the file
    // name instead of being compared as a whole.
    EXPECT_NE(RegValue("CLSID\\" + clsid + "\\InprocServer32").find("KvkvvPlugin.dll"), std::string::npos);
    // Compared without regard to case, because the hex digits of a GUID mean the same in either
    // case.
    EXPECT_STRCASEEQ(RegValue("CLSID\\" + clsid + "\\TypeLib").c_str(), "{F01938C7-4138-40cd-9051-DF1E655F3758}");

    // Reading the keys does not show that they lead to a working class, so an object is created
    // through both names.
    for (const wchar_t* progId : {L"KvkvvPlugin.KvkvvPluginImpl", L"KvkvvPlugin.KvkvvPluginImpl.1"}) {
        ComPtr<IDevicePlugin> p;
        EXPECT_EQ(host::CreateByProgId(progId, p), S_OK);
    }
}

TEST(KvkvvRegistration, StringTableHoldsTheStatusTexts)
{
    // Mapped as a data file, the DLL gives access to its resources without its entry point being
    // run, so this test needs neither COM nor a plug-in object.
    HMODULE dll = LoadLibraryExA("KvkvvPlugin.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(dll, nullptr);
    // The numbers are the same ones the other tests pass to Itf: a call that fails with Itf(205),
    // for example, leaves the text of entry 205 behind.
    const std::pair<UINT, const char*> texts[] = {
        {100, "KvkvvPlugin"},
        {200, kSucceeded},
        {201, kNotSupported},
        {202, kNull},
        {203, kBadId},
        {204, kAlreadyOpen},
        {205, kNotOpen},
        {206, "The current KVV file contains an unsupported image format."},
        {207, "An error occurred while trying to read a frame from the current KVV file."},
        {208, kNoFile},
        {209, "An error occurred while trying to open the current KVV file."},
        {210, kBadType},
        {211, "The supplied window handle is invalid."},
        {212, kStreamWrite},
        {213, kStreamRead},
        {214, kOutOfRange},
        {215, "The granularity of the argument is invalid."},
        {216, "The dimensions of the KVV frame could not be determined."},
        {217, "The type of the KVV frame could not be determined."},
        {218, "The number of frames in the KVV could not be determined."},
        {219, "Live video is currently running."},
        {220, "Live video is not currently runing."},
        {221, "There are not enought resources to perform the requested operation."},
    };
    for (const auto& t : texts) {
        // Cleared for each entry, so a missing string compares as empty and cannot pass with the
        // text of the entry before it.
        char buf[512] = {};
        LoadStringA(dll, t.first, buf, sizeof(buf));
        EXPECT_STREQ(buf, t.second) << t.first;
    }
    char buf[512] = {};
    // LoadStringA returns 0 for an id that does not exist. An entry 222 would be a fixed text,
    // whereas the grab tests expect different texts under that one code.
    EXPECT_EQ(LoadStringA(dll, 222, buf, sizeof(buf)), 0) << "222 carries the file's own text";
    FreeLibrary(dll);
}

// Fixes which check wins while the device is closed. A host can see this order through the result
// and the error text, so moving a check inside a method breaks a row here.
TEST(KvkvvGuards, BeforeTheDeviceIsOpen)
{
    Plugin p;
    // The second argument leaves the device closed; the first asks for Initialize to be called.
    ASSERT_EQ(p.Create(true, false), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    // The rows share these variables by reference, so a row that tests an output sets or checks it
    // inside its own lambda.
    long v = 0;
    BSTR b = nullptr;
    std::vector<uint8_t> buf(16);
    SYSTEMTIME t;
    IMAGE_TYPE_INFO info;
    FRAME_LIMITS limits;
    // Two orders exist side by side. get_ImageType and GetImageTypes look at the pointer first and
    // answer 202 for null, while get_DeviceCaps, GrabFrame, SaveSettings and LoadSettings look at
    // the open device first and answer 205 even for null.
    const HRESULT notOpen = Itf(205), null = Itf(202);
    CheckCalls(p, {
        {"FamilyName", [&](Plugin& q) { Bstr n; HRESULT hr = q.dev->get_FamilyName(n.Put());
                                         // A row's table entry covers the result and the text, so
                                         // the returned value has to be checked here, before the
                                         // lambda returns.
                                         EXPECT_EQ(host::Narrow(n), "KV-KVV File Reader"); return hr; }, S_OK, kSucceeded},
        {"FamilyName null", [](Plugin& q) { return q.dev->get_FamilyName(nullptr); }, null, kNull},
        {"DeviceCount", [&](Plugin& q) { HRESULT hr = q.dev->get_DeviceCount(&v); EXPECT_EQ(v, 1); return hr; }, S_OK, kSucceeded},
        {"DeviceCount null", [](Plugin& q) { return q.dev->get_DeviceCount(nullptr); }, null, kNull},
        {"DeviceName", [&](Plugin& q) { Bstr n; HRESULT hr = q.dev->GetDeviceName(n.Put(), 0);
                                         EXPECT_EQ(host::Narrow(n), "KVV File"); return hr; }, S_OK, kSucceeded},
        {"DeviceName null", [](Plugin& q) { return q.dev->GetDeviceName(nullptr, 0); }, null, kNull},
        {"DeviceName -1", [&](Plugin& q) { b = reinterpret_cast<BSTR>(8); HRESULT hr = q.dev->GetDeviceName(&b, -1);
                                            // The 8 is a marker and no real string. It must come
                                            // back unchanged, which shows that a bad index is
                                            // refused before the output is written; nothing may
                                            // free or read it.
                                            EXPECT_EQ(b, reinterpret_cast<BSTR>(8)); return hr; }, Itf(203), kBadId},
        {"DeviceName 1", [&](Plugin& q) { b = nullptr; return q.dev->GetDeviceName(&b, 1); }, Itf(203), kBadId},
        {"DeviceCaps", [&](Plugin& q) { return q.dev->get_DeviceCaps(&v); }, notOpen, kNotOpen},
        {"DeviceCaps null", [](Plugin& q) { return q.dev->get_DeviceCaps(nullptr); }, notOpen, kNotOpen},
        {"CloseDevice", [](Plugin& q) { return q.dev->CloseDevice(); }, notOpen, kNotOpen},
        {"SourceCaps", [&](Plugin& q) { return q.src->get_SourceCaps(&v); }, notOpen, kNotOpen},
        {"GrabFrame", [&](Plugin& q) { return q.src->GrabFrame(buf.data(), &t); }, notOpen, kNotOpen},
        {"GrabFrame nulls", [&](Plugin& q) { return q.src->GrabFrame(nullptr, nullptr); }, notOpen, kNotOpen},
        {"get_ImageType null first", [](Plugin& q) { return q.src->get_ImageType(nullptr); }, null, kNull},
        {"get_ImageType", [&](Plugin& q) { return q.src->get_ImageType(&v); }, notOpen, kNotOpen},
        {"put_ImageType", [](Plugin& q) { return q.src->put_ImageType(IMAGE_TYPE_GRAY8); }, notOpen, kNotOpen},
        {"GetImageTypes null", [](Plugin& q) { return q.src->GetImageTypes(nullptr); }, null, kNull},
        {"GetImageTypes", [&](Plugin& q) { return q.src->GetImageTypes(&info); }, notOpen, kNotOpen},
        {"get_Source", [&](Plugin& q) { return q.src->get_Source(&v); }, notOpen, kNotOpen},
        {"put_Source", [](Plugin& q) { return q.src->put_Source(0); }, notOpen, kNotOpen},
        {"get_SourceCount", [&](Plugin& q) { return q.src->get_SourceCount(&v); }, notOpen, kNotOpen},
        {"get_FrameWidth", [&](Plugin& q) { return q.src->get_FrameWidth(&v); }, notOpen, kNotOpen},
        {"put_FrameWidth", [](Plugin& q) { return q.src->put_FrameWidth(80); }, notOpen, kNotOpen},
        {"get_FrameHeight", [&](Plugin& q) { return q.src->get_FrameHeight(&v); }, notOpen, kNotOpen},
        {"put_FrameHeight", [](Plugin& q) { return q.src->put_FrameHeight(60); }, notOpen, kNotOpen},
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
        {"Uninitialize", [](Plugin& q) { return q.dev->Uninitialize(0); }, S_OK, kSucceeded},
    });
}

// The next state in the host's order: device open, no settings loaded. Calls that do not depend on
// a file succeed, and those that need one answer 208.
TEST(KvkvvGuards, DeviceOpenWithoutAFile)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    // Starts at a value that no row expects, so an output that was not written would be noticed in
    // the first row that checks v.
    long v = 12345;
    std::vector<uint8_t> buf(16);
    SYSTEMTIME t;
    IMAGE_TYPE_INFO info;
    FRAME_LIMITS limits;
    BSTR b = nullptr;
    const HRESULT noFile = Itf(208), null = Itf(202);
    // The null check now comes before the file check: get_FrameWidth answers 202 for null and 208
    // for a valid pointer. The get_ImageType row sets v to 7 beforehand to show that a refused
    // call leaves the output alone.
    CheckCalls(p, {
        {"OpenDevice again", [](Plugin& q) { return q.dev->OpenDevice(Bstr(L"KVV File").Get()); }, Itf(204), kAlreadyOpen},
        {"DeviceCaps", [&](Plugin& q) { HRESULT hr = q.dev->get_DeviceCaps(&v); EXPECT_EQ(v, DEVCAP_IMAGE_SOURCE); return hr; }, S_OK, kSucceeded},
        {"DeviceCaps null", [](Plugin& q) { return q.dev->get_DeviceCaps(nullptr); }, null, kNull},
        {"SourceCaps", [&](Plugin& q) { HRESULT hr = q.src->get_SourceCaps(&v); EXPECT_EQ(v, 0x1E0); return hr; }, S_OK, kSucceeded},
        {"SourceCaps null", [](Plugin& q) { return q.src->get_SourceCaps(nullptr); }, null, kNull},
        {"GrabFrame null buffer", [&](Plugin& q) { return q.src->GrabFrame(nullptr, &t); }, null, kNull},
        {"GrabFrame null time", [&](Plugin& q) { return q.src->GrabFrame(buf.data(), nullptr); }, null, kNull},
        {"GrabFrame, empty settings", [&](Plugin& q) { return q.src->GrabFrame(buf.data(), &t); }, noFile, kNoFile},
        {"get_ImageType", [&](Plugin& q) { v = 7; HRESULT hr = q.src->get_ImageType(&v); EXPECT_EQ(v, 7); return hr; }, noFile, kNoFile},
        {"put_ImageType", [](Plugin& q) { return q.src->put_ImageType(IMAGE_TYPE_GRAY8); }, noFile, kNoFile},
        {"GetImageTypes", [&](Plugin& q) { return q.src->GetImageTypes(&info); }, noFile, kNoFile},
        {"get_Source", [&](Plugin& q) { HRESULT hr = q.src->get_Source(&v); EXPECT_EQ(v, 0); return hr; }, S_OK, kSucceeded},
        {"get_Source null", [](Plugin& q) { return q.src->get_Source(nullptr); }, null, kNull},
        {"get_SourceCount", [&](Plugin& q) { HRESULT hr = q.src->get_SourceCount(&v); EXPECT_EQ(v, 1); return hr; }, S_OK, kSucceeded},
        {"get_SourceCount null", [](Plugin& q) { return q.src->get_SourceCount(nullptr); }, null, kNull},
        {"get_FrameWidth", [&](Plugin& q) { return q.src->get_FrameWidth(&v); }, noFile, kNoFile},
        {"get_FrameWidth null first", [](Plugin& q) { return q.src->get_FrameWidth(nullptr); }, null, kNull},
        {"put_FrameWidth", [](Plugin& q) { return q.src->put_FrameWidth(640); }, noFile, kNoFile},
        {"get_FrameHeight", [&](Plugin& q) { return q.src->get_FrameHeight(&v); }, noFile, kNoFile},
        {"put_FrameHeight", [](Plugin& q) { return q.src->put_FrameHeight(480); }, noFile, kNoFile},
        {"GetFrameLimits", [&](Plugin& q) { return q.src->GetFrameLimits(&limits); }, noFile, kNoFile},
        {"StartLiveVideo", [](Plugin& q) { return q.src->StartLiveVideo(GetDesktopWindow()); }, noFile, kNoFile},
        {"StopLiveVideo", [](Plugin& q) { return q.src->StopLiveVideo(); }, noFile, kNoFile},
        {"SettingsFileExtension", [&](Plugin& q) { return q.src->get_SettingsFileExtension(&b); }, noFile, kNoFile},
        {"SettingsFileDescription", [&](Plugin& q) { return q.src->get_SettingsFileDescription(&b); }, noFile, kNoFile},
        {"SaveSettings null", [](Plugin& q) { return q.src->SaveSettings(nullptr); }, null, kNull},
        {"LoadSettings null", [](Plugin& q) { return q.src->LoadSettings(nullptr); }, null, kNull},
    });
    // put_Source: the current value answers S_OK without touching the text.
    EXPECT_EQ(p.src->GetImageTypes(nullptr), null);
    // The failed GetImageTypes call just above left the NULL text behind on purpose. Finding it
    // still there after this call shows that setting the current value returns early.
    EXPECT_EQ(p.src->put_Source(0), S_OK);
    EXPECT_EQ(p.Text(), kNull);
    // The new value differs from the current 0, so it is stored and get_Source returns it below.
    EXPECT_EQ(p.src->put_Source(3), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    EXPECT_EQ(p.src->get_Source(&v), S_OK);
    EXPECT_EQ(v, 3);
    // Closing twice.
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    // The first close already ended the open state, so the second one is refused with 205 like any
    // call on a closed device.
    EXPECT_EQ(p.dev->CloseDevice(), Itf(205));
}

TEST(KvkvvGuards, UnservedMethodsAnswerNotSupported)
{
    // With the device closed and null arguments, and again with a file open.
    for (int open = 0; open < 2; ++open) {
        Plugin p;
        // Round 0 leaves the device closed and round 1 opens it and loads a file. The same answers
        // in both rounds show that these methods do not look at the state at all.
        ASSERT_EQ(p.Create(true, open == 1), S_OK);
        if (open) {
            ASSERT_EQ(p.Load(Media("gray.kvv")), S_OK);
        }
        IImageSource* s = p.src.Get();
        // The calls run while this array is being filled, in the order of the rows, and the loop
        // below compares the stored results. The null pointers are harmless because E_NOTIMPL is
        // returned in place of the 202 that other methods give for null.
        const std::pair<const char*, HRESULT> calls[] = {
            {"get_MediaTypeCount", s->get_MediaTypeCount(nullptr)},
            {"GetMediaTypeDescription", s->GetMediaTypeDescription(0, nullptr)},
            {"put_ActiveMediaType", s->put_ActiveMediaType(0)},
            {"get_ActiveMediaType", s->get_ActiveMediaType(nullptr)},
            {"GetMediaTypeTable", s->GetMediaTypeTable(nullptr)},
            {"get_Timeout", s->get_Timeout(nullptr)},
            {"put_Timeout", s->put_Timeout(5)},
            {"get_HScale", s->get_HScale(nullptr)},
            {"put_HScale", s->put_HScale(100)},
            {"get_VScale", s->get_VScale(nullptr)},
            {"put_VScale", s->put_VScale(100)},
            {"get_OutputWidth", s->get_OutputWidth(nullptr)},
            {"get_OutputHeight", s->get_OutputHeight(nullptr)},
            {"GetScaleLimits", s->GetScaleLimits(nullptr)},
            {"get_AcquireModes", s->get_AcquireModes(nullptr)},
            {"get_FixedSource", s->get_FixedSource(nullptr)},
            {"StartStreaming", s->StartStreaming()},
            {"StopStreaming", s->StopStreaming()},
            {"SetProperty", s->SetProperty(1, 2)},
            {"GetProperty", s->GetProperty(1, nullptr)},
        };
        for (const auto& c : calls) EXPECT_EQ(c.second, E_NOTIMPL) << c.first;
        EXPECT_EQ(p.Text(), kNotSupported);
        // Reading the text resets it: the first read returns the text of the last failed call, the
        // second the success text. A test that needs a text twice has to keep it.
        EXPECT_EQ(p.Text(), kSucceeded);
        // No IDigitalIO on this class.
        ComPtr<IDigitalIO> dio;
        // QueryInterface must refuse the interface instead of handing out one whose methods all
        // fail, as a host may decide by this answer what to offer.
        EXPECT_EQ(p.dev.As(IID_IDigitalIO, dio), E_NOINTERFACE);
    }
}

// Checks the getters and the setters against the three kinds of file. The setters accept the value
// the file already has and nothing else, so a host can write back what it has read.
TEST(KvkvvImageSource, ValuesOnceTheFileIsOpen)
{
    struct Case { const char* file; long type; long width; long height; };
    // Type-6 files hold RGB bytes and are presented as 24-bit RGB.
    const Case cases[] = {{"gray.kvv", IMAGE_TYPE_GRAY8, 80, 60}, {"rgb.kvv", IMAGE_TYPE_RGB24, 64, 48},
                          {"hsl.kvv", IMAGE_TYPE_RGB24, 64, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        // No grab follows before the getters are called, so loading settings that name a readable
        // file has already opened it.
        ASSERT_EQ(p.Load(Media(c.file)), S_OK);
        long v = 0;
        EXPECT_EQ(p.src->get_ImageType(&v), S_OK);
        EXPECT_EQ(v, c.type);
        IMAGE_TYPE_INFO info = {};
        EXPECT_EQ(p.src->GetImageTypes(&info), S_OK);
        // A file holds one image type, so the supported set and the default are the same single
        // value.
        EXPECT_EQ(info.SupportedTypes, c.type);
        EXPECT_EQ(info.DefaultType, c.type);
        EXPECT_EQ(p.src->get_FrameWidth(&v), S_OK);
        EXPECT_EQ(v, c.width);
        EXPECT_EQ(p.src->get_FrameHeight(&v), S_OK);
        EXPECT_EQ(v, c.height);
        FRAME_LIMITS l = {};
        EXPECT_EQ(p.src->GetFrameLimits(&l), S_OK);
        // Compared as eight raw longs, so the order and size of the structure's fields count as
        // well. For gray.kvv they are 80, 80, 1, 80, 60, 60, 1, 60.
        const long expect[8] = {c.width, c.width, 1, c.width, c.height, c.height, 1, c.height};
        EXPECT_EQ(memcmp(&l, expect, sizeof(expect)), 0);
        Bstr ext, desc;
        EXPECT_EQ(p.src->get_SettingsFileExtension(ext.Put()), S_OK);
        EXPECT_EQ(host::Narrow(ext), "aps");
        EXPECT_EQ(p.src->get_SettingsFileDescription(desc.Put()), S_OK);
        EXPECT_EQ(host::Narrow(desc), "KVV Plugin Settings");
        EXPECT_EQ(p.src->get_SettingsFileExtension(nullptr), Itf(202));

        // The type the file does not have. Combined with the right type below, it shows that
        // put_ImageType wants an exact match: a mask that merely contains the right bit is
        // refused.
        const long other = c.type == IMAGE_TYPE_GRAY8 ? IMAGE_TYPE_RGB24 : IMAGE_TYPE_GRAY8;
        const std::pair<long, HRESULT> types[] = {
            {c.type, S_OK},
            {other, Itf(210)},
            {IMAGE_TYPE_DEFAULT, Itf(210)},
            {0, Itf(210)},
            {c.type | other, Itf(210)},
            {c.type | IMAGE_TYPE_DEFAULT, Itf(210)},
            {IMAGE_TYPE_BINARY, Itf(210)},
            {IMAGE_TYPE_HSL24, Itf(210)},
            {-1, Itf(210)},
        };
        for (const auto& t : types) {
            EXPECT_EQ(p.src->put_ImageType(t.first), t.second) << t.first;
            // Checked after each call, so a success must also replace the text of the refusal
            // before it.
            EXPECT_EQ(p.Text(), t.second == S_OK ? kSucceeded : kBadType) << t.first;
        }
        // Nine of the ten calls above were refused, and none of them may have changed the type.
        EXPECT_EQ(p.src->get_ImageType(&v), S_OK);
        EXPECT_EQ(v, c.type);

        // Both neighbours are tried because the limits allow one size. For gray.kvv 80 passes,
        // while 81, 79, 0 and -80 answer 214.
        const std::pair<long, HRESULT> widths[] = {
            {c.width, S_OK}, {c.width + 1, Itf(214)}, {c.width - 1, Itf(214)}, {0, Itf(214)}, {-c.width, Itf(214)}};
        for (const auto& w : widths) {
            EXPECT_EQ(p.src->put_FrameWidth(w.first), w.second) << w.first;
            EXPECT_EQ(p.Text(), w.second == S_OK ? kSucceeded : kOutOfRange);
        }
        const std::pair<long, HRESULT> heights[] = {{c.height, S_OK}, {c.height + 1, Itf(214)}, {c.height - 1, Itf(214)}};
        for (const auto& h : heights) EXPECT_EQ(p.src->put_FrameHeight(h.first), h.second) << h.first;
        EXPECT_EQ(p.src->get_FrameWidth(&v), S_OK);
        EXPECT_EQ(v, c.width);
    }
}

// Compares the grabbed bytes with the raw frames stored beside each file, then takes one grab past
// the end and one more to see the sequence restart.
TEST(KvkvvGrab, EveryFrameThenEndOfStreamThenFrameZero)
{
    struct Case { const char* name; size_t bytes; int frames; };
    // The sizes have no padding between rows. The file named odd is 30 pixels wide, so a frame has
    // 30 * 20 = 600 bytes; rows padded to 4 bytes would make it 640.
    const Case cases[] = {{"gray", 80 * 60, 12}, {"rgb", 64 * 48 * 3, 6}, {"hsl", 64 * 48 * 3, 3},
                          {"odd", 30 * 20, 3}, {"single", 32 * 24, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frames = Frames(std::string(c.name) + ".raw", c.bytes);
        ASSERT_EQ(frames.size(), static_cast<size_t>(c.frames));
        // If the first two frames were equal, a plug-in that kept returning frame 0 could pass
        // that step. The file named single has no frames[1] to compare.
        if (c.frames > 1) {
            ASSERT_NE(frames[0], frames[1]);
        }
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media(std::string(c.name) + ".kvv")), S_OK);
        // Buffers carry guard bytes after the frame.
        std::vector<uint8_t> buf(c.bytes + 64, 0xCD);
        SYSTEMTIME before, t, after;
        for (int i = 0; i < c.frames; ++i) {
            // The two clock readings enclose the grab, so the time stamp has to be local time
            // taken during the call. UTC would fall outside wherever the two differ.
            GetLocalTime(&before);
            // Cleared so that the stamp of the previous frame cannot pass for a new one.
            memset(&t, 0, sizeof(t));
            ASSERT_EQ(p.src->GrabFrame(buf.data(), &t), S_OK) << i;
            GetLocalTime(&after);
            EXPECT_TRUE(std::equal(frames[static_cast<size_t>(i)].begin(), frames[static_cast<size_t>(i)].end(), buf.begin()))
                << "frame " << i;
            // Stops at the first damaged guard byte, since going on with the frames after an
            // overrun would tell nothing more.
            for (size_t g = c.bytes; g < buf.size(); ++g) ASSERT_EQ(buf[g], 0xCD) << "guard byte " << g - c.bytes;
            EXPECT_EQ(t.wYear, before.wYear);
            FILETIME fb, ft, fa;
            SystemTimeToFileTime(&before, &fb);
            // SYSTEMTIME cannot be ordered directly, so all three times are converted first. Equal
            // times are accepted, because a grab may finish within one step of the clock.
            SystemTimeToFileTime(&t, &ft);
            SystemTimeToFileTime(&after, &fa);
            EXPECT_GE(CompareFileTime(&ft, &fb), 0);
            EXPECT_LE(CompareFileTime(&ft, &fa), 0);
        }
        EXPECT_EQ(p.Text(), kSucceeded);
        // The end is reported once, by a grab that delivers no frame. The next grab starts again
        // at frame 0: for single.kvv the results are frame, error, frame.
        EXPECT_EQ(p.src->GrabFrame(buf.data(), &t), Itf(222));
        EXPECT_EQ(p.Text(), kEnd);
        ASSERT_EQ(p.src->GrabFrame(buf.data(), &t), S_OK);
        EXPECT_TRUE(std::equal(frames[0].begin(), frames[0].end(), buf.begin()));
    }
}

TEST(KvkvvGrab, LoopingWrapsWithoutAnError)
{
    auto frames = Frames("rgb.raw", 64 * 48 * 3);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("rgb.kvv"), 1), S_OK);
    std::vector<uint8_t> buf;
    // Fifteen grabs over six frames pass the end twice, after grabs 5 and 11, and finish on frame
    // 14 % 6 = 2. Without the loop flag, grab 6 would fail with 222.
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(p.Grab(buf, frames[0].size()), S_OK) << i;
        EXPECT_EQ(buf, frames[static_cast<size_t>(i % 6)]) << i;
    }
}

// Follows one plug-in through failed and successful opens. Loading settings does not report that a
// file cannot be opened; a grab tries again and reports it.
TEST(KvkvvGrab, LazyOpenFailuresAndReopening)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    std::vector<uint8_t> buf;
    // A missing file loads without complaint; the grab reports it.
    EXPECT_EQ(p.Load(Media("missing.kvv")), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    EXPECT_EQ(p.Grab(buf, 80 * 60), Itf(222));
    EXPECT_EQ(p.Text(), kCannotOpen);
    // Grab hands over a buffer filled with 0xCD, so any other byte here would have been written by
    // the failed call.
    EXPECT_EQ(buf, std::vector<uint8_t>(80 * 60, 0xCD)) << "a failed grab wrote to the buffer";
    long v = 0;
    // The getters do not try to open the file themselves. They answer 208, no file, and not the
    // 222 that the grab gave.
    EXPECT_EQ(p.src->get_FrameWidth(&v), Itf(208));

    // Settings naming a good file: the first grab opens it.
    ASSERT_EQ(p.Load(Media("gray.kvv")), S_OK);
    auto frames = Frames("gray.raw", 80 * 60);
    ASSERT_EQ(p.Grab(buf, 80 * 60), S_OK);
    EXPECT_EQ(buf, frames[0]);
    ASSERT_EQ(p.Grab(buf, 80 * 60), S_OK);
    EXPECT_EQ(buf, frames[1]);

    // Closing the device keeps the settings: after reopening, the next grab
    // opens the same file from its first frame.
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.dev->OpenDevice(Bstr(L"KVV File").Get()), S_OK);
    // The path is still known after reopening, but the file is closed until something grabs, so
    // the width is not available yet. The same call succeeds after the grab below.
    EXPECT_EQ(p.src->get_FrameWidth(&v), Itf(208));
    ASSERT_EQ(p.Grab(buf, 80 * 60), S_OK);
    EXPECT_EQ(buf, frames[0]);
    EXPECT_EQ(p.src->get_FrameWidth(&v), S_OK);
    EXPECT_EQ(v, 80);

    // A file held open elsewhere (exclusive open) fails with the file's text.
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    // The device was closed and reopened so that the plug-in holds no handle on the file.
    // Otherwise the exclusive open on the next line could not succeed.
    ASSERT_EQ(p.dev->OpenDevice(Bstr(L"KVV File").Get()), S_OK);
    // Share mode 0 shuts out any other open of the file, so the grab fails although the file
    // exists and is undamaged.
    HANDLE lock = CreateFileA(Media("gray.kvv").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(p.Grab(buf, 80 * 60), Itf(222));
    EXPECT_EQ(p.Text(), kCannotOpen);
    CloseHandle(lock);
    // Works without loading the settings again: a failed open does not discard the path, and the
    // next grab simply tries once more.
    ASSERT_EQ(p.Grab(buf, 80 * 60), S_OK);
    EXPECT_EQ(buf, frames[0]);
}

TEST(KvkvvSettings, PythonWrittenStreamsLoadAndSaveBackIdentically)
{
    // The stream written by the independent Python writer loads, and the
    // plug-in saves exactly the same bytes back.
    auto blob = ReadFileBytes(Media("settings-gray-loop.bin"));
    // The length of one settings block. The short-stream test below chooses its limits under this
    // number.
    ASSERT_EQ(blob.size(), 368u);
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    MemoryStream* in = MemoryStream::Create(blob);
    ASSERT_EQ(p.src->LoadSettings(in), S_OK);
    // Exactly one block must be consumed, since a host may keep its own data behind it in the same
    // stream.
    EXPECT_EQ(in->Position(), 368u);
    in->Release();
    HRESULT hr;
    auto saved = p.Save(&hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(saved, blob);
    // The loop flag came along: grabbing wraps.
    std::vector<uint8_t> buf;
    // The file has 12 frames, so the thirteenth grab is the one that needs the loop flag; without
    // it that grab would fail with 222.
    for (int i = 0; i < 13; ++i) ASSERT_EQ(p.Grab(buf, 80 * 60), S_OK) << i;

    // Another tag and version are accepted; the saved form has the plug-in's own.
    Plugin q;
    ASSERT_EQ(q.Create(), S_OK);
    in = MemoryStream::Create(ReadFileBytes(Media("settings-rgb.bin")));
    ASSERT_EQ(q.src->LoadSettings(in), S_OK);
    in->Release();
    // SettingsBytes builds the block in the plug-in's own form, so the comparison covers the tag
    // and version as well as the path and the loop flag.
    EXPECT_EQ(q.Save(), SettingsBytes("videofile-media\\rgb.kvv", 0));
    long v = 0;
    EXPECT_EQ(q.src->get_FrameWidth(&v), S_OK);
    EXPECT_EQ(v, 64);
}

TEST(KvkvvSettings, SavingAtTheStreamPositionAndWithoutAFile)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    // Written at the current position, after what the host wrote before.
    MemoryStream* s = MemoryStream::Create();
    ULONG n = 0;
    // Moves the position to 4. The block has to follow there, giving 4 + 368 = 372 bytes, so
    // SaveSettings must neither rewind the stream nor truncate it.
    s->Write("HOST", 4, &n);
    ASSERT_EQ(p.src->SaveSettings(s), S_OK);
    ASSERT_EQ(s->Data().size(), 4u + 368);
    EXPECT_EQ(std::vector<uint8_t>(s->Data().begin() + 4, s->Data().end()), SettingsBytes("", 0));
    s->Release();

    // Settings loaded, then the file closed with the device: the saved block
    // is zero, the plug-in keeps its settings and its next grab opens the file.
    ASSERT_EQ(p.Load(Media("gray.kvv"), 1), S_OK);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    ASSERT_EQ(p.dev->OpenDevice(Bstr(L"KVV File").Get()), S_OK);
    // What is saved depends on whether the file is open and not on what was loaded. A host that
    // saves at this moment gets a zero block.
    EXPECT_EQ(p.Save(), SettingsBytes("", 0));
    std::vector<uint8_t> buf;
    ASSERT_EQ(p.Grab(buf, 80 * 60), S_OK);
    // After the grab has opened the file, the same call returns the path and the loop flag 1, so
    // both survived closing the device.
    EXPECT_EQ(p.Save(), SettingsBytes("videofile-media\\gray.kvv", 1));

    // A null stream: nothing is touched.
    EXPECT_EQ(p.src->SaveSettings(nullptr), Itf(202));
}

// A load that fails midway must change nothing, so the new settings may be taken over only after
// the whole block has been read.
TEST(KvkvvSettings, ShortStreamsFailAndKeepTheSettings)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    ASSERT_EQ(p.Load(Media("gray.kvv")), S_OK);
    // Differs from the loaded settings in both the path and the loop flag, so a partial takeover
    // would show: in the width, 64 instead of 80, or in the block saved at the end.
    const auto good = SettingsBytes("videofile-media\\rgb.kvv", 1);
    // The limits include no data at all, both sides of byte 104 and one byte less than the full
    // 368, so the read is cut off in different places.
    for (long limit : {0L, 50L, 100L, 103L, 104L, 300L, 367L}) {
        SCOPED_TRACE(limit);
        MemoryStream* in = MemoryStream::Create(good);
        in->LimitReads(limit);
        EXPECT_EQ(p.src->LoadSettings(in), Itf(213));
        EXPECT_EQ(p.Text(), kStreamRead);
        in->Release();
        // Still the gray file of before.
        long v = 0;
        // The file is still open after the failed load: with it closed this getter would answer
        // 208.
        EXPECT_EQ(p.src->get_FrameWidth(&v), S_OK);
        EXPECT_EQ(v, 80);
        MemoryStream* out = MemoryStream::Create();
        // The same limit is then applied to saving, which reports 212 where loading reports 213.
        // The end of the test confirms that the failed saves did not disturb the settings either.
        out->LimitWrites(limit);
        EXPECT_EQ(p.src->SaveSettings(out), Itf(212));
        EXPECT_EQ(p.Text(), kStreamWrite);
        out->Release();
    }
    // Checked once after the seven rounds: neither the path nor the loop flag 0 may have changed
    // in any of them.
    EXPECT_EQ(p.Save(), SettingsBytes("videofile-media\\gray.kvv", 0));
}

// Hands the plug-in's specifics to a shared round-trip driver: how to create it, which files and
// loop values to use and how the expected stream is built.
TEST(KvkvvSettings, SeededRoundTripsReadBackEveryGetter)
{
    // KV_KVV_ROUNDTRIP_SEED=<n> replays one seed.
    host::FileRoundTripSpec spec;
    // The name of the environment variable that selects a single seed, useful for repeating a
    // failed run.
    spec.seedVariable = "KV_KVV_ROUNDTRIP_SEED";
    spec.create = [](host::SourcePlugin& p) { return p.CreateSource(CLSID_Kvkvv, true, true); };
    // The flag says whether the path can be opened as a video. It is false for the empty path, a
    // settings file, a missing file and a folder, so the driver also meets settings that load
    // without giving an open file.
    spec.files = {{"", false},
                  {Media("gray.kvv"), true},
                  {Media("rgb.kvv"), true},
                  {Media("hsl.kvv"), true},
                  {Media("single.kvv"), true},
                  {Media("odd.kvv"), true},
                  {Media("settings-rgb.bin"), false},
                  {Media("missing.kvv"), false},
                  {"videofile-media", false}};
    // The loop flag is a full 32-bit value in the stream, so values other than 0 and 1 are
    // included.
    spec.options = {0, 1, 2, -1};
    // Builds the expected bytes without the plug-in's help, so an error made alike in saving and
    // loading would still be noticed.
    spec.stream = [](const std::string& path, int32_t loop) { return SettingsBytes(path, loop); };
    host::FileSourceRoundTrips(spec, 150);
    // One check after the whole run, so a failure here does not tell which round caused it;
    // replaying single seeds can narrow it down.
    EXPECT_TRUE(HeapsValid());
}
