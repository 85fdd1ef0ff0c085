// What a plug-in's getters answer, one line per getter ("name: result value",
// or the kept text for a failure), for comparing two plug-ins or one plug-in
// at two moments; and the small seeded chooser of the round-trip tests.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "Bstr.h"
#include "PluginHost.h"
#include "SourcePlugin.h"

namespace host {

class GetterReadings {
public:
    // text: the plug-in's kept text, read after a failed getter.
    explicit GetterReadings(std::function<std::string()> text) : m_text(std::move(text)) {}

    // A getter whose result and value were taken before this call.
    void Add(const char* what, HRESULT hr, const std::string& value)
    {
        char head[80];
        snprintf(head, sizeof(head), "%s: %08lx ", what, static_cast<unsigned long>(hr));
        m_lines.push_back(head + (SUCCEEDED(hr) ? value : m_text()));
    }
    // A getter of one long, called here before its value is read.
    void Number(const char* what, const std::function<HRESULT(long*)>& get)
    {
        long v = -99;
        const HRESULT hr = get(&v);
        Add(what, hr, std::to_string(v));
    }
    // A getter of a text, called here; the text converted to the code page.
    void Text(const char* what, const std::function<HRESULT(BSTR*)>& get)
    {
        Bstr text;
        const HRESULT hr = get(text.Put());
        Add(what, hr, SUCCEEDED(hr) ? Narrow(text) : "");
    }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::function<std::string()> m_text;
    std::vector<std::string> m_lines;
};

// The image type, then the image types: read first, as a host does (a
// plug-in may rebuild what its other getters answer when asked for its type).
inline void AddImageTypeReadings(GetterReadings& r, SourcePlugin& p)
{
    r.Number("image type", [&](long* v) { return p.src->get_ImageType(v); });
    IMAGE_TYPE_INFO types = {-99, -99};
    const HRESULT hr = p.src->GetImageTypes(&types);
    r.Add("image types", hr, std::to_string(types.SupportedTypes) + " default " + std::to_string(types.DefaultType));
}

// The getters every image source answers alike whatever its settings: its
// capabilities, its sources and the settings file's extension and
// description (the source is not part of the settings; the calls of a round
// leave it alone).
inline void AddSourceReadings(GetterReadings& r, SourcePlugin& p)
{
    r.Number("source caps", [&](long* v) { return p.src->get_SourceCaps(v); });
    r.Number("device caps", [&](long* v) { return p.dev->get_DeviceCaps(v); });
    r.Number("source count", [&](long* v) { return p.src->get_SourceCount(v); });
    r.Number("source", [&](long* v) { return p.src->get_Source(v); });
    r.Text("settings extension", [&](BSTR* t) { return p.src->get_SettingsFileExtension(t); });
    r.Text("settings description", [&](BSTR* t) { return p.src->get_SettingsFileDescription(t); });
}

// The readings of the plug-in that loaded the saved settings, line by line
// against those of the one that saved them; log names the round.
inline void ExpectSameReadings(const std::vector<std::string>& before, const std::vector<std::string>& after,
                               const std::string& log)
{
    ASSERT_EQ(after.size(), before.size()) << log;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << log;
}

// Adds a call and its result to a round's log ("\n  call -> 8 hex digits").
inline void NoteCall(std::string& log, const std::string& call, HRESULT hr)
{
    char result[16];
    snprintf(result, sizeof(result), " -> %08lx", static_cast<unsigned long>(hr));
    log += "\n  " + call + result;
}

// A number from the environment variable, or fallback when it is unset.
inline unsigned EnvNumber(const char* variable, unsigned fallback)
{
    const char* text = getenv(variable);
    return text && *text ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : fallback;
}

// The seed to replay from the environment variable; 0 when unset.
inline unsigned ReplaySeed(const char* variable) { return EnvNumber(variable, 0); }

struct SeedChooser {
    unsigned state;
    unsigned Next()
    {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    long Below(long n) { return n > 0 ? static_cast<long>(Next() % static_cast<unsigned>(n)) : 0; }
};

}  // namespace host
