/*
 * Reads and writes AVI files through the platform's AVIFile library, one file at a time, with the
 * state of each video stream in a slot. Open checks the headers itself, then fills a slot for each
 * stream; frames then pass from GetCurrentFrame through DescribeFrame, which checks them, to
 * ReadFrame, CreateImage or DrawFrame. Create and AddVideoStream prepare a slot that WriteFrame
 * feeds. Methods return 0 or -1, and library errors are kept in m_lastResult. Nothing here takes a
 * lock, and frames share buffers, so callers on several threads must serialise their calls.
 */
#include "CAviFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcGrayImage256.h"
#include "CcImage.h"
#include "Handles.h"

namespace {

// Written streams get this as dwRate with a dwScale of 1, which makes 20 frames a second.
const int kFrameRate = 20;
// The top of the library's quality scale, which runs from 0 to 10000.
const DWORD kQuality = 10000;
const int kGrayColours = 256;

// Bytes of one DIB row: padded to a multiple of 4.
uint64_t DibStride(int width, int bitCount)
{
    // Rounds the row's bits up to whole 32-bit words. Five pixels of 24 bits are 120 bits; (120 +
    // 31) / 32 is 4 words, so 16 bytes for 15 of pixels. The cast comes first so that the product
    // is formed in 64 bits; the width must already be known to be positive.
    return ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
}

// Frame sizes the write side accepts: the padded frame must fit a DWORD
// size field and an int byte count.
bool FrameBytes(int width, int height, int bitCount, DWORD* bytes)
{
    if (width < 1 || height < 1) return false;
    // Cannot wrap: at 24 bits the largest int width and height still give a product below 2^64.
    uint64_t total = DibStride(width, bitCount) * static_cast<uint64_t>(height);
    if (total > 0x7FFFFFFFu) return false;
    *bytes = static_cast<DWORD>(total);
    return true;
}

// Sizes a buffer; false when the memory is not there (nothing is thrown).
bool Allocate(std::vector<unsigned char>& buffer, size_t size)
{
    // The buffer comes back zero-filled, which callers rely on for row padding and for colour
    // tables that a format leaves out. After a failure it is empty.
    try {
        buffer.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        buffer.clear();
        return false;
    }
}

std::string FourCC(DWORD code)
{
    // The first character sits in the lowest byte, so the code is read from the low end up.
    // Unprintable bytes become dots: a code of 0 gives four dots.
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '.';
    }
    return s;
}

uint32_t Read32(const unsigned char* p)
{
    // Little-endian, byte by byte, so p needs no alignment. The top byte is made unsigned before
    // its shift, since 0x80 << 24 would not fit an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsCode(const unsigned char* p, const char* code)
{
    return std::memcmp(p, code, 4) == 0;
}

// Largest frame side and header list the reader accepts.
const int32_t kMaxFrameSide = 32768;
// The header list and the index are read into memory whole, so these limits, 16 MiB and 256 MiB,
// cap what a size field in the file can make the reader allocate.
const uint32_t kMaxHeaderList = 16u << 20;
const uint64_t kMaxFrameBytes = 1u << 30;
const uint32_t kMaxIndex = 256u << 20;

// A stream format as a video frame: a BITMAPINFOHEADER that lies inside its
// chunk, with a colour table that does too and a frame of sane size.
bool VideoFormatSound(const unsigned char* format, uint32_t size)
{
    // The size is tested before the copy, which would otherwise read past the chunk. Copying also
    // avoids depending on the alignment of the data.
    if (size < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, format, sizeof(h));
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return false;
    if (h.biWidth < 1 || h.biWidth > kMaxFrameSide) return false;
    if (h.biHeight == 0 || h.biHeight < -kMaxFrameSide || h.biHeight > kMaxFrameSide) return false;
    if (h.biBitCount == 0 || h.biBitCount > 64) return false;
    // Bounding the count here keeps the table size in the next test small, at most 1024 bytes.
    if (h.biClrUsed > 256) return false;
    // Only the entries that biClrUsed names are demanded. An 8-bit format that says 0 passes
    // without a table, and PrepareRawFrames later leaves that table zero.
    if (h.biCompression == BI_RGB && h.biBitCount <= 8 &&
        static_cast<uint64_t>(h.biSize) + h.biClrUsed * sizeof(RGBQUAD) > size)
        return false;
    // A negative height marks a top-down frame; its magnitude is what counts for the size.
    const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    return DibStride(h.biWidth, h.biBitCount) * height <= kMaxFrameBytes;
}

// Checks every chunk of a list lies inside it; calls visit for each.
template <class Visit>
bool WalkChunks(const unsigned char* data, uint32_t size, Visit visit)
{
    // at never passes size, so size - at cannot wrap below zero. Fewer than 8 bytes left over
    // cannot hold a chunk header and are ignored.
    uint32_t at = 0;
    while (size - at >= 8) {
        const uint32_t length = Read32(data + at + 4);
        if (length > size - at - 8) return false;
        if (!visit(data + at, data + at + 8, length)) return false;
        // Chunks start on even offsets, so an odd length is followed by a pad byte. The last chunk
        // may lack it: in a list of 11 bytes a chunk of length 3 has step 12, which ends the walk
        // as a success.
        const uint32_t step = 8 + length + (length & 1);
        if (step > size - at) break;
        at += step;
    }
    return true;
}

// Looks at the header list of a RIFF AVI file before the platform's parser
// does: its chunks must lie inside the list and the file, the main and
// stream headers must be complete, and every video stream's format must
// describe a frame. Files that are not RIFF AVI are left to the platform.
bool AviHeadersSound(const char* path)
{
    // Sharing for writing lets the check open a file that another handle holds for writing. A file
    // that cannot be opened or is too short counts as sound, so that AVIFileOpenA reports the
    // error with its own code.
    UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return true;
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file.Get(), &fileSize)) return true;
    unsigned char riff[12];
    DWORD got = 0;
    if (!ReadFile(file.Get(), riff, sizeof(riff), &got, nullptr) || got != sizeof(riff)) return true;
    if (!IsCode(riff, "RIFF") || !IsCode(riff + 8, "AVI ")) return true;

    // The header list is the first chunk of the form.
    unsigned char list[12];
    if (!ReadFile(file.Get(), list, sizeof(list), &got, nullptr) || got != sizeof(list)) return false;
    if (!IsCode(list, "LIST") || !IsCode(list + 8, "hdrl")) return false;
    const uint32_t listSize = Read32(list + 4);
    // 20 is the 12 bytes of the RIFF header plus the 8 of the list's own header. listSize includes
    // the four bytes of the list type, already read, hence the minimum of 4 and the listSize - 4
    // bytes still to read.
    if (listSize < 4 || listSize > kMaxHeaderList || 20 + static_cast<int64_t>(listSize) > fileSize.QuadPart)
        return false;
    std::vector<unsigned char> headers;
    if (!Allocate(headers, listSize - 4)) return false;
    if (!headers.empty() &&
        (!ReadFile(file.Get(), headers.data(), static_cast<DWORD>(headers.size()), &got, nullptr) ||
         got != headers.size()))
        return false;

    // The main header counts exactly the stream lists that follow it.
    uint32_t declaredStreams = 0, streamLists = 0;
    const bool sound = WalkChunks(headers.data(), static_cast<uint32_t>(headers.size()),
                                  [&](const unsigned char* chunk, const unsigned char* body, uint32_t length) {
        if (IsCode(chunk, "avih")) {
            if (length < 56) return false;
            // Offset 24 of the main header is its stream count. Without a main header the count
            // stays 0, so the file passes only if it has no stream lists either.
            declaredStreams = Read32(body + 24);
            return true;
        }
        // Chunks of other kinds are skipped, not refused; only stream lists are counted and
        // opened.
        if (!IsCode(chunk, "LIST") || length < 4 || !IsCode(body, "strl")) return true;
        ++streamLists;
        bool video = false, seenHeader = false, seenFormat = false, formatSound = false;
        const bool inside = WalkChunks(body + 4, length - 4,
                                       [&](const unsigned char* sub, const unsigned char* data, uint32_t size) {
            if (IsCode(sub, "strh") && !seenHeader) {
                // A stream's time base needs a scale and a rate.
                if (size < 48 || Read32(data + 20) == 0 || Read32(data + 24) == 0) return false;
                seenHeader = true;
                video = IsCode(data, "vids");
            } else if (IsCode(sub, "strf") && !seenFormat) {
                seenFormat = true;
                // The verdict is only stored, because the format matters for video alone: an audio
                // stream's strf holds another structure and must not fail the file.
                formatSound = VideoFormatSound(data, size);
            }
            return true;
        });
        if (!inside || !seenHeader) return false;
        return !video || (seenFormat && formatSound);
    });
    // A mismatch either way is refused: a main header that says 2 with one stream list, or 1 with
    // two.
    if (!sound || streamLists != declaredStreams) return false;

    // The chunks after the header list: an index must lie inside the file
    // and name no chunk longer than the file. A movie list cut short by the
    // end of the file is left to the platform.
    int64_t at = 20 + static_cast<int64_t>(listSize) + (listSize & 1);
    // Offsets are 64-bit, since adding a 32-bit chunk length to a position could wrap. Every pass
    // moves at least 8 bytes, so the loop ends even on chunks of length 0.
    while (at + 8 <= fileSize.QuadPart) {
        unsigned char chunk[8];
        LARGE_INTEGER position;
        position.QuadPart = at;
        if (!SetFilePointerEx(file.Get(), position, nullptr, FILE_BEGIN) ||
            !ReadFile(file.Get(), chunk, sizeof(chunk), &got, nullptr) || got != sizeof(chunk))
            return false;
        const uint32_t length = Read32(chunk + 4);
        const bool fits = at + 8 + static_cast<int64_t>(length) <= fileSize.QuadPart;
        if (IsCode(chunk, "idx1")) {
            // Unlike a movie list, an index that runs past the end of the file is refused.
            if (!fits || length > kMaxIndex) return false;
            std::vector<unsigned char> index;
            if (!Allocate(index, length)) return false;
            if (length && (!ReadFile(file.Get(), index.data(), length, &got, nullptr) || got != length)) return false;
            // An index entry is 16 bytes with the chunk's length at offset 12. A partial entry at
            // the end is not looked at.
            for (uint32_t e = 0; e + 16 <= length; e += 16)
                if (Read32(&index[e + 12]) > fileSize.QuadPart) return false;
        }
        if (!fits) break;
        at += 8 + static_cast<int64_t>(length) + (length & 1);
    }
    return true;
}

void AppendLine(std::string& text, const char* format, ...)
{
    // Lines longer than 255 characters are cut, not overrun. The arguments must match the format
    // exactly, as with printf.
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    text += line;
    text += "\n";
}

}  // namespace

CAviFile::CAviFile()
{
    // Touches only this object's members, so it can run before the library is initialised.
    Reset();
    AVIFileInit();
}

CAviFile::~CAviFile()
{
    // Close needs an open file; ReleaseAll then covers an object that is not open. Both come
    // before AVIFileExit, because the library's interfaces must be given up while it is still
    // initialised.
    if (m_open) Close();
    ReleaseAll();
    AVIFileExit();
}

void CAviFile::Reset()
{
    // Goes further than Discard: the last error and the HSL mode are cleared too.
    Discard();
    m_lastResult = S_OK;
    m_hslMode = 0;
}

void CAviFile::Discard()
{
    // Leaves m_lastResult and m_hslMode alone, so an error survives the clean-up, and an HSL mode
    // set while no file is open still holds after the next Open.
    ReleaseAll();
    std::memset(&m_fileInfo, 0, sizeof(m_fileInfo));
    m_streamCount = 0;
    m_currentStream = -1;
    m_open = 0;
    m_framesWritten = 0;
    m_mode = MODE_NONE;
}

void CAviFile::ReleaseAll()
{
    for (StreamSlot& slot : m_slots) {
        slot.compressed.Reset();
        slot.stream.Reset();
        slot.format.clear();
        // clear alone keeps the vector's memory; shrink_to_fit asks for it back, which matters
        // most for rawFrame, which can approach 1 GiB.
        slot.format.shrink_to_fit();
        slot.getFrame.Reset();
        slot.options.reset();
        slot.rawFrame.clear();
        slot.rawFrame.shrink_to_fit();
        slot.rawPixelOffset = 0;
    }
    // The streams are let go before the file they came from.
    m_file.Reset();
}

int CAviFile::Fail(HRESULT hr)
{
    // Records a library error for later and gives the -1 callers return. Refusals of bad arguments
    // mostly return -1 directly, leaving the previous result in place.
    m_lastResult = hr;
    return -1;
}

int CAviFile::FailAndDiscard(HRESULT hr)
{
    Discard();
    return Fail(hr);
}

void CAviFile::MakeOptions(StreamSlot& slot)
{
    slot.options.reset(new AVICOMPRESSOPTIONS);
    // Zeroing leaves the block's format and parameter pointers null, so Close can hand it to
    // AVISaveOptionsFree although no options dialog filled it.
    std::memset(slot.options.get(), 0, sizeof(AVICOMPRESSOPTIONS));
    slot.options->fccType = streamtypeVIDEO;
    // This handler code stands for uncompressed DIB frames, so AVIMakeCompressedStream yields a
    // stream that stores the pixels as they are.
    slot.options->fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    slot.options->dwQuality = kQuality;
    slot.options->dwFlags = AVICOMPRESSF_VALID;
}

// ---------------------------------------------------------------------------
// Reading

int CAviFile::Open(const char* path)
{
    if (!path) return -1;
    // Close runs Reset, so replacing an open file also returns the HSL mode to 0; the mode has to
    // be set again after that.
    if (m_open) Close();
    Discard();

    // Must come before AVIFileOpenA, so that the platform's parser never sees a header list that
    // fails the check.
    if (!AviHeadersSound(path)) return Fail(AVIERR_BADFORMAT);
    HRESULT hr = AVIFileOpenA(m_file.Put(), path, OF_READ, nullptr);
    if (FAILED(hr) || !m_file) return FailAndDiscard(FAILED(hr) ? hr : E_FAIL);
    hr = AVIFileInfoA(m_file.Get(), &m_fileInfo, sizeof(m_fileInfo));
    if (FAILED(hr)) return FailAndDiscard(hr);

    // Streams are asked for by number until one is missing. A file without video streams therefore
    // opens successfully, with m_currentStream at -1; the frame methods then return -1 or null.
    for (int number = 0; number < MAX_VIDEO_STREAMS; ++number) {
        StreamSlot& slot = m_slots[number];
        hr = AVIFileGetStream(m_file.Get(), slot.stream.Put(), streamtypeVIDEO, number);
        if (FAILED(hr) || !slot.stream) {
            slot.stream.Reset();
            break;
        }
        AVISTREAMINFOA info;
        hr = AVIStreamInfoA(slot.stream.Get(), &info, sizeof(info));
        // One bad stream gives up the whole file, including the slots already filled.
        if (FAILED(hr)) return FailAndDiscard(hr);
        // No decompressor for the stream's format: the file is not readable.
        slot.getFrame.Attach(AVIStreamGetFrameOpen(slot.stream.Get(), nullptr));
        if (!slot.getFrame) return FailAndDiscard(E_FAIL);
        MakeOptions(slot);
        // Returns false only for lack of memory. A stream whose format does not suit raw reading
        // is still accepted and goes through its decompressor.
        if (!PrepareRawFrames(slot)) return FailAndDiscard(E_OUTOFMEMORY);
        ++m_streamCount;
    }

    m_currentStream = m_streamCount > 0 ? 0 : -1;
    m_open = 1;
    m_mode = MODE_READ;
    m_lastResult = S_OK;
    return 0;
}

int CAviFile::GetFrameCount(int* count)
{
    if (!count || !IsReading() || m_currentStream < 0) return -1;
    AVISTREAMINFOA info;
    HRESULT hr = AVIStreamInfoA(m_slots[m_currentStream].stream.Get(), &info, sizeof(info));
    if (FAILED(hr)) return Fail(hr);
    // The length is an unsigned DWORD; one above the int range is refused rather than turned
    // negative.
    if (info.dwLength > static_cast<DWORD>(INT32_MAX)) return -1;
    *count = static_cast<int>(info.dwLength);
    return 0;
}

int CAviFile::GetFrameSize(int* width, int* height)
{
    // The size comes from the file's main header as Open read it, so it needs no current stream.
    // ReadFrame checks images against the frame itself.
    if (!width || !height || !IsReading()) return -1;
    *width = static_cast<int>(m_fileInfo.dwWidth);
    *height = static_cast<int>(m_fileInfo.dwHeight);
    return 0;
}

int CAviFile::GetImageType(int* type)
{
    if (!type) return -1;
    *type = CC_PIXEL_NONE;
    if (!IsReading() || m_currentStream < 0) return -1;
    IAVIStream* stream = m_slots[m_currentStream].stream.Get();
    LONG size = 0;
    // With a null buffer the call only reports the format's size; the second call fetches it.
    HRESULT hr = AVIStreamReadFormat(stream, 0, nullptr, &size);
    if (FAILED(hr)) return Fail(hr);
    if (size < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) {
        *type = CC_PIXEL_NONE;
        return -1;
    }
    std::vector<unsigned char> format;
    if (!Allocate(format, static_cast<size_t>(size))) return -1;
    hr = AVIStreamReadFormat(stream, 0, format.data(), &size);
    if (FAILED(hr)) return Fail(hr);
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(format.data());
    switch (header->biBitCount) {
    case 8:
        *type = CC_PIXEL_GRAY8;
        return 0;
    // ReadFrame expands 16-bit pixels to three bytes, so both depths use the same image type. The
    // depth is that of the stored format, not of a decompressed frame.
    case 16:
    case 24:
        *type = m_hslMode ? CC_PIXEL_HSL24 : CC_PIXEL_RGB24;
        return 0;
    default:
        *type = CC_PIXEL_NONE;
        return -1;
    }
}

int CAviFile::SetHslMode(int flag)
{
    // The mode steers GetImageType and CreateImage. ReadFrame goes by the pixel type of the image
    // it is given, so images made before a change keep working.
    if (flag != 0 && flag != 1) return -1;
    m_hslMode = flag;
    return 0;
}

bool CAviFile::PrepareRawFrames(StreamSlot& slot)
{
    // An empty rawFrame is the signal that GetCurrentFrame should return the decompressor's frame.
    // The early returns of true below all leave it empty.
    slot.rawFrame.clear();
    slot.rawPixelOffset = 0;
    LONG size = 0;
    if (FAILED(AVIStreamReadFormat(slot.stream.Get(), 0, nullptr, &size)) ||
        size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
        return true;
    std::vector<unsigned char> format;
    if (!Allocate(format, static_cast<size_t>(size))) return false;
    if (FAILED(AVIStreamReadFormat(slot.stream.Get(), 0, format.data(), &size))) return true;
    BITMAPINFOHEADER h;
    std::memcpy(&h, format.data(), sizeof(h));
    // The smallest 32-bit height is excluded because it has no positive counterpart.
    if (h.biCompression != BI_RGB || h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth < 1 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return true;
    if (h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32) return true;
    DWORD colours = h.biClrUsed;
    if (h.biBitCount == 8 && colours == 0) colours = kGrayColours;
    if (colours > 256 || h.biSize > static_cast<DWORD>(size)) return true;
    const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const uint64_t pixels = DibStride(h.biWidth, h.biBitCount) * height;
    // This limit also keeps the pixel size within the LONG that AVIStreamRead takes.
    if (pixels > kMaxFrameBytes) return true;

    // Header and colour table as the frame reader expects them; a table the
    // format leaves out stays zero.
    const size_t offset = h.biSize + colours * sizeof(RGBQUAD);
    if (!Allocate(slot.rawFrame, offset + static_cast<size_t>(pixels))) return false;
    // The format can be shorter than offset, when the table is left out, or longer, so only the
    // smaller of the two sizes is copied.
    std::memcpy(slot.rawFrame.data(), format.data(), std::min(offset, format.size()));
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(slot.rawFrame.data());
    // Set to the full padded size, so DescribeFrame does not reject the frame over a smaller value
    // stored in the file.
    header->biSizeImage = static_cast<DWORD>(pixels);
    slot.rawPixelOffset = offset;
    return true;
}

// The returned frame belongs to the stream's getter or to the slot's rawFrame. Callers must not
// free it, and it holds only until the next frame is fetched or the file is closed.
const BITMAPINFOHEADER* CAviFile::GetCurrentFrame(int index)
{
    if (!IsReading() || m_currentStream < 0) return nullptr;
    StreamSlot& slot = m_slots[m_currentStream];
    IGetFrame* getter = slot.getFrame.Get();
    if (!getter) return nullptr;
    // The getter also decides whether the frame exists at all.
    const BITMAPINFOHEADER* frame = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(getter, index));
    if (!frame || slot.rawFrame.empty()) return frame;

    // An uncompressed frame is read again straight from the stream, whole.
    const LONG wanted = static_cast<LONG>(slot.rawFrame.size() - slot.rawPixelOffset);
    LONG bytes = 0, samples = 0;
    HRESULT hr = AVIStreamRead(slot.stream.Get(), index, 1, slot.rawFrame.data() + slot.rawPixelOffset, wanted,
                               &bytes, &samples);
    // A short read counts as a failure, since the rest of the buffer would still hold pixels of an
    // earlier frame.
    if (FAILED(hr) || bytes < wanted) {
        m_lastResult = FAILED(hr) ? hr : AVIERR_FILEREAD;
        return nullptr;
    }
    return reinterpret_cast<const BITMAPINFOHEADER*>(slot.rawFrame.data());
}

bool CAviFile::DescribeFrame(const void* dib, FrameLayout* layout)
{
    if (!dib) return false;
    const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(dib);
    // biSize is used to find the pixels, so it is bounded on both sides before any pointer is
    // built from it.
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > 1024) return false;
    if (header->biWidth <= 0 || header->biHeight == 0 || header->biHeight == INT32_MIN) return false;
    if (header->biCompression != BI_RGB) return false;
    const int bitCount = header->biBitCount;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24) return false;

    // The colour table follows the header: biClrUsed entries, or the full
    // 256 of an 8-bit frame when it says 0.
    DWORD colours = header->biClrUsed;
    if (bitCount == 8 && colours == 0) colours = kGrayColours;
    if (colours > 256) return false;

    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const uint64_t stride = DibStride(header->biWidth, bitCount);
    const uint64_t needed = stride * static_cast<uint64_t>(height);
    if (needed > 0x7FFFFFFFu) return false;
    // 0 is a valid biSizeImage for uncompressed frames; any other value must cover all the padded
    // rows.
    if (header->biSizeImage != 0 && header->biSizeImage < needed) return false;

    // The layout is filled only after all checks have passed. Its pointers lead into the caller's
    // DIB; nothing is copied.
    layout->header = header;
    layout->pixels = static_cast<const unsigned char*>(dib) + header->biSize + colours * sizeof(RGBQUAD);
    layout->width = header->biWidth;
    layout->height = height;
    layout->bitCount = bitCount;
    layout->topDown = header->biHeight < 0;
    layout->stride = static_cast<size_t>(stride);
    return true;
}

int CAviFile::ReadFrame(CcImage* image, int index)
{
    if (!m_open || !image || !IsReading()) return -1;
    FrameLayout frame;
    if (!DescribeFrame(GetCurrentFrame(index), &frame)) return -1;

    int height = 0, width = 0;
    // GetSize takes the height first. The image must already have the frame's exact size, as one
    // made by CreateImage does; nothing is scaled or cropped.
    image->GetSize(&height, &width);
    if (width != frame.width || height != frame.height) return -1;
    unsigned char* bits = static_cast<unsigned char*>(image->GetBits());
    if (!bits) return -1;

    const int type = image->GetPixelType();
    const size_t w = static_cast<size_t>(width);
    // Image rows run bottom-up; a top-down frame is flipped on the way.
    auto sourceRow = [&](int y) {
        // In a top-down frame of 480 rows, image row 0 is taken from source row 479.
        const int row = frame.topDown ? frame.height - 1 - y : y;
        return frame.pixels + static_cast<size_t>(row) * frame.stride;
    };

    if (type == CC_PIXEL_GRAY8) {
        if (frame.bitCount != 8) return -1;
        // Copies w bytes a row and drops the padding. The pixel values are taken as grey levels;
        // the frame's colour table is not applied.
        for (int y = 0; y < height; ++y) std::memcpy(bits + y * w, sourceRow(y), w);
    } else if (type == CC_PIXEL_RGB24 || type == CC_PIXEL_HSL24) {
        if (frame.bitCount == 16) {
            for (int y = 0; y < height; ++y) {
                const unsigned char* src = sourceRow(y);
                unsigned char* dst = bits + y * w * 3;
                for (size_t x = 0; x < w; ++x) {
                    // Five bits each of blue, green and red from the low end up, with the top bit
                    // ignored. The shifts move each to the top of its byte: 0x7FFF gives 248, 248,
                    // 248, not 255.
                    const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
                    dst[3 * x] = static_cast<unsigned char>((v & 0x1F) << 3);
                    dst[3 * x + 1] = static_cast<unsigned char>((v & 0x3E0) >> 2);
                    dst[3 * x + 2] = static_cast<unsigned char>((v & 0x7C00) >> 7);
                }
            }
        } else if (frame.bitCount == 24) {
            for (int y = 0; y < height; ++y) std::memcpy(bits + y * w * 3, sourceRow(y), w * 3);
        } else {
            return -1;
        }
        // The copied pixels are RGB; the HSL image converts them itself afterwards. If that fails,
        // the image has already been overwritten.
        if (type == CC_PIXEL_HSL24 && static_cast<Cc24BitHSLImage*>(image)->DoConvert() != 0) return -1;
    } else {
        return -1;
    }
    return 0;
}

int CAviFile::CreateImage(CcImage** out)
{
    if (!out) return -1;
    *out = nullptr;
    if (!IsReading()) return -1;
    FrameLayout frame;
    // Frame 0 sets the size and depth, so it must be readable even if the caller wants only later
    // frames.
    if (!DescribeFrame(GetCurrentFrame(0), &frame)) return -1;

    CcImage* image = nullptr;
    if (frame.bitCount == 24 || frame.bitCount == 16) {
        if (m_hslMode)
            image = new Cc24BitHSLImage();
        else
            image = new Cc24BitRGBImage();
    } else if (frame.bitCount == 8) {
        image = new CcGrayImage256();
    } else {
        return -1;
    }
    if (image->CreateBlank(frame.height, frame.width, 0, "") != 0) {
        delete image;
        return -1;
    }
    *out = image;
    return 0;
}

// ---------------------------------------------------------------------------
// Writing

int CAviFile::Create(const char* path, int type, int width, int height)
{
    if (!path) return -1;
    if (m_open) Close();
    Discard();

    HRESULT hr = AVIFileOpenA(m_file.Put(), path, OF_CREATE | OF_WRITE, nullptr);
    if (FAILED(hr) || !m_file) return FailAndDiscard(FAILED(hr) ? hr : E_FAIL);
    // Set before AddVideoStream, which requires write mode. m_open follows only once the first
    // stream exists, so AddVideoStream tests m_file instead.
    m_mode = MODE_WRITE;
    if (AddVideoStream(type, width, height) != 0) {
        // Discard keeps m_lastResult, so the reason AddVideoStream recorded is still there.
        Discard();
        return -1;
    }
    m_open = 1;
    m_framesWritten = 0;
    return 0;
}

int CAviFile::AddVideoStream(int type, int width, int height)
{
    if (!m_file || m_mode != MODE_WRITE) return -1;
    if (type != CC_PIXEL_GRAY8 && type != CC_PIXEL_RGB24 && type != CC_PIXEL_HSL24) return -1;
    if (m_streamCount >= MAX_VIDEO_STREAMS) return -1;
    const int bitCount = type == CC_PIXEL_GRAY8 ? 8 : 24;
    DWORD imageSize = 0;
    // At 641 by 480 in 8 bits a row takes 644 bytes and the frame 309120.
    if (!FrameBytes(width, height, bitCount, &imageSize)) return -1;

    StreamSlot& slot = m_slots[m_streamCount];
    // Whatever this call obtains is given back when a later step fails.
    auto release = [this, &slot](HRESULT hr) {
        slot.compressed.Reset();
        slot.stream.Reset();
        slot.format.clear();
        slot.options.reset();
        // m_streamCount has not moved yet, so the next attempt uses the same slot.
        return Fail(hr);
    };

    AVISTREAMINFOA info;
    std::memset(&info, 0, sizeof(info));
    info.fccType = streamtypeVIDEO;
    info.fccHandler = 0;
    info.dwScale = 1;
    info.dwRate = kFrameRate;
    info.dwSuggestedBufferSize = imageSize;
    SetRect(&info.rcFrame, 0, 0, width, height);
    HRESULT hr = AVIFileCreateStreamA(m_file.Get(), slot.stream.Put(), &info);
    if (FAILED(hr) || !slot.stream) return release(FAILED(hr) ? hr : E_FAIL);

    const size_t colours = type == CC_PIXEL_GRAY8 ? kGrayColours : 0;
    // Header and table in one block, as AVIStreamSetFormat wants them: 40 + 1024 = 1064 bytes for
    // grey, 40 for colour. WriteFrame later reads the header back to check its images.
    slot.format.assign(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(slot.format.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    // A positive height declares bottom-up rows, the order images keep, so WriteFrame needs no
    // flip.
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bitCount);
    header->biCompression = BI_RGB;
    header->biSizeImage = imageSize;
    header->biClrUsed = static_cast<DWORD>(colours);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(slot.format.data() + sizeof(BITMAPINFOHEADER));
    for (size_t i = 0; i < colours; ++i) {
        // A grey ramp: index i shows as grey level i, so image bytes can be written unchanged.
        table[i].rgbBlue = table[i].rgbGreen = table[i].rgbRed = static_cast<BYTE>(i);
        table[i].rgbReserved = 0;
    }

    MakeOptions(slot);
    hr = AVIMakeCompressedStream(slot.compressed.Put(), slot.stream.Get(), slot.options.get(), nullptr);
    if (FAILED(hr) || !slot.compressed) return release(FAILED(hr) ? hr : E_FAIL);
    // Frames are written to the compressed stream, so the format is set there, and before the
    // first write.
    hr = AVIStreamSetFormat(slot.compressed.Get(), 0, slot.format.data(), static_cast<LONG>(slot.format.size()));
    if (FAILED(hr)) return release(hr);

    // The newest stream becomes the current one, the one WriteFrame writes to.
    m_currentStream = m_streamCount;
    ++m_streamCount;
    return 0;
}

int CAviFile::WriteFrame(CcImage* image)
{
    if (!image || !m_open || m_mode != MODE_WRITE || m_currentStream < 0) return -1;
    StreamSlot& slot = m_slots[m_currentStream];
    if (!slot.compressed || slot.format.size() < sizeof(BITMAPINFOHEADER)) return -1;
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(slot.format.data());

    // The image must be what the stream holds: its kind of pixels and its size.
    const int type = image->GetPixelType();
    int bytesPerPixel = 0;
    if (type == CC_PIXEL_GRAY8)
        bytesPerPixel = 1;
    else if (type == CC_PIXEL_RGB24 || type == CC_PIXEL_HSL24)
        bytesPerPixel = 3;
    else
        return -1;
    // Only the depth is compared, so RGB and HSL images both fit a 24-bit stream. Their bytes are
    // written as GetBits gives them, without conversion.
    if (header->biBitCount != bytesPerPixel * 8) return -1;
    int height = 0, width = 0;
    image->GetSize(&height, &width);
    if (width != header->biWidth || height != header->biHeight) return -1;
    const unsigned char* bits = static_cast<const unsigned char*>(image->GetBits());
    if (!bits) return -1;

    // Unpadded image rows become padded DIB rows.
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    const size_t stride = static_cast<size_t>(DibStride(width, bytesPerPixel * 8));
    std::vector<unsigned char> frame;
    // The buffer starts zeroed, so the padding at the end of each row is written as zeros.
    if (!Allocate(frame, stride * static_cast<size_t>(height))) return -1;
    for (int y = 0; y < height; ++y) std::memcpy(frame.data() + y * stride, bits + y * rowBytes, rowBytes);

    // Each uncompressed frame stands alone, hence the key-frame flag.
    HRESULT hr = AVIStreamWrite(slot.compressed.Get(), m_framesWritten, 1, frame.data(),
                                static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr);
    if (FAILED(hr)) return Fail(hr);
    // Advances only after a successful write, so a failed frame leaves no gap and the next call
    // uses the same number.
    ++m_framesWritten;
    return 0;
}

int CAviFile::Close()
{
    if (!m_open) return -1;
    // One spare null entry past the ten slots.
    LPAVICOMPRESSOPTIONS options[MAX_VIDEO_STREAMS + 1] = {};
    // The array only borrows the blocks; the slots still own them. They are freed by ReleaseAll,
    // which must therefore come after AVISaveOptionsFree has gone through them.
    for (int i = 0; i < MAX_VIDEO_STREAMS; ++i) options[i] = m_slots[i].options.get();
    AVISaveOptionsFree(MAX_VIDEO_STREAMS, options);
    ReleaseAll();
    // Clears the HSL mode and the last error as well as the file's state.
    Reset();
    return 0;
}

// ---------------------------------------------------------------------------
// Diagnostics

void* CAviFile::GetFrameDib(int index)
{
    // The const is cast away only for the return type; the frame remains the property of this
    // object and is overwritten or released by later calls.
    return const_cast<BITMAPINFOHEADER*>(GetCurrentFrame(index));
}

int CAviFile::DrawFrame(HWND window, int index)
{
    if (!IsWindow(window)) return -1;
    FrameLayout frame;
    if (!DescribeFrame(GetCurrentFrame(index), &frame)) return -1;
    RECT rect;
    if (!GetWindowRect(window, &rect)) return -1;
    // Window rectangle and window DC both cover the whole window with its borders, so the centring
    // matches. A 640-wide frame in an 800-wide window starts at 80; a 1000-wide one starts at -100
    // and is cut on both sides.
    const int x = (rect.right - rect.left - frame.width) / 2;
    const int y = (rect.bottom - rect.top - frame.height) / 2;
    HDC dc = GetWindowDC(window);
    if (!dc) return -1;
    SetStretchBltMode(dc, COLORONCOLOR);
    // Source and target sizes are equal, so nothing is scaled. The header keeps its signed height,
    // which tells GDI whether the rows run top-down.
    StretchDIBits(dc, x, y, frame.width, frame.height, 0, 0, frame.width, frame.height, frame.pixels,
                  reinterpret_cast<const BITMAPINFO*>(frame.header), DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
    return 0;
}

int CAviFile::ShowAviInfo()
{
    if (!m_open) return -1;
    const AVIFILEINFOA& i = m_fileInfo;
    std::string text;
    AppendLine(text, "dwMaxBytesPerSec: %lu", i.dwMaxBytesPerSec);
    AppendLine(text, "dwFlags: 0x%08lX", i.dwFlags);
    AppendLine(text, "dwCaps: 0x%08lX", i.dwCaps);
    AppendLine(text, "dwStreams: %lu", i.dwStreams);
    AppendLine(text, "dwSuggestedBufferSize: %lu", i.dwSuggestedBufferSize);
    AppendLine(text, "dwWidth: %lu", i.dwWidth);
    AppendLine(text, "dwHeight: %lu", i.dwHeight);
    AppendLine(text, "dwScale: %lu", i.dwScale);
    AppendLine(text, "dwRate: %lu", i.dwRate);
    AppendLine(text, "dwLength: %lu", i.dwLength);
    AppendLine(text, "dwEditCount: %lu", i.dwEditCount);
    AppendLine(text, "szFileType: %.64s", i.szFileType);
    // The box is modal and has no owner window; the call does not return until the user closes it.
    MessageBoxA(nullptr, text.c_str(), "ShowAviInfo()", MB_OK);
    return 0;
}

int CAviFile::ShowAviStreamInfo()
{
    if (!m_open || m_currentStream < 0) return -1;
    AVISTREAMINFOA i;
    // Reading and writing both fill slot.stream, so this works in either mode.
    HRESULT hr = AVIStreamInfoA(m_slots[m_currentStream].stream.Get(), &i, sizeof(i));
    if (FAILED(hr)) return Fail(hr);
    std::string text;
    // The temporary string lives until the end of the full statement, so the pointer from c_str
    // stays valid during the call.
    AppendLine(text, "fccType: %s", FourCC(i.fccType).c_str());
    AppendLine(text, "fccHandler: %s", FourCC(i.fccHandler).c_str());
    AppendLine(text, "dwFlags: 0x%08lX", i.dwFlags);
    AppendLine(text, "dwCaps: 0x%08lX", i.dwCaps);
    AppendLine(text, "wPriority: %u", i.wPriority);
    AppendLine(text, "wLanguage: %u", i.wLanguage);
    AppendLine(text, "dwScale: %lu", i.dwScale);
    AppendLine(text, "dwRate: %lu", i.dwRate);
    AppendLine(text, "dwStart: %lu", i.dwStart);
    AppendLine(text, "dwLength: %lu", i.dwLength);
    AppendLine(text, "dwInitialFrames: %lu", i.dwInitialFrames);
    AppendLine(text, "dwSuggestedBufferSize: %lu", i.dwSuggestedBufferSize);
    AppendLine(text, "dwQuality: %lu", i.dwQuality);
    AppendLine(text, "dwSampleSize: %lu", i.dwSampleSize);
    AppendLine(text, "rcFrame: %ld, %ld, %ld, %ld", i.rcFrame.left, i.rcFrame.top, i.rcFrame.right,
               i.rcFrame.bottom);
    AppendLine(text, "dwEditCount: %lu", i.dwEditCount);
    AppendLine(text, "dwFormatChangeCount: %lu", i.dwFormatChangeCount);
    AppendLine(text, "szName: %.64s", i.szName);
    MessageBoxA(nullptr, text.c_str(), "ShowAviStreamInfo()", MB_OK);
    return 0;
}

int CAviFile::ShowFrameFormatInfo(int index)
{
    // Shows the header of the frame as delivered: a decompressed frame's, or for raw frames the
    // one PrepareRawFrames stored with its computed biSizeImage. No DescribeFrame check is made,
    // so formats ReadFrame refuses can be inspected too.
    const BITMAPINFOHEADER* h = GetCurrentFrame(index);
    if (!h) return -1;
    std::string text;
    AppendLine(text, "biSize: %lu", h->biSize);
    AppendLine(text, "biWidth: %ld", h->biWidth);
    AppendLine(text, "biHeight: %ld", h->biHeight);
    AppendLine(text, "biPlanes: %u", h->biPlanes);
    AppendLine(text, "biBitCount: %u", h->biBitCount);
    AppendLine(text, "biCompression: %lu", h->biCompression);
    AppendLine(text, "biSizeImage: %lu", h->biSizeImage);
    AppendLine(text, "biXPelsPerMeter: %ld", h->biXPelsPerMeter);
    AppendLine(text, "biYPelsPerMeter: %ld", h->biYPelsPerMeter);
    AppendLine(text, "biClrUsed: %lu", h->biClrUsed);
    AppendLine(text, "biClrImportant: %lu", h->biClrImportant);
    MessageBoxA(nullptr, text.c_str(), "ShowFrameFormatInfo()", MB_OK);
    return 0;
}
