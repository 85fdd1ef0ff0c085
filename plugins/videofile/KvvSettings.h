// The plug-in's settings and their stream form (KvvSettingsFile, 368 bytes:
// a 100-byte tag, an int32 version, then KVV_SETTINGS).
#pragma once
#include <cstddef>
#include <cstdint>

struct KVV_SETTINGS {
    char szFileName[260];  // path of the video file, NUL-terminated
    int32_t bLoop;         // 1: wrap to frame 0 at the end
};
static_assert(sizeof(KVV_SETTINGS) == 264, "KVV_SETTINGS is 264 bytes");

// The stream form, written and read at the stream's current position.
struct KvvSettingsFile {
    char szTag[100];    // "KVV File", zero-padded
    int32_t nVersion;   // 1
    KVV_SETTINGS settings;
};
static_assert(sizeof(KvvSettingsFile) == 368, "KvvSettingsFile is 368 bytes");
static_assert(offsetof(KvvSettingsFile, settings) == 104, "the settings follow tag and version");

const char KVV_SETTINGS_TAG[] = "KVV File";
const int32_t KVV_SETTINGS_VERSION = 1;
