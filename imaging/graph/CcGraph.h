// An x/y graph of curves: framed plot area, axes at a chosen crossing, ticks
// or grid lines, labels, titles; break-point picking and dragging; its
// settings file and four editing dialogs.
#pragma once
#include "CcCurve.h"
#include "CcList.h"
#include "GraphSettingsFile.h"

// Graph value to logical pixel along one axis (truncated toward zero; NaN
// gives pixelMin, results beyond the int range are clamped to it).
int ValueToPixel(int pixelMax, int pixelMin, float valueMin, float valueMax, float v);
// Logical pixel to graph value along one axis.
float PixelToValue(int pixelMax, int pixelMin, float valueMin, float valueMax, int p);

INT_PTR CALLBACK TitleDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK XYMinMaxDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK GridMarkingsDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK LineStyleDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

class CcGraph : public CcObject {
public:
    CcGraph();
    ~CcGraph() override;

    int SetCurveList(CcList* list);

    // A limit that is no finite number keeps the current one; precisions
    // outside 0..5 and equal limits are corrected, each with a message.
    int SetAxes(float xMin, float xMax, float yMin, float yMax, int xExponent, int xPrecision, int yExponent,
                int yPrecision);
    int GetAxes(float* xMin, float* xMax, float* yMin, float* yMax, int* xExponent, int* xPrecision,
                int* yExponent, int* yPrecision) const;
    int SetAxisCrossing(float x, float y);
    int GetAxisCrossing(float* x, float* y) const;
    int SetGridMarkings(int xMajorCount, int yMajorCount, int xMinorCount, int yMinorCount, int xMajorGrid,
                        int yMajorGrid, int xMinorGrid, int yMinorGrid);
    int GetGridMarkings(int* xMajorCount, int* yMajorCount, int* xMinorCount, int* yMinorCount, int* xMajorGrid,
                        int* yMajorGrid, int* xMinorGrid, int* yMinorGrid) const;
    int SetTitles(const char* graphTitle, const char* xTitle, const char* yTitle);
    int GetTitles(char* graphTitle, char* xTitle, char* yTitle) const;

    // Drawing into a window (printing 0) or onto a printer page (printing 1).
    int Draw(HWND wnd, HDC dc, int printing);
    int DrawBPMarks(HWND wnd, HDC dc, int* indexes, int count, int printing);
    int DrawPolyline(HWND wnd, HDC dc, float* points, int count, int printing);

    // Hit tests against the last layout.
    int IsCursorOnOrigin(HDC dc, POINT* point);
    int IsCursorOnBP(HDC dc, POINT* point);
    int IsCursorOnBPX(HDC dc, POINT* point);
    int IsCursorOnBPY(HDC dc, POINT* point);
    int IsCursorOnSelectedBP(HDC dc, POINT* point);

    // Editing.
    int MoveOrigin(POINT* point);
    int CursorToValue(HDC dc, POINT* point, POINT* logical, float values[2]);
    int MoveSelectedBP(HDC dc, POINT* point);
    int SetSelectedBP(float x, float y);
    int GetSelectedBP(float* x, float* y);
    int ShowCurveInfo();

    // Settings file and dialogs.
    int SaveSettings(const char* path);
    int LoadSettings(const char* path);
    int DoTitleDialog();
    int DoXYMinMaxDialog();
    int DoGridMarkingsDialog();
    int DoLineStyleDialog();

private:
    friend INT_PTR CALLBACK LineStyleDlgProc(HWND, UINT, WPARAM, LPARAM);

    // Takes new limits of one axis into min and max: a limit that is no
    // finite number keeps the current one, and limits that come out equal
    // are set apart (true then).
    static bool TakeLimits(float& min, float& max, float newMin, float newMax);
    // Which of the hit tests' distance rules applies.
    enum HitRule { kHitBoth, kHitX, kHitY };

    // Sets the map mode, computes the plot rectangle and origins from the
    // frame and the DC's text metrics (returned), and puts the mapping on.
    void Layout(HWND wnd, HDC dc, int printing, TEXTMETRICA* tm);
    // Puts the mapping of the last layout on the DC.
    void ApplyMapping(HDC dc) const;
    // The logical point of a device point under the last layout.
    POINT DeviceToLogical(HDC dc, const POINT& device) const;
    int PixelX(float v) const;
    int PixelY(float v) const;
    void DrawAxesAndTitles(HDC dc, const TEXTMETRICA& tm);
    void DrawTicks(HDC dc, const TEXTMETRICA& tm, bool yAxis, HPEN solid, HPEN dotted);
    void DrawCurves(HDC dc);
    // The selected curve of the list, or NULL.
    CcCurve* SelectedCurve() const;
    void ClipToPlot(HDC dc) const;
    // Lays out, clips to the plot and runs draw, leaving the DC as it was.
    template <class DrawFn>
    void InPlot(HWND wnd, HDC dc, int printing, DrawFn draw);
    int HitTest(HDC dc, POINT* point, HitRule rule);
    // The list's selected curve when the selected break point indexes one of
    // its points, else NULL.
    CcCurve* SelectedPointCurve() const;
    int RunDialog(const char* templateName, DLGPROC proc);

    GraphSettingsFile m_s;
    CcCurve* m_currentCurve;
    int m_selectedBP;
    int m_selectedCurve;
    HMODULE m_resources;
    CcList* m_curves;
    // Width and height of the frame of the last layout (bounds the marks).
    int m_frameWidth;
    int m_frameHeight;
};
