// Registration, the device list, opening and closing, and the capture graph
// the device joins.
#include "DswFixture.h"
#include "CallTable.h"
#include "ImportPatch.h"
#include <algorithm>
#include <functional>
#include "qedit.h"

using namespace dsw;

namespace {

const char kClsid[] = "{4af13c37-d19e-40bd-841a-d650cbc9837f}";

std::vector<std::string> DeviceNames(Plugin& p)
{
    std::vector<std::string> names;
    long count = -1;
    EXPECT_EQ(p.dev->get_DeviceCount(&count), S_OK);
    for (long i = 0; i < count; ++i) {
        Bstr name;
        EXPECT_EQ(p.dev->GetDeviceName(name.Put(), i), S_OK);
        names.push_back(host::Narrow(name));
    }
    return names;
}

long MediaTypeCount(Plugin& p)
{
    long count = -1;
    EXPECT_EQ(p.src->get_MediaTypeCount(&count), S_OK);
    return count;
}

// The names of the filters in a graph, and whether each one's first output
// pin feeds the next filter's first input pin.
struct GraphView {
    std::vector<std::string> names;
    bool chained = false;
};

std::string FilterName(IBaseFilter* f)
{
    FILTER_INFO info = {};
    f->QueryFilterInfo(&info);
    if (info.pGraph) info.pGraph->Release();
    return host::Narrow(info.achName);
}

IBaseFilter* ConnectedFilter(IBaseFilter* f)
{
    IEnumPins* pins = nullptr;
    IBaseFilter* next = nullptr;
    if (FAILED(f->EnumPins(&pins))) return nullptr;
    IPin* pin = nullptr;
    while (!next && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        IPin* other = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&other))) {
            PIN_INFO info = {};
            other->QueryPinInfo(&info);
            next = info.pFilter;
            other->Release();
        }
        pin->Release();
    }
    pins->Release();
    return next;
}

GraphView ViewGraph(IFilterGraph* graph)
{
    GraphView view;
    IEnumFilters* filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters))) return view;
    IBaseFilter* f = nullptr;
    IBaseFilter* capture = nullptr;
    while (filters->Next(1, &f, nullptr) == S_OK) {
        view.names.push_back(FilterName(f));
        if (view.names.back() == "Capture Filter") {
            capture = f;
        } else {
            f->Release();
        }
    }
    filters->Release();
    if (!capture) return view;
    // Capture Filter -> Sample Grabber -> NULL Renderer.
    IBaseFilter* grabber = ConnectedFilter(capture);
    IBaseFilter* renderer = grabber ? ConnectedFilter(grabber) : nullptr;
    view.chained = grabber && renderer && FilterName(grabber) == "Sample Grabber" &&
                   FilterName(renderer) == "NULL Renderer" && !ConnectedFilter(renderer);
    if (renderer) renderer->Release();
    if (grabber) grabber->Release();
    capture->Release();
    std::sort(view.names.begin(), view.names.end());
    return view;
}

// The plug-in DLL's own answer whether any of its objects lives.
HRESULT PluginCanUnload()
{
    HMODULE dll = GetModuleHandleA("KvdswPlugin.dll");
    if (!dll) return S_OK;
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    return canUnload ? canUnload() : E_FAIL;
}

BSTR WINAPI FailingAlloc(const OLECHAR*) { return nullptr; }
BSTR WINAPI FailingAllocLen(const OLECHAR*, UINT) { return nullptr; }

}  // namespace

TEST(DswRegistration, KeysCategoryAndTypeLibrary)
{
    using host::RegValue;
    EXPECT_EQ(RegValue("KvdswPlugin.KvdswPluginImpl.1"), "KV-DirectShow Device Manager Plugin");
    EXPECT_EQ(RegValue("KvdswPlugin.KvdswPluginImpl.1\\CLSID"), kClsid);
    EXPECT_EQ(RegValue("KvdswPlugin.KvdswPluginImpl"), "KV-Video for Windows Device Manager Plugin");
    EXPECT_EQ(RegValue("KvdswPlugin.KvdswPluginImpl\\CurVer"), "KvdswPlugin.KvdswPluginImpl.1");
    const std::string key = std::string("CLSID\\") + kClsid;
    EXPECT_EQ(RegValue(key), "KV-DirectShow Device Manager Plugin");
    EXPECT_EQ(RegValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(RegValue(key + "\\TypeLib"), "{89C6539E-81F0-4DC6-8F4F-47162DDBFBD3}");
    EXPECT_EQ(RegValue(key + "\\ProgID"), "KvdswPlugin.KvdswPluginImpl.1");

    const std::vector<CLSID> classes = host::PluginClasses();
    EXPECT_NE(std::find(classes.begin(), classes.end(), CLSID_KvdswPluginImpl), classes.end());

    // The type library describes the format record with its four longs.
    const GUID libid = {0x89c6539e, 0x81f0, 0x4dc6, {0x8f, 0x4f, 0x47, 0x16, 0x2d, 0xdb, 0xfb, 0xd3}};
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadRegTypeLib(libid, 1, 0, 0, &lib), S_OK);
    std::string name, doc;
    host::LibraryDocumentation(lib, &name, &doc);
    EXPECT_EQ(name, "KVDSWPLUGINLib");
    EXPECT_EQ(doc, "KV-DirectShow Device Manager Plugin V1.0");
    ITypeInfo* info = nullptr;
    MEMBERID member = 0;
    USHORT found = 1;
    wchar_t record[] = L"tagMEDIATYPEINFO";
    ASSERT_EQ(lib->FindName(record, 0, &info, &member, &found), S_OK);
    ASSERT_EQ(found, 1);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_RECORD);
    EXPECT_EQ(attr->cVars, 4);
    EXPECT_EQ(attr->cbSizeInstance, 16u);
    info->ReleaseTypeAttr(attr);
    info->Release();
    lib->Release();
}

TEST(DswDevices, NoDeviceGivesAnEmptyList)
{
    DeviceSet devices({});
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    EXPECT_TRUE(DeviceNames(p).empty());
    Bstr name;
    EXPECT_EQ(p.dev->GetDeviceName(name.Put(), 0), Itf(504));
    EXPECT_EQ(p.Text(), kBadDevice);
    EXPECT_FALSE(name);
    EXPECT_EQ(p.Open(L"KV Test Camera"), Itf(504));
}

TEST(DswDevices, OrderDuplicatesMissingNamesAndUnregisteredClasses)
{
    DeviceSet devices({
        {L"d-ghost", L"Ghost", L"one", CAPSIM_UNREGISTERED},
        {L"b-twin", L"Twin", L"three", 0},
        {L"a-twin", L"Twin", L"one", 0},
        {L"c-nameless", L"Nameless", L"one", CAPSIM_NO_FRIENDLY_NAME},
    });
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    // Listed in the order of the instance keys, both twins, no nameless device.
    EXPECT_EQ(DeviceNames(p), (std::vector<std::string>{"Twin", "Twin", "Ghost"}));

    Bstr name;
    EXPECT_EQ(p.dev->GetDeviceName(name.Put(), 3), Itf(504));
    EXPECT_EQ(p.dev->GetDeviceName(name.Put(), -1), Itf(504));
    EXPECT_FALSE(name);

    // A device whose class cannot be created, an unknown name and a null
    // name leave the object closed.
    host::CheckCalls(p, {
        {"open unknown", [](Plugin& q) { return q.Open(L"Nobody"); }, Itf(504), kBadDevice},
        {"open other case", [](Plugin& q) { return q.Open(L"twin"); }, Itf(504), kBadDevice},
        {"open null", [](Plugin& q) { return q.dev->OpenDevice(nullptr); }, Itf(503), kNullPointer},
        {"caps closed", [](Plugin& q) { long c; return q.dev->get_DeviceCaps(&c); }, Itf(506), kNotOpen},
    });
    EXPECT_EQ(CapSimLiveFilters(), 0);

    // The first twin ("a-twin", one format) is the one bound.
    ASSERT_EQ(p.Open(L"Twin"), S_OK);
    EXPECT_EQ(MediaTypeCount(p), 1);
    EXPECT_EQ(p.Open(L"Twin"), Itf(505));
    EXPECT_EQ(p.Text(), "A device is already open. Please close the open device.");
    EXPECT_EQ(MediaTypeCount(p), 1);
    long caps = 0;
    EXPECT_EQ(p.dev->get_DeviceCaps(&caps), S_OK);
    EXPECT_EQ(caps, DEVCAP_IMAGE_SOURCE);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.dev->CloseDevice(), Itf(506));
}

TEST(DswDevices, ClosedAndFixedAnswers)
{
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    host::CheckCalls(p, {
        {"family", [](Plugin& q) {
             Bstr n;
             HRESULT hr = q.dev->get_FamilyName(n.Put());
             return hr == S_OK && host::Narrow(n) == "Windows Video Capture Sources" ? S_OK : E_FAIL;
         }, S_OK, kSucceeded},
        {"family null", [](Plugin& q) { return q.dev->get_FamilyName(nullptr); }, Itf(503), kNullPointer},
        {"count null", [](Plugin& q) { return q.dev->get_DeviceCount(nullptr); }, Itf(503), kNullPointer},
        {"fixed source closed", [](Plugin& q) { long s = 5; HRESULT hr = q.src->get_FixedSource(&s); return s == 0 ? hr : E_FAIL; },
         S_OK, kSucceeded},
        {"reserved4", [](Plugin& q) { long x = 7; return q.err->Reserved4(&x); }, S_OK, kSucceeded},
        {"reserved5 null", [](Plugin& q) { return q.err->Reserved5(nullptr); }, Itf(503), kNullPointer},
        {"source caps closed", [](Plugin& q) { long c; return q.src->get_SourceCaps(&c); }, Itf(506), kNotOpen},
        {"image type null first", [](Plugin& q) { return q.src->get_ImageType(nullptr); }, Itf(503), kNullPointer},
        {"streaming closed", [](Plugin& q) { return q.src->StartStreaming(); }, Itf(530),
         "The color space of the source stream is not supported. Please select an 8-bit monochrome or 24-bit RGB format."},
        {"stop streaming closed", [](Plugin& q) { return q.src->StopStreaming(); }, Itf(517),
         "There are not enought resources to perform the requested operation."},
        {"frame width", [](Plugin& q) { return q.src->get_FrameWidth(nullptr); }, E_NOTIMPL,
         "The invoked method is not supported."},
        {"set property", [](Plugin& q) { return q.src->SetProperty(1, 2); }, E_NOTIMPL,
         "The invoked method is not supported."},
    });
    EXPECT_EQ(p.Text(), kSucceeded);

    Plugin::CreateOpen(p, L"KV Test Camera");
    long value = 0;
    EXPECT_EQ(p.src->get_SourceCaps(&value), S_OK);
    EXPECT_EQ(value, 0x2E5);
    EXPECT_EQ(p.src->get_AcquireModes(&value), S_OK);
    EXPECT_EQ(value, ACQMODE_STREAMING);
    EXPECT_EQ(p.src->get_SourceCount(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(p.src->get_Timeout(&value), S_OK);
    EXPECT_EQ(value, 10);
    // put_Source takes any index; the current one answers without a new text.
    EXPECT_EQ(p.src->put_Source(7), S_OK);
    EXPECT_EQ(p.src->get_Source(&value), S_OK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(p.src->put_Source(-1), S_OK);
    EXPECT_EQ(p.dev->get_DeviceCaps(nullptr), Itf(503));
    EXPECT_EQ(p.src->put_Source(-1), S_OK);
    EXPECT_EQ(p.Text(), kNullPointer);
    Bstr text;
    EXPECT_EQ(p.src->get_SettingsFileExtension(text.Put()), S_OK);
    EXPECT_EQ(host::Narrow(text), "dsw");
    EXPECT_EQ(p.src->get_SettingsFileDescription(text.Put()), S_OK);
    EXPECT_EQ(host::Narrow(text), "Video for Windows Plugin Settings");
}

TEST(DswDevices, GraphChainedThroughTheDeviceAndGoneAfterClose)
{
    host::Watchdog dog(60000, "graph");
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    EXPECT_EQ(CapSimLiveFilters(), 1);
    IFilterGraph* graph = CapSimJoinedGraph();
    ASSERT_NE(graph, nullptr);
    const GraphView view = ViewGraph(graph);
    graph->Release();
    EXPECT_EQ(view.names, (std::vector<std::string>{"Capture Filter", "NULL Renderer", "Sample Grabber"}));
    EXPECT_TRUE(view.chained);

    // Streaming runs the graph; close stops it and takes it apart.
    ASSERT_EQ(p.src->StartStreaming(), S_OK) << p.Text();
    EXPECT_EQ(GraphState(), State_Running);
    EXPECT_EQ(CapSimDeliver(2), 2);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(CapSimJoinedGraph(), nullptr);
    EXPECT_EQ(CapSimLiveFilters(), 0);
    EXPECT_EQ(CapSimDeliver(1), 0);

    // Opened again, a new graph is built.
    ASSERT_EQ(p.Open(L"KV Test Camera"), S_OK);
    graph = CapSimJoinedGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(ViewGraph(graph).chained);
    graph->Release();
}

TEST(DswDevices, FailedOpensLeaveNothing)
{
    host::Watchdog dog(60000, "failed opens");
    DeviceSet devices({
        {L"a-loose", L"Loose", L"standard", CAPSIM_NO_CONNECT},
        {L"b-many", L"Many", L"hundredone", 0},
        {L"c-ghost", L"Ghost", L"one", CAPSIM_UNREGISTERED},
        {L"d-cam", L"Cam", L"one", 0},
        {L"e-huge", L"Huge", L"one", CAPSIM_HUGE_CAPS},
    });
    struct Case {
        const wchar_t* name;
        HRESULT hr;
        const char* text;
    };
    const Case cases[] = {
        // The capture pin connects to nothing: the graph cannot be built.
        {L"Loose", Itf(520), "The capture graph could not be initialized."},
        // 101 capabilities are more than the format list takes.
        {L"Many", Itf(524), "The media type manager initialization failed."},
        // The instance names a class that is not registered.
        {L"Ghost", Itf(504), kBadDevice},
        // The pin asks for a capability structure of 0x7FFFFFFF bytes.
        {L"Huge", Itf(524), "The media type manager initialization failed."},
    };
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(host::Narrow(c.name));
        EXPECT_EQ(p.Open(c.name), c.hr);
        EXPECT_EQ(p.Text(), c.text);
        // No filter is left, the object stays closed and opens afresh.
        EXPECT_EQ(CapSimLiveFilters(), 0);
        long count = 0;
        EXPECT_EQ(p.src->get_MediaTypeCount(&count), Itf(506));
    }
    ASSERT_EQ(p.Open(L"Cam"), S_OK);
    long count = 0;
    EXPECT_EQ(p.src->get_MediaTypeCount(&count), S_OK);
    EXPECT_EQ(count, 1);
}

// The test device registered again under the same key is what the new
// registration says: its flags, name and catalogue, nothing of the earlier
// one (a device that could not connect connects once registered with no
// flags).
TEST(DswDevices, DeviceRegisteredAgainIsWhatTheNewRegistrationSays)
{
    host::Watchdog dog(60000, "devices registered again");
    DeviceSet devices({{L"cam", L"Loose", L"standard", CAPSIM_NO_CONNECT}});
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    EXPECT_EQ(p.Open(L"Loose"), Itf(520));
    ASSERT_EQ(CapSimAddDevice(L"cam", L"Cam", L"one", 0), S_OK);
    EXPECT_EQ(p.Open(L"Loose"), Itf(504));
    ASSERT_EQ(p.Open(L"Cam"), S_OK) << p.Text();
    long count = 0;
    EXPECT_EQ(p.src->get_MediaTypeCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    // And the other way: flags given again stand too.
    ASSERT_EQ(CapSimAddDevice(L"cam", L"Cam", L"standard", CAPSIM_NO_CONNECT), S_OK);
    EXPECT_EQ(p.Open(L"Cam"), Itf(520));
}

TEST(DswDevices, ReleaseWhileLiveLeavesNoFilterThreadOrObject)
{
    host::Watchdog dog(60000, "release while live");
    TestWindow window(64, 48);
    CapSimReset();
    CapSimSetFreeRun(TRUE, 2);
    std::set<DWORD> started;
    {
        Plugin p;
        Plugin::CreateOpen(p, L"KV Test Camera");
        EXPECT_EQ(p.src->StartStreaming(), S_OK);
        const std::set<DWORD> before = ProcessThreads();
        ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK) << p.Text();
        for (DWORD id : ProcessThreads())
            if (!before.count(id)) started.insert(id);
        EXPECT_EQ(CapSimStreamingThreads(), 1);
        EXPECT_EQ(PluginCanUnload(), S_FALSE);
        // Released without CloseDevice or StopLiveVideo.
    }
    EXPECT_EQ(CapSimLiveFilters(), 0);
    EXPECT_EQ(CapSimStreamingThreads(), 0);
    EXPECT_EQ(PluginCanUnload(), S_OK);
    // The display thread started by live video has ended.
    EXPECT_FALSE(started.empty());
    for (DWORD id : started) EXPECT_FALSE(ThreadAlive(id)) << "thread " << id;
    CapSimReset();
}

TEST(DswDevices, NamesAreComparedCharacterByCharacter)
{
    // Pairs of names that a linguistic comparison takes as equal; in each
    // pair the first device comes first in the list. The media-type count
    // tells which device was bound.
    DeviceSet devices({
        {L"a1", L"Stra\u00DFe", L"one", 0},
        {L"a2", L"Strasse", L"three", 0},
        {L"b1", L"Cam\u00ADera", L"empty", 0},
        {L"b2", L"Camera", L"nomatch", 0},
        {L"c1", L"Cam\u00E9", L"standard", 0},
        {L"c2", L"Came\u0301", L"videoinfo2", 0},
        {L"d1", L"Lens", L"gray16", 0},
        {L"d2", L"Lens\u200B", L"hundred", 0},
    });
    struct Case {
        const wchar_t* name;
        long count;
    };
    const Case cases[] = {
        {L"Stra\u00DFe", 1}, {L"Strasse", 3}, {L"Cam\u00ADera", 0}, {L"Camera", 2},
        {L"Cam\u00E9", kStandardCount}, {L"Came\u0301", 4}, {L"Lens", 2}, {L"Lens\u200B", 100},
    };
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(host::Narrow(c.name));
        ASSERT_EQ(p.Open(c.name), S_OK) << p.Text();
        EXPECT_EQ(MediaTypeCount(p), c.count);
        ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    }
    // A name that is a prefix of a device's name, or longer by a null
    // character, names no device.
    const wchar_t withNull[] = L"Lens\0";
    Bstr longer(withNull, 5);
    EXPECT_EQ(p.Open(L"Len"), Itf(504));
    EXPECT_EQ(p.dev->OpenDevice(longer.Get()), Itf(504));
}

TEST(DswDevices, CloseStopsTheGraphThenClearsTheCallbackThenTakesItApart)
{
    host::Watchdog dog(60000, "close order");
    CapSimReset();
    CapSimSetFreeRun(TRUE, 5);
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    ASSERT_EQ(p.src->StartStreaming(), S_OK) << p.Text();
    ASSERT_EQ(GraphState(), State_Running);
    ASSERT_EQ(CapSimDeliver(1), 1);
    CapSimSetProbes(TRUE);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    CAPSIM_LEAVE leave = {};
    CapSimLastLeave(&leave);
    CapSimReset();
    // When the device's pin was taken out of the chain the graph had stopped
    // it and its streaming thread had ended; it was stopped once.
    EXPECT_EQ(leave.recorded, 1);
    EXPECT_EQ(leave.state, State_Stopped);
    EXPECT_EQ(leave.streaming, 0);
    EXPECT_EQ(leave.stopProbes, 1);

    // The sample the device offered as it was stopped reached the plug-in
    // (the callback was still set), the one offered as the graph was taken
    // apart did not. Reopened, the kept frame bytes (woken by an empty
    // sample) tell which one came last.
    ASSERT_EQ(p.Open(L"KV Test Camera"), S_OK);
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);
    ComPtr<ISampleGrabberCB> cb;
    ASSERT_EQ(p.dev.As(IID_ISampleGrabberCB, cb), S_OK);
    BYTE none = 0;
    ASSERT_EQ(cb->BufferCB(0.0, &none, 0), S_OK);
    std::vector<uint8_t> frame;
    bool intact = false;
    ASSERT_EQ(p.GrabGuarded(frame, 1800, &intact), S_OK) << p.Text();
    EXPECT_EQ(frame, std::vector<uint8_t>(1800, CAPSIM_STOP_PROBE_BYTE));
}

TEST(DswDevices, CloseOrReleaseRightAfterStopStreaming)
{
    // A host may close the device, or release the plug-in, the moment
    // StopStreaming returns, over a running graph or one that never ran:
    // the graph's own finishing of the stop must not meet its teardown.
    host::Watchdog dog(240000, "close right after StopStreaming");
    CrashExit crash("close right after StopStreaming");
    CapSimReset();
    struct Case {
        const char* what;
        bool stream;
        bool release;
    };
    const Case cases[] = {
        {"streamed, closed", true, false},
        {"never run, closed", false, false},
        {"streamed, released", true, true},
        {"never run, released", false, true},
    };
    const int kRounds = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < kRounds; ++round) {
            {
                Plugin p;
                Plugin::CreateOpen(p, L"KV Test Camera");
                if (c.stream) {
                    ASSERT_EQ(p.src->StartStreaming(), S_OK) << p.Text();
                    ASSERT_EQ(CapSimDeliver(1), 1);
                }
                ASSERT_EQ(p.src->StopStreaming(), S_OK) << p.Text();
                if (!c.release) {
                    ASSERT_EQ(p.dev->CloseDevice(), S_OK) << p.Text();
                    EXPECT_EQ(CapSimJoinedGraph(), nullptr);
                    EXPECT_EQ(CapSimLiveFilters(), 0);
                }
            }
            EXPECT_EQ(CapSimLiveFilters(), 0);
        }
    }
    CapSimReset();
}

TEST(DswDevices, TextsAreNullWhenMemoryRunsOut)
{
    // Every text the plug-in hands out, with the plug-in's string copies
    // failing: the caller's out value is null (never the value it held
    // before) and the answer says so; with memory back each text comes out.
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    HMODULE module = GetModuleHandleA("KvdswPlugin.dll");
    ASSERT_NE(module, nullptr);
    struct Case {
        const char* what;
        std::function<HRESULT(Plugin&, BSTR*)> call;
        HRESULT failure;
        const char* text;
    };
    const Case cases[] = {
        {"family", [](Plugin& q, BSTR* out) { return q.dev->get_FamilyName(out); }, Itf(517),
         "Windows Video Capture Sources"},
        {"device name", [](Plugin& q, BSTR* out) { return q.dev->GetDeviceName(out, 0); }, Itf(517),
         "KV Test Camera"},
        {"settings extension", [](Plugin& q, BSTR* out) { return q.src->get_SettingsFileExtension(out); },
         Itf(517), "dsw"},
        {"settings description", [](Plugin& q, BSTR* out) { return q.src->get_SettingsFileDescription(out); },
         Itf(517), "Video for Windows Plugin Settings"},
        {"media type description", [](Plugin& q, BSTR* out) { return q.src->GetMediaTypeDescription(0, out); },
         Itf(527), "30x20, 24-bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BSTR out = reinterpret_cast<BSTR>(0x1234);
        HRESULT hr = S_OK;
        {
            host::ImportPatch alloc(module, "oleaut32.dll", "SysAllocString", reinterpret_cast<void*>(FailingAlloc));
            host::ImportPatch allocLen(module, "oleaut32.dll", "SysAllocStringLen",
                                       reinterpret_cast<void*>(FailingAllocLen));
            ASSERT_TRUE(alloc.Active());
            ASSERT_TRUE(allocLen.Active());
            hr = c.call(p, &out);
        }
        EXPECT_EQ(hr, c.failure);
        EXPECT_EQ(out, nullptr) << "the caller's earlier out value was left in place";
        Bstr again;
        EXPECT_EQ(c.call(p, again.Put()), S_OK);
        EXPECT_EQ(host::Narrow(again), c.text);
    }
}

TEST(DswDevices, CloseWaitsForTheGraphWithinOneBound)
{
    // A device that never settles in a state, its graph's references coming
    // back at once or one held elsewhere all through the close. The close
    // waits for the references and for the stop within one bound: where the
    // references took all of it, the state is not awaited any more.
    host::Watchdog dog(60000, "close over a graph that never settles");
    DeviceSet devices({{L"cam", L"Unsettled", L"standard", CAPSIM_UNSETTLED}});
    struct Case {
        const char* what;
        bool holdGraph;
        bool stateAwaited;
    };
    const Case cases[] = {
        {"references back", false, true},
        {"a reference held", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plugin p;
        Plugin::CreateOpen(p, L"Unsettled");
        IFilterGraph* held = c.holdGraph ? CapSimJoinedGraph() : nullptr;
        ASSERT_EQ(held != nullptr, c.holdGraph);
        const long before = CapSimStateQueries();
        EXPECT_EQ(p.dev->CloseDevice(), S_OK) << p.Text();
        const long queries = CapSimStateQueries() - before;
        if (held) held->Release();
        // The close went on after its wait and took the graph apart.
        EXPECT_EQ(CapSimLiveFilters(), 0);
        if (c.stateAwaited) {
            EXPECT_GT(queries, 0) << "the close did not wait for the graph to stop";
        } else {
            EXPECT_EQ(queries, 0) << "the state was awaited after the references had used up the bound";
        }
    }
}

TEST(DswDevices, GraphItsOwnThreadStillWorksInIsLetGoWhole)
{
    // StopWhenReady on a stopped graph finishes on a worker of the graph's
    // own, which over a device that never settles keeps asking the capture
    // filter for its state. The test device holds that worker inside the
    // filter's GetState until after the close, or the final release, has
    // returned. Once the close's bound has passed, the graph must be let go
    // in one piece: the filter the worker is in stays in its graph and
    // alive, and goes with the graph when the worker has finished. The
    // plug-in itself ends closed and opens a new graph.
    host::Watchdog dog(120000, "close under the graph's own worker");
    CrashExit crash("close under the graph's own worker");
    DeviceSet devices({{L"cam", L"Unsettled", L"standard", CAPSIM_UNSETTLED}});
    TestWindow window(64, 48);
    struct Case {
        const char* what;
        bool live;     // live video runs when StopStreaming is called
        bool release;  // the final release instead of CloseDevice
    };
    const Case cases[] = {
        {"stopped, closed", false, false},
        {"stopped, released", false, true},
        {"live, closed", true, false},
        {"live, released", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapSimReset();
        const long freedBefore = CapSimFiltersFreedInUse();
        Plugin p;
        Plugin::CreateOpen(p, L"Unsettled");
        if (c.live) {
            ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK) << p.Text();
        }
        ASSERT_EQ(p.src->StopStreaming(), S_OK) << p.Text();
        // Over a stopped graph the worker runs before the close begins;
        // with live video the close's own StopWhenReady starts it. Either
        // way it is held inside the filter once the close has stopped the
        // graph.
        CapSimHoldStateQueries(TRUE);
        if (c.release) {
            p = Plugin();
        } else {
            EXPECT_EQ(p.dev->CloseDevice(), S_OK);
            EXPECT_EQ(p.Text(), kSucceeded);
            long caps = 0;
            EXPECT_EQ(p.dev->get_DeviceCaps(&caps), Itf(506));
        }
        EXPECT_TRUE(TestWindow::PumpUntil([] { return CapSimHeldStateQueries() > 0; }, 10000))
            << "no worker of the graph asked the filter for its state";
        EXPECT_EQ(CapSimFiltersFreedInUse() - freedBefore, 0)
            << "the capture filter was freed while the graph's worker was inside it";
        EXPECT_EQ(CapSimLiveFilters(), 1);
        IFilterGraph* graph = CapSimJoinedGraph();
        EXPECT_NE(graph, nullptr) << "the filter was taken out of the graph its worker is in";
        if (graph) graph->Release();
        if (!c.release) {
            // A new graph over a filter of its own.
            ASSERT_EQ(p.Open(L"Unsettled"), S_OK) << p.Text();
            EXPECT_EQ(CapSimLiveFilters(), 2);
        }
        // The worker goes on and finishes; the last reference on the old
        // graph frees it together with its filter.
        CapSimSettle();
        CapSimHoldStateQueries(FALSE);
        const long left = c.release ? 0 : 1;
        EXPECT_TRUE(TestWindow::PumpUntil([left] { return CapSimLiveFilters() == left; }, 10000))
            << "the graph left to its worker was not freed when the worker finished";
        if (!c.release) {
            EXPECT_EQ(p.dev->CloseDevice(), S_OK) << p.Text();
            EXPECT_EQ(CapSimLiveFilters(), 0);
        }
        EXPECT_EQ(CapSimFiltersFreedInUse() - freedBefore, 0);
    }
}

TEST(DswDevices, LiveVideoStopAndCloseOnAnUnsettledDeviceRepeatedly)
{
    // The host's sequence round after round over a device that never
    // settles: live video, StopStreaming, CloseDevice, the final release.
    // Each close leaves a worker of the graph's own asking the filter for
    // its state; no filter is freed under it, and once the device settles
    // every graph left behind goes, filters, callbacks and all.
    host::Watchdog dog(240000, "live video, stop and close, unsettled");
    CrashExit crash("live video, stop and close, unsettled");
    DeviceSet devices({{L"cam", L"Unsettled", L"standard", CAPSIM_UNSETTLED}});
    TestWindow window(64, 48);
    const long freedBefore = CapSimFiltersFreedInUse();
    const int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        Plugin p;
        Plugin::CreateOpen(p, L"Unsettled");
        ASSERT_EQ(p.src->StartLiveVideo(window.Handle()), S_OK) << p.Text();
        EXPECT_EQ(p.src->StopStreaming(), S_OK) << p.Text();
        EXPECT_EQ(p.dev->CloseDevice(), S_OK) << p.Text();
        p = Plugin();
        EXPECT_EQ(CapSimFiltersFreedInUse() - freedBefore, 0);
    }
    CapSimSettle();
    EXPECT_TRUE(TestWindow::PumpUntil([] { return CapSimLiveFilters() == 0; }, 30000))
        << CapSimLiveFilters() << " filters left in graphs that were never freed";
    EXPECT_TRUE(TestWindow::PumpUntil([] { return PluginCanUnload() == S_OK; }, 10000));
    EXPECT_EQ(CapSimFiltersFreedInUse() - freedBefore, 0);
}
