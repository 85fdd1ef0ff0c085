// A frame-grabber control's configuration: the values of the properties its
// plug-in names in a table, plus a few keys of the plug-in, kept as an
// ordered map, read from and written back to the control through IDispatch,
// and stored as a ControlConfigFile text.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <oaidl.h>
#include "CConfigTree.h"
#include "ControlPropertyTable.h"
#include "ControlConfigFile.h"

class CControlConfig {
public:
    CControlConfig() = default;
    virtual ~CControlConfig() = default;
    CControlConfig(const CControlConfig&) = delete;
    CControlConfig& operator=(const CControlConfig&) = delete;

    // Inserts a new number entry; false only when memory runs out.
    bool SetInt(const wchar_t* key, long value);
    // The value of key as a 32-bit number (true/false give -1/0, other types
    // converted); false when the key is missing or its value is no number.
    bool GetInt(const wchar_t* key, long* value) const;
    // Text keys of the plug-in: the entry's value becomes a copy of text, or
    // a new entry is inserted. False for a null text or when memory runs out.
    bool SetAuthorName(const wchar_t* text) { return SetText(L"AuthorName", text); }
    bool SetDescription(const wchar_t* text) { return SetText(L"Description", text); }
    bool SetBoardType(const wchar_t* text) { return SetText(L"BoardType", text); }
    // The value of the first entry of key, or null.
    const VARIANT* Find(const wchar_t* key) const;

    // Reads every property of table from control; a property that cannot be
    // read is passed over. False for a null control or table, or when memory
    // runs out.
    bool ReadFromControl(IDispatch* control, const ControlPropertyRow* table);
    // Writes the values present back to control in the table's order, except
    // the rows to skip; refused values are left to the control.
    bool RestoreToControl(IDispatch* control, const ControlPropertyRow* table) const;

    // Writes the text; false for a null stream, a failed or short write, or a
    // line longer than the line buffer. A text value is written with each
    // double quote as a single quote and each CR or LF as a space: the
    // reader would end the value there and take the rest as further entries.
    bool Save(IStream* stream) const;
    // Replaces the map with the text read from the stream's current position
    // to its end (where the stream is left); false for a stream with nothing
    // left there or more than the file can be, or whose size is unknown.
    bool Load(IStream* stream);
    // Parses text (size bytes, overwritten while parsing; the last byte is
    // taken as the writer's final line end) into the map.
    bool Parse(char* text, int size);

    const CConfigTree& Tree() const { return m_tree; }

private:
    bool SetText(const wchar_t* key, const wchar_t* text);
    // The line of one entry into line (ControlConfigFile::LINE_BUFFER bytes):
    // its length, 0 for a value left out of the text, -1 when the line does
    // not fit.
    static int FormatLine(const CConfigTree::Entry& entry, char* line);

    CConfigTree m_tree;
};
