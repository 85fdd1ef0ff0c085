/*
 * Runs a dialog template modally and routes its messages to virtual handlers. RunModal passes the
 * object as the init parameter, DialogProc stores it in the window on WM_INITDIALOG, and later
 * messages find it there.
 */
#include "FileSettingsDlg.h"
#include "ModuleLock.h"
#include "FileSourceResource.h"
#include <commdlg.h>
#include <cstring>

INT_PTR FileSettingsDlg::RunModal(UINT templateId, HWND owner)
{
    return DialogBoxParamA(ModuleLock::Instance(), MAKEINTRESOURCEA(templateId), owner,
                           &FileSettingsDlg::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK FileSettingsDlg::DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    FileSettingsDlg* self = reinterpret_cast<FileSettingsDlg*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<FileSettingsDlg*>(lp);
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        // Set before OnInitDialog, so that the handler can already use the window handle.
        self->m_dlg = dlg;
        return self->OnInitDialog();
    }
    // Messages sent before WM_INITDIALOG find no object yet.
    if (!self) return FALSE;
    switch (msg) {
    case WM_CLOSE:
        self->OnClose();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDC_BROWSE: self->OnBrowse(); return TRUE;
        case IDC_SETTINGS_CANCEL: self->OnCancel(); return TRUE;
        case IDC_SETTINGS_OK: self->OnOK(); return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

bool FileSettingsDlg::BrowseForFile(char* file, DWORD size, const char* filter, const char* title)
{
    // The record of the old size, as the file dialog has always been called.
    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = m_dlg;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    // Both input and output: the buffer must hold a terminated string on entry, empty for no
    // initial name.
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Cancelling and a dialog error both come back as false.
    return GetOpenFileNameA(&ofn) != FALSE;
}
