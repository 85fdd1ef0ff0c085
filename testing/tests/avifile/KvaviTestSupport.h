// Shared helpers of the AVI plug-in tests: its CLSID, the ffmpeg-made media
// and their reference frames, the settings stream form, the plug-in driven
// in the host's call order.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "SourcePlugin.h"

namespace kvavitest {

// {548B5998-8DCB-11d5-80EF-00C04FA043FB}
const CLSID CLSID_Kvavi = {0x548B5998, 0x8DCB, 0x11d5, {0x80, 0xEF, 0x00, 0xC0, 0x4F, 0xA0, 0x43, 0xFB}};
// {548B5997-8DCB-11d5-80EF-00C04FA043FB}
const GUID LIBID_Kvavi = {0x548B5997, 0x8DCB, 0x11d5, {0x80, 0xEF, 0x00, 0xC0, 0x4F, 0xA0, 0x43, 0xFB}};

using host::HeapsValid;
using host::Itf;
using host::ReadBytes;
using host::Watchdog;
using host::WriteBytes;

const char kSucceeded[] = "The operation succeeded.";
const char kNoFile[] = "No AVI file has been specified. Please select an AVI file in the device manager.";
const char kBadFormat[] = "The current AVI file contains an unsupported image format.";
const char kCannotOpen[] = "An error occurred while trying to open the current AVI file.";
const char kStreamRead[] = "An error occurred while reading from the stream.";
const char kStreamWrite[] = "An error occurred while writing to the stream.";

// Media made by make_plugin_media.sh, relative to the test folder.
inline std::string Media(const std::string& name) { return "aviplugin-media\\" + name; }
// Folder of the saved settings streams the Python reader checks.
inline std::string OutPath(const std::string& name) { return "aviplugin-out\\" + name; }

// The settings stream form: 100-byte tag, int32 version, 260-byte path.
inline std::vector<uint8_t> SettingsBytes(const std::string& path, const char* tag = "AVI File", int32_t version = 1)
{
    std::vector<uint8_t> out(364, 0);
    memcpy(out.data(), tag, strlen(tag));
    memcpy(out.data() + 100, &version, 4);
    memcpy(out.data() + 104, path.data(), path.size() < 260 ? path.size() : 260);
    return out;
}

// One ffmpeg-made file and its raw decode (rows top first).
struct Clip {
    const char* avi;
    const char* raw;
    int width, height, frames;
    enum Kind { RGB555, BGR24, PAL8 } kind;
};
const Clip kThree = {"three.avi", "three.rgb555", 64, 48, 3, Clip::RGB555};
const Clip kLive = {"live.avi", "live.bgr24", 40, 30, 3, Clip::BGR24};
const Clip kPal8 = {"pal8.avi", "pal8.pal8", 31, 17, 2, Clip::PAL8};

inline int BytesPerPixel(const Clip& c) { return c.kind == Clip::PAL8 ? 1 : 3; }
inline size_t FrameBytes(const Clip& c) { return static_cast<size_t>(c.width) * c.height * BytesPerPixel(c); }

// Frame i as the plug-in delivers it: rows bottom first, 24-bit pixels blue,
// green, red (5-bit fields shifted into the top of their byte), 8-bit pixels
// the palette indices.
inline std::vector<uint8_t> Expected(const Clip& c, int index)
{
    const std::vector<uint8_t> raw = ReadBytes(Media(c.raw));
    const size_t pixels = static_cast<size_t>(c.width) * c.height;
    const size_t inBpp = c.kind == Clip::RGB555 ? 2 : BytesPerPixel(c);
    const size_t inFrame = pixels * inBpp + (c.kind == Clip::PAL8 ? 1024 : 0);
    const size_t outBpp = static_cast<size_t>(BytesPerPixel(c));
    std::vector<uint8_t> out(pixels * outBpp);
    if (raw.size() < inFrame * (static_cast<size_t>(index) + 1)) return {};
    const uint8_t* frame = raw.data() + inFrame * static_cast<size_t>(index);
    for (int y = 0; y < c.height; ++y) {
        const uint8_t* src = frame + static_cast<size_t>(c.height - 1 - y) * c.width * inBpp;
        uint8_t* dst = out.data() + static_cast<size_t>(y) * c.width * outBpp;
        for (int x = 0; x < c.width; ++x) {
            if (c.kind == Clip::RGB555) {
                const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
                dst[3 * x] = static_cast<uint8_t>((v & 0x1F) << 3);
                dst[3 * x + 1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
                dst[3 * x + 2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
            } else {
                memcpy(dst + x * outBpp, src + x * outBpp, outBpp);
            }
        }
    }
    return out;
}

// The plug-in as the host drives it: created, initialised, device listed and opened.
struct Plugin : host::SourcePlugin {
    HRESULT Create(bool initialize = true, bool open = true) { return CreateSource(CLSID_Kvavi, initialize, open); }
    // Loads settings naming path (relative to the test folder) through a stream.
    HRESULT Load(const std::string& path) { return LoadBytes(SettingsBytes(path)); }
};

}  // namespace kvavitest
