/*
 * Runs the common open and save dialogs and cuts paths into pieces. The path functions agree on
 * one split point, the character behind the last backslash, slash or colon, so directory and file
 * title together give back the path when neither is cut short.
 */
#include "ImageFileDialog.h"
#include <commdlg.h>
#include <cstring>

bool RunBmpFileDialog(bool save, const char* filter, const char* initialDir, char* file,
                      char* title, int titleSize)
{
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = GetFocus();
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = title ? static_cast<DWORD>(titleSize) : 0;
    // An empty start directory goes in as NULL, which leaves the choice of folder to the dialog.
    ofn.lpstrInitialDir = (initialDir && initialDir[0]) ? initialDir : nullptr;
    ofn.lpstrDefExt = "bmp";
    ofn.Flags = save ? OFN_OVERWRITEPROMPT : 0;
    return save ? GetSaveFileNameA(&ofn) != FALSE : GetOpenFileNameA(&ofn) != FALSE;
}

void CopyBounded(char* out, int size, const char* text)
{
    if (!out || size <= 0) return;
    if (!text) text = "";
    lstrcpynA(out, text, size);
}

namespace {
const char* AfterDirectory(const char* path)
{
    const char* p = path;
    for (const char* q = path; *q; ++q)
        if (*q == '\\' || *q == '/' || *q == ':') p = q + 1;
    return p;
}
}  // namespace

void DriveAndDirectory(const char* path, char* out, int size)
{
    if (!path) path = "";
    // "C:\images\cells.bmp" gives n = 10, the length of "C:\images\". size must be at least 1,
    // since the NUL is written in any case.
    int n = static_cast<int>(AfterDirectory(path) - path);
    if (n >= size) n = size - 1;
    std::memcpy(out, path, static_cast<size_t>(n));
    out[n] = 0;
}

void DirectoryWithoutDrive(const char* path, char* out, int size)
{
    if (!path) path = "";
    if (path[0] && path[1] == ':') path += 2;
    DriveAndDirectory(path, out, size);
}

void FileTitle(const char* path, char* out, int size)
{
    CopyBounded(out, size, AfterDirectory(path ? path : ""));
}

void BaseName(const char* path, char* out, int size)
{
    FileTitle(path, out, size);
    // Only the last dot counts ("a.b.bmp" gives "a.b"), and a dot in a directory name is already
    // gone.
    char* dot = std::strrchr(out, '.');
    if (dot) *dot = 0;
}
