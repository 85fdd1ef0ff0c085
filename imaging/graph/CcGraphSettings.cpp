// The graph settings file and the four graph dialogs, whose templates live in
// the resource library.
#include "CcGraph.h"
#include "CcMessageBox.h"
#include "GraphDialogIds.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void FileMessage(const char* format, const char* path)
{
    char text[MAX_PATH + 64];
    std::snprintf(text, sizeof(text), format, path ? path : "");
    CcMessageBox(GetFocus(), text, "Error...", MB_OK);
}

// Field parsers: false (and out unchanged) when the text holds no number
// that fits.
bool ParseInt(const char* text, int* out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;  // long is 32 bits here
    *out = static_cast<int>(v);
    return true;
}

// Only a finite decimal number is taken: strtof's "nan", "inf" and hex forms
// are refused like numbers beyond the float range.
bool ParseFloat(const char* text, float* out)
{
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(text, &end);
    if (end == text || errno == ERANGE || !std::isfinite(v)) return false;
    for (const char* c = text; c < end; ++c)
        if (!std::strchr(" \t\n\v\f\r+-.0123456789eE", *c)) return false;
    *out = v;
    return true;
}

// Room for the text of any field as shown (19 characters at most).
const size_t kShownSize = 32;

void FormatInt(char (&text)[kShownSize], int value)
{
    std::snprintf(text, sizeof(text), "%d", value);
}

void ShowInt(HWND dlg, int id, int value)
{
    char text[kShownSize];
    FormatInt(text, value);
    SetDlgItemTextA(dlg, id, text);
}

// A limit as text that reads back (19 characters) to the same float: "%f"
// where that holds, else the fewest significant digits that do (nine always
// do).
void FormatFloat(char (&shown)[kShownSize], float value)
{
    const size_t kRead = 19;
    char text[400];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    float back = 0.0f;
    bool exact = std::strlen(text) <= kRead && ParseFloat(text, &back) && back == value;
    for (int digits = 1; !exact && digits <= 9; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        exact = ParseFloat(text, &back) && back == value;
    }
    std::snprintf(shown, sizeof(shown), "%s", text);
}

// The whole text of a field.
std::string FieldText(HWND dlg, int id)
{
    HWND field = GetDlgItem(dlg, id);
    std::string text(static_cast<size_t>(GetWindowTextLengthA(field)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(field, &text[0], static_cast<int>(text.size()))));
    return text;
}

// True when a field no longer holds what it was filled with: typed into
// (the modify flag) or replaced by a program (WM_SETTEXT leaves the flag
// clear).
bool Edited(HWND dlg, int id, const char* shown)
{
    return SendDlgItemMessageA(dlg, id, EM_GETMODIFY, 0, 0) != 0 || FieldText(dlg, id) != shown;
}

// Reads at most 19 characters of a field into value when they parse.
void ReadInt(HWND dlg, int id, int* value)
{
    char text[20] = "";
    GetDlgItemTextA(dlg, id, text, sizeof(text));
    ParseInt(text, value);
}

void ReadFloat(HWND dlg, int id, float* value)
{
    char text[20] = "";
    GetDlgItemTextA(dlg, id, text, sizeof(text));
    ParseFloat(text, value);
}

// What each dialog edits; one dialog of a kind is open at a time.
struct TitleState {
    CcGraph* graph;
    char graphTitle[80], xTitle[80], yTitle[80];
} g_title;

// Fields in the argument order of GetAxes and SetAxes: the four limits, then
// exponents and precisions.
const int kLimitIds[4] = {IDC_AXES_XMIN, IDC_AXES_XMAX, IDC_AXES_YMIN, IDC_AXES_YMAX};
const int kFormatIds[4] = {IDC_AXES_XEXPONENT, IDC_AXES_XPRECISION, IDC_AXES_YEXPONENT, IDC_AXES_YPRECISION};

struct AxesState {
    CcGraph* graph;
    float limits[4];
    int formats[4];
    // The texts the fields were filled with, in the order above.
    char shownLimits[4][kShownSize];
    char shownFormats[4][kShownSize];
} g_axes;

// Fields in the argument order of GetGridMarkings and SetGridMarkings: the
// four counts, then the four grid flags.
const int kCountIds[4] = {IDC_GRID_XMAJOR_COUNT, IDC_GRID_YMAJOR_COUNT, IDC_GRID_XMINOR_COUNT, IDC_GRID_YMINOR_COUNT};
const int kFlagIds[4] = {IDC_GRID_XMAJOR, IDC_GRID_YMAJOR, IDC_GRID_XMINOR, IDC_GRID_YMINOR};

struct GridState {
    CcGraph* graph;
    int counts[4];
    int flags[4];
} g_grid;

struct LineState {
    CcGraph* graph;
    CcCurve* curve;
    int style, colour, width;
} g_line;

struct ColourButton {
    int id;
    int colour;
};
const ColourButton kColourButtons[] = {
    {IDC_LINE_RED, 0x0000FF}, {IDC_LINE_GREEN, 0x00FF00}, {IDC_LINE_BLUE, 0xFF0000}, {IDC_LINE_BLACK, 0x000000}};
const int kStyleButtons[] = {IDC_LINE_SOLID, IDC_LINE_DASH, IDC_LINE_DOT, IDC_LINE_DASHDOT, IDC_LINE_DASHDOTDOT};

// WM_CLOSE, the cancel button and Escape (IDCANCEL from the dialog manager)
// end every dialog.
bool Closes(HWND dlg, UINT msg, WPARAM wp, int cancelId)
{
    if (msg == WM_CLOSE || (msg == WM_COMMAND && (LOWORD(wp) == cancelId || LOWORD(wp) == IDCANCEL))) {
        EndDialog(dlg, 1);
        return true;
    }
    return false;
}

// Any flag but 0 shows checked.
void SetCheck(HWND dlg, int id, int flag)
{
    SendDlgItemMessageA(dlg, id, BM_SETCHECK, flag != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

int GetCheck(HWND dlg, int id)
{
    return LOWORD(SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0));
}

} // namespace

int CcGraph::SaveSettings(const char* path)
{
    const char failed[] = "Can't open file:%s for saving";
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FileMessage(failed, path);
        return CC_ERROR;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file, &m_s, sizeof(m_s), &written, nullptr);
    BOOL closed = CloseHandle(file);
    if (!ok || !closed || written != sizeof(m_s)) {
        FileMessage(failed, path);
        return CC_ERROR;
    }
    return CC_OK;
}

int CcGraph::LoadSettings(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FileMessage("Can't open file:%s for reading", path);
        return CC_ERROR;
    }
    // The fields lie in file order: a short file replaces only those it holds.
    float xMin = m_s.xMin, xMax = m_s.xMax, yMin = m_s.yMin, yMax = m_s.yMax;
    DWORD got = 0;
    ReadFile(file, &m_s, sizeof(m_s), &got, nullptr);
    CloseHandle(file);
    // Limits are taken as SetAxes takes them (without its messages): one
    // that is no finite number keeps the graph's current one, equal ones
    // are set apart.
    TakeLimits(xMin, xMax, m_s.xMin, m_s.xMax);
    TakeLimits(yMin, yMax, m_s.yMin, m_s.yMax);
    m_s.xMin = xMin;
    m_s.xMax = xMax;
    m_s.yMin = yMin;
    m_s.yMax = yMax;
    m_s.xTitle[sizeof(m_s.xTitle) - 1] = '\0';
    m_s.yTitle[sizeof(m_s.yTitle) - 1] = '\0';
    m_s.graphTitle[sizeof(m_s.graphTitle) - 1] = '\0';
    for (CurveStyle& style : m_s.styles) style.name[sizeof(style.name) - 1] = '\0';
    return CC_OK;
}

int CcGraph::RunDialog(const char* templateName, DLGPROC proc)
{
    if (!m_resources) return CC_ERROR;
    INT_PTR result = DialogBoxParamA(m_resources, templateName, GetFocus(), proc, reinterpret_cast<LPARAM>(this));
    return result == -1 ? CC_ERROR : CC_OK;
}

int CcGraph::DoTitleDialog()
{
    return RunDialog("TITLEDLB", TitleDlgProc);
}

int CcGraph::DoXYMinMaxDialog()
{
    return RunDialog("XYMINMAX", XYMinMaxDlgProc);
}

int CcGraph::DoGridMarkingsDialog()
{
    return RunDialog("SETGRIDMARKINGS", GridMarkingsDlgProc);
}

int CcGraph::DoLineStyleDialog()
{
    return RunDialog("LINESTYLEDLB", LineStyleDlgProc);
}

INT_PTR CALLBACK TitleDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_INITDIALOG) {
        g_title.graph = reinterpret_cast<CcGraph*>(lp);
        g_title.graph->GetTitles(g_title.graphTitle, g_title.xTitle, g_title.yTitle);
        SetDlgItemTextA(dlg, IDC_TITLE_GRAPH, g_title.graphTitle);
        SetDlgItemTextA(dlg, IDC_TITLE_X, g_title.xTitle);
        SetDlgItemTextA(dlg, IDC_TITLE_Y, g_title.yTitle);
        return TRUE;
    }
    if (Closes(dlg, msg, wp, IDC_TITLE_CANCEL)) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_TITLE_APPLY) {
        GetDlgItemTextA(dlg, IDC_TITLE_GRAPH, g_title.graphTitle, 40);
        GetDlgItemTextA(dlg, IDC_TITLE_X, g_title.xTitle, 20);
        GetDlgItemTextA(dlg, IDC_TITLE_Y, g_title.yTitle, 20);
        g_title.graph->SetTitles(g_title.graphTitle, g_title.xTitle, g_title.yTitle);
        EndDialog(dlg, 1);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK XYMinMaxDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    float* l = g_axes.limits;
    int* f = g_axes.formats;
    if (msg == WM_INITDIALOG) {
        g_axes.graph = reinterpret_cast<CcGraph*>(lp);
        g_axes.graph->GetAxes(&l[0], &l[1], &l[2], &l[3], &f[0], &f[1], &f[2], &f[3]);
        for (int i = 0; i < 4; ++i) {
            FormatFloat(g_axes.shownLimits[i], l[i]);
            SetDlgItemTextA(dlg, kLimitIds[i], g_axes.shownLimits[i]);
            FormatInt(g_axes.shownFormats[i], f[i]);
            SetDlgItemTextA(dlg, kFormatIds[i], g_axes.shownFormats[i]);
        }
        return TRUE;
    }
    if (Closes(dlg, msg, wp, IDC_AXES_CANCEL)) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_AXES_APPLY) {
        // Only the fields that changed are read: the others keep their
        // values exactly.
        for (int i = 0; i < 4; ++i) {
            if (Edited(dlg, kLimitIds[i], g_axes.shownLimits[i])) ReadFloat(dlg, kLimitIds[i], &l[i]);
            if (Edited(dlg, kFormatIds[i], g_axes.shownFormats[i])) ReadInt(dlg, kFormatIds[i], &f[i]);
        }
        g_axes.graph->SetAxes(l[0], l[1], l[2], l[3], f[0], f[1], f[2], f[3]);
        EndDialog(dlg, 1);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK GridMarkingsDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    int* c = g_grid.counts;
    int* f = g_grid.flags;
    if (msg == WM_INITDIALOG) {
        g_grid.graph = reinterpret_cast<CcGraph*>(lp);
        g_grid.graph->GetGridMarkings(&c[0], &c[1], &c[2], &c[3], &f[0], &f[1], &f[2], &f[3]);
        for (int i = 0; i < 4; ++i) {
            ShowInt(dlg, kCountIds[i], c[i]);
            SetCheck(dlg, kFlagIds[i], f[i]);
        }
        return TRUE;
    }
    if (Closes(dlg, msg, wp, IDC_GRID_CANCEL)) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_GRID_APPLY) {
        for (int i = 0; i < 4; ++i) {
            ReadInt(dlg, kCountIds[i], &c[i]);
            // A flag other than 0 or 1 stays as it is while its box stays checked.
            int checked = GetCheck(dlg, kFlagIds[i]);
            if (checked != (f[i] != 0 ? 1 : 0)) f[i] = checked;
        }
        g_grid.graph->SetGridMarkings(c[0], c[1], c[2], c[3], f[0], f[1], f[2], f[3]);
        EndDialog(dlg, 1);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK LineStyleDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    LineState& l = g_line;
    if (msg == WM_INITDIALOG) {
        l.graph = reinterpret_cast<CcGraph*>(lp);
        l.curve = l.graph->SelectedCurve();
        if (!l.curve) {
            CcMessageBox(dlg, "You first need to select a curve", "Error", MB_OK);
            PostMessageA(dlg, WM_CLOSE, 0, 0);
            return TRUE;
        }
        l.curve->GetAttributes(&l.style, &l.colour, &l.width);
        int styleButton = l.style >= 1 && l.style <= 4 ? kStyleButtons[l.style] : IDC_LINE_SOLID;
        CheckRadioButton(dlg, IDC_LINE_SOLID, IDC_LINE_DASHDOTDOT, styleButton);
        for (const ColourButton& b : kColourButtons)
            if (b.colour == l.colour) CheckRadioButton(dlg, IDC_LINE_RED, IDC_LINE_BLACK, b.id);
        return TRUE;
    }
    if (Closes(dlg, msg, wp, IDC_LINE_CANCEL)) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_LINE_APPLY) {
        if (l.curve) {
            int style = 0, colour = l.colour;
            for (int k = 0; k < 5; ++k)
                if (IsDlgButtonChecked(dlg, kStyleButtons[k]) == BST_CHECKED) style = k;
            for (const ColourButton& b : kColourButtons)
                if (IsDlgButtonChecked(dlg, b.id) == BST_CHECKED) colour = b.colour;
            l.curve->SetAttributes(style, colour, l.width);
        }
        EndDialog(dlg, 1);
        return TRUE;
    }
    return FALSE;
}
