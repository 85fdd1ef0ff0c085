// The settings stream: 508 bytes, read back by a Python reader of the
// layout (files saved here), the round trip, short and foreign streams.
#include "DswFixture.h"
#include "CallTable.h"

using namespace dsw;

namespace {

std::string OutDir()
{
    const std::string dir = host::ExeDir() + "dswplugin-out\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

}  // namespace

TEST(DswSettings, SavedLayoutAndRoundTrip)
{
    Plugin p;
    Plugin::CreateOpen(p, L"KV Test Camera");
    for (long index : {0L, static_cast<long>(kGray30x20), static_cast<long>(kTopDown32x24)}) {
        ASSERT_EQ(p.src->put_ActiveMediaType(index), S_OK);
        HRESULT hr = E_FAIL;
        const std::vector<uint8_t> saved = p.Save(&hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(saved.size(), 508u);
        ASSERT_TRUE(host::WriteBytes(OutDir() + std::to_string(index) + ".dsw", saved));

        // Another format, then the saved one restored.
        ASSERT_EQ(p.src->put_ActiveMediaType(kPalette32x24), S_OK);
        EXPECT_EQ(p.LoadBytes(saved), S_OK) << p.Text();
        EXPECT_EQ(p.Active(), index);
    }

    // A foreign tag and version are read all the same.
    std::vector<uint8_t> foreign(508, 0x7A);
    foreign[504] = kRgb640x480;
    foreign[505] = foreign[506] = foreign[507] = 0;
    EXPECT_EQ(p.LoadBytes(foreign), S_OK);
    EXPECT_EQ(p.Active(), kRgb640x480);

    // Short streams change nothing; an index the device lacks gives 523.
    std::vector<uint8_t> good(508, 0);
    good[504] = kGray30x20;
    for (size_t length : {0u, 499u, 500u, 507u}) {
        EXPECT_EQ(p.LoadBytes(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length))),
                  Itf(512)) << length;
        EXPECT_EQ(p.Text(), "An error occurred while reading from the stream.");
        EXPECT_EQ(p.Active(), kRgb640x480);
    }
    std::vector<uint8_t> outside = good;
    outside[504] = kStandardCount;
    EXPECT_EQ(p.LoadBytes(outside), Itf(523));
    EXPECT_EQ(p.Text(), "The active media type is invalid.");
    EXPECT_EQ(p.Active(), kRgb640x480);

    // A stream that refuses writes gives 511.
    MemoryStream* full = MemoryStream::Create();
    full->LimitWrites(100);
    EXPECT_EQ(p.src->SaveSettings(full), Itf(511));
    EXPECT_EQ(p.Text(), "An error occurred while writing to the stream.");
    full->Release();

    host::CheckCalls(p, {
        {"save null", [](Plugin& q) { return q.src->SaveSettings(nullptr); }, Itf(503), kNullPointer},
        {"load null", [](Plugin& q) { return q.src->LoadSettings(nullptr); }, Itf(503), kNullPointer},
    });
    ASSERT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_EQ(p.LoadBytes(good), Itf(506));
}
