// An AVI file read and written through the platform's AVIFile services:
// up to ten video streams with a frame decompressor each, frames delivered
// into (and appended from) the imaging library's images.
#pragma once
#include <windows.h>
#include <vfw.h>
#include <memory>
#include <vector>
#include "ComPtr.h"

class CcImage;

class CAviFile {
public:
    enum { MAX_VIDEO_STREAMS = 10 };
    enum { MODE_NONE = 0, MODE_READ = 1, MODE_WRITE = 2 };

    CAviFile();
    virtual ~CAviFile();

    // Forgets every field and slot (current stream -1, HSL mode off).
    void Reset();

    // Reading side.
    int Open(const char* path);
    int GetFrameCount(int* count);
    int GetFrameSize(int* width, int* height);
    int GetImageType(int* type);
    int ReadFrame(CcImage* image, int index);
    int CreateImage(CcImage** out);
    int SetHslMode(int flag);

    // Writing side.
    int Create(const char* path, int type, int width, int height);
    int AddVideoStream(int type, int width, int height);
    int WriteFrame(CcImage* image);

    int Close();
    int IsReading() const { return m_open && m_mode == MODE_READ; }
    int IsWriting() const { return m_open && m_mode == MODE_WRITE; }

    // Diagnostics.
    void* GetFrameDib(int index);
    int DrawFrame(HWND window, int index);
    int ShowAviInfo();
    int ShowAviStreamInfo();
    int ShowFrameFormatInfo(int index);

private:
    struct StreamSlot {
        std::unique_ptr<AVICOMPRESSOPTIONS> options;
        std::vector<unsigned char> format;  // BITMAPINFOHEADER and colour table (write side)
        ComPtr<IAVIStream> stream;
        ComPtr<IAVIStream> compressed;       // write side
        ComPtr<IGetFrame> getFrame;          // read side
        // Uncompressed streams: frames are read again straight from the
        // stream into this packed DIB (header, colour table, pixels), since
        // the platform's frame getter returns stale frames on random access.
        std::vector<unsigned char> rawFrame;
        size_t rawPixelOffset = 0;
    };

    // Where the pixels of a decompressed frame are and how its rows lie.
    struct FrameLayout {
        const BITMAPINFOHEADER* header;
        const unsigned char* pixels;
        int width;
        int height;     // absolute
        int bitCount;
        bool topDown;
        size_t stride;  // bytes per row, padded to 4
    };

    static void MakeOptions(StreamSlot& slot);
    // Prepares the direct reading of an uncompressed stream's frames; false
    // only when the frame buffer cannot be had.
    static bool PrepareRawFrames(StreamSlot& slot);
    // Checks a decompressed frame's header and finds its pixels.
    static bool DescribeFrame(const void* dib, FrameLayout* layout);
    const BITMAPINFOHEADER* GetCurrentFrame(int index);
    void ReleaseAll();
    // Releases everything and clears the fields, keeping the HSL mode and the last result.
    void Discard();
    int Fail(HRESULT hr);
    int FailAndDiscard(HRESULT hr);

    AVIFILEINFOA m_fileInfo;
    ComPtr<IAVIFile> m_file;
    StreamSlot m_slots[MAX_VIDEO_STREAMS];
    int m_streamCount;
    int m_currentStream;
    HRESULT m_lastResult;
    int m_open;
    int m_framesWritten;
    int m_mode;
    int m_hslMode;

    CAviFile(const CAviFile&) = delete;
    CAviFile& operator=(const CAviFile&) = delete;
};
