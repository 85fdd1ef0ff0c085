// Shared helpers of the video-file tests: media paths, file bytes, the
// plug-in created and opened in the host's call order, settings streams.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "PluginHost.h"
#include "MemoryStream.h"
#include "FileBytes.h"
#include "HeapCheck.h"
#include "SourcePlugin.h"

namespace kvvtest {

// {293A5718-0B23-4c6a-A51D-4FDF07275583}
const CLSID CLSID_Kvkvv = {0x293A5718, 0x0B23, 0x4c6a, {0xA5, 0x1D, 0x4F, 0xDF, 0x07, 0x27, 0x55, 0x83}};
// {F01938C7-4138-40cd-9051-DF1E655F3758}
const GUID LIBID_Kvkvv = {0xF01938C7, 0x4138, 0x40cd, {0x90, 0x51, 0xDF, 0x1E, 0x65, 0x5F, 0x37, 0x58}};

using host::Itf;
using host::ReadBytes;
using host::WriteBytes;
using host::Watchdog;
using host::HeapsValid;

// Test media written by kvv_files.py make-media, relative to the test folder.
inline std::string Media(const std::string& name) { return "videofile-media\\" + name; }

// The frames of a raw media file (each frameSize bytes, bottom row first).
inline std::vector<std::vector<uint8_t>> Frames(const std::string& rawName, size_t frameSize)
{
    std::vector<uint8_t> raw = ReadFileBytes(Media(rawName));
    std::vector<std::vector<uint8_t>> out;
    for (size_t off = 0; frameSize && off + frameSize <= raw.size(); off += frameSize)
        out.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(off),
                         raw.begin() + static_cast<std::ptrdiff_t>(off + frameSize));
    return out;
}

// The settings stream form: 100-byte tag, int32 version, 260-byte path, int32 loop.
inline std::vector<uint8_t> SettingsBytes(const std::string& path, int32_t loop, const char* tag = "KVV File",
                                          int32_t version = 1)
{
    std::vector<uint8_t> out(368, 0);
    memcpy(out.data(), tag, strlen(tag));
    memcpy(out.data() + 100, &version, 4);
    memcpy(out.data() + 104, path.data(), path.size() < 260 ? path.size() : 260);
    memcpy(out.data() + 364, &loop, 4);
    return out;
}

// The plug-in as the host drives it: created, initialised, device listed and opened.
struct Plugin : host::SourcePlugin {
    HRESULT Create(bool initialize = true, bool open = true) { return CreateSource(CLSID_Kvkvv, initialize, open); }
    // Loads settings naming path (relative to the test folder) through a stream.
    HRESULT Load(const std::string& path, int32_t loop = 0) { return LoadBytes(SettingsBytes(path, loop)); }
};

}  // namespace kvvtest
