// The plug-in's settings and their stream form (KvvSettingsFile, 368 bytes:
// a 100-byte tag, an int32 version, then KVV_SETTINGS).
#pragma once
#include <cstdint>

struct KVV_SETTINGS {
    char szFileName[260];  // path of the video file, NUL-terminated
    int32_t bLoop;         // 1: wrap to frame 0 at the end
};
static_assert(sizeof(KVV_SETTINGS) == 264, "KVV_SETTINGS is 264 bytes");

const char KVV_SETTINGS_TAG[] = "KVV File";
const unsigned KVV_SETTINGS_TAG_SIZE = 100;
const int32_t KVV_SETTINGS_VERSION = 1;
