// Builds a dialog template (DLGTEMPLATE followed by its DLGITEMTEMPLATE items)
// in a fixed buffer: the frame's dialog with its buttons and tab control.
// Texts longer than the limits are cut; nothing is written past the buffer.
#pragma once
#include <windows.h>
#include "CSampleBuffer.h"

class CDlgTemplateBuilder {
public:
    static constexpr long kBufferSize = 2048;
    static constexpr int kMaxCaption = 30;   // UTF-16 units with the terminator
    static constexpr int kMaxItemText = 50;  // UTF-16 units with the terminator

    CDlgTemplateBuilder();
    virtual ~CDlgTemplateBuilder();
    CDlgTemplateBuilder(const CDlgTemplateBuilder&) = delete;
    CDlgTemplateBuilder& operator=(const CDlgTemplateBuilder&) = delete;

    // (Re)starts the template with its header, caption and the 8 point
    // "MS Sans Serif" font; 0 when there is no buffer.
    int Begin(short x, short y, short cx, short cy, const char* caption, DWORD style, DWORD exStyle);
    // Appends a button item; 0 when there is no buffer or no room.
    int AddButton(short x, short y, short cx, short cy, const char* text, WORD id);
    // Appends a tab control item; 0 when there is no buffer or no room.
    int AddControl(short x, short y, short cx, short cy, const char* text, WORD id);

    const DLGTEMPLATE* GetTemplate() const { return reinterpret_cast<const DLGTEMPLATE*>(m_buffer.Data()); }
    long Used() const { return m_used; }

    static BYTE* AlignWord(BYTE* p);
    static BYTE* AlignDword(BYTE* p);

private:
    static const DWORD kItemStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    int AddItem(short x, short y, short cx, short cy, const char* text, WORD id, const wchar_t* className);
    // Writers at the write offset; false when the buffer has no room.
    bool Align(long to);
    bool PutWord(WORD w);
    bool PutDword(DWORD d);
    // The text in UTF-16 with its terminator, at most limit units.
    bool PutText(const char* text, int limit);
    bool PutWide(const wchar_t* text, int limit);

    CSampleBuffer m_buffer;
    long m_used = 0;
    bool m_ok = false;
};
