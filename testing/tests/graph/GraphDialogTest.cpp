// The four graph dialogs in their modal loops: what they show, applying and
// cancelling; and a program without the resource library beside it.
#include <gtest/gtest.h>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "CcGraph.h"
#include "FileBytes.h"
#include "GraphDialogIds.h"
#include "GraphDialogProbe.h"
#include "ImageTestUtil.h"
#include "ModalDriver.h"
#include "SourcePlugin.h"

namespace {

// Reads the state the control shows, not the graph's value, so it can be used only while the
// dialog is open.
bool Checked(HWND dlg, int id)
{
    return IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

// For a missing control GetClassNameA fails, and the zeroed buffer comes back as an empty string.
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
    // run() blocks in the dialog's modal loop, so action has to end the dialog itself, by a
    // button, WM_CLOSE or Escape. The check of Fired() catches a run that returned without action
    // having been called.
    host::Watchdog watchdog(30000, "graph dialog");
    ModalDriver driver(std::move(action));
    EXPECT_EQ(CC_OK, run());
    EXPECT_TRUE(driver.Fired());
}

// Types text into an edit control as a user does (replacing what it held),
// so that the control counts as changed; SetDlgItemText does not.
void TypeText(HWND dlg, int id, const std::string& text)
{
    // The selection 0 to -1 covers the whole text and the backspace deletes it, so an empty text
    // leaves an empty field. The cast to unsigned char keeps a byte above 0x7F from being
    // sign-extended into the message parameter.
    HWND edit = GetDlgItem(dlg, id);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, WM_CHAR, '\b', 0);
    for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
}

// The same order as Limits and GetAxes: four limits, then exponent and precision of x, then those
// of y.
const int kAxesIds[] = {IDC_AXES_XMIN, IDC_AXES_XMAX, IDC_AXES_YMIN, IDC_AXES_YMAX,
                        IDC_AXES_XEXPONENT, IDC_AXES_XPRECISION, IDC_AXES_YEXPONENT, IDC_AXES_YPRECISION};

// One graph's axis settings as a plain aggregate, so that a test case can write them as a single
// braced list, for example {-5, 5, 10, 20, 1, 3, -1, 4}.
struct Limits {
    float xmin, xmax, ymin, ymax;
    int xe, xp, ye, yp;
};

Limits AxesOf(const CcGraph& g)
{
    Limits l;
    g.GetAxes(&l.xmin, &l.xmax, &l.ymin, &l.ymax, &l.xe, &l.xp, &l.ye, &l.yp);
    return l;
}

// Bit for bit: -0 differs from 0.
bool SameFloat(float a, float b)
{
    // Needed for the -0.0f limit among the cases of AxesApplyWithoutEditsKeepsEveryValue, which ==
    // would accept as 0.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The trailing separator is kept so that file names can be appended directly: C:\bin\t.exe gives
// C:\bin\. A path without a separator gives an empty string, since npos + 1 wraps to 0.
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
    // The path is quoted because it may contain spaces. The command line is passed as &cmd[0]
    // since CreateProcessA takes a non-const buffer.
    std::string cmd = "\"" + exe + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return static_cast<DWORD>(-1);
    DWORD code = static_cast<DWORD>(-1);
    // A program still running after 60 seconds is terminated, and code keeps its -1; the 9 given
    // to TerminateProcess is not read back. Both handles are closed on either path.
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
              // The callback runs while the dialog is open, so the starting texts have to be
              // collected before the new ones are set and Apply closes it.
              EXPECT_EQ("Edit", ClassOf(dlg, IDC_TITLE_GRAPH));
              for (int id : {IDC_TITLE_GRAPH, IDC_TITLE_X, IDC_TITLE_Y}) shown.push_back(ModalDriver::ControlText(dlg, id));
              // Longer than the dialog reads, so that the cut to 39 characters shows.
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
    // The typed text cut after 19 characters: the last word keeps only its first three letters.
    EXPECT_STREQ("Time in seconds sin", x);
    EXPECT_STREQ("Volts", y);
}

TEST(GraphDialogs, AxesShowApplyAndCorrect)
{
    BoxRecorder boxes;
    CcGraph g;
    std::vector<std::string> shown;
    // The typed texts below are matched to these ids by index, so both lists must keep the same
    // order and length.
    const int ids[] = {IDC_AXES_XMIN, IDC_AXES_XMAX, IDC_AXES_YMIN, IDC_AXES_YMAX,
                       IDC_AXES_XEXPONENT, IDC_AXES_XPRECISION, IDC_AXES_YEXPONENT, IDC_AXES_YPRECISION};
    Drive([&] { return g.DoXYMinMaxDialog(); },
          [&](HWND dlg) {
              for (int id : ids) shown.push_back(ModalDriver::ControlText(dlg, id));
              const char* typed[] = {"-50", "not a number", "1e2", "900.5", "1", "3", "-1", "9"};
              // Typed as a user would, field by field. The second text does not parse and the last
              // one, 9, lies above the precision limit of 5; the other six are valid.
              for (int i = 0; i < 8; ++i) TypeText(dlg, ids[i], typed[i]);
              ModalDriver::PressButton(dlg, IDC_AXES_APPLY);
          });
    // What a new graph shows: limits from 0 to 500 with six decimals, exponent 0 and precision 2
    // on both axes.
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
    // Exactly one box: the precision of 9 is reported, while the maximum that does not parse is
    // passed over silently.
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("A Maximum Precision of 5 is allowed.\n\nPrecision will be set to default.", boxes.Boxes()[0].text);
    EXPECT_EQ("Error", boxes.Boxes()[0].caption);
}

TEST(GraphDialogs, AxesApplyWithoutEditsKeepsEveryValue)
{
    // Values that a rounded text would damage. With six decimals 1e-7 would read 0.000000, and
    // 16777218 lies just above 2 to the 24th, where neighbouring floats are 2 apart. The
    // precisions cover both ends of the accepted range, 0 and 5.
    const Limits cases[] = {
        {0, 1e-7f, -2.5e-7f, 1e-7f, 0, 2, 0, 5},
        {-3e20f, 3e20f, -FLT_MAX, FLT_MAX, 20, 1, -3, 0},
        {123456.789f, 16777218.0f, -0.0f, 0.1f, 0, 2, 0, 2},
        {-1e-30f, 1e-30f, 1.0f / 3, 2.0f / 3, 2, 3, 4, 5},
    };
    // A plain Apply, and one after a program put back the text each field
    // shows: neither changes anything.
    for (bool setAgain : {false, true}) {
        // The first pass leaves the fields untouched; the second writes back what each one shows.
        // A new graph is made for every case, so no value carries over between them.
        for (const Limits& c : cases) {
            SCOPED_TRACE(testing::Message() << c.xmax << (setAgain ? ", each field set to its own text" : ""));
            BoxRecorder boxes;
            CcGraph g;
            g.SetAxes(c.xmin, c.xmax, c.ymin, c.ymax, c.xe, c.xp, c.ye, c.yp);
            std::string shownXmax;
            Drive([&] { return g.DoXYMinMaxDialog(); },
                  [&](HWND dlg) {
                      // Read before Apply, since the controls are gone once the dialog has ended.
                      shownXmax = ModalDriver::ControlText(dlg, IDC_AXES_XMAX);
                      if (setAgain)
                          for (int id : kAxesIds) ModalDriver::SetControlText(dlg, id, ModalDriver::ControlText(dlg, id));
                      ModalDriver::PressButton(dlg, IDC_AXES_APPLY);
                  });
            // What is shown reads back to the value in the 19 characters read.
            EXPECT_LE(shownXmax.size(), 19u);
            // Nine significant digits identify any float, and even the longest such form fits:
            // -3.40282347e+38 has 15 characters.
            EXPECT_EQ(c.xmax, std::strtof(shownXmax.c_str(), nullptr));
            Limits l = AxesOf(g);
            // The limits are compared bit for bit, so an unedited field must not even lose the
            // sign of a zero.
            EXPECT_TRUE(SameFloat(c.xmin, l.xmin)) << l.xmin;
            EXPECT_TRUE(SameFloat(c.xmax, l.xmax)) << l.xmax;
            EXPECT_TRUE(SameFloat(c.ymin, l.ymin)) << l.ymin;
            EXPECT_TRUE(SameFloat(c.ymax, l.ymax)) << l.ymax;
            EXPECT_EQ((std::vector<int>{c.xe, c.xp, c.ye, c.yp}), (std::vector<int>{l.xe, l.xp, l.ye, l.yp}));
            // None of these settings may be treated as in need of correction.
            EXPECT_TRUE(boxes.Boxes().empty());
        }
    }
}

TEST(GraphDialogs, AxesTakeTextSetByAProgram)
{
    // Text put in a field with WM_SETTEXT, as automation tools do, leaves
    // the modify flag clear and still counts as an edit; a field set back to
    // the text it showed does not. The graph starts at x -5..5, y 10..20,
    // exponents 1 and -1, precisions 3 and 4.
    const Limits start = {-5, 5, 10, 20, 1, 3, -1, 4};
    // want is the whole expected state: the start values with at most the one named field changed.
    // This also catches an edit that lands in a neighbouring field.
    struct Case {
        int id;
        const char* text;
        const char* thenText;  // set after text, or null
        Limits want;
    } cases[] = {
        {IDC_AXES_XMIN, "-7.25", nullptr, {-7.25f, 5, 10, 20, 1, 3, -1, 4}},
        {IDC_AXES_XMAX, "1e3", nullptr, {-5, 1000, 10, 20, 1, 3, -1, 4}},
        {IDC_AXES_YMIN, "0.5", nullptr, {-5, 5, 0.5f, 20, 1, 3, -1, 4}},
        {IDC_AXES_YMAX, "123456.5", nullptr, {-5, 5, 10, 123456.5f, 1, 3, -1, 4}},
        {IDC_AXES_XEXPONENT, "-3", nullptr, {-5, 5, 10, 20, -3, 3, -1, 4}},
        {IDC_AXES_XPRECISION, "0", nullptr, {-5, 5, 10, 20, 1, 0, -1, 4}},
        {IDC_AXES_YEXPONENT, "6", nullptr, {-5, 5, 10, 20, 1, 3, 6, 4}},
        {IDC_AXES_YPRECISION, "5", nullptr, {-5, 5, 10, 20, 1, 3, -1, 5}},
        {IDC_AXES_YMAX, "inf", nullptr, start},  // taken as typed text is
        {IDC_AXES_XMIN, "77", "-5.000000", start},
        {IDC_AXES_YPRECISION, "1", "4", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.text);
        BoxRecorder boxes;
        CcGraph g;
        g.SetAxes(start.xmin, start.xmax, start.ymin, start.ymax, start.xe, start.xp, start.ye, start.yp);
        // Starts at -1, so the check for 0 below fails if the callback was not run.
        LRESULT modified = -1;
        Drive([&] { return g.DoXYMinMaxDialog(); },
              [&](HWND dlg) {
                  HWND field = GetDlgItem(dlg, c.id);
                  // WM_SETTEXT is sent directly rather than through TypeText, whose characters
                  // would set the modify flag.
                  SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text));
                  // Returning to the shown text cancels the edit: x minimum goes from -5.000000 to
                  // 77 and back, and the graph must keep -5, not 77.
                  if (c.thenText) SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.thenText));
                  // Has to be read before the button is pressed, while the edit control still
                  // exists.
                  modified = SendMessageA(field, EM_GETMODIFY, 0, 0);
                  ModalDriver::PressButton(dlg, IDC_AXES_APPLY);
              });
        EXPECT_EQ(0, modified) << "WM_SETTEXT set the modify flag: the case tests nothing";
        Limits l = AxesOf(g);
        EXPECT_EQ((std::vector<float>{c.want.xmin, c.want.xmax, c.want.ymin, c.want.ymax}),
                  (std::vector<float>{l.xmin, l.xmax, l.ymin, l.ymax}));
        EXPECT_EQ((std::vector<int>{c.want.xe, c.want.xp, c.want.ye, c.want.yp}),
                  (std::vector<int>{l.xe, l.xp, l.ye, l.yp}));
        // The inf case is refused without a message, like the other unusable limits.
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

TEST(GraphDialogs, AxesTakeOnlyFiniteDecimalNumbers)
{
    // A limit typed as anything but a finite decimal number keeps the
    // current one (here 500).
    struct Case {
        // The text typed into the y maximum, and the limit expected after Apply. Leading blanks
        // and trailing letters are tolerated, so 12abc gives 12. Text that strtof would take as
        // hexadecimal, infinite or not a number is refused, and so is 1e39, which exceeds the
        // largest float of about 3.4e38. The 22-digit number loses its last three digits and
        // becomes 1234567890123456789.
        const char* typed;
        float want;
    } cases[] = {
        {"250.5", 250.5f}, {" -2.5e-7", -2.5e-7f}, {"1e2", 100.0f}, {"12abc", 12.0f},
        {"3.4e38", 3.4e38f}, {"1234567890123456789012", 1234567890123456789.0f},  // 19 characters read
        {"nan", 500.0f},   {"NAN(123)", 500.0f}, {"inf", 500.0f}, {"-Infinity", 500.0f},
        {"0x10", 500.0f},  {"0x1p3", 500.0f},    {"1e39", 500.0f}, {"-1e39", 500.0f},
        {"", 500.0f},      {"abc", 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CcGraph g;
        Drive([&] { return g.DoXYMinMaxDialog(); },
              [&](HWND dlg) {
                  // TypeText first empties the field, so the case with an empty text really
                  // applies an empty field and not the old 500.
                  TypeText(dlg, IDC_AXES_YMAX, c.typed);
                  ModalDriver::PressButton(dlg, IDC_AXES_APPLY);
              });
        Limits l = AxesOf(g);
        EXPECT_EQ(c.want, l.ymax);
        // The x maximum also starts at 500 and was not edited; it must not pick up the text meant
        // for y.
        EXPECT_EQ(500.0f, l.xmax);
    }
}

TEST(GraphDialogs, GridFlagsOtherThanZeroOrOneStayUnlessChanged)
{
    // Any nonzero flag shows as a marked box. A box left alone must give back the exact number,
    // such as 7 or -2, while a flipped one becomes plain 0 or 1. The flag 65536 has its low 16
    // bits clear, so it would show as unmarked if it were cut to 16 bits.
    struct Case {
        int flags[4];          // x major, y major, x minor, y minor
        bool shown[4];         // in the same order
        int toggle;            // the box the user flips, 0 for none
        int want[4];
    } cases[] = {
        {{7, 0, -2, 1}, {true, false, true, true}, 0, {7, 0, -2, 1}},
        {{7, 0, -2, 1}, {true, false, true, true}, IDC_GRID_XMAJOR, {0, 0, -2, 1}},
        {{7, 0, -2, 1}, {true, false, true, true}, IDC_GRID_YMAJOR, {7, 1, -2, 1}},
        {{65536, 2, 0, 0}, {true, true, false, false}, IDC_GRID_XMINOR, {65536, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle);
        CcGraph g;
        g.SetGridMarkings(3, 3, 3, 3, c.flags[0], c.flags[1], c.flags[2], c.flags[3]);
        std::vector<bool> shown;
        Drive([&] { return g.DoGridMarkingsDialog(); },
              [&](HWND dlg) {
                  for (int id : {IDC_GRID_XMAJOR, IDC_GRID_YMAJOR, IDC_GRID_XMINOR, IDC_GRID_YMINOR})
                      shown.push_back(Checked(dlg, id));
                  // Flips whatever is shown, so a marked box is cleared (7 becomes 0) and an empty
                  // one is marked (0 becomes 1).
                  if (c.toggle) CheckDlgButton(dlg, c.toggle, Checked(dlg, c.toggle) ? BST_UNCHECKED : BST_CHECKED);
                  ModalDriver::PressButton(dlg, IDC_GRID_APPLY);
              });
        EXPECT_EQ(std::vector<bool>(c.shown, c.shown + 4), shown);
        int v[8];
        // The first four results are the line counts, the last four the flags; only the flags,
        // v[4] to v[7], are compared here.
        g.GetGridMarkings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
        EXPECT_EQ(std::vector<int>(c.want, c.want + 4), std::vector<int>(v + 4, v + 8));
    }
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
              // Not a number, so the x minor count must keep its 3, while the other three counts
              // change.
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
    // Counts first, in the order x major, y major, x minor, y minor: 5, 6, the kept 3, and 2. The
    // flags follow in the same order: x major was cleared, y major stays set, x minor stays clear
    // and y minor was marked.
    EXPECT_EQ((std::vector<int>{5, 6, 3, 2, 0, 1, 0, 1}), std::vector<int>(v, v + 8));
}

TEST(GraphDialogs, LineStyleOfTheSelectedCurve)
{
    struct Case {
        // Colours are Windows COLORREF values with red in the lowest byte, so 0x0000FF is red and
        // 0xFF0000 is blue. The colour 0x123456 matches no button: none is marked, and applying
        // without a pick leaves it as it was. Style 5 has no button either, but there solid is
        // marked, so Apply turns it into 0.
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
        // The width of 3 has no control in this test, and must come through Apply unchanged.
        curve.SetAttributes(c.style, c.colour, 3);
        CcList list;
        list.AddTail(&other);
        list.AddTail(&curve);
        // Positions count from 0, so this selects curve and leaves other, the first entry, as the
        // control sample.
        list.Select(1);
        CcGraph g;
        g.SetCurveList(&list);
        int shownStyle = -1, shownColour = -1;
        Drive([&] { return g.DoLineStyleDialog(); },
              [&](HWND dlg) {
                  // Set to 0, meaning no button, only once the callback runs; a remaining -1 would
                  // mean that it did not.
                  shownStyle = shownColour = 0;
                  // Walks the button ids as one unbroken range, as CheckRadioButton does below.
                  // The ids of each group must therefore stay consecutive, with solid and red
                  // first and dash-dot-dot and black last.
                  for (int id = IDC_LINE_SOLID; id <= IDC_LINE_DASHDOTDOT; ++id)
                      if (Checked(dlg, id)) shownStyle = id;
                  for (int id = IDC_LINE_RED; id <= IDC_LINE_BLACK; ++id)
                      if (Checked(dlg, id)) shownColour = id;
                  // CheckRadioButton clears the rest of its group, so a pick replaces the shown
                  // choice instead of adding to it.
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
        // other was given no attributes, so its style must still be the -1 of a new curve.
        other.GetAttributes(&style, &colour, &width);
        EXPECT_EQ(-1, style) << "only the selected curve changes";
    }
}

// Drive cannot be used here, since it expects the dialog to stay open long enough for its action
// to run. This test wants the opposite: Fired() must be false, and one message box must explain
// why the dialog went away.
TEST(GraphDialogs, LineStyleWithoutASelectedCurveClosesItself)
{
    CcCurve curve;
    CcList list;
    list.AddTail(&curve);
    CcGraph withList, without;
    withList.SetCurveList(&list);  // nothing selected
    // Both ways of having no selected curve: a graph without any list, and one whose list has no
    // selection. They must give the same result and the same message.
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

// Four dialogs are each left in three ways, twelve runs on the same graph. The saved settings are
// compared byte for byte after every run, so a change is reported under the dialog and the way
// that caused it.
TEST(GraphDialogs, CancelCloseAndEscapeChangeNothing)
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
        // A pointer to the member function, so that one loop can open all four dialogs.
        int (CcGraph::*run)();
        int cancel;
        int edit;  // a field changed before cancelling, 0 for none
    } cases[] = {
        {&CcGraph::DoTitleDialog, IDC_TITLE_CANCEL, IDC_TITLE_GRAPH},
        {&CcGraph::DoXYMinMaxDialog, IDC_AXES_CANCEL, IDC_AXES_XMIN},
        {&CcGraph::DoGridMarkingsDialog, IDC_GRID_CANCEL, IDC_GRID_XMAJOR_COUNT},
        {&CcGraph::DoLineStyleDialog, IDC_LINE_CANCEL, 0},
    };
    enum How { kButton, kClose, kEscape };
    for (const Case& c : cases) {
        for (How how : {kButton, kClose, kEscape}) {
            SCOPED_TRACE(testing::Message() << c.cancel << " how " << how);
            Drive([&] { return (g.*c.run)(); },
                  [&](HWND dlg) {
                      // The line style dialog has no text field to edit; instead the dot style is
                      // marked, which differs from the curve's style 1 and would show if it were
                      // applied.
                      if (c.edit) TypeText(dlg, c.edit, "77");
                      else CheckRadioButton(dlg, IDC_LINE_SOLID, IDC_LINE_DASHDOTDOT, IDC_LINE_DOT);
                      if (how == kClose) {
                          // Posted, so the modal loop handles it after this callback has returned,
                          // as with a click on the close box.
                          PostMessageA(dlg, WM_CLOSE, 0, 0);
                      } else if (how == kButton) {
                          ModalDriver::PressButton(dlg, c.cancel);
                      } else {
                          // Escape on the focused control, through the dialog
                          // manager as the modal loop passes it on.
                          HWND focus = GetFocus();
                          // The focus may be in another window or nowhere, for instance when the
                          // test does not run in the foreground; the key then goes to the dialog
                          // itself. The last parameter holds a repeat count of 1 and the scan code
                          // 1 of the Escape key.
                          MSG key = {IsChild(dlg, focus) ? focus : dlg, WM_KEYDOWN, VK_ESCAPE, 0x00010001, 0, {0, 0}};
                          // IsDialogMessageA is what turns Escape into an IDCANCEL command; sent
                          // straight to an edit control, the key would not take that route.
                          EXPECT_TRUE(IsDialogMessageA(dlg, &key));
                          // An ended dialog is hidden at once.
                          if (IsWindowVisible(dlg)) {
                              ADD_FAILURE() << "Escape left the dialog open";
                              // Ends the dialog after the failure is recorded, so that the modal
                              // loop still returns and the remaining cases can run.
                              ModalDriver::PressButton(dlg, c.cancel);
                          }
                      }
                  });
            ASSERT_EQ(CC_OK, g.SaveSettings(path.c_str()));
            EXPECT_TRUE(before == ReadFileBytes(path));
            int style, colour, width;
            // The curve belongs to the list and not to the graph, so its style is checked on its
            // own.
            curve.GetAttributes(&style, &colour, &width);
            EXPECT_EQ(1, style);
        }
    }
    DeleteFileA(path.c_str());
}

TEST(GraphDialogs, ResourceLibraryComesOnlyFromTheProgramsFolder)
{
    std::string bin = ExeFolder();
    // ExeFolder ends with a separator, so the name is appended without one.
    std::string probe = bin + "graph_resource_probe.exe";
    // Beside the library, all four dialogs open.
    EXPECT_EQ(0u, RunProgram(probe, "present", bin));
    // A copy in a folder without the library, started in a folder that holds
    // one: -1 at once from every dialog, and no window.
    std::string app = TempPath("kv_graph_app"), decoy = TempPath("kv_graph_decoy");
    // The result is not checked, because the folder may remain from an earlier run.
    CreateDirectoryA(app.c_str(), nullptr);
    CreateDirectoryA(decoy.c_str(), nullptr);
    std::string copy = app + "\\graph_resource_probe.exe";
    ASSERT_TRUE(CopyFileA(probe.c_str(), copy.c_str(), FALSE));
    // Removes a library that an earlier run may have left beside the copy; with it there, the
    // dialogs would open and the case would test nothing.
    DeleteFileA((app + "\\KV_GRes.dll").c_str());
    ASSERT_TRUE(CopyFileA((bin + "KV_GRes.dll").c_str(), (decoy + "\\KV_GRes.dll").c_str(), FALSE));
    // The current folder is the decoy, which does hold the library. Exit code 0 is wanted as in
    // the first run; when the program cannot be started or does not finish, RunProgram gives -1,
    // which cannot pass for it.
    EXPECT_EQ(0u, RunProgram(copy, "absent", decoy));
    DeleteFileA(copy.c_str());
    DeleteFileA((decoy + "\\KV_GRes.dll").c_str());
}

TEST(GraphDialogs, ResourceLibraryComesFromTheFolderOfTheLibraryThatCarriesTheGraph)
{
    // Wide functions are used throughout this test, since the folder name below would not survive
    // a conversion to ANSI.
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring bin = exe;
    bin.resize(bin.find_last_of(L"\\/") + 1);
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // A folder name that the ANSI code page cannot hold.
    const std::wstring name = L"kv_graph_\x0393\x0440\x0430\x0444\x5716";
    char ansi[64];
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, ansi, sizeof(ansi), nullptr, &lossy);
    // Whether characters are lost depends on the code page of the machine, so this is checked and
    // not assumed. With a name that survived, the first case would pass even if the library's path
    // went through ANSI.
    ASSERT_TRUE(lossy) << "the ANSI code page holds the folder name";
    std::wstring unicode = std::wstring(temp) + name, bare = std::wstring(temp) + L"kv_graph_bare";
    std::wstring decoy = std::wstring(temp) + L"kv_graph_cwd";
    for (const std::wstring& folder : {unicode, bare, decoy}) CreateDirectoryW(folder.c_str(), nullptr);
    // Both names begin with a separator because the three folders have none at the end. bin does
    // end with one, hence substr(1) when copying from it.
    const std::wstring probe = L"\\GraphProbeLibrary.dll", library = L"\\KV_GRes.dll";
    ASSERT_TRUE(CopyFileW((bin + probe.substr(1)).c_str(), (unicode + probe).c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((bin + library.substr(1)).c_str(), (unicode + library).c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((bin + probe.substr(1)).c_str(), (bare + probe).c_str(), FALSE));
    // A library left here by an earlier run would turn the second case into the first.
    DeleteFileW((bare + library).c_str());
    ASSERT_TRUE(CopyFileW((bin + library.substr(1)).c_str(), (decoy + library).c_str(), FALSE));

    // Kept so that each case can put the current folder back; the decoy could not be removed at
    // the end while it is the current one.
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    struct Case {
        std::wstring folder;
        int want;  // of each dialog
    } cases[] = {
        {unicode, 0},  // beside the library, in the folder of that name
        {bare, -1},    // not beside it: neither the program's nor the current folder's counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        host::Watchdog watchdog(30000, "graph probe library");
        // The decoy holds the resource library, and so does the test program's own folder. The
        // bare case can give -1 only if neither of them is searched.
        SetCurrentDirectoryW(decoy.c_str());
        HMODULE lib = LoadLibraryW((c.folder + probe).c_str());
        ASSERT_NE(nullptr, lib);
        // The type must match the extern "C" declaration in GraphDialogProbe.h; GetProcAddress
        // cannot check it.
        auto run = reinterpret_cast<void (*)(GraphDialogProbeResult*)>(
            reinterpret_cast<void*>(GetProcAddress(lib, "ProbeGraphDialogs")));
        ASSERT_NE(nullptr, run);
        // Neither 1 nor -1 is a result wanted in its place, so a probe that leaves the structure
        // unfilled fails in both cases.
        GraphDialogProbeResult result = {{1, 1, 1, 1}, -1};
        run(&result);
        // Unloaded before the next case and before the cleanup, since Windows does not delete a
        // DLL file that is still loaded.
        FreeLibrary(lib);
        SetCurrentDirectoryW(cwd);
        EXPECT_EQ((std::vector<int>(4, c.want)), std::vector<int>(result.results, result.results + 4));
        if (c.want == 0) {
            // At least one window for each of the four dialogs; their controls are counted too, so
            // the exact number is left open.
            EXPECT_GE(result.windows, 4);
        } else {
            EXPECT_EQ(0, result.windows);
        }
    }
    for (const std::wstring& folder : {unicode, bare, decoy}) {
        // RemoveDirectoryW works only on an empty folder, so the files go first. Not every folder
        // holds both files; deleting an absent one just fails and is ignored.
        DeleteFileW((folder + probe).c_str());
        DeleteFileW((folder + library).c_str());
        RemoveDirectoryW(folder.c_str());
    }
}
