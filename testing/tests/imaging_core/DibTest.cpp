// DIB helpers: accessors, BMP loading and saving, blank DIBs, palettes.
#include <gtest/gtest.h>
#include "DibHelpers.h"
#include "CcDefs.h"
#include "MessageBoxRecorder.h"
#include "ModalDriver.h"
#include "TempFile.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

// A locked DIB block freed at the end of the scope.
struct Dib {
    // Filled through the handle argument of the DIB makers and loaders, while p takes their return
    // value. A Dib must not be copied, since both copies would free the same block.
    HGLOBAL handle = nullptr;
    void* p = nullptr;
    ~Dib() { Free(); }
    // Undoes the lock before freeing and clears both members, so that a second call, such as the
    // destructor's, does nothing.
    void Free()
    {
        if (handle) {
            GlobalUnlock(handle);
            GlobalFree(handle);
        }
        handle = nullptr;
        p = nullptr;
    }
};

// BMP fields sit at offsets such as 2 and 10 that are not multiples of 4, so values are copied as
// bytes and not written through a cast pointer. The byte order is the machine's, little-endian as
// in BMP.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) { std::memcpy(v.data() + at, &x, 2); }
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }
uint32_t Get32(const std::vector<uint8_t>& v, size_t at)
{
    uint32_t x;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}

// A BMP file built here byte by byte: unpadded rows, 256-entry gray table for
// 8 bits, pixel value (x * 7 + y * 13 + c) & 255.
std::vector<uint8_t> MakeBmp(int width, int height, int bits, int rowPad = 0)
{
    // 256 entries of 4 bytes; the 24-bit files have no table.
    int table = bits == 8 ? 1024 : 0;
    // BMP normally pads rows to a multiple of 4 bytes. Here padding appears only when asked for:
    // 10 pixels of 8 bits with a rowPad of 2 give the usual 12.
    int row = width * bits / 8 + rowPad;
    // 14 bytes of file header and 40 of info header come before the table.
    uint32_t off = 54 + table;
    std::vector<uint8_t> v(off + static_cast<size_t>(row) * height, 0);
    v[0] = 'B';
    v[1] = 'M';
    // Header bytes not set here stay zero, which means no compression and, for 8 bits, a full
    // table of 256 colours.
    Put32(v, 2, static_cast<uint32_t>(v.size()));
    Put32(v, 10, off);
    Put32(v, 14, 40);
    Put32(v, 18, static_cast<uint32_t>(width));
    Put32(v, 22, static_cast<uint32_t>(height));
    Put16(v, 26, 1);
    Put16(v, 28, static_cast<uint16_t>(bits));
    for (int i = 0; i < table / 4; ++i) v[54 + 4 * i] = v[55 + 4 * i] = v[56 + 4 * i] = static_cast<uint8_t>(i);
    // x counts bytes, not pixels: in a 24-bit row the second pixel starts at x = 3 with the value
    // 21 + 13 * y, cut to 8 bits.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * bits / 8; ++x) v[off + y * row + x] = static_cast<uint8_t>(x * 7 + y * 13);
    return v;
}

// The ffmpeg data lies next to the test program (a file dialog may have moved
// the current directory).
std::string DataPath(const char* name)
{
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe, n);
    // Keeps the last separator: "C:\t\run.exe" becomes "C:\t\".
    dir.resize(dir.find_last_of("\\/") + 1);
    return dir + "imaging_core_data\\" + name;
}

} // namespace

TEST(DibHelpersTest, HeaderAccessors)
{
    std::vector<uint8_t> info = MakeBmp(300, 70000 & 0xFFFF, 8);
    // Steps over the 14-byte file header, so offsets within the DIB are 14 less than those in the
    // file.
    void* dib = info.data() + 14;
    EXPECT_EQ(40u, DibHeaderSize(dib));
    EXPECT_EQ(300, DibWidth(dib));
    EXPECT_EQ(70000 & 0xFFFF, DibHeight(dib));
    // biClrUsed is 0 here, which stands for all the colours 8 bits can name.
    EXPECT_EQ(256u, DibNumColors(dib));
    int size = 0;
    EXPECT_EQ(static_cast<uint8_t*>(dib) + 40, DibColorTable(dib, &size));
    EXPECT_EQ(1024, size);
    EXPECT_EQ(static_cast<uint8_t*>(dib) + 1064, DibBits(dib));
    Put32(info, 14 + 32, 16);   // biClrUsed
    EXPECT_EQ(16u, DibNumColors(dib));
    DibColorTable(dib, &size);
    // 16 entries of 4 bytes are 64, which moves the pixels up to 40 + 64 = 104.
    EXPECT_EQ(64, size);
    EXPECT_EQ(static_cast<uint8_t*>(dib) + 104, DibBits(dib));
    Put32(info, 14 + 4, 0x12345);   // width: only the low 16 bits count
    EXPECT_EQ(0x2345, DibWidth(dib));

    std::vector<uint8_t> bmp24 = MakeBmp(4, 2, 24);
    EXPECT_EQ(0u, DibNumColors(bmp24.data() + 14));
    EXPECT_EQ(bmp24.data() + 54, DibBits(bmp24.data() + 14));

    // A core header: 16-bit sizes, 3-byte table entries.
    uint8_t core[12 + 3 * 256] = {};
    BITMAPCOREHEADER* bc = reinterpret_cast<BITMAPCOREHEADER*>(core);
    // Both kinds of header begin with their own size; 12 instead of 40 is what marks a core
    // header.
    bc->bcSize = 12;
    bc->bcWidth = 640;
    bc->bcHeight = 480;
    bc->bcPlanes = 1;
    bc->bcBitCount = 4;
    EXPECT_EQ(12u, DibHeaderSize(core));
    EXPECT_EQ(640, DibWidth(core));
    EXPECT_EQ(480, DibHeight(core));
    // 4 bits make 16 colours of 3 bytes each, so the pixels start at 12 + 48 = 60.
    EXPECT_EQ(16u, DibNumColors(core));
    EXPECT_EQ(core + 12, DibColorTable(core, &size));
    EXPECT_EQ(48, size);
    EXPECT_EQ(core + 60, DibBits(core));
}

TEST(DibHelpersTest, BlankDib8)
{
    Dib d;
    // Height comes before width. Only the low byte of the fill value counts, so 0x107 fills with
    // 7.
    d.p = CreateBlankDib8(2, 3, 0x107, &d.handle);
    ASSERT_NE(nullptr, d.p);
    ASSERT_NE(nullptr, d.handle);
    // 40 for the header, 1024 for the table and 2 unpadded rows of 3 bytes.
    EXPECT_EQ(1070u, GlobalSize(d.handle));
    const BITMAPINFOHEADER* bi = static_cast<BITMAPINFOHEADER*>(d.p);
    EXPECT_EQ(40u, bi->biSize);
    EXPECT_EQ(3, bi->biWidth);
    EXPECT_EQ(2, bi->biHeight);
    EXPECT_EQ(1, bi->biPlanes);
    EXPECT_EQ(8, bi->biBitCount);
    EXPECT_EQ(0u, bi->biCompression + bi->biSizeImage + bi->biClrUsed + bi->biClrImportant);
    EXPECT_EQ(0, bi->biXPelsPerMeter + bi->biYPelsPerMeter);
    const RGBQUAD* table = reinterpret_cast<RGBQUAD*>(DibColorTable(d.p, nullptr));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(i, table[i].rgbBlue);
        EXPECT_EQ(i, table[i].rgbGreen);
        EXPECT_EQ(i, table[i].rgbRed);
        EXPECT_EQ(0, table[i].rgbReserved);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(7, DibBits(d.p)[i]);
}

TEST(DibHelpersTest, BlankDib24)
{
    MessageBoxRecorder boxes;
    Dib d;
    d.p = CreateBlankDib24(3, 5, 200, &d.handle);
    ASSERT_NE(nullptr, d.p);
    // Three unpadded rows of 15 bytes after the header, and no colour table.
    EXPECT_EQ(5u * 3 * 3 + 40, GlobalSize(d.handle));
    EXPECT_EQ(24, static_cast<BITMAPINFOHEADER*>(d.p)->biBitCount);
    EXPECT_EQ(d.p, reinterpret_cast<void*>(DibBits(d.p) - 40));
    for (int i = 0; i < 45; ++i) EXPECT_EQ(200, DibBits(d.p)[i]);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(DibHelpersTest, BlankSizesThatAreNotPositiveOrTooLargeAreRefused)
{
    MessageBoxRecorder boxes;
    // Some pairs would slip past a check of the product alone: -2 * -2 is 4, and INT_MIN squared
    // is 0 in 32 bits. 65536 and 70000 don't fit the 16 bits that DibWidth reads, while 65535 x
    // 65535 fits on each side but needs about 4 GB.
    struct Case {
        int height, width;
    } cases[] = {{0, 3}, {3, 0}, {-1, 3}, {3, -1}, {-2, -2}, {65536, 1}, {1, 70000}, {65535, 65535}, {INT_MIN, INT_MIN}};
    for (const Case& c : cases) {
        // Starts as a non-null dummy, to show that a failure sets the handle to null and doesn't
        // just leave it alone.
        HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
        EXPECT_EQ(nullptr, CreateBlankDib8(c.height, c.width, 0, &h)) << c.height << " x " << c.width;
        EXPECT_EQ(nullptr, h);
        EXPECT_TRUE(boxes.Boxes().empty()) << "the 8-bit maker shows nothing";
        h = reinterpret_cast<HGLOBAL>(1);
        EXPECT_EQ(nullptr, CreateBlankDib24(c.height, c.width, 0, &h));
        EXPECT_EQ(nullptr, h);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ("Memory Allocation Failure", boxes.Boxes()[0].text);
        EXPECT_EQ("Memory Error", boxes.Boxes()[0].caption);
        EXPECT_EQ(nullptr, boxes.Boxes()[0].owner);
        // Emptied each time, so that the next case can again expect exactly one box.
        boxes.Clear();
    }
}

TEST(DibHelpersTest, SaveDib8WritesUnpaddedRowsAndLoadsBack)
{
    Dib d;
    // Rows of 10 bytes: padding them to 12 would make 36 pixel bytes instead of 30.
    d.p = CreateBlankDib8(3, 10, 0, &d.handle);
    ASSERT_NE(nullptr, d.p);
    for (int i = 0; i < 30; ++i) DibBits(d.p)[i] = static_cast<uint8_t>(i * 9);
    TempFile file(".bmp");
    ASSERT_EQ(CC_OK, SaveDib8(d.p, file.Path()));
    std::vector<uint8_t> bytes = file.Read();
    // The pixels start at 14 + 40 + 1024 = 1078.
    ASSERT_EQ(1078u + 30, bytes.size());
    EXPECT_EQ('B', bytes[0]);
    EXPECT_EQ('M', bytes[1]);
    EXPECT_EQ(1108u, Get32(bytes, 2));
    EXPECT_EQ(0u, Get32(bytes, 6));
    EXPECT_EQ(1078u, Get32(bytes, 10));
    // Everything after the file header is the memory block unchanged: info header, table and 30
    // pixels.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 14, d.p, 1064 + 30));

    Dib back;
    back.p = LoadDib8(file.Path(), &back.handle);
    ASSERT_NE(nullptr, back.p);
    EXPECT_EQ(1094u, GlobalSize(back.handle));
    EXPECT_EQ(0, std::memcmp(back.p, d.p, 1094));
}

TEST(DibHelpersTest, SavingAndLoading24Bit)
{
    MessageBoxRecorder boxes;
    Dib d;
    // 5 pixels of 3 bytes make rows of 15, again not a multiple of 4, so padding would show in the
    // file size.
    d.p = CreateBlankDib24(2, 5, 0, &d.handle);
    ASSERT_NE(nullptr, d.p);
    for (int i = 0; i < 30; ++i) DibBits(d.p)[i] = static_cast<uint8_t>(255 - i * 3);
    TempFile file(".bmp");
    ASSERT_EQ(CC_OK, SaveDib24(d.p, file.Path()));
    std::vector<uint8_t> bytes = file.Read();
    ASSERT_EQ(54u + 30, bytes.size());
    EXPECT_EQ(84u, Get32(bytes, 2));
    EXPECT_EQ(54u, Get32(bytes, 10));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 14, d.p, 70));
    Dib back;
    back.p = LoadDib24(file.Path(), &back.handle);
    ASSERT_NE(nullptr, back.p);
    EXPECT_EQ(0, std::memcmp(back.p, d.p, 70));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(DibHelpersTest, SaveFailuresAreReported)
{
    MessageBoxRecorder boxes;
    Dib d8, d24;
    d8.p = CreateBlankDib8(4, 4, 1, &d8.handle);
    d24.p = CreateBlankDib24(4, 4, 1, &d24.handle);
    ASSERT_TRUE(d8.p && d24.p);
    // A folder that does not exist, and a device that refuses every write.
    const char* paths[] = {"Z:\\no\\such\\folder\\x.bmp", "Z:\\dev\\full"};
    // The 8-bit saver fails silently, the 24-bit one shows a box, and its text is the same whether
    // the opening or the writing failed.
    for (const char* path : paths) {
        EXPECT_EQ(CC_ERROR, SaveDib8(d8.p, path)) << path;
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(CC_ERROR, SaveDib24(d24.p, path)) << path;
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ("Can't open file", boxes.Boxes()[0].text);
        EXPECT_EQ("File I/O Error", boxes.Boxes()[0].caption);
        boxes.Clear();
    }
}

TEST(DibHelpersTest, LoadDib8RefusesWithoutMessages)
{
    MessageBoxRecorder boxes;
    std::vector<uint8_t> rle = MakeBmp(4, 4, 8);
    Put32(rle, 30, BI_RLE8);
    std::vector<uint8_t> topDown = MakeBmp(4, 4, 8);
    Put32(topDown, 22, static_cast<uint32_t>(-4));
    std::vector<uint8_t> negativeWidth = MakeBmp(4, 4, 8);
    // With both sides negative the product is 16, as in the good file, so the signs themselves
    // have to be checked.
    Put32(negativeWidth, 18, static_cast<uint32_t>(-4));
    Put32(negativeWidth, 22, static_cast<uint32_t>(-4));
    std::vector<uint8_t> bothNegative = negativeWidth;
    std::vector<uint8_t> bigSize = MakeBmp(4, 4, 8);
    Put32(bigSize, 2, Get32(bigSize, 2) + 1);
    std::vector<uint8_t> offsetInTable = MakeBmp(4, 4, 8);
    // The table ends at 1078, so pixels at 1074 overlap its last entry. bfSize is changed to
    // match, which leaves the overlap as the only thing wrong.
    Put32(offsetInTable, 10, 54 + 1020);
    Put32(offsetInTable, 2, 54 + 1020 + 16);
    std::vector<uint8_t> hugeClrUsed = MakeBmp(4, 4, 8);
    // Times 4 bytes per entry this is 2^32, which is 0 in 32 bits and would look like an empty
    // table.
    Put32(hugeClrUsed, 46, 0x40000000);
    std::vector<uint8_t> overflow = MakeBmp(4, 4, 8);
    Put32(overflow, 18, 0x10000);   // 65536 x 65536 would wrap to 0 in 32 bits
    Put32(overflow, 22, 0x10000);
    // This size leaves no room for pixels, which agrees with the wrapped product of 0.
    Put32(overflow, 2, 1078);
    std::vector<uint8_t> tinySize = MakeBmp(4, 4, 8);
    Put32(tinySize, 2, 20);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"24-bit", MakeBmp(4, 4, 24)},
        {"run-length compressed", rle},
        {"padded rows", MakeBmp(10, 4, 8, 2)},
        {"top-down", topDown},
        {"negative width and height", bothNegative},
        {"bfSize beyond the file", bigSize},
        {"pixel offset inside the colour table", offsetInTable},
        {"colour table beyond the file", hugeClrUsed},
        {"sizes whose product wraps", overflow},
        {"bfSize smaller than the headers", tinySize},
        {"file header only", std::vector<uint8_t>(rle.begin(), rle.begin() + 14)},
        {"empty", {}},
        {"not BM", std::vector<uint8_t>(60, 'x')},
    };
    for (const Case& c : cases) {
        TempFile file(".bmp");
        file.Write(c.bytes);
        HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
        EXPECT_EQ(nullptr, LoadDib8(file.Path(), &h)) << c.what;
        EXPECT_EQ(nullptr, h) << c.what;
    }
    HGLOBAL h = nullptr;
    EXPECT_EQ(nullptr, LoadDib8("Z:\\no\\such\\file.bmp", &h));
    EXPECT_TRUE(boxes.Boxes().empty());

    // The same file, unchanged, loads: the cases above differ only as named.
    TempFile good(".bmp");
    good.Write(MakeBmp(4, 4, 8));
    Dib d;
    d.p = LoadDib8(good.Path(), &d.handle);
    EXPECT_NE(nullptr, d.p);
}

TEST(DibHelpersTest, LoadDib24ShowsOneMessagePerFailure)
{
    std::vector<uint8_t> good = MakeBmp(4, 4, 24);
    std::vector<uint8_t> notBm = good;
    notBm[0] = 'X';
    std::vector<uint8_t> longer = good;
    Put32(longer, 2, Get32(good, 2) + 3);
    std::vector<uint8_t> core = good;
    Put32(core, 14, 12);
    std::vector<uint8_t> rle = good;
    Put32(rle, 30, BI_RLE8);
    std::vector<uint8_t> topDown = good;
    Put32(topDown, 22, static_cast<uint32_t>(-4));
    std::vector<uint8_t> mismatch = good;
    // A width of 5 needs 4 rows of 15 bytes, 60 in all, while the file holds 48.
    Put32(mismatch, 18, 5);
    // The text tells which check refused the file. Padded rows count as a size mismatch: 2 rows of
    // 16 bytes are 32, where 5 * 2 * 3 = 30 are expected.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* text;
        const char* caption;
    } cases[] = {
        {"short file header", std::vector<uint8_t>(good.begin(), good.begin() + 10),
         "Can't read 'BITMAPFILEHEADER' info from file", "File I/O Error"},
        {"not BM", notBm, "Not a DIB type file format", "File Type Error"},
        {"file shorter than bfSize", longer, "Problem reading in information into memory", "File I/O Error"},
        {"core header", core, "Bad BITMAPINFOHEADER size in file", "File Error"},
        {"compressed", rle, "Can't open .bmp files using Compression", "File Error"},
        {"8-bit", MakeBmp(4, 4, 8), "Can't open .bmp files other than 24-bit color", "File Error"},
        {"pixel bytes do not match", mismatch, "Incorrect Header; Can't open file", "File Error"},
        {"top-down", topDown, "Incorrect Header; Can't open file", "File Error"},
        {"padded rows", MakeBmp(5, 2, 24, 1), "Incorrect Header; Can't open file", "File Error"},
    };
    MessageBoxRecorder boxes;
    for (const Case& c : cases) {
        TempFile file(".bmp");
        file.Write(c.bytes);
        HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
        EXPECT_EQ(nullptr, LoadDib24(file.Path(), &h)) << c.what;
        EXPECT_EQ(nullptr, h);
        // Ends the test unless there is exactly one box, since the next lines index the first.
        ASSERT_EQ(1u, boxes.Boxes().size()) << c.what;
        EXPECT_EQ(c.text, boxes.Boxes()[0].text) << c.what;
        EXPECT_EQ(c.caption, boxes.Boxes()[0].caption) << c.what;
        EXPECT_EQ(nullptr, boxes.Boxes()[0].owner);
        EXPECT_EQ(static_cast<UINT>(MB_OK), boxes.Boxes()[0].type);
        boxes.Clear();
    }
    HGLOBAL h = nullptr;
    EXPECT_EQ(nullptr, LoadDib24("Z:\\no\\such\\file.bmp", &h));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Can't open file", boxes.Boxes()[0].text);
    EXPECT_EQ("File I/O Error", boxes.Boxes()[0].caption);
}

TEST(DibHelpersTest, ReadsFfmpegBmpsLikeFfmpegDecodesThem)
{
    // ffmpeg's gray and pal8 BMPs load as 8-bit DIBs; their colours through
    // the colour table match ffmpeg's decode. The bgr24 one loads as 24-bit.
    struct Case {
        const char* bmp;
        const char* reference;
        int bits;
    } cases[] = {{"ff_gray.bmp", "ff_gray.raw", 8}, {"ff_pal8.bmp", "ff_pal8.bgr", 8}, {"ff_bgr24.bmp", "ff_bgr24.raw", 24}};
    // The images are 16 x 8, so their rows of 16 or 48 bytes need no padding and the loaders can
    // accept them.
    for (const Case& c : cases) {
        std::vector<uint8_t> ref = TempFile::ReadFileBytes(DataPath(c.reference));
        ASSERT_FALSE(ref.empty()) << c.reference;
        Dib d;
        d.p = c.bits == 8 ? LoadDib8(DataPath(c.bmp).c_str(), &d.handle) : LoadDib24(DataPath(c.bmp).c_str(), &d.handle);
        ASSERT_NE(nullptr, d.p) << c.bmp;
        ASSERT_EQ(16, DibWidth(d.p));
        ASSERT_EQ(8, DibHeight(d.p));
        const uint8_t* bits = DibBits(d.p);
        if (c.bits == 24) {
            ASSERT_EQ(384u, ref.size());
            // Compared without turning the rows over, so the reference has to list them in the
            // DIB's own order.
            EXPECT_EQ(0, std::memcmp(bits, ref.data(), 384)) << c.bmp;
        } else if (ref.size() == 128) {
            // 128 reference bytes are one gray value per pixel, and these must equal the stored
            // pixel bytes themselves.
            EXPECT_EQ(0, std::memcmp(bits, ref.data(), 128)) << c.bmp;
        } else {
            ASSERT_EQ(384u, ref.size());
            // Here the pixels are looked up: reference triple i, blue first, must equal the table
            // entry that pixel i selects.
            const RGBQUAD* table = reinterpret_cast<RGBQUAD*>(DibColorTable(d.p, nullptr));
            for (int i = 0; i < 128; ++i) {
                EXPECT_EQ(ref[3 * i], table[bits[i]].rgbBlue) << i;
                EXPECT_EQ(ref[3 * i + 1], table[bits[i]].rgbGreen) << i;
                EXPECT_EQ(ref[3 * i + 2], table[bits[i]].rgbRed) << i;
            }
        }
    }
    HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(nullptr, LoadDib8(DataPath("ff_gray_w10.bmp").c_str(), &h)) << "ffmpeg pads 10-pixel rows to 12";
    EXPECT_EQ(nullptr, h);
}

TEST(DibHelpersTest, DisplayPalettes)
{
    Dib d;
    // Only the colour table matters here, so one pixel is enough.
    d.p = CreateBlankDib8(1, 1, 0, &d.handle);
    ASSERT_NE(nullptr, d.p);
    RGBQUAD* own = reinterpret_cast<RGBQUAD*>(DibColorTable(d.p, nullptr));
    // The channels differ, with 200, 55 and 100 for red, green and blue in entry 200, so exchanged
    // channels would be noticed. The 77 must not reach the new table.
    for (int i = 0; i < 256; ++i) {
        own[i].rgbRed = static_cast<BYTE>(i);
        own[i].rgbGreen = static_cast<BYTE>(255 - i);
        own[i].rgbBlue = static_cast<BYTE>(i / 2);
        own[i].rgbReserved = 77;
    }
    struct Case {
        int kind, entries;
    } cases[] = {{0, 256}, {1, 256}, {2, 256}, {3, 128}, {4, 64}};
    for (const Case& c : cases) {
        HGLOBAL th = nullptr;
        void* table = nullptr;
        // Returns the palette and, through th and table, a locked block that the caller has to
        // free.
        HPALETTE pal = CreateDisplayPalette(d.p, &th, &table, c.kind);
        ASSERT_NE(nullptr, pal) << c.kind;
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(1024u, GlobalSize(th));
        WORD count = 0;
        // For a palette, GetObject stores the number of entries as a WORD.
        GetObjectA(pal, sizeof(count), &count);
        EXPECT_EQ(c.entries, count) << c.kind;
        PALETTEENTRY pe[256];
        ASSERT_EQ(static_cast<UINT>(c.entries), GetPaletteEntries(pal, 0, c.entries, pe));
        // The same 1024-byte block is read in two ways: as 256 colours for kinds 0 and 1, and as
        // 256 palette indexes of 16 bits for kinds 2 to 4.
        const RGBQUAD* rgb = static_cast<RGBQUAD*>(table);
        const WORD* index = static_cast<WORD*>(table);
        for (int v = 0; v < 256; ++v) {
            switch (c.kind) {
            case 0:
                EXPECT_EQ(own[v].rgbRed, pe[v].peRed);
                EXPECT_EQ(own[v].rgbGreen, pe[v].peGreen);
                EXPECT_EQ(own[v].rgbBlue, pe[v].peBlue);
                EXPECT_EQ(own[v].rgbBlue, rgb[v].rgbBlue);
                EXPECT_EQ(own[v].rgbGreen, rgb[v].rgbGreen);
                EXPECT_EQ(own[v].rgbRed, rgb[v].rgbRed);
                EXPECT_EQ(0, rgb[v].rgbReserved);
                break;
            // A gray ramp that ignores the DIB's own colours.
            case 1:
                EXPECT_EQ(v, pe[v].peRed);
                EXPECT_EQ(v, rgb[v].rgbGreen);
                EXPECT_EQ(0, rgb[v].rgbReserved);
                break;
            default: {
                // The step is 256 divided by the number of entries. Kind 4 puts v = 203 at index
                // 203 / 4 = 50, whose gray is 50 * 4 = 200.
                int step = c.kind == 2 ? 1 : c.kind == 3 ? 2 : 4;
                EXPECT_EQ(v / step, index[v]) << c.kind << " " << v;
                EXPECT_EQ(index[v] * step, pe[index[v]].peRed);
                EXPECT_EQ(pe[index[v]].peRed, pe[index[v]].peBlue);
                break;
            }
            }
        }
        // The palette and the block are separate, and each has to be released; the block is
        // unlocked first.
        DeleteObject(pal);
        GlobalUnlock(th);
        GlobalFree(th);
    }
    // The values the palettes are known for.
    HGLOBAL th = nullptr;
    void* table = nullptr;
    HPALETTE pal = CreateDisplayPalette(d.p, &th, &table, 3);
    const WORD* index = static_cast<WORD*>(table);
    EXPECT_EQ(100, index[200]);
    EXPECT_EQ(100, index[201]);
    PALETTEENTRY pe;
    GetPaletteEntries(pal, 100, 1, &pe);
    EXPECT_EQ(200, pe.peRed);
    DeleteObject(pal);
    GlobalUnlock(th);
    GlobalFree(th);
    // th and table can be used again because the block they referred to was freed just above.
    pal = CreateDisplayPalette(d.p, &th, &table, 4);
    index = static_cast<WORD*>(table);
    for (int v = 200; v <= 203; ++v) EXPECT_EQ(50, index[v]);
    GetPaletteEntries(pal, 50, 1, &pe);
    EXPECT_EQ(200, pe.peGreen);
    DeleteObject(pal);
    GlobalUnlock(th);
    GlobalFree(th);

    // Values on both sides of the range 0 to 4; a refusal leaves the handle null.
    for (int kind : {-1, 5, 100, INT_MIN}) {
        th = nullptr;
        table = nullptr;
        EXPECT_EQ(nullptr, CreateDisplayPalette(d.p, &th, &table, kind)) << kind;
        EXPECT_EQ(nullptr, th);
    }
}

TEST(DibHelpersTest, OwnPaletteReadsOnlyTheColoursTheDibHas)
{
    // A DIB with 16 colours and nothing after them but its pixels.
    std::vector<uint8_t> block(40 + 64 + 4, 0xEE);
    BITMAPINFOHEADER* bi = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    // Clears the 0xEE filling from the header. The 4 pixel bytes keep it, so taking them for a
    // 17th colour would give 238 and not 0.
    std::memset(bi, 0, sizeof(*bi));
    bi->biSize = 40;
    bi->biWidth = 2;
    bi->biHeight = 2;
    bi->biPlanes = 1;
    bi->biBitCount = 8;
    bi->biClrUsed = 16;
    RGBQUAD* colors = reinterpret_cast<RGBQUAD*>(block.data() + 40);
    // RGBQUAD lists blue, green, red, so the factor of 3 checked below belongs to red.
    for (int i = 0; i < 16; ++i) colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i * 2), static_cast<BYTE>(i * 3), 0};
    HGLOBAL th = nullptr;
    void* table = nullptr;
    HPALETTE pal = CreateDisplayPalette(block.data(), &th, &table, 0);
    ASSERT_NE(nullptr, pal);
    PALETTEENTRY pe[256];
    ASSERT_EQ(256u, GetPaletteEntries(pal, 0, 256, pe));
    const RGBQUAD* rgb = static_cast<RGBQUAD*>(table);
    for (int i = 0; i < 256; ++i) {
        // The palette still has 256 entries; from the 17th on, red must be 0.
        int expected = i < 16 ? i * 3 : 0;
        EXPECT_EQ(expected, pe[i].peRed) << i;
        EXPECT_EQ(expected, rgb[i].rgbRed) << i;
    }
    DeleteObject(pal);
    GlobalUnlock(th);
    GlobalFree(th);
}

TEST(DibHelpersTest, WithoutAHookTheMessageIsARealBox)
{
    // In place before the call, since a real message box keeps LoadDib24 from returning until it
    // is closed.
    MessageBoxCatcher catcher;
    HGLOBAL h = nullptr;
    EXPECT_EQ(nullptr, LoadDib24("Z:\\no\\such\\file.bmp", &h));
    ASSERT_EQ(1u, catcher.Boxes().size());
    EXPECT_EQ("Can't open file", catcher.Boxes()[0].text);
    EXPECT_EQ("File I/O Error", catcher.Boxes()[0].caption);
}
