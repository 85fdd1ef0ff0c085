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

// Load and save paths of the 24-bit images, which remember the directory
// (without its drive) of the last file. Loading: path itself (its title into
// title), or the file chosen in the open dialog into chosen (MAX_PATH, holding
// the preset) with its title; NULL when the dialog is cancelled. directory
// (MAX_PATH) is set from the path either way.
const char* ChooseLoadPath(const char* path, const char* filter, char* directory, char* chosen,
                           char* title, int titleSize);
// Saving: path itself, or the file chosen in the save dialog (directory then
// set from it); NULL when the dialog is cancelled.
const char* ChooseSavePath(const char* path, const char* filter, char* directory, char* chosen);
// A file title up to its first '.' ("cells" of "cells.bmp"), bounded.
void TitleWithoutExtension(const char* title, char* out, int size);
