// Truncated and mutated AVI files: every operation must end in 0 or -1,
// with intact heaps, no crash and no hang.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AviTestSupport.h"
#include "CAviFile.h"
#include "Cc24BitRGBImage.h"
#include "CcGrayImage256.h"
#include "CcImage.h"

using namespace avitest;

namespace {

// One chunk as its header declares it. The payload starts at offset + 8, and size leaves out both
// the 8-byte header and the pad byte after an odd payload.
struct Chunk {
    std::string id;    // four-character code; lists as "LIST:movi"
    size_t offset;     // of the chunk header
    uint32_t size;
};

// Reads little-endian and does no bounds check, so the caller must have four bytes at this offset.
// The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t Get32(const std::vector<uint8_t>& d, size_t at)
{
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

// Writes the low byte first: 0x01020304 is stored as 04 03 02 01.
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(std::vector<uint8_t>& d, size_t at, uint16_t v)
{
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Walks the RIFF tree of a well-formed file and lists every chunk.
void Walk(const std::vector<uint8_t>& d, size_t begin, size_t end, std::vector<Chunk>& out)
{
    size_t at = begin;
    while (at + 8 <= end) {
        std::string id(reinterpret_cast<const char*>(&d[at]), 4);
        const uint32_t size = Get32(d, at + 4);
        if (id == "LIST" || id == "RIFF") {
            std::string type(reinterpret_cast<const char*>(&d[at + 8]), 4);
            // The list type becomes part of the id, so the header, stream and movie lists can be
            // looked up separately. Types keep their four characters, hence the trailing blank in
            // "RIFF:AVI ".
            out.push_back({id + ":" + type, at, size});
            // Children start after 12 bytes: id, size and list type. The end is at + 8 + size
            // because the size counts the type as well, and it is clipped to the parent's end.
            Walk(d, at + 12, std::min(end, at + 8 + size), out);
        } else {
            out.push_back({id, at, size});
        }
        // Payloads are padded to an even length that the size field does not show: a size of 5
        // moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
}

// Gives the first match in file order, or null. The pointer refers into the vector, so it is valid
// only while that vector is unchanged.
const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& id)
{
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

struct Variant {
    std::string name;
    std::vector<uint8_t> data;
};

// Field mutations at fixed offsets of the headers that matter.
void AddFieldMutations(const std::string& base, const std::vector<uint8_t>& d, std::vector<Variant>& out)
{
    std::vector<Chunk> chunks;
    Walk(d, 0, d.size(), chunks);
    // Makes one full copy of the file per value, each with a single field changed. The field
    // offset counts from the chunk header, so 4 is the size field and 8 the first payload byte. A
    // file without the chunk adds no variants.
    auto mutate32 = [&](const char* chunk, size_t field, const char* what, std::vector<uint32_t> values) {
        const Chunk* c = Find(chunks, chunk);
        if (!c) return;
        for (uint32_t v : values) {
            Variant m{base + " " + chunk + "." + what + "=" + std::to_string(v), d};
            Put32(m.data, c->offset + field, v);
            out.push_back(std::move(m));
        }
    };
    const uint32_t huge = 0x7FFFFFFF, all = 0xFFFFFFFF, neg = 0x80000000;
    // BITMAPINFOHEADER of the stream format (strf data starts at +8).
    mutate32("strf", 4, "size", {0, 39, 1064 + 1, huge, all});
    // 1064 is the 40-byte header plus 256 palette entries of 4 bytes, the full length of an 8-bit
    // format.
    mutate32("strf", 8, "biSize", {0, 8, 39, 1064, 65536, all});
    mutate32("strf", 12, "biWidth", {0, 1, 2, 1000, 100000, huge, neg, static_cast<uint32_t>(-31)});
    mutate32("strf", 16, "biHeight", {0, 1, 2, 1000, 100000, huge, neg, all});
    mutate32("strf", 24, "biCompression", {1, 2, 3, 0x4356534D, 0x64697663, all});
    mutate32("strf", 28, "biSizeImage", {1, 16, huge, all});
    mutate32("strf", 40, "biClrUsed", {1, 16, 255, 257, 300, huge, all});
    {
        const Chunk* c = Find(chunks, "strf");
        if (c) {
            for (uint16_t bits : {0, 1, 4, 8, 15, 16, 24, 32, 48, 0xFFFF}) {
                Variant m{base + " strf.biBitCount=" + std::to_string(bits), d};
                // biBitCount is a 16-bit field at offset 14 of the header. A 32-bit write would
                // also change the low half of biCompression behind it.
                Put16(m.data, c->offset + 8 + 14, bits);
                out.push_back(std::move(m));
            }
        }
    }
    // Main header: total frames, streams, buffer size, width, height.
    mutate32("avih", 8 + 16, "dwTotalFrames", {0, huge, all});
    mutate32("avih", 8 + 24, "dwStreams", {0, 2, 100, all});
    mutate32("avih", 8 + 28, "dwSuggestedBufferSize", {0, 1, huge});
    mutate32("avih", 8 + 32, "dwWidth", {0, huge});
    mutate32("avih", 8 + 36, "dwHeight", {0, huge});
    // Stream header.
    mutate32("strh", 8 + 0, "fccType", {0, 0x73647561});
    // Rate divided by scale is the frame rate, so a zero in either one tests the reader's time
    // arithmetic.
    mutate32("strh", 8 + 20, "dwScale", {0, huge});
    mutate32("strh", 8 + 24, "dwRate", {0, huge});
    mutate32("strh", 8 + 28, "dwStart", {5, huge});
    mutate32("strh", 8 + 32, "dwLength", {0, 1000, huge, all});
    mutate32("strh", 8 + 36, "dwSuggestedBufferSize", {0, 1, huge, all});
    mutate32("strh", 8 + 44, "dwSampleSize", {1, 3, huge});
    mutate32("strh", 4, "size", {0, 8, huge});
    // Lists and data chunks.
    mutate32("LIST:hdrl", 4, "size", {0, 4, huge, all});
    mutate32("LIST:strl", 4, "size", {0, 4, huge});
    mutate32("LIST:movi", 4, "size", {0, 4, huge, all});
    mutate32("RIFF:AVI ", 4, "size", {0, 4, huge});
    mutate32("idx1", 4, "size", {0, 15, huge, all});
    {
        // The first frame chunk of the movie list, and the index entries.
        const Chunk* movi = Find(chunks, "LIST:movi");
        const Chunk* idx = Find(chunks, "idx1");
        if (movi) {
            for (uint32_t v : {0u, 1u, 16u, huge, all}) {
                Variant m{base + " frame0.size=" + std::to_string(v), d};
                // The first chunk of the list follows the 12 bytes of list header and type; its
                // size field is 4 bytes further on.
                Put32(m.data, movi->offset + 12 + 4, v);
                out.push_back(std::move(m));
            }
        }
        // An index entry takes 16 bytes, with the chunk offset at byte 8 and the chunk size at
        // byte 12. The test makes sure that entry 0 is complete before it is patched.
        if (idx && idx->size >= 16) {
            for (uint32_t v : {0u, 1u, huge, all}) {
                Variant off{base + " idx1[0].offset=" + std::to_string(v), d};
                Put32(off.data, idx->offset + 8 + 8, v);
                out.push_back(std::move(off));
                Variant len{base + " idx1[0].size=" + std::to_string(v), d};
                Put32(len.data, idx->offset + 8 + 12, v);
                out.push_back(std::move(len));
            }
            // Spoils one entry per variant, so the damage is also met after good entries. The name
            // carries the entry number: 40 bytes past the chunk header, (40 - 8) / 16 gives entry
            // 2.
            for (size_t e = idx->offset + 8; e + 16 <= idx->offset + 8 + idx->size; e += 16) {
                Variant all_huge{base + " idx1[" + std::to_string((e - idx->offset - 8) / 16) + "].size=huge", d};
                Put32(all_huge.data, e + 12, huge);
                out.push_back(std::move(all_huge));
            }
        }
    }
}

void AddTruncations(const std::string& base, const std::vector<uint8_t>& d, std::vector<Variant>& out)
{
    std::vector<Chunk> chunks;
    Walk(d, 0, d.size(), chunks);
    std::vector<size_t> cuts = {0, 4, 11, 12, 20};
    // The distances cut a chunk before its id, after the id, after the full header, one byte into
    // the payload and deeper inside it.
    for (const Chunk& c : chunks)
        for (size_t delta : {0, 4, 8, 9, 20, 48})
            cuts.push_back(c.offset + delta);
    for (int k = 1; k < 16; ++k) cuts.push_back(d.size() * k / 16);
    cuts.push_back(d.size() - 1);
    for (size_t cut : cuts) {
        // Cuts near the last chunks can lie past the end. Skipping them keeps the copy in range
        // and makes each truncation shorter than the original.
        if (cut >= d.size()) continue;
        out.push_back({base + " cut at " + std::to_string(cut), std::vector<uint8_t>(d.begin(), d.begin() + cut)});
    }
}

void AddRandomFlips(const std::string& base, const std::vector<uint8_t>& d, std::vector<Variant>& out, int count)
{
    // The fixed seed repeats the same changes on each run, so a failing case can be found again by
    // its name.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the lowest eight
        // are dropped. The result lies between 0 and 0xFFFFFF.
        return (seed >> 8) & 0xFFFFFF;
    };
    const size_t headers = std::min<size_t>(d.size(), 1200);
    for (int i = 0; i < count; ++i) {
        Variant m{base + " flips #" + std::to_string(i), d};
        const int flips = 1 + next() % 6;
        for (int f = 0; f < flips; ++f) {
            // Variants 0, 3, 6 and so on are changed anywhere in the file, the others only within
            // the first 1200 bytes, where the headers are. With a count of 60 that is 20 against
            // 40.
            const size_t at = (i % 3 == 0) ? next() % d.size() : next() % headers;
            m.data[at] = static_cast<uint8_t>(next());
        }
        out.push_back(std::move(m));
    }
}

// Finds heap damage that did not crash by itself, such as a write just past a buffer. The loop is
// also bounded by the array, since the returned count can exceed 64.
bool HeapsValid()
{
    HANDLE heaps[64];
    const DWORD n = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < n && i < 64; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr)) return false;
    return true;
}

bool IsResult(int r) { return r == 0 || r == -1; }

struct Outcome {
    int opened = 0;
    int imagesMade = 0;
    int framesRead = 0;
};

// Runs every reading operation on one file; failures are recorded with the case name.
void Exercise(const std::string& path, Outcome& outcome)
{
    CAviFile avi;
    const int opened = avi.Open(path.c_str());
    // A fatal assertion leaves only this function. The calling test has to ask HasFatalFailure to
    // stop as well.
    ASSERT_TRUE(IsResult(opened));
    if (opened != 0) {
        EXPECT_FALSE(avi.IsReading());
        return;
    }
    ++outcome.opened;
    int count = 0, width = 0, height = 0, type = 0;
    const int counted = avi.GetFrameCount(&count);
    EXPECT_TRUE(IsResult(counted));
    EXPECT_TRUE(IsResult(avi.GetFrameSize(&width, &height)));
    EXPECT_TRUE(IsResult(avi.GetImageType(&type)));
    CcImage* raw = nullptr;
    const int made = avi.CreateImage(&raw);
    ASSERT_TRUE(IsResult(made));
    std::unique_ptr<CcImage> image(raw);
    // Result and pointer must agree: success without an image fails here, and so does an image
    // returned along with -1.
    EXPECT_EQ(made == 0, image != nullptr);
    // Includes indices on both sides of the valid range. The declared count adds the last frame
    // and the one just past it, though a changed header may declare frames that do not exist.
    std::vector<int> indices = {0, 1, -1, INT_MAX};
    if (counted == 0 && count > 0) {
        indices.push_back(count - 1);
        indices.push_back(count);
    }
    if (image) {
        ++outcome.imagesMade;
        int h = 0, w = 0;
        // GetSize takes the height first, whereas GetFrameSize above takes the width first.
        image->GetSize(&h, &w);
        for (int i : indices) {
            const int r = avi.ReadFrame(image.get(), i);
            EXPECT_TRUE(IsResult(r));
            if (r == 0) ++outcome.framesRead;
            int h2 = 0, w2 = 0;
            image->GetSize(&h2, &w2);
            // A read may fill the image but must not resize it, whether it succeeds or fails.
            EXPECT_EQ(h, h2);
            EXPECT_EQ(w, w2);
        }
    }
    // Images of the declared size, whatever the frames say.
    if (width > 0 && height > 0 && width <= 4096 && height <= 4096) {
        // Runs even when CreateImage gave nothing. The limit of 4096 holds the larger image to
        // 4096 x 4096 x 3 bytes, which is 48 MB. At least one of the two pixel types does not
        // match the file, so -1 is as good as 0 here.
        CcGrayImage256 gray;
        Cc24BitRGBImage rgb;
        if (gray.CreateBlank(height, width, 0, "") == 0) {
            EXPECT_TRUE(IsResult(avi.ReadFrame(&gray, 0)));
        }
        if (rgb.CreateBlank(height, width, 0, "") == 0) {
            EXPECT_TRUE(IsResult(avi.ReadFrame(&rgb, 0)));
        }
    }
    EXPECT_EQ(0, avi.Close());
}

}  // namespace

TEST(AviHostile, TruncatedAndMutatedFilesFailCleanly)
{
    std::vector<Variant> variants;
    for (const char* name : {"msvideo1.avi", "bgr24.avi", "pal8.avi", "cinepak.avi"}) {
        const std::vector<uint8_t> data = ReadWholeFile(MediaPath(name));
        ASSERT_FALSE(data.empty()) << name;
        AddTruncations(name, data, variants);
        // The platform's Cinepak decoder sizes its output by the stream
        // header and decodes by the frame's own size: a header that lies
        // about the size overruns its buffer, which no reader can see.
        if (std::string(name) != "cinepak.avi") AddFieldMutations(name, data, variants);
        AddRandomFlips(name, data, variants, 60);
    }
    CreateDirectoryA("avifile-written", nullptr);
    const std::string path = WrittenPath("hostile.avi");

    Watchdog watchdog("hostile AVI files", 120000);
    Outcome outcome;
    for (size_t idx = 0; idx < variants.size(); ++idx) {
        const Variant& v = variants[idx];
        SCOPED_TRACE(v.name);
        // Set before the file is touched, so the watchdog already has the right name if this case
        // hangs.
        watchdog.SetCase(std::to_string(idx) + " " + v.name);
        // All variants share one path, so a handle left open by the previous case could make this
        // write fail.
        ASSERT_TRUE(WriteWholeFile(path, v.data.data(), v.data.size()));
        Exercise(path, outcome);
        // Checked after each variant, so that damage is reported under the case that caused it.
        ASSERT_TRUE(HeapsValid());
        if (HasFatalFailure()) return;
    }
    DeleteFileA(path.c_str());
    std::printf("%zu variants: %d opened, %d gave an image, %d frames read\n", variants.size(), outcome.opened,
                outcome.imagesMade, outcome.framesRead);
    // The run must have exercised the reading paths, not only the refusals.
    EXPECT_GT(outcome.framesRead, 0);
    // At least one variant must be refused; the list contains files cut down to 0 bytes.
    EXPECT_LT(outcome.opened, static_cast<int>(variants.size()));
}

// Stream formats whose header does not describe its own pixels: refused when
// the file is opened or when a frame is made or read, never read past.
TEST(AviHostile, InconsistentFrameHeadersAreRefused)
{
    const std::vector<uint8_t> data = ReadWholeFile(MediaPath("pal8.avi"));
    ASSERT_FALSE(data.empty());
    std::vector<Chunk> chunks;
    Walk(data, 0, data.size(), chunks);
    const Chunk* strf = Find(chunks, "strf");
    ASSERT_NE(nullptr, strf);
    struct Case {
        const char* what;
        size_t field;     // offset in the BITMAPINFOHEADER
        uint32_t value;
        bool refused;
    };
    // The first case is the control and must work throughout. The others each break one relation:
    // more colours than 8 bits can index, a header of 1068 bytes in a 1064-byte format, or rows
    // longer than the data. For the last, 17 rows of 31 pixels padded to 32 take 544 bytes, while
    // a width of 64 would need 1088.
    const Case cases[] = {
        {"unchanged", 32, 256, false},
        {"257 colours", 32, 257, true},
        {"huge colour count", 32, 0x7FFFFFFF, true},
        {"header longer than the format", 0, 1064 + 4, true},
        {"width past the rows", 4, 64, true},
    };
    const std::string path = WrittenPath("inconsistent.avi");
    CreateDirectoryA("avifile-written", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> m = data;
        Put32(m, strf->offset + 8 + c.field, c.value);
        ASSERT_TRUE(WriteWholeFile(path, m.data(), m.size()));
        CAviFile avi;
        const int opened = avi.Open(path.c_str());
        // Only the control has to open. A bad header may be refused here or later, but if the file
        // does open, both CreateImage and ReadFrame must fail.
        if (!c.refused) {
            ASSERT_EQ(0, opened);
        }
        if (opened != 0) {
            EXPECT_EQ(-1, opened);
            continue;
        }
        CcImage* image = nullptr;
        const int made = avi.CreateImage(&image);
        std::unique_ptr<CcImage> owned(image);
        EXPECT_EQ(c.refused ? -1 : 0, made);
        CcGrayImage256 gray;
        // 17 rows by 31 columns is the true frame size, so the control can be read into this
        // image.
        ASSERT_EQ(0, gray.CreateBlank(17, 31, 5, ""));
        EXPECT_EQ(c.refused ? -1 : 0, avi.ReadFrame(&gray, 0));
    }
    DeleteFileA(path.c_str());
}
