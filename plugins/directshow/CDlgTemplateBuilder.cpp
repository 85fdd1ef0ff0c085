/*
 * Writes a dialog template piece by piece at the offset m_used of one fixed buffer. Begin must run
 * first, as it allocates the buffer and writes the header; each item is then appended and counted
 * in that header. The first write that does not fit clears m_ok, which makes later writes fail
 * too, so a run of writes needs only one check at its end.
 */
#include "CDlgTemplateBuilder.h"
#include <cstring>
#include <string>

CDlgTemplateBuilder::CDlgTemplateBuilder() : m_buffer(false) {}

CDlgTemplateBuilder::~CDlgTemplateBuilder() { m_buffer.Free(); }

BYTE* CDlgTemplateBuilder::AlignWord(BYTE* p)
{
    return reinterpret_cast<BYTE*>((reinterpret_cast<ULONG_PTR>(p) + 1) & ~static_cast<ULONG_PTR>(1));
}

BYTE* CDlgTemplateBuilder::AlignDword(BYTE* p)
{
    return reinterpret_cast<BYTE*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~static_cast<ULONG_PTR>(3));
}

bool CDlgTemplateBuilder::Align(long to)
{
    BYTE* base = m_buffer.Data();
    BYTE* at = base + m_used;
    // Rounds the address, not the offset, because the dialog manager expects items on DWORD
    // boundaries in memory: 0x1002 becomes 0x1004 for 4 and stays for 2.
    const long used = static_cast<long>((to == 4 ? AlignDword(at) : AlignWord(at)) - base);
    if (used > m_buffer.Size()) return m_ok = false;
    std::memset(base + m_used, 0, static_cast<size_t>(used - m_used));
    m_used = used;
    return m_ok;
}

bool CDlgTemplateBuilder::PutWord(WORD w)
{
    if (!m_ok || m_used + 2 > m_buffer.Size()) return m_ok = false;
    std::memcpy(m_buffer.Data() + m_used, &w, 2);
    m_used += 2;
    return true;
}

bool CDlgTemplateBuilder::PutDword(DWORD d)
{
    return PutWord(LOWORD(d)) && PutWord(HIWORD(d));
}

bool CDlgTemplateBuilder::PutWide(const wchar_t* text, int limit)
{
    int n = 0;
    // The limit includes the terminator: with 50, at most 49 units are copied before the zero. A
    // null text writes the terminator alone.
    for (; text && text[n] && n < limit - 1; ++n)
        if (!PutWord(static_cast<WORD>(text[n]))) return false;
    return PutWord(0);
}

bool CDlgTemplateBuilder::PutText(const char* text, int limit)
{
    std::wstring wide;
    const int len = text ? MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0) : 0;
    // The length counts the terminator, so 1 means an empty text and 0 a null text or a failed
    // conversion.
    if (len > 1) {
        wide.resize(static_cast<size_t>(len));
        MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], len);
    }
    return PutWide(wide.c_str(), limit);
}

int CDlgTemplateBuilder::Begin(short x, short y, short cx, short cy, const char* caption, DWORD style,
                               DWORD exStyle)
{
    m_used = 0;
    m_ok = m_buffer.Allocate(kBufferSize);
    if (!m_ok) return 0;
    // Results go unchecked from here on: header, longest caption and font take about 112 of the
    // 2048 bytes.
    PutDword(style);
    PutDword(exStyle);
    PutWord(0);  // item count
    PutWord(static_cast<WORD>(x));
    PutWord(static_cast<WORD>(y));
    PutWord(static_cast<WORD>(cx));
    PutWord(static_cast<WORD>(cy));
    PutWord(0);  // menu
    PutWord(0);  // window class
    PutText(caption, kMaxCaption);
    Align(2);
    // Point size and font name are written whatever the style, so the caller's style must contain
    // DS_SETFONT; without it the system would read them as the first item.
    PutWord(8);
    PutWide(L"MS Sans Serif", kMaxCaption);
    return 1;
}

int CDlgTemplateBuilder::AddItem(short x, short y, short cx, short cy, const char* text, WORD id,
                                 const wchar_t* className)
{
    if (!m_buffer.Data() || !m_ok) return 0;
    // Taken before the alignment, so undoing a failed item also drops its padding.
    const long start = m_used;
    Align(4);
    PutDword(kItemStyle);
    PutDword(0);
    PutWord(static_cast<WORD>(x));
    PutWord(static_cast<WORD>(y));
    PutWord(static_cast<WORD>(cx));
    PutWord(static_cast<WORD>(cy));
    PutWord(id);
    Align(2);
    if (className) {
        PutWide(className, kMaxItemText);
    } else {
        // 0xFFFF announces a class atom instead of a name; 0x0080 is the predefined button class.
        PutWord(0xFFFF);
        PutWord(0x0080);
    }
    Align(2);
    PutText(text, kMaxItemText);
    Align(2);
    PutWord(0);  // creation data
    if (!m_ok) {
        // No room: the template stays as it was before this item.
        m_used = start;
        m_ok = true;
        return 0;
    }
    DLGTEMPLATE* dlg = reinterpret_cast<DLGTEMPLATE*>(m_buffer.Data());
    // Raised only once the item is complete, so the count never covers a partly written one.
    dlg->cdit = static_cast<WORD>(dlg->cdit + 1);
    return 1;
}

int CDlgTemplateBuilder::AddButton(short x, short y, short cx, short cy, const char* text, WORD id)
{
    return AddItem(x, y, cx, cy, text, id, nullptr);
}

int CDlgTemplateBuilder::AddControl(short x, short y, short cx, short cy, const char* text, WORD id)
{
    return AddItem(x, y, cx, cy, text, id, L"SysTabControl32");
}
