// The graph settings file and the four graph dialogs, whose templates live in
// the resource library.
#include "CcGraph.h"
#include "CcMessageBox.h"
#include "GraphDialogIds.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool ParseFloat(const char* text, float* out)
{
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(text, &end);
    if (end == text || errno == ERANGE) return false;
    *out = v;
    return true;
}

void ShowInt(HWND dlg, int id, int value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%d", value);
    SetDlgItemTextA(dlg, id, text);
}

void ShowFloat(HWND dlg, int id, float value)
{
    char text[400];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    SetDlgItemTextA(dlg, id, text);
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

struct AxesState {
    CcGraph* graph;
    float xMin, xMax, yMin, yMax;
    int xExponent, xPrecision, yExponent, yPrecision;
} g_axes;

struct GridState {
    CcGraph* graph;
    int xMajorCount, yMajorCount, xMinorCount, yMinorCount;
    int xMajorGrid, yMajorGrid, xMinorGrid, yMinorGrid;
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

// WM_CLOSE and the cancel button end every dialog.
bool Closes(HWND dlg, UINT msg, WPARAM wp, int cancelId)
{
    if (msg == WM_CLOSE || (msg == WM_COMMAND && LOWORD(wp) == cancelId)) {
        EndDialog(dlg, 1);
        return true;
    }
    return false;
}

void SetCheck(HWND dlg, int id, int flag)
{
    SendDlgItemMessageA(dlg, id, BM_SETCHECK, flag == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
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
    DWORD got = 0;
    ReadFile(file, &m_s, sizeof(m_s), &got, nullptr);
    CloseHandle(file);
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
    AxesState& a = g_axes;
    if (msg == WM_INITDIALOG) {
        a.graph = reinterpret_cast<CcGraph*>(lp);
        a.graph->GetAxes(&a.xMin, &a.xMax, &a.yMin, &a.yMax, &a.xExponent, &a.xPrecision, &a.yExponent,
                         &a.yPrecision);
        ShowFloat(dlg, IDC_AXES_XMIN, a.xMin);
        ShowFloat(dlg, IDC_AXES_XMAX, a.xMax);
        ShowFloat(dlg, IDC_AXES_YMIN, a.yMin);
        ShowFloat(dlg, IDC_AXES_YMAX, a.yMax);
        ShowInt(dlg, IDC_AXES_XEXPONENT, a.xExponent);
        ShowInt(dlg, IDC_AXES_XPRECISION, a.xPrecision);
        ShowInt(dlg, IDC_AXES_YEXPONENT, a.yExponent);
        ShowInt(dlg, IDC_AXES_YPRECISION, a.yPrecision);
        return TRUE;
    }
    if (Closes(dlg, msg, wp, IDC_AXES_CANCEL)) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_AXES_APPLY) {
        ReadFloat(dlg, IDC_AXES_XMIN, &a.xMin);
        ReadFloat(dlg, IDC_AXES_XMAX, &a.xMax);
        ReadFloat(dlg, IDC_AXES_YMIN, &a.yMin);
        ReadFloat(dlg, IDC_AXES_YMAX, &a.yMax);
        ReadInt(dlg, IDC_AXES_XEXPONENT, &a.xExponent);
        ReadInt(dlg, IDC_AXES_XPRECISION, &a.xPrecision);
        ReadInt(dlg, IDC_AXES_YEXPONENT, &a.yExponent);
        ReadInt(dlg, IDC_AXES_YPRECISION, &a.yPrecision);
        a.graph->SetAxes(a.xMin, a.xMax, a.yMin, a.yMax, a.xExponent, a.xPrecision, a.yExponent, a.yPrecision);
        EndDialog(dlg, 1);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK GridMarkingsDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    GridState& g = g_grid;
    if (msg == WM_INITDIALOG) {
        g.graph = reinterpret_cast<CcGraph*>(lp);
        g.graph->GetGridMarkings(&g.xMajorCount, &g.yMajorCount, &g.xMinorCount, &g.yMinorCount, &g.xMajorGrid,
                                 &g.yMajorGrid, &g.xMinorGrid, &g.yMinorGrid);
        ShowInt(dlg, IDC_GRID_XMAJOR_COUNT, g.xMajorCount);
        ShowInt(dlg, IDC_GRID_YMAJOR_COUNT, g.yMajorCount);
        ShowInt(dlg, IDC_GRID_XMINOR_COUNT, g.xMinorCount);
        ShowInt(dlg, IDC_GRID_YMINOR_COUNT, g.yMinorCount);
        SetCheck(dlg, IDC_GRID_XMAJOR, g.xMajorGrid);
        SetCheck(dlg, IDC_GRID_YMAJOR, g.yMajorGrid);
        SetCheck(dlg, IDC_GRID_XMINOR, g.xMinorGrid);
        SetCheck(dlg, IDC_GRID_YMINOR, g.yMinorGrid);
        return TRUE;
    }
    if (Closes(dlg, msg, wp, IDC_GRID_CANCEL)) return TRUE;
    if (msg == WM_COMMAND && LOWORD(wp) == IDC_GRID_APPLY) {
        ReadInt(dlg, IDC_GRID_XMAJOR_COUNT, &g.xMajorCount);
        ReadInt(dlg, IDC_GRID_YMAJOR_COUNT, &g.yMajorCount);
        ReadInt(dlg, IDC_GRID_XMINOR_COUNT, &g.xMinorCount);
        ReadInt(dlg, IDC_GRID_YMINOR_COUNT, &g.yMinorCount);
        g.graph->SetGridMarkings(g.xMajorCount, g.yMajorCount, g.xMinorCount, g.yMinorCount,
                                 GetCheck(dlg, IDC_GRID_XMAJOR), GetCheck(dlg, IDC_GRID_YMAJOR),
                                 GetCheck(dlg, IDC_GRID_XMINOR), GetCheck(dlg, IDC_GRID_YMINOR));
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
