/*
 * Reads and writes video files laid out as a header, a BITMAPINFOHEADER and then raw frames of
 * equal size. Open checks an existing file and enters read mode, where ReadFrame fetches frames;
 * Create enters write mode, where AddFrame appends them and Close completes the header. Both modes
 * share the format, frame count and frame index, and Reset returns the object to the closed state.
 * Methods with a result return 0 or a negated code; most also keep the code in m_lastError until
 * the next call replaces it or GetErrorText clears it.
 */
#include "CKvvFile.h"
#include "CWinFile.h"
#include "CcImage.h"
#include "CcGrayImage256.h"
#include "Cc24BitRGBImage.h"
#include "Cc24BitHSLImage.h"
#include <climits>
#include <cstring>
#include <new>

// Indexed by KvvError, so the order must follow the enum: code 18, for instance, picks the text
// about unequal dimensions.
const char* const KvvErrorTexts[KVV_ERROR_COUNT] = {
    "The last method call succeeded.",
    "One or more of the supplied input parameters was NULL.",
    "Internal Error: Could not allocate memory for the operation.",
    "A KVV file with the supplied name could not be created.",
    "The named KVVF could not be opened. Please make sure that the file is not currently being used by another application.",
    "A video file is not currently loaded.",
    "The KVV header could not be extracted from the video file.",
    "The header format of the KVVF file is not valid. The KVV file may be corrupted.",
    "The KVV format could not be extracted from the video file.",
    "One or more of the supplied input parameters was out of range.",
    "The supplied image type is not supported.",
    "The supplied image width is invalid. Please use a non-zero image width that is a multiple of 4.",
    "The supplied image height is invalid. Please use a non-zero image height.",
    "There is currently no KVV file associated with the object. Please create/open a KVV file and try the operation again.",
    "The image cannot be added to the stream because the KVV is currently in read-mode.",
    "An image cannot be read from the stream because the KVV is currently in write-mode.",
    "Internal Error: Could not get a pointer to image buffer.",
    "Internal Error: The dimensions of the supplied image could not be obtained.",
    "The dimensions of the source and destination images sizes are not equal.",
    "Internal Error: The supplied image could not be written to the KVV file.",
    "Internal Error: An unrecognized internal image format was encountered.",
    "The supplied image index is out of range. ",
    "The supplied image index is out of range. ",
    "Internal Error: The image as the supplied index could not be retrived from the stream.",
    "An error occurred while trying to write the file header.",
    "Then end of the stream has been reached.",
};

namespace {

bool SupportedType(int type)
{
    return type == KVV_TYPE_GRAY8 || type == KVV_TYPE_RGB24 || type == KVV_TYPE_HSL24;
}

// Every type but gray counts as 3 bytes, so callers check SupportedType first.
int BytesPerPixel(int type)
{
    return type == KVV_TYPE_GRAY8 ? 1 : 3;
}

int BitCount(int type)
{
    return type == KVV_TYPE_GRAY8 ? 8 : 24;
}

}  // namespace

CKvvFile::CKvvFile()
{
    memset(&m_header, 0, sizeof(m_header));
    memset(&m_format, 0, sizeof(m_format));
}

CKvvFile::~CKvvFile()
{
    // Closing matters in write mode, where it writes the final header. If that write fails, Close
    // leaves m_file in place, and the delete below releases it.
    if (m_open) Close();
    delete m_file;
    m_file = nullptr;
}

// Releases the file and clears the stream state, but leaves m_lastError, m_imageType, the header
// and the format alone. Since the loop option is cleared too, it has to be set again after each
// Open or Create.
void CKvvFile::Reset()
{
    if (m_file) {
        m_file->Close();
        delete m_file;
        m_file = nullptr;
    }
    m_open = 0;
    m_mode = MODE_NONE;
    m_frameIndex = 0;
    m_frameCount = 0;
    m_framePeriod = 0;
    m_loop = 0;
    m_firstCounter = 0;
    m_lastCounter = 0;
}

int CKvvFile::Open(const char* path)
{
    if (!path) return Fail(KVV_ERR_NULL_ARG);
    if (m_open) Close();
    Reset();

    // The nothrow form turns a failed allocation into a result code instead of an exception.
    m_file = new (std::nothrow) CWinFile();
    if (!m_file) return Fail(KVV_ERR_NO_MEMORY);
    // Only a file on a disk: a pipe or a device named in the settings could
    // block a read for ever.
    DWORD fileType = FILE_TYPE_UNKNOWN;
    if (m_file->Open(path, GENERIC_READ, OPEN_EXISTING) != 0 || m_file->GetType(&fileType) != 0 ||
        fileType != FILE_TYPE_DISK) {
        Reset();
        return Fail(KVV_ERR_OPEN);
    }

    // The header and the frame format are checked in full before anything
    // is sized from them.
    DWORD done = 0;
    if (m_file->Read(&m_header, sizeof(m_header), &done) != 0 || done != sizeof(m_header)) {
        Reset();
        return Fail(KVV_ERR_HEADER_READ);
    }
    // The type is checked here because the frame size below is computed from it. A frame count of
    // 0 is accepted; reading then reports the end of the stream at once.
    if (memcmp(m_header.szMagic, KVV_MAGIC, sizeof(KVV_MAGIC)) != 0 || !SupportedType(m_header.nImageType) ||
        m_header.nFrameCount < 0) {
        Reset();
        return Fail(KVV_ERR_HEADER_FORMAT);
    }
    if (m_file->Read(&m_format, sizeof(m_format), &done) != 0 || done != sizeof(m_format)) {
        Reset();
        return Fail(KVV_ERR_FORMAT_READ);
    }
    const int type = m_header.nImageType;
    // For example, 640 x 480 in a 24-bit type gives 640 * 480 * 3 = 921600 bytes, and biSizeImage
    // must say exactly that.
    const LONGLONG frameBytes =
        static_cast<LONGLONG>(m_format.biWidth) * m_format.biHeight * BytesPerPixel(type);
    LONGLONG fileSize = 0;
    // Negative heights, which a BITMAPINFOHEADER uses for top-down images, are refused. The file
    // must have room for at least one whole frame after KVV_FRAMES_OFFSET, even when the header
    // counts none; the other frames are not checked here, and a missing one shows up as a short
    // read in ReadFrame.
    const bool formatOk = m_format.biWidth > 0 && m_format.biHeight > 0 &&
                          m_format.biBitCount == BitCount(type) &&
                          static_cast<LONGLONG>(m_format.biSizeImage) == frameBytes && frameBytes <= INT_MAX &&
                          m_file->GetSize64(&fileSize) == 0 &&
                          frameBytes <= fileSize - static_cast<LONGLONG>(KVV_FRAMES_OFFSET);
    if (!formatOk) {
        Reset();
        return Fail(KVV_ERR_FORMAT_READ);
    }

    m_frameIndex = 0;
    m_frameCount = m_header.nFrameCount;
    m_imageType = type;
    m_framePeriod = m_header.nFramePeriod;
    m_open = 1;
    m_mode = MODE_READ;
    return Succeed();
}

int CKvvFile::Create(const char* path, int imageType, int width, int height)
{
    if (!path) return Fail(KVV_ERR_NULL_ARG);
    if (!SupportedType(imageType)) return Fail(KVV_ERR_IMAGE_TYPE);
    // Rows of a bitmap are padded to 4 bytes; with a width that is a multiple of 4 they need no
    // padding in either depth, as 4 pixels take 4 or 12 bytes. Frame size is then simply width *
    // height * bytes per pixel.
    if (width < 4 || width % 4 != 0) return Fail(KVV_ERR_WIDTH);
    if (height < 1) return Fail(KVV_ERR_HEIGHT);
    const LONGLONG frameBytes = static_cast<LONGLONG>(width) * height * BytesPerPixel(imageType);
    // A frame too large for an int is reported as a bad height. All arguments are checked before
    // an already open file is closed, so a refused call leaves that file untouched.
    if (frameBytes > INT_MAX) return Fail(KVV_ERR_HEIGHT);
    if (m_open) Close();
    Reset();

    m_file = new (std::nothrow) CWinFile();
    if (!m_file) return Fail(KVV_ERR_NO_MEMORY);
    if (m_file->Open(path, GENERIC_WRITE, CREATE_ALWAYS) != 0) {
        Reset();
        return Fail(KVV_ERR_CREATE);
    }

    memset(&m_header, 0, sizeof(m_header));
    memset(&m_format, 0, sizeof(m_format));
    m_format.biSize = sizeof(BITMAPINFOHEADER);
    m_format.biWidth = width;
    m_format.biHeight = height;
    m_format.biPlanes = 1;
    m_format.biBitCount = static_cast<WORD>(BitCount(imageType));
    m_format.biCompression = BI_RGB;
    m_format.biSizeImage = static_cast<DWORD>(frameBytes);
    m_format.biClrUsed = imageType == KVV_TYPE_GRAY8 ? 256 : 0;

    DWORD done = 0;
    // The zeroed header only holds its place; Close overwrites it once the frame count and period
    // are known.
    if (m_file->Write(&m_header, sizeof(m_header), &done) != 0 || done != sizeof(m_header) ||
        m_file->Write(&m_format, sizeof(m_format), &done) != 0 || done != sizeof(m_format)) {
        Reset();
        return Fail(KVV_ERR_CREATE);
    }

    m_frameIndex = 0;
    m_frameCount = 0;
    m_imageType = imageType;
    m_framePeriod = 0;
    m_open = 1;
    m_mode = MODE_WRITE;
    return Succeed();
}

int CKvvFile::AddFrame(CcImage* image)
{
    if (!image) return Fail(KVV_ERR_NULL_ARG);
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    if (m_mode != MODE_WRITE) return Fail(KVV_ERR_READ_MODE);
    const int type = image->GetPixelType();
    if (!SupportedType(type) || type != m_imageType) return Fail(KVV_ERR_IMAGE_TYPE);
    const void* bits = image->GetBits();
    if (!bits) return Fail(KVV_ERR_NO_BITS);
    int height = 0, width = 0;
    // The image library gives height before width, the reverse of GetFrameSize here.
    image->GetSize(&height, &width);
    if (width != m_format.biWidth || height != m_format.biHeight) return Fail(KVV_ERR_SIZE_MISMATCH);

    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Two zero counters mark the first frame since Create or ResetTiming, where the timed span
    // begins.
    if (m_firstCounter == 0 && m_lastCounter == 0) m_firstCounter = now.QuadPart;
    m_lastCounter = now.QuadPart;

    DWORD done = 0;
    // Frames are appended at the end of the file. The counts go up only after a complete write, so
    // a failed frame is not counted in the header.
    if (m_file->Seek(0, 0, FILE_END) != 0 || m_file->Write(bits, m_format.biSizeImage, &done) != 0 ||
        done != m_format.biSizeImage)
        return Fail(KVV_ERR_WRITE_FRAME);

    ++m_frameCount;
    ++m_frameIndex;
    return Succeed();
}

void CKvvFile::ComputePeriod()
{
    LARGE_INTEGER freq;
    // With fewer than two frames there is no span to measure, and the period is 0.
    if (m_frameCount > 1 && QueryPerformanceFrequency(&freq) && freq.QuadPart > 0) {
        // Multiplying by 1000 before the division keeps the milliseconds that integer arithmetic
        // would otherwise drop.
        const LONGLONG ms = (m_lastCounter - m_firstCounter) * 1000 / (freq.QuadPart * m_frameCount);
        m_framePeriod = static_cast<int>(ms);
    } else {
        m_framePeriod = 0;
    }
}

int CKvvFile::Close()
{
    if (!m_open) return Fail(KVV_ERR_NOT_LOADED);
    // In write mode the header is filled from the members before Reset clears them, then written
    // over the placeholder at the start of the file. If that fails, the object stays open in write
    // mode and Close can be called again.
    if (m_mode == MODE_WRITE) {
        ComputePeriod();
        memset(&m_header, 0, sizeof(m_header));
        memcpy(m_header.szMagic, KVV_MAGIC, sizeof(KVV_MAGIC));
        m_header.nVersion = KVV_VERSION;
        m_header.nImageType = m_imageType;
        m_header.nFrameCount = m_frameCount;
        m_header.nFramePeriod = m_framePeriod;
        DWORD done = 0;
        if (m_file->Seek(0, 0, FILE_BEGIN) != 0 || m_file->Write(&m_header, sizeof(m_header), &done) != 0 ||
            done != sizeof(m_header))
            return Fail(KVV_ERR_WRITE_HEADER);
    }
    Reset();
    return Succeed();
}

int CKvvFile::GetFrameCount(int* count)
{
    // As in the other getters, the pointer is checked before the open state, and on failure the
    // caller's variable is left unchanged.
    if (!count) return Fail(KVV_ERR_NULL_ARG);
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    *count = m_frameCount;
    return Succeed();
}

int CKvvFile::GetFrameSize(int* width, int* height)
{
    if (!width || !height) return Fail(KVV_ERR_NULL_ARG);
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    *width = m_format.biWidth;
    *height = m_format.biHeight;
    return Succeed();
}

int CKvvFile::GetImageType(int* type)
{
    if (!type) return Fail(KVV_ERR_NULL_ARG);
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    *type = m_imageType;
    return Succeed();
}

int CKvvFile::SetLoop(int loop)
{
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    m_loop = loop;
    return Succeed();
}

int CKvvFile::ResetTiming()
{
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    // The next AddFrame starts the timed span afresh; frames already written stay counted.
    m_firstCounter = 0;
    m_lastCounter = 0;
    return Succeed();
}

int CKvvFile::GetFramePeriod(int* ms)
{
    if (!ms) return Fail(KVV_ERR_NULL_ARG);
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    // While writing, the value covers the frames so far; while reading, it is the one stored in
    // the header.
    if (m_mode == MODE_WRITE) ComputePeriod();
    *ms = m_framePeriod;
    return Succeed();
}

int CKvvFile::ReadFrame(CcImage* image, int index)
{
    if (!image) return Fail(KVV_ERR_NULL_ARG);
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    if (m_mode != MODE_READ) return Fail(KVV_ERR_WRITE_MODE);
    // The image must match the file in type and size, because the read below puts biSizeImage
    // bytes straight into its buffer.
    if (image->GetPixelType() != m_imageType) return Fail(KVV_ERR_IMAGE_TYPE);
    void* bits = image->GetBits();
    if (!bits) return Fail(KVV_ERR_NO_BITS);
    int height = 0, width = 0;
    if (image->GetSize(&height, &width) != 0) return Fail(KVV_ERR_NO_SIZE);
    if (width != m_format.biWidth || height != m_format.biHeight) return Fail(KVV_ERR_SIZE_MISMATCH);

    const int frame = index == -1 ? m_frameIndex : index;
    if (frame < 0 || frame >= m_frameCount) {
        // Running past the end also rewinds, so the next sequential read starts at frame 0 again.
        // An explicit index out of range rewinds in the same way.
        m_frameIndex = 0;
        return Fail(index == -1 ? KVV_ERR_END_OF_STREAM : KVV_ERR_INDEX);
    }

    // The offset is computed in 64 bits and split for Seek, since long files pass 4 GB: frame 5000
    // of 921600 bytes starts 4608000000 bytes after the first one, more than 32 bits can hold.
    const ULONGLONG offset = KVV_FRAMES_OFFSET + static_cast<ULONGLONG>(frame) * m_format.biSizeImage;
    if (m_file->Seek(static_cast<DWORD>(offset & 0xFFFFFFFFu), static_cast<LONG>(offset >> 32), FILE_BEGIN) != 0)
        return Fail(KVV_ERR_SEEK);
    DWORD done = 0;
    if (m_file->Read(bits, m_format.biSizeImage, &done) != 0 || done != m_format.biSizeImage)
        return Fail(KVV_ERR_READ_FRAME);

    // Reading by index moves the sequential position as well. After frame 9 of 10 the next index
    // is 0 when looping; otherwise it is 10, which the next sequential read reports as the end of
    // the stream. The range check above keeps the divisor from being 0.
    m_frameIndex = m_loop ? (frame + 1) % m_frameCount : frame + 1;
    return Succeed();
}

int CKvvFile::CreateImage(CcImage** out)
{
    if (!out) return Fail(KVV_ERR_NULL_ARG);
    if (!m_open) return Fail(KVV_ERR_NO_FILE);
    *out = nullptr;
    CcImage* image = nullptr;
    switch (m_imageType) {
    case KVV_TYPE_RGB24: image = new (std::nothrow) Cc24BitRGBImage(); break;
    case KVV_TYPE_HSL24: image = new (std::nothrow) Cc24BitHSLImage(); break;
    case KVV_TYPE_GRAY8: image = new (std::nothrow) CcGrayImage256(); break;
    default: break;
    }
    // Reached for an unknown type and for a failed allocation alike, so both give the same code.
    if (!image) return Fail(KVV_ERR_INTERNAL_FORMAT);
    // Height comes before width here too. An image without a pixel buffer is deleted, so the
    // caller gets either a usable image or null.
    if (image->CreateBlank(m_format.biHeight, m_format.biWidth, 0, "") != 0 || !image->GetBits()) {
        delete image;
        return Fail(KVV_ERR_INTERNAL_FORMAT);
    }
    *out = image;
    return Succeed();
}

int CKvvFile::GetErrorText(char* buffer, int length)
{
    if (!buffer || length <= 0) return -KVV_ERR_NULL_ARG;
    // A code outside the table falls back to the success text rather than indexing past the end.
    const int code = m_lastError >= 0 && m_lastError < KVV_ERROR_COUNT ? m_lastError : KVV_OK;
    strncpy(buffer, KvvErrorTexts[code], static_cast<size_t>(length));
    // strncpy adds no terminator when the text fills the buffer, so the last byte is set by hand.
    buffer[length - 1] = '\0';
    m_lastError = KVV_OK;
    return 0;
}
