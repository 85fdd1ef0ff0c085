// The KVAQN boards' digital lines through the registered plug-in over the
// stand-in control, and the digital-I/O settings file (also read by
// kvaqn_settings.py).
#include "KvaqnFixture.h"
#include "MemoryStream.h"
#include <cstring>
#include <fstream>

using namespace kvaqn;

namespace {

struct Stream {
    MemoryStream* s = MemoryStream::Create();
    ~Stream() { s->Release(); }
};

class KvaqnDigitalIOTest : public KvaqnTest {
protected:
    void SetUp() override
    {
        KvaqnTest::SetUp();
        ASSERT_EQ(p.dev.As(IID_IDigitalIO2, dio), S_OK);
    }
    void TearDown() override
    {
        // The interface must go before the base TearDown, which expects no control object to be
        // left; a reference still held here would keep the plug-in alive.
        dio.Reset();
        KvaqnTest::TearDown();
    }
    // Inside the tests this name hides the log type kvaqn::Lines, which is why that type is
    // written there with its namespace.
    KvqBoardProfile Lines(long type, long in, long out)
    {
        KvqBoardProfile profile = Profile(type);
        profile.inputLineMask = in;
        profile.outputLineMask = out;
        return profile;
    }
    ComPtr<IDigitalIO2> dio;
};

}  // namespace

TEST_F(KvaqnDigitalIOTest, CapabilitiesAndCountsFromLineMasks)
{
    // The counts are the bits set in each mask, and shared lines are those in both: 0xFF and 0x0F
    // have four in common, 0x0F and 0xF0 none. Without shared lines the count and both line-config
    // calls give E_NOTIMPL; with no lines at all the device also drops its digital I/O capability.
    struct Case { long in, out, caps, deviceCaps, inputs, outputs; HRESULT shared; long sharedCount; } cases[] = {
        {0x0F, 0xF0, 0x05, DEVCAP_IMAGE_SOURCE | DEVCAP_DIGITAL_IO, 4, 4, E_NOTIMPL, 0},
        {0xFF, 0x0F, 0x75, DEVCAP_IMAGE_SOURCE | DEVCAP_DIGITAL_IO, 8, 4, S_OK, 4},
        {0, 0, 0, DEVCAP_IMAGE_SOURCE, 0, 0, E_NOTIMPL, 0},
    };
    for (const Case& c : cases) {
        OpenBoard("KV4465-0", Lines(43, c.in, c.out));
        long v = -1;
        EXPECT_EQ(dio->get_DioCaps(&v), S_OK);
        EXPECT_EQ(v, c.caps) << c.in;
        EXPECT_EQ(p.dev->get_DeviceCaps(&v), S_OK);
        EXPECT_EQ(v, c.deviceCaps) << c.in;
        EXPECT_EQ(dio->get_InputLineCount(&v), S_OK);
        EXPECT_EQ(v, c.inputs);
        EXPECT_EQ(dio->get_OutputLineCount(&v), S_OK);
        EXPECT_EQ(v, c.outputs);
        // Resetting v matters in the second case, where the output count just read is also 4 and
        // would pass for the shared count.
        v = -1;
        EXPECT_EQ(dio->get_SharedLineCount(&v), c.shared) << c.in;
        if (c.shared == S_OK) EXPECT_EQ(v, c.sharedCount);
        else EXPECT_EQ(p.Text(), kNotSupportedText);
        long config = 0x15;
        EXPECT_EQ(dio->SetLineConfig(&config, 0), c.shared);
        EXPECT_EQ(dio->GetLineConfig(&config, 0), c.shared);
        KvqSimClearLog();
        ASSERT_EQ(p.dev->CloseDevice(), S_OK);
        KvqSimReset();
    }
}

TEST_F(KvaqnDigitalIOTest, LinesReachTheControl)
{
    OpenBoard("KV4465-0", Lines(43, 0xFF, 0x0F));
    long value = 0x0A;
    EXPECT_EQ(dio->WriteOutputs(&value, 0), S_OK);
    EXPECT_EQ(dio->ReadInputs(&value, 0), S_OK);
    value = 0x33;
    EXPECT_EQ(dio->SetLineConfig(&value, 0), S_OK);
    value = 0;
    EXPECT_EQ(dio->GetLineConfig(&value, 0), S_OK);
    EXPECT_EQ(value, 0x33);
    EXPECT_EQ(dio->Reserved13(nullptr, 0), S_OK);
    // The log shows values in decimal: 0x0A as 10 and 0x33 as 51. Reserved13 succeeds without
    // leaving a line.
    EXPECT_EQ(TakeLog(), (kvaqn::Lines{"WriteOutputLines 10", "ReadInputLines", "SetDioConfig 51", "GetDioConfig"}));
    // The injected failure must come back as the plug-in's control error, with the control's own
    // text.
    KvqSimFailCall(132, 0, "lines unreadable");
    EXPECT_EQ(dio->ReadInputs(&value, 0), kControlError);
    EXPECT_EQ(p.Text(), "lines unreadable");
    EXPECT_EQ(dio->ReadInputs(nullptr, 0), kNullPointer);
    EXPECT_EQ(dio->get_InputTimeout(&value), E_NOTIMPL);
    EXPECT_EQ(dio->SetInputEventMask(&value, 0), E_NOTIMPL);
}

TEST_F(KvaqnDigitalIOTest, GuardsWithoutBoard)
{
    long v = 0;
    EXPECT_EQ(dio->get_DioCaps(&v), kNotOpen);
    EXPECT_EQ(dio->Reserved13(nullptr, 0), kNotOpen);
    Stream s;
    EXPECT_EQ(dio->SaveDioSettings(s.s), kNotOpen);
    // No board is open here either, so the null check comes before the open check.
    EXPECT_EQ(dio->LoadDioSettings(nullptr), kNullPointer);
}

// A file saved on one model, refused by another; a version word of 7 loads;
// short reads apply nothing; the file texts per model.
TEST_F(KvaqnDigitalIOTest, SettingsFile)
{
    AddBoard("KV4462-0", Lines(44, 0xFF, 0x0F));
    OpenBoard("KV4465-0", Lines(43, 0xFF, 0x0F));
    long config = 0x2A;
    ASSERT_EQ(dio->SetLineConfig(&config, 0), S_OK);
    Stream own;
    ASSERT_EQ(dio->SaveDioSettings(own.s), S_OK);
    ASSERT_EQ(own.s->Data().size(), 48u);
    CreateDirectoryA("kvaqn-settings", nullptr);
    std::ofstream("kvaqn-settings/saved-dio.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(own.s->Data().data()), 48);
    BSTR text = nullptr;
    ASSERT_EQ(dio->get_DioSettingsFileExtension(&text), S_OK);
    EXPECT_STREQ(text, L"D65");
    SysFreeString(text);
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);

    ASSERT_EQ(p.Open("KV4462-0"), S_OK);
    ASSERT_EQ(dio->get_DioSettingsFileDescription(&text), S_OK);
    EXPECT_STREQ(text, L"KV4462 Digital I/O Config File");
    SysFreeString(text);
    KvqSimClearLog();
    // The load has to start at the first byte, so that the refusal comes from the model and not
    // from a short read.
    own.s->Rewind();
    EXPECT_EQ(dio->LoadDioSettings(own.s), Itf(416));
    EXPECT_TRUE(TakeLog().empty());
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);

    ASSERT_EQ(p.Open("KV4465-0"), S_OK);
    std::vector<uint8_t> bytes = own.s->Data();
    bytes[40] = 7;
    // The saved setting was 0x2A; putting 0x15 in its place shows that the value sent, logged as
    // 21, comes from the file.
    bytes[44] = 0x15;
    KvqSimClearLog();
    // The cuts fall before any data, before the version word at 40, before the setting at 44, and
    // one byte short of the full 48.
    for (long limit : {0L, 40L, 44L, 47L}) {
        Stream in;
        in.s->SetData(bytes);
        in.s->LimitReads(limit);
        EXPECT_EQ(dio->LoadDioSettings(in.s), Itf(410)) << limit;
    }
    EXPECT_TRUE(TakeLog().empty());
    Stream in;
    in.s->SetData(bytes);
    EXPECT_EQ(dio->LoadDioSettings(in.s), S_OK);
    EXPECT_EQ(TakeLog(), (kvaqn::Lines{"SetDioConfig 21"}));
    Stream out;
    // One byte less than the 48 that a save needs.
    out.s->LimitWrites(47);
    EXPECT_EQ(dio->SaveDioSettings(out.s), Itf(409));
}

// An owner that is not a window is refused with its text.
TEST_F(KvaqnDigitalIOTest, ShowDioSettingsRefusesNonWindowOwner)
{
    OpenBoard("KV4465-0", Lines(43, 0xFF, 0x0F));
    EXPECT_EQ(dio->ShowDioSettings(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234))), E_INVALIDARG);
    EXPECT_EQ(p.Text(), kBadWindowText);
    // A null owner is refused with the same code as a bad handle, not with kNullPointer.
    EXPECT_EQ(dio->ShowDioSettings(nullptr), E_INVALIDARG);
}
