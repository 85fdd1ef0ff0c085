// Damaged ".kvv" files and settings streams through the registered plug-in:
// every case ends in a clean error, with no crash, no hang, no message box,
// no write past the host's buffer and intact heaps.
#include <gtest/gtest.h>
#include "ComEnvironment.h"
#include "KvvTestSupport.h"
#include "ModalDriver.h"
#include "TestWindow.h"

using namespace kvvtest;

namespace {


// The tests compare these as whole strings, so the odd spellings such as "Then end" and "retrived"
// have to stay exactly as the plug-in returns them.
const char kCannotOpen[] =
    "The named KVVF could not be opened. Please make sure that the file is not currently being used by another application.";
const char kBadHeader[] = "The header format of the KVVF file is not valid. The KVV file may be corrupted.";
const char kBadFormat[] = "The KVV format could not be extracted from the video file.";
const char kNoHeader[] = "The KVV header could not be extracted from the video file.";
const char kEnd[] = "Then end of the stream has been reached.";
const char kReadFailed[] = "Internal Error: The image as the supplied index could not be retrived from the stream.";

// Copies in the host's byte order and works at unaligned offsets. There is no bounds check: off +
// 4 must lie within b, so a row may patch bytes but must not shorten the vector first.
void Put32(std::vector<uint8_t>& b, size_t off, int32_t v) { memcpy(b.data() + off, &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t off, int16_t v) { memcpy(b.data() + off, &v, 2); }

// Grabs until the first failure (at most limit grabs) into a buffer of room
// bytes followed by guard bytes; returns the number of good grabs.
int GrabUntilFailure(Plugin& p, size_t room, int limit, HRESULT* failure, std::string* text)
{
    // Room is the largest frame a caller expects. With room 9600 the buffer has 9856 bytes, and
    // indices 9600 to 9855 must still hold 0xAB afterwards.
    std::vector<uint8_t> buf(room + 256, 0xAB);
    SYSTEMTIME t;
    int good = 0;
    *failure = S_OK;
    // If no grab fails within limit, *failure stays S_OK and *text is left as it was, so the
    // caller's check for an error code fails instead of the loop running on.
    for (int i = 0; i < limit; ++i) {
        HRESULT hr = p.src->GrabFrame(buf.data(), &t);
        if (hr != S_OK) {
            *failure = hr;
            *text = p.Text();
            break;
        }
        ++good;
    }
    for (size_t g = room; g < buf.size(); ++g) {
        EXPECT_EQ(buf[g], 0xAB) << "write past the frame at " << g;
        // One report is enough: without the break a large overrun would print up to 256 failures.
        if (buf[g] != 0xAB) break;
    }
    return good;
}

}  // namespace

TEST(KvkvvHostile, DamagedFiles)
{
    // Mutations of the Python-made gray file (80 x 60, 12 frames).
    const std::vector<uint8_t> good = ReadFileBytes(Media("gray.kvv"));
    // The offsets and counts below rest on this layout: 96 header bytes, then 12 frames of 80 * 60
    // = 4800 bytes, 57696 in total.
    ASSERT_EQ(good.size(), 96u + 12 * 4800);
    struct Case {
        const char* what;
        // A plain function pointer, so a row's lambda may not capture anything.
        void (*mutate)(std::vector<uint8_t>&);
        int grabs;          // good grabs before the failure
        const char* text;   // text of the failure
    };
    // Offsets from 56 on follow BITMAPINFOHEADER: width at 60, height at 64, bit count at 70,
    // image size at 76. Doubling width and size gives 9600-byte frames, and 57600 / 9600 = 6 good
    // grabs. 46000 * 46000 = 2116000000 still fits in 32 bits, while 0x10000 * 0x10000 wraps to 0
    // and so agrees with the size of 0 in that row.
    const Case cases[] = {
        {"good", [](std::vector<uint8_t>&) {}, 12, kEnd},
        {"magic", [](std::vector<uint8_t>& b) { b[0] = 'k'; }, 0, kBadHeader},
        {"zero header", [](std::vector<uint8_t>& b) { memset(b.data(), 0, 56); }, 0, kBadHeader},
        {"type 2", [](std::vector<uint8_t>& b) { Put32(b, 8, 2); }, 0, kBadHeader},
        {"type 6 with 8-bit frames", [](std::vector<uint8_t>& b) { Put32(b, 8, 6); }, 0, kBadFormat},
        {"count negative", [](std::vector<uint8_t>& b) { Put32(b, 12, -7); }, 0, kBadHeader},
        {"count 0x7fffffff", [](std::vector<uint8_t>& b) { Put32(b, 12, 0x7fffffff); }, 12, kReadFailed},
        {"count beyond the frames", [](std::vector<uint8_t>& b) { Put32(b, 12, 13); }, 12, kReadFailed},
        {"width doubled, size kept", [](std::vector<uint8_t>& b) { Put32(b, 60, 160); }, 0, kBadFormat},
        {"width and size doubled", [](std::vector<uint8_t>& b) { Put32(b, 60, 160); Put32(b, 76, 9600); }, 6, kReadFailed},
        {"height negative", [](std::vector<uint8_t>& b) { Put32(b, 64, -60); }, 0, kBadFormat},
        {"bit count 24", [](std::vector<uint8_t>& b) { Put16(b, 70, 24); }, 0, kBadFormat},
        {"size image 1", [](std::vector<uint8_t>& b) { Put32(b, 76, 1); }, 0, kBadFormat},
        {"size image 0xffffffff", [](std::vector<uint8_t>& b) { Put32(b, 76, -1); }, 0, kBadFormat},
        {"dimensions overflow", [](std::vector<uint8_t>& b) { Put32(b, 60, 0x10000); Put32(b, 64, 0x10000); Put32(b, 76, 0); }, 0, kBadFormat},
        {"huge consistent frame", [](std::vector<uint8_t>& b) { Put32(b, 60, 46000); Put32(b, 64, 46000); Put32(b, 76, 46000 * 46000); }, 0, kBadFormat},
        {"cut to 0", [](std::vector<uint8_t>& b) { b.clear(); }, 0, kNoHeader},
        {"cut to 55", [](std::vector<uint8_t>& b) { b.resize(55); }, 0, kNoHeader},
        {"cut to 95", [](std::vector<uint8_t>& b) { b.resize(95); }, 0, kBadFormat},
        {"cut to 96", [](std::vector<uint8_t>& b) { b.resize(96); }, 0, kBadFormat},
        {"cut inside frame 4", [](std::vector<uint8_t>& b) { b.resize(96 + 4 * 4800 + 100); }, 4, kReadFailed},
        {"huge period", [](std::vector<uint8_t>& b) { Put32(b, 16, 0x7fffffff); }, 12, kEnd},
    };
    MessageBoxCatcher boxes;
    // All rows reuse this path, so a plug-in that kept the file open could make the next row's
    // write fail.
    const std::string path = "videofile-media\\hostile.kvv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog dog(20000, c.what);
        std::vector<uint8_t> bytes = good;
        c.mutate(bytes);
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        // Loading succeeds even when the file is damaged; the error comes out at a grab.
        EXPECT_EQ(p.Load(path), S_OK);
        HRESULT failure;
        std::string text;
        // Room for the largest frame a valid header here may describe.
        const int grabs = GrabUntilFailure(p, 9600, 20, &failure, &text);
        EXPECT_EQ(grabs, c.grabs);
        // The code is the same for all rows, the undamaged one included, which ends with the end
        // of the stream. The text tells the causes apart.
        EXPECT_EQ(failure, Itf(222));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
        // Drops the used plug-in first, so the heap check also covers its release.
        p = Plugin();
        EXPECT_TRUE(HeapsValid());
    }
    TestWindow::Pump(50);
    // The streamed part is evaluated when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
}

TEST(KvkvvHostile, SettingsStreams)
{
    MessageBoxCatcher boxes;
    // A named pipe with no writer: a read from it would block for ever.
    HANDLE pipe = CreateNamedPipeA("\\\\.\\pipe\\kvvtest-hostile", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                                   nullptr);
    // The pipe has to exist until the loop is done; otherwise its row would merely test a name
    // that is not there.
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

    struct Case { const char* what; std::vector<uint8_t> bytes; HRESULT load; HRESULT grab; const char* text; };
    std::vector<uint8_t> noise(368);
    uint32_t seed = 12345;
    // A fixed seed gives the same 368 bytes on each run. The top byte is taken because the low
    // bits of such a generator repeat after short periods.
    for (auto& b : noise) { seed = seed * 1103515245u + 12345u; b = static_cast<uint8_t>(seed >> 24); }
    std::vector<Case> cases = {
        {"unterminated path", ReadFileBytes(Media("settings-unterminated.bin")), S_OK, Itf(222), kCannotOpen},
        {"noise", noise, S_OK, Itf(222), kCannotOpen},
        {"empty path", SettingsBytes("", 1), S_OK, Itf(208), nullptr},
        {"named pipe", SettingsBytes("\\\\.\\pipe\\kvvtest-hostile", 0), S_OK, Itf(222), kCannotOpen},
        {"console input", SettingsBytes("CONIN$", 0), S_OK, Itf(222), kCannotOpen},
        {"a folder", SettingsBytes("videofile-media", 0), S_OK, Itf(222), kCannotOpen},
        {"wildcard", SettingsBytes("videofile-media\\*.kvv", 0), S_OK, Itf(222), kCannotOpen},
        {"short stream", std::vector<uint8_t>(200, 'x'), Itf(213), Itf(208), nullptr},
        {"empty stream", std::vector<uint8_t>(), Itf(213), Itf(208), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog dog(20000, c.what);
        Plugin p;
        ASSERT_EQ(p.Create(), S_OK);
        MemoryStream* s = MemoryStream::Create(c.bytes);
        EXPECT_EQ(p.src->LoadSettings(s), c.load);
        // Released before the grabs, which therefore have to work without the stream.
        s->Release();
        HRESULT failure;
        std::string text;
        EXPECT_EQ(GrabUntilFailure(p, 80 * 60 * 3, 3, &failure, &text), 0);
        EXPECT_EQ(failure, c.grab);
        // Rows that end in 208 carry a null text, which must not be compared with a std::string.
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        // What was loaded saves back without a crash (zero block: no file open).
        HRESULT hr;
        EXPECT_EQ(p.Save(&hr), SettingsBytes("", 0));
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(HeapsValid());
    }
    CloseHandle(pipe);
    TestWindow::Pump(50);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
}
