// Hostile capture devices: the test device's seeded mode offers random
// formats (sizes, bit counts, strides, compressions, format blocks of any
// size and type), capability structures of any size and samples of random
// lengths. Each round drives the plug-in through the host's whole sequence
// over one such device: no crash, no hang, nothing written outside the
// host's buffer, the heaps intact.
//
// KV_DSW_SEED=<n> replays the one round of that seed; KV_DSW_ROUNDS=<n> sets
// the number of rounds (from seed 1, or from KV_DSW_SEED).
#include "DswFixture.h"
#include "GetterReadings.h"
#include "qedit.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace dsw;

namespace {

const unsigned kDefaultRounds = 2000;
const unsigned kDevicesPerBatch = 50;
// The largest buffer a host would allocate for a frame in these rounds.
const long long kMostHostBuffer = 8 * 1024 * 1024;

// What the rounds reached, printed at the end so that a change of the device
// that stops rounds from getting anywhere shows.
struct Reached {
    unsigned opened = 0, refused = 0, frames = 0, streamed = 0, live = 0;
} g_reached;
char g_watchdogText[96] = "hostile device rounds";

void NoteSeed(unsigned seed)
{
    snprintf(g_watchdogText, sizeof(g_watchdogText), "hostile device round of seed %u (replay: KV_DSW_SEED=%u)",
             seed, seed);
}

std::wstring DeviceName(unsigned seed)
{
    return L"Hostile " + std::to_wstring(seed);
}

// One round over the device of that seed; failures carry the seed.
void Round(Plugin& p, unsigned seed, HWND window, bool live)
{
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay: KV_DSW_SEED=" + std::to_string(seed) + ")");
    NoteSeed(seed);
    // The test's own choices (the device draws its own from the seed).
    host::SeedChooser c{seed * 2654435761u + 7};
    const HRESULT opened = p.Open(DeviceName(seed).c_str());
    if (FAILED(opened)) {
        // Too many capabilities, a capability structure too large, or a
        // format the graph cannot connect with.
        EXPECT_TRUE(opened == Itf(524) || opened == Itf(520)) << std::hex << opened << " " << p.Text();
        ++g_reached.refused;
        return;
    }
    ++g_reached.opened;
    long count = -1;
    ASSERT_EQ(p.src->get_MediaTypeCount(&count), S_OK);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 100);
    MEDIATYPE_TABLE table = {-1, nullptr};
    ASSERT_EQ(p.src->GetMediaTypeTable(&table), S_OK);
    ASSERT_EQ(table.Count, count);
    for (long i = 0; i < table.Count; ++i) EXPECT_EQ(table.Entries[i].FormatIndex, i);
    for (long i = -2; i <= count; ++i) {
        Bstr text;
        p.src->GetMediaTypeDescription(i, text.Put());
    }
    ComPtr<ISampleGrabberCB> cb;
    ASSERT_EQ(p.dev.As(IID_ISampleGrabberCB, cb), S_OK);
    std::vector<uint8_t> sample(1 << 16);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<uint8_t>(i * 31 + seed);
    ASSERT_EQ(p.src->put_Timeout(0), S_OK);

    // Grabs into a buffer of the size a host allocates for the active format
    // and image type, guarded.
    auto grab = [&](const char* what) {
        long type = 0, active = -1;
        p.src->get_ImageType(&type);
        IMAGE_TYPE_INFO types = {0, 0};
        p.src->GetImageTypes(&types);
        // Any of the supported types, or the default.
        const long candidates[] = {IMAGE_TYPE_GRAY8, IMAGE_TYPE_GRAY16, IMAGE_TYPE_GRAY32, IMAGE_TYPE_GRAYFLOAT,
                                   IMAGE_TYPE_RGB24, IMAGE_TYPE_HSL24, type};
        const long wanted = candidates[c.Below(7)];
        if (wanted & types.SupportedTypes) {
            EXPECT_EQ(p.src->put_ImageType(wanted), S_OK);
        }
        p.src->get_ActiveMediaType(&active);
        p.src->GetMediaTypeTable(&table);
        if (active < 0 || active >= table.Count) return;
        const MEDIATYPE_ENTRY& e = table.Entries[active];
        const long stored = (wanted & types.SupportedTypes) ? wanted : type;
        // A frame larger than any sample the round delivers (4 MB at most)
        // can never be taken: the grab must refuse it without touching even
        // a small host buffer.
        const long long stride = ((static_cast<long long>(e.Width) * e.BitsPerPixel + 31) / 32) * 4;
        const long long rows = std::llabs(static_cast<long long>(e.Height));
        if (e.Width >= 0 && stride > 0 && rows > kMostHostBuffer / stride) {
            std::vector<uint8_t> frame;
            bool intact = false;
            const HRESULT hr = p.GrabGuarded(frame, 64, &intact);
            EXPECT_NE(hr, S_OK) << what << " " << e.Width << "x" << e.Height << "x" << e.BitsPerPixel;
            EXPECT_TRUE(intact);
            EXPECT_EQ(frame, std::vector<uint8_t>(64, 0xCD));
            return;
        }
        const long long w = std::llabs(static_cast<long long>(e.Width));
        const long long h = std::llabs(static_cast<long long>(e.Height));
        if (w > kMostHostBuffer || h > kMostHostBuffer) return;
        const long long size = w * h * ImageTypeBytesPerPixel(stored);
        if (size > kMostHostBuffer) return;
        std::vector<uint8_t> frame;
        bool intact = false;
        const HRESULT hr = p.GrabGuarded(frame, static_cast<size_t>(size), &intact);
        if (hr == S_OK) ++g_reached.frames;
        EXPECT_TRUE(intact) << what << " " << e.Width << "x" << e.Height << "x" << e.BitsPerPixel;
        EXPECT_TRUE(hr == S_OK || hr == Itf(522) || hr == Itf(523) || hr == Itf(509) || hr == Itf(525))
            << what << " " << std::hex << hr << " " << p.Text();
    };

    for (int k = 0; k < 3; ++k) {
        long type = 0, active = -1;
        p.src->put_ActiveMediaType(c.Below(count + 2) - 1);
        EXPECT_EQ(p.src->get_ImageType(&type), S_OK);
        // No bytes, any number of bytes, or one DIB frame of the active format.
        long length = c.Below(static_cast<long>(sample.size()) + 1);
        const long pick = c.Below(3);
        if (pick == 0) length = 0;
        p.src->get_ActiveMediaType(&active);
        p.src->GetMediaTypeTable(&table);
        if (pick == 1 && active >= 0 && active < table.Count) {
            const MEDIATYPE_ENTRY& e = table.Entries[active];
            const long long stride = ((static_cast<long long>(e.Width) * e.BitsPerPixel + 31) / 32) * 4;
            const long long frame = stride * std::llabs(static_cast<long long>(e.Height));
            if (e.Width >= 0 && std::llabs(static_cast<long long>(e.Height)) <= 0x10000 && frame > 0 &&
                frame <= static_cast<long long>(sample.size()))
                length = static_cast<long>(frame);
        }
        EXPECT_EQ(cb->BufferCB(0.0, sample.data(), length), S_OK);
        grab("sample of the test");
    }

    if (SUCCEEDED(p.src->StartStreaming())) {
        ++g_reached.streamed;
        CapSimDeliver(c.Below(4));
        grab("sample of the device");
        if (live && SUCCEEDED(p.src->StartLiveVideo(window))) {
            ++g_reached.live;
            CapSimDeliver(2);
            EXPECT_EQ(p.src->StopLiveVideo(), S_OK) << p.Text();
        }
        // Closed right after: the graph may still be finishing the stop on
        // a thread of its own.
        p.src->StopStreaming();
    }

    HRESULT hr = E_FAIL;
    const std::vector<uint8_t> saved = p.Save(&hr);
    if (hr == S_OK) p.LoadBytes(saved);
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    ASSERT_TRUE(host::HeapsValid());
}

}  // namespace

TEST(DswHostile, SeededDevicesThroughTheHostsWholeSequence)
{
    // A crash names the round of its seed.
    CrashExit crash(g_watchdogText);
    const unsigned replay = host::EnvNumber("KV_DSW_SEED", 0);
    const unsigned first = replay ? replay : 1;
    const unsigned rounds = host::EnvNumber("KV_DSW_ROUNDS", replay ? 1 : kDefaultRounds);
    host::Watchdog dog(280000, g_watchdogText);
    TestWindow window(64, 48);
    DeviceSet devices({});
    // The device streams by itself so that live video has samples to draw.
    CapSimSetFreeRun(TRUE, 2);
    for (unsigned batch = 0; batch < rounds; batch += kDevicesPerBatch) {
        const unsigned n = std::min(kDevicesPerBatch, rounds - batch);
        std::vector<std::wstring> keys, names, catalogues;
        for (unsigned i = 0; i < n; ++i) {
            const unsigned seed = first + batch + i;
            wchar_t key[32];
            swprintf(key, 32, L"h%08u", seed);
            keys.push_back(key);
            names.push_back(DeviceName(seed));
            catalogues.push_back(L"hostile:" + std::to_wstring(seed));
        }
        CapSimRemoveDevices();
        CapSimSetFreeRun(TRUE, 2);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ(CapSimAddDevice(keys[i].c_str(), names[i].c_str(), catalogues[i].c_str(), 0), S_OK);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        for (unsigned i = 0; i < n; ++i) {
            const unsigned seed = first + batch + i;
            Round(p, seed, window.Handle(), seed % 10 == 0);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    printf("%u rounds: %u opened, %u refused, %u frames grabbed, %u streamed, %u with live video\n", rounds,
           g_reached.opened, g_reached.refused, g_reached.frames, g_reached.streamed, g_reached.live);
    // The rounds reach every stage of the sequence.
    if (rounds >= 100) {
        EXPECT_GT(g_reached.opened, 0u);
        EXPECT_GT(g_reached.refused, 0u);
        EXPECT_GT(g_reached.frames, 0u);
        EXPECT_GT(g_reached.streamed, 0u);
        EXPECT_GT(g_reached.live, 0u);
    }
}
