// Helpers of the graph tests: the layout a graph stored, device positions of
// graph values, guarded title buffers, and a reader of metafile records.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CcGraph.h"
#include "FileBytes.h"
#include "MemoryCanvas.h"

// The graph's stored fields, as its settings file holds them.
inline GraphSettingsFile Saved(CcGraph& graph)
{
    GraphSettingsFile s;
    std::memset(&s, 0, sizeof(s));
    std::string path = TempPath("kv_graph_layout.gsf");
    EXPECT_EQ(CC_OK, graph.SaveSettings(path.c_str()));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_EQ(sizeof(s), bytes.size());
    if (bytes.size() == sizeof(s)) std::memcpy(&s, bytes.data(), sizeof(s));
    DeleteFileA(path.c_str());
    return s;
}

// Logical position of a graph value (the mapping's logical units).
inline POINT LogicalOf(const GraphSettingsFile& s, float x, float y)
{
    return {ValueToPixel(s.plotRight, s.plotLeft, s.xMin, s.xMax, x),
            ValueToPixel(s.plotBottom, s.plotTop, s.yMin, s.yMax, y)};
}

// Device position of a logical point under the stored mapping (extents 1:1
// in x, 1:-1 in y).
inline POINT DeviceOfLogical(const GraphSettingsFile& s, POINT l)
{
    return {l.x - s.windowOrgX + s.viewportOrgX, -(l.y - s.windowOrgY) + s.viewportOrgY};
}

inline POINT DeviceOf(const GraphSettingsFile& s, float x, float y)
{
    return DeviceOfLogical(s, LogicalOf(s, x, y));
}

// Title buffers of the field size with guard bytes behind them.
struct GuardedTitle {
    char text[80];
    char guard[16];
    GuardedTitle() { std::memset(this, 0x5A, sizeof(*this)); }
    bool GuardIntact() const
    {
        for (char c : guard)
            if (c != 0x5A) return false;
        return true;
    }
};

// What a metafile recorded: texts with their reference points and
// alignment, lines with the pen they were drawn with, rectangles, and the
// mapping records.
struct EmfLog {
    struct Text {
        std::string text;
        POINT at;
        UINT align;
    };
    struct Segment {
        POINT a, b;
        UINT penStyle;  // PS_SOLID, PS_DOT, ...; 0xFFFF for a stock pen
        COLORREF colour;
    };
    std::vector<Text> texts;
    std::vector<Segment> lines;
    std::vector<RECT> rects;
    std::vector<POINT> windowOrgs, viewportOrgs;
    int saves = 0, restores = 0;

    const Text* Find(const std::string& t) const
    {
        for (const Text& x : texts)
            if (x.text == t) return &x;
        return nullptr;
    }
};

// Parses the records of an enhanced metafile directly from its bytes.
inline EmfLog ReadEmf(HENHMETAFILE emf)
{
    EmfLog log;
    UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<uint8_t> b(size);
    GetEnhMetaFileBits(emf, size, b.data());
    struct Pen {
        UINT style;
        COLORREF colour;
    };
    std::vector<std::pair<DWORD, Pen>> pens;
    struct State {
        Pen pen;
        UINT align;
    };
    State cur = {{0xFFFF, 0}, 0};
    std::vector<State> stack;
    POINT pos = {0, 0};
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    auto i32 = [&](size_t at) { return static_cast<LONG>(u32(at)); };
    for (size_t at = 0; at + 8 <= b.size();) {
        uint32_t type = u32(at), len = u32(at + 4);
        if (len < 8 || at + len > b.size()) break;
        switch (type) {
        case EMR_SETWINDOWORGEX: log.windowOrgs.push_back({i32(at + 8), i32(at + 12)}); break;
        case EMR_SETVIEWPORTORGEX: log.viewportOrgs.push_back({i32(at + 8), i32(at + 12)}); break;
        case EMR_SETTEXTALIGN: cur.align = u32(at + 8); break;
        case EMR_SAVEDC: stack.push_back(cur); ++log.saves; break;
        case EMR_RESTOREDC:
            ++log.restores;
            if (!stack.empty()) {
                cur = stack.back();
                stack.pop_back();
            }
            break;
        case EMR_CREATEPEN:
            pens.push_back({u32(at + 8), {u32(at + 12) & PS_STYLE_MASK, u32(at + 24)}});
            break;
        case EMR_EXTCREATEPEN:
            pens.push_back({u32(at + 8), {u32(at + 28) & PS_STYLE_MASK, u32(at + 40)}});
            break;
        case EMR_SELECTOBJECT: {
            DWORD ih = u32(at + 8);
            for (auto& p : pens)
                if (p.first == ih) cur.pen = p.second;
            if (ih & 0x80000000u) {
                DWORD stock = ih & 0x7FFFFFFFu;
                if (stock == BLACK_PEN || stock == WHITE_PEN || stock == NULL_PEN || stock == DC_PEN)
                    cur.pen = {0xFFFF, 0};
            }
            break;
        }
        case EMR_MOVETOEX: pos = {i32(at + 8), i32(at + 12)}; break;
        case EMR_LINETO: {
            POINT to = {i32(at + 8), i32(at + 12)};
            log.lines.push_back({pos, to, cur.pen.style, cur.pen.colour});
            pos = to;
            break;
        }
        case EMR_RECTANGLE: log.rects.push_back({i32(at + 8), i32(at + 12), i32(at + 16), i32(at + 20)}); break;
        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA: {
            // EMR, rclBounds, iGraphicsMode, exScale, eyScale, then EMRTEXT.
            size_t t = at + 8 + 16 + 12;
            POINT ref = {i32(t), i32(t + 4)};
            uint32_t n = u32(t + 8), off = u32(t + 12);
            std::string s;
            for (uint32_t k = 0; k < n; ++k) {
                size_t c = at + off + (type == EMR_EXTTEXTOUTW ? 2 * k : k);
                if (c >= at + len) break;
                s += static_cast<char>(b[c]);
            }
            log.texts.push_back({s, ref, cur.align});
            break;
        }
        default: break;
        }
        at += len;
    }
    return log;
}

// Records what draw does on a metafile DC that takes its text metrics from
// the screen, with the window's client rectangle as the frame.
template <class Fn>
EmfLog RecordEmf(Fn draw, TEXTMETRICA* tm = nullptr)
{
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    // A metafile DC has text metrics once a font is selected into it.
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    if (tm) {
        EXPECT_TRUE(GetTextMetricsA(dc, tm));
    }
    draw(dc);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    EmfLog log = ReadEmf(emf);
    DeleteEnhMetaFile(emf);
    return log;
}
