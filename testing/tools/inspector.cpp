// The inspector: a small host. It lists the plug-ins registered in the
// device-manager category, their family names and devices, and for each
// image source opens the first device, grabs a few frames and keeps them as
// BMP files; for digital-I/O devices it reads the inputs and toggles an output.
//
// inspector <output folder> [ProgID=settings-file ...]
// A settings file is handed to the plug-in's LoadSettings before grabbing, as
// the host does with the settings files it keeps.
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "PluginHost.h"

namespace {

// Second target of Say beside stdout. It stays null until main opens report.txt, and if that open
// fails the text goes to the console alone.
FILE* g_report = nullptr;

void Say(const char* fmt, ...)
{
    // The text is formatted once and then written twice, because a va_list cannot be walked again
    // without a copy. vsnprintf cuts anything past 1023 characters and still ends the string.
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    fputs(line, stdout);
    if (g_report) fputs(line, g_report);
}

// A class without a ProgID is named by its GUID text. The result is also the key main looks up in
// its settings map, so the command line must use the same form.
std::string ProgIdOf(REFCLSID clsid)
{
    LPOLESTR progId = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &progId))) return host::GuidText(clsid);
    std::string s = host::Narrow(progId);
    CoTaskMemFree(progId);
    // Only a ".1" at the very end is dropped: "Abc.Def.1" becomes "Abc.Def", while "Abc.Def.10"
    // fails the length test and stays whole.
    size_t dot = s.rfind(".1");
    if (dot != std::string::npos && dot + 2 == s.size()) s.resize(dot);
    return s;
}

// Writes a packed frame of the given image type as a BMP (rows as delivered,
// first row at the bottom as the file plug-ins deliver them).
bool SaveFrameBmp(const std::string& path, const std::vector<BYTE>& frame, long w, long h, long type)
{
    // Types without a BMP form get 0 and are refused before a file is created. HSL24 bytes are
    // written unconverted, so a viewer shows them as if they were blue, green and red.
    int bpp = type == IMAGE_TYPE_GRAY8 ? 8 : (type == IMAGE_TYPE_RGB24 || type == IMAGE_TYPE_HSL24) ? 24 : 0;
    if (!bpp) return false;
    const int bytesPerPixel = bpp / 8;
    // BMP rows are padded to a multiple of four bytes: a 24-bit row of 5 pixels takes 15 bytes and
    // is stored as 16.
    const int stride = ((w * bytesPerPixel) + 3) & ~3;
    const int colours = bpp == 8 ? 256 : 0;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof(ih);
    ih.biWidth = w;
    // A positive height means bottom row first in a BMP, so the rows can be written in the order
    // they arrive.
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = static_cast<WORD>(bpp);
    ih.biSizeImage = static_cast<DWORD>(stride * h);
    ih.biClrUsed = colours;
    fh.bfType = 0x4D42;
    // Pixels start after both headers and the palette: 14 + 40 = 54 bytes for 24 bits, and 1024
    // more for the 256 grey entries of 8 bits.
    fh.bfOffBits = sizeof(fh) + sizeof(ih) + colours * 4;
    fh.bfSize = fh.bfOffBits + ih.biSizeImage;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fwrite(&fh, sizeof(fh), 1, f);
    fwrite(&ih, sizeof(ih), 1, f);
    for (int i = 0; i < colours; ++i) {
        BYTE q[4] = {BYTE(i), BYTE(i), BYTE(i), 0};
        fwrite(q, 4, 1, f);
    }
    // The source rows are packed and the file rows are not. The copy covers just the pixel bytes,
    // so the padding at the end keeps its zeros.
    std::vector<BYTE> row(static_cast<size_t>(stride), 0);
    for (long y = 0; y < h; ++y) {
        memcpy(row.data(), frame.data() + static_cast<size_t>(y) * w * bytesPerPixel, w * bytesPerPixel);
        fwrite(row.data(), 1, row.size(), f);
    }
    fclose(f);
    return true;
}

void InspectImageSource(IDevicePlugin* dev, const std::string& name, const std::string& outDir,
                        const std::string& settings)
{
    ComPtr<IImageSource> src;
    if (FAILED(dev->QueryInterface(IID_IImageSource, src.PutVoid()))) return;
    // Settings are loaded before the type and size are read, since they may change both. A failure
    // is reported and the inspection goes on.
    if (!settings.empty()) {
        ComPtr<IStream> stream;
        HRESULT hr = SHCreateStreamOnFileA(settings.c_str(), STGM_READ, stream.Put());
        if (SUCCEEDED(hr)) hr = src->LoadSettings(stream.Get());
        Say("    settings %s: 0x%08lx %s\n", settings.c_str(), hr, host::LastText(dev).c_str());
    }
    long w = 0, h = 0, type = 0;
    IMAGE_TYPE_INFO types = {};
    src->GetImageTypes(&types);
    src->get_ImageType(&type);
    src->get_FrameWidth(&w);
    src->get_FrameHeight(&h);
    // A source of capture formats gives the frame size of its active format
    // and delivers frames while it streams.
    long sourceCaps = 0, modes = 0, active = -1;
    MEDIATYPE_TABLE table = {};
    src->get_SourceCaps(&sourceCaps);
    // The tests run left to right, so active and table are filled before the index is checked
    // against them. If one fails, the size from get_FrameWidth and get_FrameHeight stands.
    if ((sourceCaps & SRCCAP_MEDIA_TYPES) && SUCCEEDED(src->get_ActiveMediaType(&active)) &&
        SUCCEEDED(src->GetMediaTypeTable(&table)) && active >= 0 && active < table.Count && table.Entries) {
        w = table.Entries[active].Width;
        h = table.Entries[active].Height;
    }
    Say("    image types 0x%lx (default 0x%lx), current 0x%lx, frame %ld x %ld\n", types.SupportedTypes,
        types.DefaultType, type, w, h);
    // Here bpp counts bytes, while in SaveFrameBmp it counts bits. The return below comes before
    // StartStreaming, so no stream is left running.
    int bpp = ImageTypeBytesPerPixel(type);
    if (w <= 0 || h <= 0 || !bpp) return;
    // True only if StartStreaming succeeded, which pairs it with StopStreaming at the end.
    // Otherwise the grabs are still tried without a stream.
    const bool streaming = (sourceCaps & SRCCAP_STREAMING) && SUCCEEDED(src->get_AcquireModes(&modes)) &&
                           (modes & ACQMODE_STREAMING) && SUCCEEDED(src->StartStreaming());
    std::vector<BYTE> frame(static_cast<size_t>(w) * h * bpp);
    for (int i = 0; i < 3; ++i) {
        SYSTEMTIME t = {};
        HRESULT hr = src->GrabFrame(frame.data(), &t);
        if (FAILED(hr)) {
            Say("    grab %d failed: 0x%08lx %s\n", i, hr, host::LastText(dev).c_str());
            // Leaves the loop only, so a started stream is still stopped below.
            break;
        }
        std::string file = outDir + "\\" + name + "-frame" + std::to_string(i) + ".bmp";
        bool saved = SaveFrameBmp(file, frame, w, h, type);
        Say("    grab %d at %02d:%02d:%02d.%03d -> %s\n", i, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
            saved ? file.c_str() : "(not kept: no BMP form for this type)");
    }
    if (streaming) src->StopStreaming();
}

void InspectDigitalIO(IDevicePlugin* dev)
{
    ComPtr<IDigitalIO> dio;
    if (FAILED(dev->QueryInterface(IID_IDigitalIO, dio.PutVoid()))) return;
    long caps = 0, inputs = 0, outputs = 0, value = 0;
    dio->get_DioCaps(&caps);
    dio->get_InputLineCount(&inputs);
    dio->get_OutputLineCount(&outputs);
    Say("    digital I/O caps 0x%lx, %ld inputs, %ld outputs\n", caps, inputs, outputs);
    if (SUCCEEDED(dio->ReadInputs(&value, 0))) Say("    inputs read 0x%lx\n", value);
    // Sets the line and then clears it, so the output ends at 0 when the writes succeed. The
    // second write is made even if the first fails.
    for (long v : {1L, 0L}) {
        HRESULT hr = dio->WriteOutputs(&v, 0);
        Say("    output line 0 set to %ld: 0x%08lx %s\n", v, hr, host::LastText(dev).c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: inspector <output folder> [ProgID=settings-file ...]\n");
        return 2;
    }
    std::string outDir = argv[1];
    CreateDirectoryA(outDir.c_str(), nullptr);
    std::map<std::string, std::string> settings;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        size_t eq = a.find('=');
        // Splits at the first '=', so the path itself may contain one. Arguments without '=' are
        // ignored, and a repeated ProgID keeps its last path.
        if (eq != std::string::npos) settings[a.substr(0, eq)] = a.substr(eq + 1);
    }
    g_report = fopen((outDir + "\\report.txt").c_str(), "w");
    CoInitialize(nullptr);
    std::vector<CLSID> classes = host::PluginClasses();
    Say("%u plug-in(s) in \"%s\"\n", static_cast<unsigned>(classes.size()),
        host::Narrow(host::CategoryDescription().c_str()).c_str());
    for (const CLSID& clsid : classes) {
        std::string progId = ProgIdOf(clsid);
        Say("\n%s %s\n", progId.c_str(), host::GuidText(clsid).c_str());
        ComPtr<IDevicePlugin> dev;
        HRESULT hr = host::Create(clsid, dev);
        if (FAILED(hr)) {
            Say("  cannot create: 0x%08lx\n", hr);
            continue;
        }
        dev->Initialize(0);
        Bstr family;
        dev->get_FamilyName(family.Put());
        long count = 0;
        dev->get_DeviceCount(&count);
        Say("  family \"%s\", %ld device(s)\n", host::Narrow(family).c_str(), count);
        std::vector<Bstr> names;
        for (long i = 0; i < count; ++i) {
            Bstr n;
            if (SUCCEEDED(dev->GetDeviceName(n.Put(), i))) {
                Say("  [%ld] %s\n", i, host::Narrow(n).c_str());
                // Devices that give no name are left out, so names[0] is the first named device
                // and not necessarily index 0.
                names.push_back(n);
            }
        }
        if (!names.empty()) {
            hr = dev->OpenDevice(names[0].Get());
            Say("  open \"%s\": 0x%08lx %s\n", host::Narrow(names[0]).c_str(), hr, host::LastText(dev.Get()).c_str());
            if (SUCCEEDED(hr)) {
                long caps = 0;
                dev->get_DeviceCaps(&caps);
                Say("    device caps 0x%lx\n", caps);
                std::string shortName = progId.substr(0, progId.find('.'));
                // A plug-in not named on the command line gets an empty string from the map, which
                // skips the loading of settings.
                if (caps & DEVCAP_IMAGE_SOURCE)
                    InspectImageSource(dev.Get(), shortName, outDir, settings[progId]);
                if (caps & DEVCAP_DIGITAL_IO) InspectDigitalIO(dev.Get());
                dev->CloseDevice();
            }
        }
        // Pairs with Initialize even when there was no device or the open failed.
        dev->Uninitialize(0);
    }
    CoUninitialize();
    if (g_report) fclose(g_report);
    return 0;
}
