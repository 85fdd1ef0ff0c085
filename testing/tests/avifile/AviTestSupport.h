// Shared helpers of the AVI file-class tests: test media made by ffmpeg,
// reference frames, and a watchdog that ends a hanging run.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

class CcImage;

namespace avitest {

// Folder of the ffmpeg-made files (next to the test executables).
std::string MediaPath(const std::string& name);
// Folder the write tests fill for the ffprobe/ffmpeg checker.
std::string WrittenPath(const std::string& name);

std::vector<uint8_t> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

// Pixel bytes of an image (rows bottom-up, unpadded).
std::vector<uint8_t> ImageBytes(CcImage* image);

// Reference frame i of a raw ffmpeg decode (top row first, rows unpadded),
// turned into the library's bottom-up row order. bytesPerPixel is the size of
// one sample of the raw file; extra is what follows each frame (a palette).
std::vector<uint8_t> ReferenceFrame(const std::vector<uint8_t>& raw, int width, int height,
                                    int bytesPerPixel, int extra, int index);
// The same for rgb555le frames, expanded to B, G, R bytes by shifting each
// 5-bit field into the top of its byte.
std::vector<uint8_t> ReferenceFrame555(const std::vector<uint8_t>& raw, int width, int height, int index);

// Largest absolute difference of two equally long byte arrays (256 when the
// lengths differ).
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Ends the process with a message when a scope runs longer than allowed or
// crashes, naming the case it was in.
class Watchdog {
public:
    Watchdog(const char* what, DWORD ms);
    ~Watchdog();
    void SetCase(const std::string& name);
    const char* CaseName() const { return m_case; }

private:
    static DWORD WINAPI Run(void* self);
    HANDLE m_done = nullptr;
    HANDLE m_thread = nullptr;
    LPTOP_LEVEL_EXCEPTION_FILTER m_previousFilter = nullptr;
    void (*m_previousAbort)(int) = nullptr;
    DWORD m_ms;
    std::string m_what;
    char m_case[256] = {};
};

}  // namespace avitest
