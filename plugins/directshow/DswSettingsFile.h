// The capture plug-in's settings as written to the host's stream.
#pragma once
#include <cstdint>

struct DswSettingsFile {
    char szTag[500];      // "DirectShow", zero-filled
    int32_t nVersion;     // always 1
    int32_t nMediaType;   // index of the active capture format
};
static_assert(sizeof(DswSettingsFile) == 508, "settings layout is 508 bytes");

static const char kDswSettingsTag[] = "DirectShow";
