// The stream form of the AVI plug-in's settings (AviSettingsFile, 364 bytes:
// a 100-byte tag, an int32 version, the 260-byte path of the AVI file).
#pragma once
#include <cstddef>
#include <cstdint>

struct AviSettingsFile {
    char szTag[100];        // "AVI File", zero-padded
    int32_t nVersion;       // 1
    char szFileName[260];   // path of the AVI file, NUL-terminated
};
static_assert(sizeof(AviSettingsFile) == 364, "AviSettingsFile is 364 bytes");
static_assert(offsetof(AviSettingsFile, szFileName) == 104, "the path follows tag and version");

const char AVI_SETTINGS_TAG[] = "AVI File";
