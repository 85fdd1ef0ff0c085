// KvaviPlugin over damaged AVI files and settings streams, under Wine's heap
// checking: truncated and mutated copies of good files, a header that
// disagrees with its frames, short and hostile settings records give clean
// results, never a crash, a hang or an over-read.
#include <gtest/gtest.h>
#include "KvaviTestSupport.h"
#include "ComEnvironment.h"

using namespace kvavitest;

namespace {

// Offset of the first occurrence of a four-character code, or npos.
size_t Find(const std::vector<uint8_t>& data, const char* fourcc)
{
    for (size_t i = 0; i + 4 <= data.size(); ++i)
        if (memcmp(data.data() + i, fourcc, 4) == 0) return i;
    return std::string::npos;
}

void Put32(std::vector<uint8_t>& data, size_t offset, uint32_t value)
{
    memcpy(data.data() + offset, &value, 4);
}

// Loads the bytes as a file, grabs a few frames (the buffer guarded on both
// sides) and plays nothing else; every result must be one of the plug-in's.
void Exercise(const std::string& what, const std::vector<uint8_t>& bytes, const Clip& clip,
              std::vector<HRESULT>* results = nullptr)
{
    SCOPED_TRACE(what);
    Watchdog dog(20000, what.c_str());
    const std::string path = Media("hostile.avi");
    ASSERT_TRUE(WriteBytes(path, bytes));
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    EXPECT_EQ(p.Load(path), S_OK);
    for (int i = 0; i < clip.frames + 1; ++i) {
        // The host sizes its buffer from the frame size the plug-in reports
        // (the file is open after the load when it could be opened at all).
        long w = 0, h = 0, type = 0;
        size_t frame = FrameBytes(clip);
        const bool known = p.src->get_FrameWidth(&w) == S_OK && p.src->get_FrameHeight(&h) == S_OK &&
                           p.src->get_ImageType(&type) == S_OK;
        if (known) frame = static_cast<size_t>(w) * static_cast<size_t>(h) * (type == IMAGE_TYPE_RGB24 ? 3 : 1);
        ASSERT_LT(frame, 64u << 20);
        std::vector<uint8_t> buffer(frame + 64, 0xCD);
        SYSTEMTIME t;
        HRESULT hr = p.src->GrabFrame(buffer.data(), &t);
        const bool ours = hr == S_OK || hr == Itf(206) || hr == Itf(207) || hr == Itf(209) || hr == Itf(216) ||
                          hr == Itf(217) || hr == Itf(218);
        EXPECT_TRUE(ours) << std::hex << hr;
        if (results) results->push_back(hr);
        if (hr == S_OK) {
            // Exactly one frame of the reported size was written.
            EXPECT_TRUE(known) << "a grab succeeded where the load could not open the file";
            EXPECT_EQ(std::vector<uint8_t>(buffer.end() - 64, buffer.end()), std::vector<uint8_t>(64, 0xCD));
        } else {
            EXPECT_EQ(buffer, std::vector<uint8_t>(frame + 64, 0xCD)) << "a failed grab writes nothing";
        }
    }
    EXPECT_EQ(p.dev->CloseDevice(), S_OK);
    EXPECT_TRUE(HeapsValid());
}

}  // namespace

TEST(KvaviHostile, TruncatedFiles)
{
    for (const Clip& clip : {kThree, kLive}) {
        const std::vector<uint8_t> good = ReadBytes(Media(clip.avi));
        ASSERT_GT(good.size(), 1000u);
        const size_t movi = Find(good, "movi");
        ASSERT_NE(movi, std::string::npos);
        std::vector<size_t> cuts = {0, 4, 11, 12, 40, 100, 200, movi, movi + 20, good.size() / 2,
                                    good.size() - 300, good.size() - 17, good.size() - 1};
        for (size_t cut : cuts) {
            if (cut >= good.size()) continue;
            Exercise(std::string(clip.avi) + " cut at " + std::to_string(cut),
                     std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), clip);
        }
    }
}

TEST(KvaviHostile, MutatedFiles)
{
    for (const Clip& clip : {kThree, kLive}) {
        const std::vector<uint8_t> good = ReadBytes(Media(clip.avi));
        // The platform's reader stops the process on an assertion when the
        // stream header's start and length disagree with its index; those two
        // fields are kept.
        const size_t strh = Find(good, "strh");
        ASSERT_NE(strh, std::string::npos);
        const size_t startAndLength = strh + 8 + 28;
        // Deterministic byte flips spread over the headers and the frames.
        unsigned seed = 12345;
        for (int round = 0; round < 24; ++round) {
            std::vector<uint8_t> bad = good;
            const size_t span = round < 12 ? std::min<size_t>(good.size(), 400) : good.size();
            for (int k = 0; k < 6; ++k) {
                seed = seed * 1103515245u + 12345u;
                const size_t at = (seed >> 8) % span;
                bad[at] = static_cast<uint8_t>(bad[at] ^ (1u << ((seed >> 4) & 7)) ^ ((seed >> 16) & 0xFF));
            }
            memcpy(bad.data() + startAndLength, good.data() + startAndLength, 8);
            Exercise(std::string(clip.avi) + " mutation " + std::to_string(round), bad, clip);
        }
    }
}

TEST(KvaviHostile, HeaderThatDisagreesWithItsFramesIsRefused)
{
    const std::vector<uint8_t> good = ReadBytes(Media(kLive.avi));
    const size_t avih = Find(good, "avih");
    ASSERT_NE(avih, std::string::npos);
    const size_t strh = Find(good, "strh");
    ASSERT_NE(strh, std::string::npos);
    // dwWidth and dwHeight of the main header (after the chunk's code and
    // size), and the right and bottom of the stream's frame rectangle.
    const size_t width = avih + 8 + 32, height = avih + 8 + 36;
    const size_t right = strh + 8 + 52, bottom = strh + 8 + 54;
    struct Case {
        const char* what;
        uint32_t w, h;
    };
    for (const Case& c : {Case{"wider", 400, 30}, Case{"taller", 40, 3000}, Case{"smaller", 8, 8},
                          Case{"huge", 30000, 30000}}) {
        std::vector<uint8_t> bad = good;
        Put32(bad, width, c.w);
        Put32(bad, height, c.h);
        const uint16_t r = static_cast<uint16_t>(c.w), b = static_cast<uint16_t>(c.h);
        memcpy(bad.data() + right, &r, 2);
        memcpy(bad.data() + bottom, &b, 2);
        std::vector<HRESULT> results;
        Exercise(c.what, bad, kLive, &results);
        for (HRESULT hr : results) EXPECT_EQ(hr, Itf(206)) << c.what;
    }
}

TEST(KvaviHostile, ShortSettingsStreamsAndHostileRecords)
{
    // Reads that come up short in each of the three parts.
    for (long limit : {0L, 50L, 100L, 103L, 104L, 200L, 363L}) {
        SCOPED_TRACE(limit);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
        MemoryStream* s = MemoryStream::Create(SettingsBytes(Media(kLive.avi)));
        s->LimitReads(limit);
        EXPECT_EQ(p.src->LoadSettings(s), Itf(213));
        EXPECT_EQ(p.Text(), kStreamRead);
        s->Release();
        // Nothing was taken: the old file still plays and is saved.
        EXPECT_EQ(p.Save(), SettingsBytes(Media(kThree.avi)));
    }
    // Writes that come up short.
    for (long limit : {0L, 99L, 104L, 363L}) {
        SCOPED_TRACE(limit);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        ASSERT_EQ(p.Load(Media(kThree.avi)), S_OK);
        MemoryStream* s = MemoryStream::Create();
        s->LimitWrites(limit);
        EXPECT_EQ(p.src->SaveSettings(s), Itf(212));
        EXPECT_EQ(p.Text(), kStreamWrite);
        s->Release();
    }
    // A stream shorter than the record, a path without a terminator, any tag
    // and version: clean results, the path cut to 259 characters.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT load, grab;
    };
    std::vector<uint8_t> unterminated = SettingsBytes("");
    memset(unterminated.data() + 104, 'x', 260);
    std::vector<uint8_t> shortRecord = SettingsBytes(Media(kThree.avi));
    shortRecord.pop_back();
    const Case cases[] = {
        {"empty", {}, Itf(213), Itf(208)},
        {"tag only", std::vector<uint8_t>(100, 'A'), Itf(213), Itf(208)},
        {"one byte short", shortRecord, Itf(213), Itf(208)},
        {"unterminated path", unterminated, S_OK, Itf(209)},
        {"other tag and version", SettingsBytes(Media(kThree.avi), "KVV File", -7), S_OK, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        EXPECT_EQ(p.LoadBytes(c.bytes), c.load);
        std::vector<uint8_t> buffer;
        EXPECT_EQ(p.Grab(buffer, FrameBytes(kThree)), c.grab);
        EXPECT_TRUE(HeapsValid());
    }
}
