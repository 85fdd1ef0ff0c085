// Reader and writer of ".kvv" video files: frames of one library image type
// and size, read sequentially (optionally looping) or by index, written one
// after another with the mean frame period measured while writing.
#pragma once
#include <windows.h>
#include "KvvVideoFile.h"

class CWinFile;
class CcImage;

// Result codes of CKvvFile (methods return 0 or minus one of these).
enum KvvError {
    KVV_OK = 0,
    KVV_ERR_NULL_ARG = 1,
    KVV_ERR_NO_MEMORY = 2,
    KVV_ERR_CREATE = 3,
    KVV_ERR_OPEN = 4,
    KVV_ERR_NOT_LOADED = 5,
    KVV_ERR_HEADER_READ = 6,
    KVV_ERR_HEADER_FORMAT = 7,
    KVV_ERR_FORMAT_READ = 8,
    KVV_ERR_OUT_OF_RANGE = 9,
    KVV_ERR_IMAGE_TYPE = 10,
    KVV_ERR_WIDTH = 11,
    KVV_ERR_HEIGHT = 12,
    KVV_ERR_NO_FILE = 13,
    KVV_ERR_READ_MODE = 14,
    KVV_ERR_WRITE_MODE = 15,
    KVV_ERR_NO_BITS = 16,
    KVV_ERR_NO_SIZE = 17,
    KVV_ERR_SIZE_MISMATCH = 18,
    KVV_ERR_WRITE_FRAME = 19,
    KVV_ERR_INTERNAL_FORMAT = 20,
    KVV_ERR_INDEX = 21,
    KVV_ERR_SEEK = 22,
    KVV_ERR_READ_FRAME = 23,
    KVV_ERR_WRITE_HEADER = 24,
    KVV_ERR_END_OF_STREAM = 25,
    KVV_ERROR_COUNT = 26,
};

extern const char* const KvvErrorTexts[KVV_ERROR_COUNT];

class CKvvFile {
public:
    CKvvFile();
    virtual ~CKvvFile();
    CKvvFile(const CKvvFile&) = delete;
    CKvvFile& operator=(const CKvvFile&) = delete;

    int Open(const char* path);
    int Create(const char* path, int imageType, int width, int height);
    int AddFrame(CcImage* image);
    int Close();

    bool IsReading() const { return m_open && m_mode == MODE_READ; }
    bool IsWriting() const { return m_open && m_mode == MODE_WRITE; }

    int GetFrameCount(int* count);
    int GetFrameSize(int* width, int* height);
    int GetImageType(int* type);
    int SetLoop(int loop);
    int ResetTiming();
    int GetFramePeriod(int* ms);
    // Reads frame index (-1: the next one) into image.
    int ReadFrame(CcImage* image, int index);
    // A new image of the file's type and size; the caller owns it.
    int CreateImage(CcImage** out);
    // Copies the text of the last code (always terminated), then clears the code.
    int GetErrorText(char* buffer, int length);

    int LastError() const { return m_lastError; }

private:
    enum { MODE_NONE = 0, MODE_READ = 1, MODE_WRITE = 2 };

    int Fail(int code) { m_lastError = code; return -code; }
    int Succeed() { m_lastError = KVV_OK; return 0; }
    void ComputePeriod();
    void Reset();

    CWinFile* m_file = nullptr;
    KVV_FILE_HEADER m_header;
    BITMAPINFOHEADER m_format;
    int m_imageType = 0;
    int m_frameIndex = 0;
    int m_frameCount = 0;
    int m_mode = MODE_NONE;
    int m_open = 0;
    int m_loop = 0;
    int m_framePeriod = 0;
    LONGLONG m_firstCounter = 0;
    LONGLONG m_lastCounter = 0;
    int m_lastError = KVV_OK;
};
