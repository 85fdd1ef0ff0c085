// File dialogs and path pieces used by the image classes' load and save.
#pragma once
#include <windows.h>

// Shows the open (save = false) or save dialog owned by the focus window.
// file (MAX_PATH characters) holds the preset file field and receives the
// chosen path; title (titleSize characters, may be NULL) the file title.
// filter is a list of NUL-separated pairs ending in an empty pair.
bool RunBmpFileDialog(bool save, const char* filter, const char* initialDir, char* file,
                      char* title, int titleSize);

// Bounded copy: at most size - 1 characters and a NUL.
void CopyBounded(char* out, int size, const char* text);
// Drive and directory of a path ("C:\images\" of "C:\images\cells.bmp").
void DriveAndDirectory(const char* path, char* out, int size);
// Directory without its drive ("\images\").
void DirectoryWithoutDrive(const char* path, char* out, int size);
// File name with its extension ("cells.bmp").
void FileTitle(const char* path, char* out, int size);
// File name without directory and extension ("cells").
void BaseName(const char* path, char* out, int size);
