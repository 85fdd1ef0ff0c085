// Seeded settings round trips of a file-source plug-in: a random sequence of
// the calls that change what the plug-in reads and saves (settings streams
// naming good, refused and missing files with their option, image types,
// frame sizes, grabs that open the file lazily, the device closed and
// opened again, its own saved stream loaded back), then SaveSettings, then
// the saved bytes loaded into a freshly opened plug-in. The load must
// succeed and every getter must answer as it did before the save; the
// saved bytes must name the file the sequence left open (a model of the
// calls, not the plug-in's word), and the fresh plug-in must save the same
// bytes again.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "PlexaneConst.h"
#include "SourcePlugin.h"
#include "GetterReadings.h"

namespace host {

struct RoundTripFile {
    std::string path;  // as the settings name it, relative to the test folder
    bool opens;        // the plug-in opens it and reads its frames
};

struct FileRoundTripSpec {
    const char* seedVariable;                  // environment variable that replays one seed
    std::function<HRESULT(SourcePlugin&)> create;  // created, initialised and opened
    std::vector<RoundTripFile> files;
    std::vector<int32_t> options;              // values of the option after the path ({0}: none)
    // The plug-in's settings stream naming path with option.
    std::function<std::vector<uint8_t>(const std::string& path, int32_t option)> stream;
};

// The path a file source's settings stream names: after the 100-byte tag
// and the version, at most 260 characters.
inline std::string SavedPath(const std::vector<uint8_t>& bytes)
{
    std::string path;
    for (size_t i = 104; i < bytes.size() && i < 364 && bytes[i]; ++i) path += static_cast<char>(bytes[i]);
    return path;
}

// What every getter of a file source answers, one line each: result, then
// the value or the kept text.
inline std::vector<std::string> FileSourceReadings(SourcePlugin& p)
{
    GetterReadings r([&] { return p.Text(); });
    AddImageTypeReadings(r, p);
    r.Number("frame width", [&](long* v) { return p.src->get_FrameWidth(v); });
    r.Number("frame height", [&](long* v) { return p.src->get_FrameHeight(v); });
    FRAME_LIMITS l = {};
    const HRESULT hr = p.src->GetFrameLimits(&l);
    char limits[160];
    snprintf(limits, sizeof(limits), "%ld..%ld/%ld (%ld) x %ld..%ld/%ld (%ld)", l.WidthMin, l.WidthMax, l.WidthInc,
             l.WidthDefault, l.HeightMin, l.HeightMax, l.HeightInc, l.HeightDefault);
    r.Add("frame limits", hr, limits);
    AddSourceReadings(r, p);
    return r.Lines();
}

// One seeded round trip; every failure names the seed and the calls made.
inline void FileSourceRoundTrip(const FileRoundTripSpec& spec, unsigned seed)
{
    SeedChooser c{seed * 2654435761u + 3};
    std::string log = "seed " + std::to_string(seed) + " (replay: " + spec.seedVariable + "=" + std::to_string(seed) +
                      "), calls:";
    auto note = [&](const std::string& call, HRESULT hr) { host::NoteCall(log, call, hr); };
    // The model: the plug-in's own settings and whether its file is open.
    std::string path;
    int32_t option = 0;
    bool open = false;
    auto opens = [&](const std::string& p) {
        for (const RoundTripFile& f : spec.files)
            if (f.path == p) return f.opens;
        return false;
    };

    std::vector<std::string> before;
    std::vector<uint8_t> saved;
    {
        SourcePlugin p;
        ASSERT_EQ(spec.create(p), S_OK) << log;
        static const long imageTypes[] = {IMAGE_TYPE_GRAY8, IMAGE_TYPE_GRAY16, IMAGE_TYPE_RGB24, IMAGE_TYPE_HSL24,
                                          IMAGE_TYPE_BINARY, IMAGE_TYPE_DEFAULT, 0, IMAGE_TYPE_GRAY8 | IMAGE_TYPE_RGB24};
        std::vector<uint8_t> frame(640 * 480 * 3);
        const long steps = 2 + c.Below(10);
        for (long s = 0; s < steps; ++s) {
            switch (c.Below(8)) {
            case 0:
            case 1:
            case 2: {
                const RoundTripFile& f = spec.files[static_cast<size_t>(c.Below(static_cast<long>(spec.files.size())))];
                const int32_t o = spec.options[static_cast<size_t>(c.Below(static_cast<long>(spec.options.size())))];
                note("LoadSettings(\"" + f.path + "\", " + std::to_string(o) + ")", p.LoadBytes(spec.stream(f.path, o)));
                path = f.path;
                option = o;
                open = f.opens;
                break;
            }
            case 3: {
                const long type = imageTypes[c.Below(8)];
                note("put_ImageType(" + std::to_string(type) + ")", p.src->put_ImageType(type));
                break;
            }
            case 4: {
                long size = 0;
                const bool width = c.Below(2) == 0;
                if (width) p.src->get_FrameWidth(&size);
                else p.src->get_FrameHeight(&size);
                static const long deltas[] = {0, 1, -1};
                size += deltas[c.Below(3)];
                if (width) note("put_FrameWidth(" + std::to_string(size) + ")", p.src->put_FrameWidth(size));
                else note("put_FrameHeight(" + std::to_string(size) + ")", p.src->put_FrameHeight(size));
                break;
            }
            case 5: {
                SYSTEMTIME t;
                note("GrabFrame", p.src->GrabFrame(frame.data(), &t));
                if (!open && !path.empty()) open = opens(path);
                break;
            }
            case 6: {
                note("CloseDevice", p.dev->CloseDevice());
                Bstr name;
                p.dev->GetDeviceName(name.Put(), 0);
                note("OpenDevice", p.dev->OpenDevice(name.Get()));
                open = false;
                break;
            }
            default: {
                HRESULT hr = E_FAIL;
                const std::vector<uint8_t> own = p.Save(&hr);
                note("SaveSettings", hr);
                note("LoadSettings(own)", p.LoadBytes(own));
                // Without an open file the saved settings are empty.
                if (!open) {
                    path.clear();
                    option = 0;
                }
                open = opens(path);
                break;
            }
            }
        }
        before = FileSourceReadings(p);
        HRESULT hr = E_FAIL;
        saved = p.Save(&hr);
        ASSERT_EQ(hr, S_OK) << log << "\n" << p.Text();
    }
    EXPECT_TRUE(saved == (open ? spec.stream(path, option) : spec.stream("", 0)))
        << log << "\nsaved: \"" << SavedPath(saved) << "\", expected: \"" << (open ? path : "") << "\" (option "
        << (open ? option : 0) << ")";

    // The saved bytes, loaded into a fresh plug-in (the first one is gone, so
    // no file is held open twice).
    SourcePlugin q;
    ASSERT_EQ(spec.create(q), S_OK) << log;
    ASSERT_EQ(q.LoadBytes(saved), S_OK) << log << "\nLoadSettings of the saved bytes: " << q.Text();
    const std::vector<std::string> after = FileSourceReadings(q);
    ExpectSameReadings(before, after, log);
    HRESULT hr = E_FAIL;
    const std::vector<uint8_t> again = q.Save(&hr);
    EXPECT_EQ(hr, S_OK) << log;
    EXPECT_TRUE(again == saved) << log << "\nsaved again: \"" << SavedPath(again) << "\" instead of \""
                                << SavedPath(saved) << "\"";
}

// The rounds of seeds 1..rounds, or the one seed of the replay variable; the
// first failing seed ends the run.
inline void FileSourceRoundTrips(const FileRoundTripSpec& spec, unsigned rounds)
{
    if (const unsigned one = ReplaySeed(spec.seedVariable)) {
        FileSourceRoundTrip(spec, one);
        return;
    }
    for (unsigned seed = 1; seed <= rounds && !::testing::Test::HasFailure(); ++seed) FileSourceRoundTrip(spec, seed);
}

}  // namespace host
