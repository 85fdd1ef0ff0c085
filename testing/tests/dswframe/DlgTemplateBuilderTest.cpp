// The in-memory dialog template: every field of the frame's template read
// back by offset, the same template read by the system's own dialog code,
// and over-long texts cut with their terminator.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include "CDlgTemplateBuilder.h"

namespace {

// Reads little-endian words and UTF-16 texts at an offset.
struct Reader {
    const BYTE* base;
    size_t at = 0;
    // Each byte is promoted to int before the shift, so the high byte lands in bits 8 to 15
    // whatever the host's own byte order. There is no bounds check: at must stay inside the
    // template.
    WORD Word()
    {
        WORD w = static_cast<WORD>(base[at] | base[at + 1] << 8);
        at += 2;
        return w;
    }
    DWORD Dword()
    {
        // The low word is read in a statement of its own because the operands of | have no fixed
        // evaluation order, and both reads move at.
        DWORD lo = Word();
        return lo | static_cast<DWORD>(Word()) << 16;
    }
    std::wstring Text()
    {
        std::wstring s;
        // The terminator is consumed too, so at ends just behind the text; an empty text still
        // takes two bytes.
        for (WORD w; (w = Word()) != 0;) s += static_cast<wchar_t>(w);
        return s;
    }
    // Rounds at up to a multiple of n and leaves a multiple alone: with n = 4, 118 becomes (118 +
    // 3) / 4 * 4 = 120, while 88 stays 88. The offset counts from base, not from the memory
    // address.
    void Align(size_t n) { at = (at + n - 1) / n * n; }
};

struct Item {
    WORD id;
    short x, y, cx, cy;
    const char* text;
    bool tab;
};

INT_PTR CALLBACK NoHandler(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

const DWORD kFrameStyle = 0x94C808C0;
const DWORD kItemStyle = 0x50010000;

// The frame's template for a page of w by h dialog units.
void BuildFrame(CDlgTemplateBuilder& b, short w, short h, const Item (&items)[4])
{
    // A failed ASSERT_EQ returns from the enclosing function, which is why this helper must return
    // void.
    ASSERT_EQ(b.Begin(0, 0, static_cast<short>(w + 120), static_cast<short>(h + 106), "Camera Properties",
                      kFrameStyle, 0), 1);
    for (const Item& i : items) {
        // ASSERT_EQ holds an if/else of its own; googletest guards it so that the else below still
        // belongs to i.tab.
        if (i.tab) ASSERT_EQ(b.AddControl(i.x, i.y, i.cx, i.cy, i.text, i.id), 1);
        else ASSERT_EQ(b.AddButton(i.x, i.y, i.cx, i.cy, i.text, i.id), 1);
    }
}

}  // namespace

TEST(DlgTemplateBuilder, FrameTemplateFieldByField)
{
    const short w = 223, h = 212;
    // Dialog units for a 223 by 212 page: the frame is 343 by 318, and the buttons start at x =
    // 178, 233 and 288, each 50 wide. The last ends at 338, which leaves 5 units to the frame's
    // edge.
    const Item items[4] = {
        {100, static_cast<short>(w - 45), static_cast<short>(h + 87), 50, 14, "OK", false},
        {102, static_cast<short>(w + 10), static_cast<short>(h + 87), 50, 14, "Cancel", false},
        {101, static_cast<short>(w + 65), static_cast<short>(h + 87), 50, 14, "Apply", false},
        {103, 5, 5, static_cast<short>(w + 110), static_cast<short>(h + 77), "TabCtrl", true},
    };
    CDlgTemplateBuilder b;
    BuildFrame(b, w, h, items);
    // Header, menu and class take 22 bytes, the caption 36, the point size 2 and the typeface 28,
    // which makes 88. The items then end at 118, 158, 196 and 264, each starting on a multiple of
    // four.
    EXPECT_EQ(b.Used(), 264);

    Reader r{reinterpret_cast<const BYTE*>(b.GetTemplate())};
    EXPECT_EQ(r.Dword(), kFrameStyle);
    EXPECT_EQ(r.Dword(), 0u);
    EXPECT_EQ(r.Word(), 4);
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Word(), 0);
    EXPECT_EQ(r.Word(), w + 120);
    EXPECT_EQ(r.Word(), h + 106);
    EXPECT_EQ(r.Word(), 0);  // menu
    EXPECT_EQ(r.Word(), 0);  // class
    EXPECT_EQ(r.Text(), L"Camera Properties");
    r.Align(2);
    // BuildFrame passes no font, so the size and the typeface are the builder's own.
    EXPECT_EQ(r.Word(), 8);
    EXPECT_EQ(r.Text(), L"MS Sans Serif");
    for (const Item& i : items) {
        SCOPED_TRACE(i.text);
        r.Align(4);
        EXPECT_EQ(r.Dword(), kItemStyle);
        EXPECT_EQ(r.Dword(), 0u);
        EXPECT_EQ(static_cast<short>(r.Word()), i.x);
        EXPECT_EQ(static_cast<short>(r.Word()), i.y);
        EXPECT_EQ(static_cast<short>(r.Word()), i.cx);
        EXPECT_EQ(static_cast<short>(r.Word()), i.cy);
        EXPECT_EQ(r.Word(), i.id);
        r.Align(2);
        if (i.tab) {
            EXPECT_EQ(r.Text(), L"SysTabControl32");
        } else {
            // A button's class is two words, the 0xFFFF marker and an ordinal, where the tab
            // control carries its class name as text.
            EXPECT_EQ(r.Word(), 0xFFFF);
            EXPECT_EQ(r.Word(), 0x0080);
        }
        r.Align(2);
        const std::string text(i.text);
        EXPECT_EQ(r.Text(), std::wstring(text.begin(), text.end()));
        r.Align(2);
        EXPECT_EQ(r.Word(), 0);
    }
    // The reader must stop exactly where Used() does, so nothing trails the last item.
    EXPECT_EQ(r.at, 264u);
}

TEST(DlgTemplateBuilder, SystemCreatesTheDialog)
{
    // Buttons only: the system's own template reader places them as written.
    CDlgTemplateBuilder b;
    // DS_SETFONT tells the system that a point size and a typeface follow the caption; without it
    // those bytes would be read as the first item.
    ASSERT_EQ(b.Begin(0, 0, 200, 100, "Frame", WS_POPUP | DS_SETFONT, 0), 1);
    ASSERT_EQ(b.AddButton(10, 20, 50, 14, "OK", 100), 1);
    ASSERT_EQ(b.AddButton(70, 20, 50, 14, "Cancel", 102), 1);
    HWND dlg = CreateDialogIndirectParamA(nullptr, b.GetTemplate(), nullptr, NoHandler, 0);
    ASSERT_NE(dlg, nullptr);
    char text[64] = {};
    GetWindowTextA(dlg, text, sizeof(text));
    EXPECT_STREQ(text, "Frame");
    const struct { int id; const char* text; RECT units; } expect[] = {
        {100, "OK", {10, 20, 60, 34}},
        {102, "Cancel", {70, 20, 120, 34}},
    };
    for (const auto& e : expect) {
        HWND item = GetDlgItem(dlg, e.id);
        ASSERT_NE(item, nullptr) << e.id;
        GetWindowTextA(item, text, sizeof(text));
        EXPECT_STREQ(text, e.text);
        // Position and size are converted separately, as the system places items.
        RECT want = {e.units.left, e.units.top, e.units.right - e.units.left, e.units.bottom - e.units.top}, got;
        // The pixel size of a dialog unit depends on the dialog's font, so the expected values
        // have to come from this dialog.
        MapDialogRect(dlg, &want);
        // Rounding makes the order matter: at 7 pixels per 4 units, 10 and 50 become 18 and 88,
        // together 106, while 60 converted at once gives 105.
        want.right += want.left;
        want.bottom += want.top;
        GetWindowRect(item, &got);
        // A RECT is passed as its two corner points, turned from screen to client coordinates to
        // match want.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right, want.right);
        EXPECT_EQ(got.bottom, want.bottom);
    }
    DestroyWindow(dlg);
}

TEST(DlgTemplateBuilder, LongTextsAreCutAndTheBufferIsNeverOverrun)
{
    CDlgTemplateBuilder b;
    const std::string longCaption(100, 'c'), longText(200, 't');
    ASSERT_EQ(b.Begin(0, 0, 10, 10, longCaption.c_str(), WS_POPUP, 0), 1);
    ASSERT_EQ(b.AddButton(0, 0, 10, 10, longText.c_str(), 1), 1);
    Reader r{reinterpret_cast<const BYTE*>(b.GetTemplate())};
    // Skips the 18-byte header and the empty menu and class words.
    r.at = 22;
    EXPECT_EQ(r.Text(), std::wstring(29, L'c'));
    r.Align(2);
    r.Word();
    r.Text();
    r.Align(4);
    // Skips the item's two style DWORDs, four coordinates and id: 8 + 8 + 2 bytes.
    r.at += 18;
    r.Align(2);
    r.at += 4;
    EXPECT_EQ(r.Text(), std::wstring(49, L't'));

    // Items until the 2048 bytes are full: the last ones are refused, the
    // count stays that of the items written.
    int added = 1;
    while (b.AddButton(0, 0, 10, 10, longText.c_str(), 2)) ++added;
    EXPECT_LE(b.Used(), CDlgTemplateBuilder::kBufferSize);
    // Each of these buttons takes 18 + 4 + 100 + 2 = 124 bytes, so a builder that refuses only
    // what no longer fits stops with fewer than 124 free; 140 leaves some slack.
    EXPECT_GT(b.Used(), CDlgTemplateBuilder::kBufferSize - 140);
    EXPECT_EQ(reinterpret_cast<const DLGTEMPLATE*>(b.GetTemplate())->cdit, added);
    EXPECT_EQ(b.AddControl(0, 0, 10, 10, longText.c_str(), 3), 0);
}
