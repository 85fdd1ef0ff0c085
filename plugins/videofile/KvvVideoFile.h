// Stored layout of a ".kvv" video file (KvvVideoFile): a 56-byte header, the
// frames' BITMAPINFOHEADER, then the frames back to back.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct KVV_FILE_HEADER {
    char szMagic[4];       // "KVV ", no terminator
    int32_t nVersion;      // 1
    int32_t nImageType;    // library pixel-type code: 0, 3 or 6
    int32_t nFrameCount;
    int32_t nFramePeriod;  // ms between frames
    uint8_t reserved[36];
};

// The fixed part of the file, ahead of the frames.
struct KvvVideoFile {
    KVV_FILE_HEADER header;
    BITMAPINFOHEADER format;
};
#pragma pack(pop)
static_assert(sizeof(KVV_FILE_HEADER) == 56, "KVV_FILE_HEADER is 56 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(offsetof(KvvVideoFile, format) == 56, "the format follows the header");
static_assert(sizeof(KvvVideoFile) == 96, "the frames start at 96");

const char KVV_MAGIC[4] = {'K', 'V', 'V', ' '};
const int32_t KVV_VERSION = 1;
const uint32_t KVV_FRAMES_OFFSET = sizeof(KvvVideoFile);  // 96

// Frame-format codes (the library's pixel-type codes).
const int KVV_TYPE_GRAY8 = 0;
const int KVV_TYPE_RGB24 = 3;
const int KVV_TYPE_HSL24 = 6;
