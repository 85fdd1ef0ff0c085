// The digital-I/O plug-in seen from the host: registration, the board list,
// open and close, immediate reads, writes and the board value, the guards,
// the not-supported slots and library failures passed through with their text.
#include "DioFixture.h"
#include "ImportPatch.h"
#include <oleauto.h>

using namespace dio;
using Lines = std::vector<std::string>;

namespace {

// Reads the default value of a key under HKEY_CLASSES_ROOT. A failed query gives a visible marker
// instead of an empty string, so a failed comparison shows that the key could not be read.
std::string RegDefault(const char* key)
{
    char value[512] = {};
    LONG size = sizeof(value);
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key, value, &size) != ERROR_SUCCESS) return "<missing>";
    return value;
}
}  // namespace

TEST(DioRegistration, ClassIsRegisteredInTheCategoryWithItsTypeLibrary)
{
    bool found = false;
    // Other plug-ins may be registered in the same category, so the loop looks for this class
    // among them instead of expecting it alone.
    for (const CLSID& c : host::PluginClasses()) found = found || IsEqualCLSID(c, CLSID_Kvdio);
    EXPECT_TRUE(found);

    const std::string clsidKey = "CLSID\\{FAC63549-C5B2-4F6D-9EC1-941E0D5C6B00}";
    EXPECT_EQ(RegDefault(clsidKey.c_str()), "KV-Sampleon Digital I/O Plugin");
    EXPECT_EQ(RegDefault("KvdioPlugin.KvdioPluginImpl.1"), "KV-Sampleon Digital I/O Plugin");
    EXPECT_EQ(RegDefault("KvdioPlugin.KvdioPluginImpl"), "KV-Sampleon Digital I/O Plugin");
    // CurVer leads from the name without a version to the one with it, so both have to be
    // registered.
    EXPECT_EQ(RegDefault("KvdioPlugin.KvdioPluginImpl\\CurVer"), "KvdioPlugin.KvdioPluginImpl.1");
    std::string server = RegDefault((clsidKey + "\\InprocServer32").c_str());
    // Only the file name is compared, because the folder depends on where the DLL was registered.
    EXPECT_NE(server.find("KvdioPlugin.dll"), std::string::npos) << server;

    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_Kvdio, 1, 0, 0, &lib), S_OK);
    std::string name, doc;
    ASSERT_EQ(host::LibraryDocumentation(lib, &name, &doc), S_OK);
    EXPECT_EQ(name, "KVDIOPLUGINLib");
    EXPECT_EQ(doc, "KV-Sampleon Digital I/O Plugin V1.0");
    ITypeInfo* info = nullptr;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(CLSID_Kvdio, &info), S_OK);
    // The check above does not stop the test when it fails, so the pointer may still be null here.
    if (info) info->Release();
    lib->Release();

    ComPtr<IDevicePlugin> byProgId;
    EXPECT_EQ(host::CreateByProgId(L"KvdioPlugin.KvdioPluginImpl", byProgId), S_OK);
}

TEST_F(DioTest, AnswersOnlyTheInterfacesItLists)
{
    ComPtr<IImageSource> src;
    ComPtr<IDigitalIO2> io2;
    // These two interfaces must be refused, because a host finds out what a plug-in can do by
    // asking for them.
    EXPECT_EQ(p.dev.As(IID_IImageSource, src), E_NOINTERFACE);
    EXPECT_EQ(p.dev.As(IID_IDigitalIO2, io2), E_NOINTERFACE);
    EXPECT_TRUE(p.io);
    EXPECT_TRUE(p.err);
}

TEST_F(DioTest, ListsTheBoardsOnceAtCreation)
{
    EXPECT_EQ(p.dev->Initialize(0), S_OK);
    Bstr family;
    EXPECT_EQ(p.dev->get_FamilyName(family.Put()), S_OK);
    EXPECT_EQ(host::Narrow(family), "KV-Sampleon Digital I/O Boards");
    long count = -1;
    EXPECT_EQ(p.dev->get_DeviceCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    const char* expected[] = {"DIO-Alpha", "DIO-Beta"};
    for (long i = 0; i < 2; ++i) {
        Bstr name;
        EXPECT_EQ(p.dev->GetDeviceName(name.Put(), i), S_OK);
        EXPECT_EQ(host::Narrow(name), expected[i]);
    }
    EXPECT_EQ(p.Text(), kSucceeded);
    // The list was made when the object was created; nothing asks the library again.
    QnSimAddBoard("DIO-Late", 8, 8, QNSIM_HAS_INPUT | QNSIM_HAS_OUTPUT);
    EXPECT_EQ(p.dev->get_DeviceCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    // SetUp clears the log after creating the object, so an empty log covers every call made in
    // this test: the family name, the count and the names all come from what the object already
    // holds.
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(p.dev->Uninitialize(0), S_OK);
}

TEST_F(DioTest, BadIndexAndNullPointersLeaveOutValuesAlone)
{
    // With two boards the valid indexes are 0 and 1, so the values tried are one below, one past
    // the end and one far beyond it.
    for (long index : {-1L, 2L, 1000L}) {
        // A marker that is only compared and never followed. A failing call has to leave it as it
        // is.
        BSTR name = reinterpret_cast<BSTR>(0x1234);
        EXPECT_EQ(p.dev->GetDeviceName(&name, index), kBadDeviceId) << index;
        EXPECT_EQ(name, reinterpret_cast<BSTR>(0x1234));
        EXPECT_EQ(p.Text(), kBadDeviceIdText);
    }
    EXPECT_EQ(p.dev->GetDeviceName(nullptr, 0), kNullPointer);
    EXPECT_EQ(p.Text(), kNullPointerText);
    EXPECT_EQ(p.dev->get_DeviceCount(nullptr), kNullPointer);
    EXPECT_EQ(p.dev->get_FamilyName(nullptr), kNullPointer);
    EXPECT_EQ(p.dev->OpenDevice(nullptr), kNullPointer);
    // With no place to put the text, the call fails and the pending error text is that of a null
    // pointer. The next two lines show it being handed out once.
    EXPECT_EQ(p.err->GetLastErrorText(nullptr), kNullPointer);
    // The error text is handed out once, then the success text.
    EXPECT_EQ(p.Text(), kNullPointerText);
    EXPECT_EQ(p.Text(), kSucceeded);
}

namespace {
// Both replacements keep the signature and calling convention of the functions they stand in for,
// since the plug-in calls them through its import table.
BSTR WINAPI FailingAlloc(const OLECHAR*) { return nullptr; }
BSTR WINAPI FailingAllocLen(const OLECHAR*, UINT) { return nullptr; }
}  // namespace

// When the names cannot be copied for want of memory, the caller's out value
// is null (never the value it held before) and the answer says so.
TEST_F(DioTest, NamesAreNullWhenMemoryRunsOut)
{
    const HRESULT kNoMemory = static_cast<HRESULT>(0x80040207);
    // The object created in SetUp has already loaded the DLL. This call only looks the module up
    // and takes no reference to it.
    HMODULE module = GetModuleHandleA("KvdioPlugin.dll");
    ASSERT_NE(module, nullptr);
    BSTR family = reinterpret_cast<BSTR>(0x1234);
    BSTR name = reinterpret_cast<BSTR>(0x1234);
    HRESULT familyHr = S_OK, nameHr = S_OK;
    {
        // Only the plug-in's own imports are redirected, so allocations made by the test are not
        // affected. The inner block keeps the patches in place just for the two calls under test.
        host::ImportPatch alloc(module, "oleaut32.dll", "SysAllocString",
                                reinterpret_cast<void*>(FailingAlloc));
        host::ImportPatch allocLen(module, "oleaut32.dll", "SysAllocStringLen",
                                   reinterpret_cast<void*>(FailingAllocLen));
        // The plug-in may import only one of the two functions, so one active patch is enough.
        // With none, the calls below would succeed and prove nothing about lost memory.
        ASSERT_TRUE(alloc.Active() || allocLen.Active());
        // Results are only stored here and are compared after the block, when allocation works
        // normally again.
        familyHr = p.dev->get_FamilyName(&family);
        nameHr = p.dev->GetDeviceName(&name, 0);
    }
    EXPECT_EQ(familyHr, kNoMemory);
    EXPECT_EQ(family, nullptr);
    EXPECT_EQ(nameHr, kNoMemory);
    EXPECT_EQ(name, nullptr);
    // With memory back, both work again.
    Bstr again;
    EXPECT_EQ(p.dev->GetDeviceName(again.Put(), 0), S_OK);
    EXPECT_FALSE(again.Empty());
}

// This test does not use the fixture because the boards must be set up before the object exists:
// the list is read only at creation.
TEST(DioListing, ManyBoardsNoBoardsAndAFailingList)
{
    QnSimReset();
    QnSimClearBoards();
    {
        Plugin none;
        ASSERT_EQ(none.Create(), S_OK);
        long count = -1;
        EXPECT_EQ(none.dev->get_DeviceCount(&count), S_OK);
        EXPECT_EQ(count, 0);
        BSTR name = nullptr;
        // With an empty list even index 0 is out of range.
        EXPECT_EQ(none.dev->GetDeviceName(&name, 0), kBadDeviceId);
    }
    // Enough boards to make the name array grow several times.
    std::vector<std::string> names;
    // Starting at one and doubling, nineteen names take the capacity through 1, 2, 4, 8 and 16 to
    // 32.
    for (int i = 0; i < 19; ++i) {
        names.push_back("Board #" + std::to_string(i));
        QnSimAddBoard(names.back().c_str(), 8, 8, QNSIM_HAS_INPUT | QNSIM_HAS_OUTPUT);
    }
    {
        Plugin many;
        ASSERT_EQ(many.Create(), S_OK);
        long count = -1;
        EXPECT_EQ(many.dev->get_DeviceCount(&count), S_OK);
        ASSERT_EQ(count, 19);
        for (long i = 0; i < count; ++i) {
            Bstr name;
            EXPECT_EQ(many.dev->GetDeviceName(name.Put(), i), S_OK);
            EXPECT_EQ(host::Narrow(name), names[static_cast<size_t>(i)]);
        }
    }
    // A failing list fails the creation.
    QnSimFailCall("DaqListBoards", 0, 4711);
    ComPtr<IDevicePlugin> failed;
    EXPECT_EQ(host::Create(CLSID_Kvdio, failed), E_FAIL);
    EXPECT_FALSE(failed);
    QnSimReset();
}

TEST_F(DioTest, OpenAndCloseCallTheLibraryInOrder)
{
    ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    // The board comes first, then its input subsystem (2) and its output subsystem (3). Only the
    // output side gets its mode here; the input side is set up by each kind of read.
    EXPECT_EQ(TakeLog(), (Lines{"DaqOpenBoard DIO-Alpha", "DaqAcquireSubsystem DIO-Alpha 2 0",
                                "DaqAcquireSubsystem DIO-Alpha 3 0", "DaqSelectMode out 801",
                                "DaqCommitSettings out"}));
    EXPECT_EQ(QnSimOpenHandles(), 3);
    long caps = 0;
    EXPECT_EQ(p.dev->get_DeviceCaps(&caps), S_OK);
    EXPECT_EQ(caps, DEVCAP_DIGITAL_IO);
    EXPECT_EQ(p.io->get_DioCaps(&caps), S_OK);
    EXPECT_EQ(caps, 7);

    // A second open leaves the open board as it was.
    EXPECT_EQ(p.Open(L"DIO-Beta"), kAlreadyOpen);
    EXPECT_EQ(p.Text(), kAlreadyOpenText);
    EXPECT_EQ(TakeLog(), Lines{});
    EXPECT_EQ(QnSimOpenHandles(), 3);

    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    // The subsystems are freed before the board they were obtained from, so the board handle is
    // still valid for both calls.
    EXPECT_EQ(TakeLog(), (Lines{"DaqFreeSubsystem in", "DaqFreeSubsystem out", "DaqCloseBoard DIO-Alpha"}));
    EXPECT_EQ(QnSimOpenHandles(), 0);
    EXPECT_EQ(p.dev->get_DeviceCaps(&caps), kNotOpen);

    // Closing with nothing open succeeds and calls nothing.
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.Text(), kSucceeded);
    EXPECT_EQ(TakeLog(), Lines{});
}

TEST_F(DioTest, LineCountsAndCapsPerBoard)
{
    // This board has an output subsystem with no lines. Opening needs the subsystem and not the
    // lines, so it succeeds, the output count is 0 and the capabilities are the same as for the
    // others.
    QnSimAddBoard("DIO-InOnly-Lines", 3, 0, QNSIM_HAS_INPUT | QNSIM_HAS_OUTPUT);
    struct Case {
        const wchar_t* name;
        long inputs, outputs;
    } cases[] = {{L"DIO-Alpha", 8, 8}, {L"DIO-Beta", 16, 4}, {L"DIO-InOnly-Lines", 3, 0}};
    for (const Case& c : cases) {
        // The last board is not in the object's list: any name the library accepts opens.
        ASSERT_EQ(p.Open(c.name), S_OK) << host::Narrow(c.name);
        // The counts start at -1 so that a reported 0, as for the last board's outputs, can be
        // told from a value that was never written.
        long in = -1, out = -1, caps = 0;
        EXPECT_EQ(p.io->get_InputLineCount(&in), S_OK);
        EXPECT_EQ(p.io->get_OutputLineCount(&out), S_OK);
        EXPECT_EQ(in, c.inputs);
        EXPECT_EQ(out, c.outputs);
        EXPECT_EQ(p.io->get_DioCaps(&caps), S_OK);
        EXPECT_EQ(caps, 7);
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    }
    QnSimClearLog();
}

TEST_F(DioTest, ImmediateReadWriteAndBoardValue)
{
    ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
    QnSimClearLog();

    QnSimSetInputs("DIO-Alpha", 0x5A);
    long value = -1;
    EXPECT_EQ(p.io->ReadInputs(&value, 0), S_OK);
    EXPECT_EQ(value, 0x5A);
    // Opening left the input side without a mode, so the read selects the single-value mode and
    // commits it before it reads the port.
    EXPECT_EQ(TakeLog(), (Lines{"DaqSelectMode in 801", "DaqCommitSettings in", "DaqReadPort in 0 1.0"}));

    long out = 0xA5;
    EXPECT_EQ(p.io->WriteOutputs(&out, 0), S_OK);
    EXPECT_EQ(QnSimGetOutputs("DIO-Alpha"), 0xA5);
    // 0xA5 is 165 in the log. A write needs no mode call of its own, because opening has already
    // set up the output side.
    EXPECT_EQ(TakeLog(), Lines{"DaqWritePort out 165 0 1.0"});

    QnSimSetBoardValue("DIO-Alpha", 0x33);
    long mask = -1;
    // The event mask slots read and write the library's board value. They pass the number through
    // unchanged, so 0x0F is logged as 15.
    EXPECT_EQ(p.io->GetInputEventMask(&mask, 0), S_OK);
    EXPECT_EQ(mask, 0x33);
    EXPECT_EQ(TakeLog(), Lines{"DaqQueryBoardValue 0 0 0 0 0 0"});
    mask = 0x0F;
    EXPECT_EQ(p.io->SetInputEventMask(&mask, 0), S_OK);
    EXPECT_EQ(QnSimGetBoardValue("DIO-Alpha"), 0x0F);
    EXPECT_EQ(TakeLog(), Lines{"DaqAssignBoardValue 0 0 0 0 0 15"});
    EXPECT_EQ(p.Text(), kSucceeded);
    // The other board is untouched.
    EXPECT_EQ(QnSimGetOutputs("DIO-Beta"), 0);
    EXPECT_EQ(QnSimGetBoardValue("DIO-Beta"), 0);
}

TEST_F(DioTest, TimeoutAndEventModeAreKeptAcrossCloseAndOpen)
{
    ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
    long ms = 0;
    EXPECT_EQ(p.io->get_InputTimeout(&ms), S_OK);
    EXPECT_EQ(ms, 1000);
    EXPECT_EQ(p.io->put_InputTimeout(-7), S_OK);  // stored without a check
    EXPECT_EQ(p.io->put_InputEventMode(1), S_OK);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    // Settings cannot change without a board.
    EXPECT_EQ(p.io->put_InputTimeout(5), kNotOpen);
    EXPECT_EQ(p.io->put_InputEventMode(0), kNotOpen);
    ASSERT_EQ(p.Open(L"DIO-Beta"), S_OK);
    EXPECT_EQ(p.io->get_InputTimeout(&ms), S_OK);
    EXPECT_EQ(ms, -7);
    // Event mode survived too: a read with a time-out of 0 starts an operation.
    EXPECT_EQ(p.io->put_InputTimeout(0), S_OK);
    QnSimClearLog();
    long value = -1;
    EXPECT_EQ(p.io->ReadInputs(&value, 0), kTimedOut);
    EXPECT_EQ(value, -1);
    Lines log = TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "DaqSelectMode in 800");
}

TEST_F(DioTest, EverySlotNeedsTheBoardThenItsPointer)
{
    long v = 0x1234;
    // Not open: the open test comes first, even with null pointers.
    const HRESULT closed[] = {
        p.dev->get_DeviceCaps(nullptr),         p.io->get_DioCaps(nullptr),
        p.io->get_InputLineCount(nullptr),      p.io->ReadInputs(nullptr, 0),
        p.io->GetInputEventMask(nullptr, 0),    p.io->SetInputEventMask(nullptr, 0),
        p.io->get_InputTimeout(nullptr),        p.io->put_InputTimeout(5),
        p.io->put_InputEventMode(1),            p.io->get_OutputLineCount(nullptr),
        p.io->WriteOutputs(nullptr, 0),         p.io->ReadInputs(&v, 0),
        p.io->WriteOutputs(&v, 0),
    };
    for (size_t i = 0; i < sizeof(closed) / sizeof(closed[0]); ++i) EXPECT_EQ(closed[i], kNotOpen) << i;
    EXPECT_EQ(p.Text(), kNotOpenText);
    EXPECT_EQ(v, 0x1234);

    ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
    QnSimClearLog();
    // With a board open the same calls get past the open test and fail on the pointer instead. The
    // two put calls are left out because they take no pointer.
    const HRESULT nulls[] = {
        p.dev->get_DeviceCaps(nullptr),      p.io->get_DioCaps(nullptr),
        p.io->get_InputLineCount(nullptr),   p.io->ReadInputs(nullptr, 0),
        p.io->GetInputEventMask(nullptr, 0), p.io->SetInputEventMask(nullptr, 0),
        p.io->get_InputTimeout(nullptr),     p.io->get_OutputLineCount(nullptr),
        p.io->WriteOutputs(nullptr, 0),
    };
    for (size_t i = 0; i < sizeof(nulls) / sizeof(nulls[0]); ++i) EXPECT_EQ(nulls[i], kNullPointer) << i;
    EXPECT_EQ(p.Text(), kNullPointerText);
    // No guard failure reaches the library.
    EXPECT_EQ(TakeLog(), Lines{});
}

TEST_F(DioTest, UnservedSlotsAnswerTheirOwnNotSupportedCode)
{
    // The first pass runs with no board and the second with one open. Both expect the same code,
    // so these slots must not answer that no device is open.
    for (int open = 0; open < 2; ++open) {
        if (open) {
            ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
        }
        QnSimClearLog();
        const HRESULT results[] = {
            p.io->Reserved13(nullptr, 0),
            p.io->Reserved14(nullptr, 0),
            p.io->SaveDioSettings(nullptr),
            p.io->LoadDioSettings(nullptr),
            p.io->get_DioSettingsFileExtension(nullptr),
            p.io->get_DioSettingsFileDescription(nullptr),
            p.io->ShowDioSettings(nullptr),
            p.err->Reserved4(nullptr),
            p.err->Reserved5(nullptr),
        };
        for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i)
            EXPECT_EQ(results[i], kNotSupported) << "slot " << i << (open ? " open" : " closed");
        EXPECT_EQ(p.Text(), kNotSupportedText);
        EXPECT_EQ(TakeLog(), Lines{});
    }
}

TEST_F(DioTest, OpenFailuresReleaseWhatWasObtained)
{
    // This board has no output subsystem at all. Opening requires both kinds, so it has to fail
    // and give back the input side already obtained.
    QnSimAddBoard("DIO-NoOutput", 8, 0, QNSIM_HAS_INPUT);
    QnSimSetErrorText(901, "Injected failure 901.");
    const std::string open = "DaqOpenBoard DIO-Alpha", in = "DaqAcquireSubsystem DIO-Alpha 2 0",
                      out = "DaqAcquireSubsystem DIO-Alpha 3 0", close = "DaqCloseBoard DIO-Alpha";
    struct Case {
        const wchar_t* board;
        const char* function;  // injected failure, or null for the library's own refusal
        // The number of calls to let through before the failure. With 1, the input subsystem is
        // obtained and the request for the output subsystem fails.
        int skip;
        DAQ_ERROR code;
        const char* text;
        // The expected logs show that everything obtained is released before the error text is
        // looked up. The code of the first failure must therefore be kept through the clean-up, or
        // the wrong text would be reported.
        Lines log;
    } cases[] = {
        {L"DIO-Nowhere", nullptr, 0, 0, "The board name is not recognised.",
         {"DaqOpenBoard DIO-Nowhere", "DaqDescribeError 1001 2000"}},
        {L"DIO-Alpha", "DaqOpenBoard", 0, 901, "Injected failure 901.",
         {open + " !901", "DaqDescribeError 901 2000"}},
        {L"DIO-Alpha", "DaqAcquireSubsystem", 0, 901, "Injected failure 901.",
         {open, in + " !901", close, "DaqDescribeError 901 2000"}},
        {L"DIO-Alpha", "DaqAcquireSubsystem", 1, 901, "Injected failure 901.",
         {open, in, out + " !901", "DaqFreeSubsystem in", close, "DaqDescribeError 901 2000"}},
        {L"DIO-NoOutput", nullptr, 0, 0, "The board has no subsystem of that kind.",
         {"DaqOpenBoard DIO-NoOutput", "DaqAcquireSubsystem DIO-NoOutput 2 0", "DaqAcquireSubsystem DIO-NoOutput 3 0",
          "DaqFreeSubsystem in", "DaqCloseBoard DIO-NoOutput", "DaqDescribeError 1003 2000"}},
        {L"DIO-Alpha", "DaqSelectMode", 0, 902, "Unknown error code 902.",
         {open, in, out, "DaqSelectMode out 801 !902", "DaqFreeSubsystem in", "DaqFreeSubsystem out", close,
          "DaqDescribeError 902 2000"}},
        {L"DIO-Alpha", "DaqCommitSettings", 0, 901, "Injected failure 901.",
         {open, in, out, "DaqSelectMode out 801", "DaqCommitSettings out !901", "DaqFreeSubsystem in",
          "DaqFreeSubsystem out", close, "DaqDescribeError 901 2000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.front());
        // An injected failure is used up by one call, so it does not carry over to the next row or
        // to the final open. The rows without a function rely on the library refusing the board
        // itself.
        if (c.function) QnSimFailCall(c.function, c.skip, c.code);
        QnSimClearLog();
        EXPECT_EQ(p.Open(c.board), E_FAIL);
        EXPECT_EQ(QnSimOpenHandles(), 0);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(p.Text(), c.text);
        long caps = 0;
        // A failed open must leave the object closed, or the next row would be refused as already
        // open.
        EXPECT_EQ(p.dev->get_DeviceCaps(&caps), kNotOpen);
    }
    // Afterwards the board still opens.
    EXPECT_EQ(p.Open(L"DIO-Alpha"), S_OK);
}

TEST_F(DioTest, LibraryFailuresOfAnOpenBoardKeepItsState)
{
    ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
    QnSimSetErrorText(77, "Injected failure 77.");
    QnSimSetBoardValue("DIO-Alpha", 0x44);
    QnSimSetInputs("DIO-Alpha", 0x12);
    struct Case {
        const char* function;
        int skip;
        // Lambdas without captures convert to plain function pointers, so methods with different
        // names fit into one table.
        HRESULT (*call)(IDigitalIO*, long*);
    } cases[] = {
        {"DaqGetLineCount", 0, [](IDigitalIO* io, long* v) { return io->get_InputLineCount(v); }},
        {"DaqGetLineCount", 0, [](IDigitalIO* io, long* v) { return io->get_OutputLineCount(v); }},
        {"DaqSelectMode", 0, [](IDigitalIO* io, long* v) { return io->ReadInputs(v, 0); }},
        {"DaqCommitSettings", 0, [](IDigitalIO* io, long* v) { return io->ReadInputs(v, 0); }},
        {"DaqReadPort", 0, [](IDigitalIO* io, long* v) { return io->ReadInputs(v, 0); }},
        {"DaqQueryBoardValue", 0, [](IDigitalIO* io, long* v) { return io->GetInputEventMask(v, 0); }},
        {"DaqAssignBoardValue", 0, [](IDigitalIO* io, long* v) { return io->SetInputEventMask(v, 0); }},
        {"DaqWritePort", 0, [](IDigitalIO* io, long* v) { return io->WriteOutputs(v, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        QnSimFailCall(c.function, c.skip, 77);
        long value = 0x5EED;
        EXPECT_EQ(c.call(p.io.Get(), &value), E_FAIL);
        EXPECT_EQ(value, 0x5EED);  // out values only on success
        EXPECT_EQ(p.Text(), "Injected failure 77.");
        // A failing call does not close the board: the handles stay, and neither the board value
        // nor the outputs have changed.
        EXPECT_EQ(QnSimOpenHandles(), 3);
        EXPECT_EQ(QnSimGetBoardValue("DIO-Alpha"), 0x44);
        EXPECT_EQ(QnSimGetOutputs("DIO-Alpha"), 0);
        // The same call works again.
        long again = 0;
        // The second call shows that one failure does not block the method. Because again is 0, a
        // write leaves the outputs at 0, as the check above expects of every row.
        EXPECT_EQ(c.call(p.io.Get(), &again), S_OK);
        // The repeated SetInputEventMask has just stored 0 as the board value, so the starting
        // values are put back for the next row.
        QnSimSetBoardValue("DIO-Alpha", 0x44);
        QnSimSetInputs("DIO-Alpha", 0x12);
        QnSimSetErrorText(77, "Injected failure 77.");
    }
    QnSimClearLog();
}

TEST_F(DioTest, LibraryTextIsKeptWhateverTheLibraryWrites)
{
    ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
    long value = 0;
    // A text longer than the buffer is cut by the library to 1999 characters.
    QnSimSetErrorText(55, std::string(3000, 'L').c_str());
    QnSimFailCall("DaqReadPort", 0, 55);
    EXPECT_EQ(p.io->ReadInputs(&value, 0), E_FAIL);
    EXPECT_EQ(p.Text(), std::string(1999, 'L'));
    // A library that fills the whole buffer without a terminator.
    QnSimSetDescribeMode(QNSIM_DESCRIBE_UNTERMINATED);
    QnSimFailCall("DaqReadPort", 0, 55);
    EXPECT_EQ(p.io->ReadInputs(&value, 0), E_FAIL);
    EXPECT_EQ(p.Text(), std::string(1999, 'E'));
    // A library that writes nothing: an empty text, E_FAIL all the same.
    QnSimSetDescribeMode(QNSIM_DESCRIBE_NOTHING);
    QnSimFailCall("DaqReadPort", 0, 55);
    EXPECT_EQ(p.io->ReadInputs(&value, 0), E_FAIL);
    EXPECT_EQ(p.Text(), "");
    QnSimSetDescribeMode(QNSIM_DESCRIBE_NORMAL);
    EXPECT_EQ(p.io->ReadInputs(&value, 0), S_OK);
    QnSimClearLog();
}

TEST_F(DioTest, ReleasingWithABoardOpenClosesIt)
{
    ASSERT_EQ(p.Open(L"DIO-Beta"), S_OK);
    EXPECT_EQ(QnSimOpenHandles(), 3);
    QnSimClearLog();
    // No CloseDevice comes before this, so dropping the last reference has to close the board.
    // TearDown calls Release again, by then on empty pointers.
    p.Release();
    EXPECT_EQ(QnSimOpenHandles(), 0);
    // The order is the same as for CloseDevice: both subsystems first, then the board.
    EXPECT_EQ(TakeLog(), (Lines{"DaqFreeSubsystem in", "DaqFreeSubsystem out", "DaqCloseBoard DIO-Beta"}));
}

TEST_F(DioTest, TwoObjectsDriveTwoBoards)
{
    Plugin q;
    ASSERT_EQ(q.Create(), S_OK);
    ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
    ASSERT_EQ(q.Open(L"DIO-Beta"), S_OK);
    // Different values go to the two boards, so a write that reached the wrong one would be
    // noticed.
    long a = 1, b = 2;
    EXPECT_EQ(p.io->WriteOutputs(&a, 0), S_OK);
    EXPECT_EQ(q.io->WriteOutputs(&b, 0), S_OK);
    EXPECT_EQ(QnSimGetOutputs("DIO-Alpha"), 1);
    EXPECT_EQ(QnSimGetOutputs("DIO-Beta"), 2);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    // Closing the first object's board leaves the three handles of the second. State shared
    // between the objects would show up here as a different count.
    EXPECT_EQ(QnSimOpenHandles(), 3);
    // Releasing the second object closes its board without a CloseDevice call, so TearDown finds
    // no handle left.
    q.Release();
}
