// The four graph dialogs in their modal loops: what they show, applying and
// cancelling; and a program without the resource library beside it.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CcGraph.h"
#include "FileBytes.h"
#include "GraphDialogIds.h"
#include "ImageTestUtil.h"
#include "ModalDriver.h"
#include "SourcePlugin.h"

namespace {

bool Checked(HWND dlg, int id)
{
    return IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

std::string ClassOf(HWND dlg, int id)
{
    char cls[32] = {};
    GetClassNameA(GetDlgItem(dlg, id), cls, sizeof(cls));
    return cls;
}

// Runs one dialog of g with action driving it; the dialog must have opened.
template <class Run>
void Drive(Run run, std::function<void(HWND)> action)
{
    host::Watchdog watchdog(30000, "graph dialog");
    ModalDriver driver(std::move(action));
    EXPECT_EQ(CC_OK, run());
    EXPECT_TRUE(driver.Fired());
}

std::string ExeFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// Runs a program with its current folder set; its exit code, or -1.
DWORD RunProgram(const std::string& exe, const std::string& args, const std::string& folder)
{
    std::string cmd = "\"" + exe + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return static_cast<DWORD>(-1);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 9);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

TEST(GraphDialogs, TitlesShowApplyAndCancel)
{
    CcGraph g;
    std::vector<std::string> shown;
    Drive([&] { return g.DoTitleDialog(); },
          [&](HWND dlg) {
              EXPECT_EQ("Edit", ClassOf(dlg, IDC_TITLE_GRAPH));
              for (int id : {IDC_TITLE_GRAPH, IDC_TITLE_X, IDC_TITLE_Y}) shown.push_back(ModalDriver::ControlText(dlg, id));
              ModalDriver::SetControlText(dlg, IDC_TITLE_GRAPH, std::string(50, 'g'));
              ModalDriver::SetControlText(dlg, IDC_TITLE_X, "Time in seconds since start");
              ModalDriver::SetControlText(dlg, IDC_TITLE_Y, "Volts");
              ModalDriver::PressButton(dlg, IDC_TITLE_APPLY);
          });
    EXPECT_EQ((std::vector<std::string>{"Title of Graph", "X Axis", "Y Axis"}), shown);
    char t[80], x[80], y[80];
    g.GetTitles(t, x, y);
    // 39 characters of the graph title and 19 of each axis title are read.
    EXPECT_EQ(std::string(39, 'g'), t);
    EXPECT_STREQ("Time in seconds sin", x);
    EXPECT_STREQ("Volts", y);
}

TEST(GraphDialogs, AxesShowApplyAndCorrect)
{
    BoxRecorder boxes;
    CcGraph g;
    std::vector<std::string> shown;
    const int ids[] = {IDC_AXES_XMIN, IDC_AXES_XMAX, IDC_AXES_YMIN, IDC_AXES_YMAX,
                       IDC_AXES_XEXPONENT, IDC_AXES_XPRECISION, IDC_AXES_YEXPONENT, IDC_AXES_YPRECISION};
    Drive([&] { return g.DoXYMinMaxDialog(); },
          [&](HWND dlg) {
              for (int id : ids) shown.push_back(ModalDriver::ControlText(dlg, id));
              const char* typed[] = {"-50", "not a number", "1e2", "900.5", "1", "3", "-1", "9"};
              for (int i = 0; i < 8; ++i) ModalDriver::SetControlText(dlg, ids[i], typed[i]);
              ModalDriver::PressButton(dlg, IDC_AXES_APPLY);
          });
    EXPECT_EQ((std::vector<std::string>{"0.000000", "500.000000", "0.000000", "500.000000", "0", "2", "0", "2"}),
              shown);
    float xmin, xmax, ymin, ymax;
    int xe, xp, ye, yp;
    g.GetAxes(&xmin, &xmax, &ymin, &ymax, &xe, &xp, &ye, &yp);
    EXPECT_EQ(-50.0f, xmin);
    EXPECT_EQ(500.0f, xmax);  // the field that does not parse keeps its value
    EXPECT_EQ(100.0f, ymin);
    EXPECT_EQ(900.5f, ymax);
    EXPECT_EQ(1, xe);
    EXPECT_EQ(3, xp);
    EXPECT_EQ(-1, ye);
    EXPECT_EQ(2, yp);  // 9 is corrected, with its message
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("A Maximum Precision of 5 is allowed.\n\nPrecision will be set to default.", boxes.Boxes()[0].text);
    EXPECT_EQ("Error", boxes.Boxes()[0].caption);
}

TEST(GraphDialogs, GridMarkingsShowAndApply)
{
    CcGraph g;
    std::vector<std::string> shown;
    std::vector<bool> checks;
    Drive([&] { return g.DoGridMarkingsDialog(); },
          [&](HWND dlg) {
              for (int id : {IDC_GRID_XMAJOR_COUNT, IDC_GRID_YMAJOR_COUNT, IDC_GRID_XMINOR_COUNT, IDC_GRID_YMINOR_COUNT})
                  shown.push_back(ModalDriver::ControlText(dlg, id));
              for (int id : {IDC_GRID_XMAJOR, IDC_GRID_YMAJOR, IDC_GRID_XMINOR, IDC_GRID_YMINOR})
                  checks.push_back(Checked(dlg, id));
              ModalDriver::SetControlText(dlg, IDC_GRID_XMAJOR_COUNT, "5");
              ModalDriver::SetControlText(dlg, IDC_GRID_YMAJOR_COUNT, "6");
              ModalDriver::SetControlText(dlg, IDC_GRID_XMINOR_COUNT, "x");
              ModalDriver::SetControlText(dlg, IDC_GRID_YMINOR_COUNT, "2");
              CheckDlgButton(dlg, IDC_GRID_XMAJOR, BST_UNCHECKED);
              CheckDlgButton(dlg, IDC_GRID_YMINOR, BST_CHECKED);
              ModalDriver::PressButton(dlg, IDC_GRID_APPLY);
          });
    EXPECT_EQ((std::vector<std::string>{"3", "3", "3", "3"}), shown);
    EXPECT_EQ((std::vector<bool>{true, true, false, false}), checks);
    int v[8];
    g.GetGridMarkings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    EXPECT_EQ((std::vector<int>{5, 6, 3, 2, 0, 1, 0, 1}), std::vector<int>(v, v + 8));
}

TEST(GraphDialogs, LineStyleOfTheSelectedCurve)
{
    struct Case {
        int style, colour;
        int shownStyle, shownColour;  // button ids, 0 for none
        int pickStyle, pickColour;    // buttons marked before apply, 0 for none
        int wantStyle, wantColour;
    } cases[] = {
        {2, 0x00FF00, IDC_LINE_DOT, IDC_LINE_GREEN, IDC_LINE_DASHDOTDOT, IDC_LINE_BLUE, 4, 0xFF0000},
        {4, 0x000000, IDC_LINE_DASHDOTDOT, IDC_LINE_BLACK, 0, 0, 4, 0x000000},
        {5, 0x123456, IDC_LINE_SOLID, 0, 0, 0, 0, 0x123456},   // point marks come back solid
        {0, 0x0000FF, IDC_LINE_SOLID, IDC_LINE_RED, IDC_LINE_DASH, 0, 1, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CcCurve other, curve;
        curve.SetAttributes(c.style, c.colour, 3);
        CcList list;
        list.AddTail(&other);
        list.AddTail(&curve);
        list.Select(1);
        CcGraph g;
        g.SetCurveList(&list);
        int shownStyle = -1, shownColour = -1;
        Drive([&] { return g.DoLineStyleDialog(); },
              [&](HWND dlg) {
                  shownStyle = shownColour = 0;
                  for (int id = IDC_LINE_SOLID; id <= IDC_LINE_DASHDOTDOT; ++id)
                      if (Checked(dlg, id)) shownStyle = id;
                  for (int id = IDC_LINE_RED; id <= IDC_LINE_BLACK; ++id)
                      if (Checked(dlg, id)) shownColour = id;
                  if (c.pickStyle) CheckRadioButton(dlg, IDC_LINE_SOLID, IDC_LINE_DASHDOTDOT, c.pickStyle);
                  if (c.pickColour) CheckRadioButton(dlg, IDC_LINE_RED, IDC_LINE_BLACK, c.pickColour);
                  ModalDriver::PressButton(dlg, IDC_LINE_APPLY);
              });
        EXPECT_EQ(c.shownStyle, shownStyle);
        EXPECT_EQ(c.shownColour, shownColour);
        int style, colour, width;
        curve.GetAttributes(&style, &colour, &width);
        EXPECT_EQ(c.wantStyle, style);
        EXPECT_EQ(c.wantColour, colour);
        EXPECT_EQ(3, width);
        other.GetAttributes(&style, &colour, &width);
        EXPECT_EQ(-1, style) << "only the selected curve changes";
    }
}

TEST(GraphDialogs, LineStyleWithoutASelectedCurveClosesItself)
{
    CcCurve curve;
    CcList list;
    list.AddTail(&curve);
    CcGraph withList, without;
    withList.SetCurveList(&list);  // nothing selected
    for (CcGraph* g : {&without, &withList}) {
        BoxRecorder boxes;
        host::Watchdog watchdog(30000, "line style dialog");
        // The dialog closes before any timer can fire; the driver only stops a
        // dialog that would stay open.
        ModalDriver driver([](HWND dlg) { ModalDriver::PressButton(dlg, IDC_LINE_CANCEL); });
        EXPECT_EQ(CC_OK, g->DoLineStyleDialog());
        EXPECT_FALSE(driver.Fired());
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ("You first need to select a curve", boxes.Boxes()[0].text);
        EXPECT_EQ("Error", boxes.Boxes()[0].caption);
    }
}

TEST(GraphDialogs, CancelAndCloseChangeNothing)
{
    CcCurve curve;
    curve.SetAttributes(1, 0x00FF00, 2);
    CcList list;
    list.AddTail(&curve);
    list.Select(0);
    CcGraph g;
    g.SetCurveList(&list);
    std::string path = TempPath("kv_graph_cancel.gsf");
    ASSERT_EQ(CC_OK, g.SaveSettings(path.c_str()));
    std::vector<uint8_t> before = ReadFileBytes(path);
    struct Case {
        int (CcGraph::*run)();
        int cancel;
        int edit;  // a field changed before cancelling, 0 for none
    } cases[] = {
        {&CcGraph::DoTitleDialog, IDC_TITLE_CANCEL, IDC_TITLE_GRAPH},
        {&CcGraph::DoXYMinMaxDialog, IDC_AXES_CANCEL, IDC_AXES_XMIN},
        {&CcGraph::DoGridMarkingsDialog, IDC_GRID_CANCEL, IDC_GRID_XMAJOR_COUNT},
        {&CcGraph::DoLineStyleDialog, IDC_LINE_CANCEL, 0},
    };
    for (const Case& c : cases) {
        for (bool viaClose : {false, true}) {
            SCOPED_TRACE(c.cancel);
            Drive([&] { return (g.*c.run)(); },
                  [&](HWND dlg) {
                      if (c.edit) ModalDriver::SetControlText(dlg, c.edit, "77");
                      else CheckRadioButton(dlg, IDC_LINE_SOLID, IDC_LINE_DASHDOTDOT, IDC_LINE_DOT);
                      if (viaClose) PostMessageA(dlg, WM_CLOSE, 0, 0);
                      else ModalDriver::PressButton(dlg, c.cancel);
                  });
            ASSERT_EQ(CC_OK, g.SaveSettings(path.c_str()));
            EXPECT_TRUE(before == ReadFileBytes(path));
            int style, colour, width;
            curve.GetAttributes(&style, &colour, &width);
            EXPECT_EQ(1, style);
        }
    }
    DeleteFileA(path.c_str());
}

TEST(GraphDialogs, ResourceLibraryComesOnlyFromTheProgramsFolder)
{
    std::string bin = ExeFolder();
    std::string probe = bin + "graph_resource_probe.exe";
    // Beside the library, all four dialogs open.
    EXPECT_EQ(0u, RunProgram(probe, "present", bin));
    // A copy in a folder without the library, started in a folder that holds
    // one: -1 at once from every dialog, and no window.
    std::string app = TempPath("kv_graph_app"), decoy = TempPath("kv_graph_decoy");
    CreateDirectoryA(app.c_str(), nullptr);
    CreateDirectoryA(decoy.c_str(), nullptr);
    std::string copy = app + "\\graph_resource_probe.exe";
    ASSERT_TRUE(CopyFileA(probe.c_str(), copy.c_str(), FALSE));
    DeleteFileA((app + "\\KV_GRes.dll").c_str());
    ASSERT_TRUE(CopyFileA((bin + "KV_GRes.dll").c_str(), (decoy + "\\KV_GRes.dll").c_str(), FALSE));
    EXPECT_EQ(0u, RunProgram(copy, "absent", decoy));
    DeleteFileA(copy.c_str());
    DeleteFileA((decoy + "\\KV_GRes.dll").c_str());
}
