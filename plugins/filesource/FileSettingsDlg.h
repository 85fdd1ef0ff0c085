// The frame of a file plug-in's modal settings dialog: runs a template of the
// module modally, routes its messages to the dialog class and offers the
// file-open dialog the Browse button shows.
#pragma once
#include <windows.h>

class FileSettingsDlg {
public:
    FileSettingsDlg() = default;
    virtual ~FileSettingsDlg() = default;
    FileSettingsDlg(const FileSettingsDlg&) = delete;
    FileSettingsDlg& operator=(const FileSettingsDlg&) = delete;

    // Runs template templateId of the module modally; the value the dialog
    // ended with (-1 when it could not be shown).
    INT_PTR RunModal(UINT templateId, HWND owner);

protected:
    virtual BOOL OnInitDialog() = 0;
    // The three buttons every file plug-in's dialog has (WM_COMMAND by control
    // id, the notification code not looked at; Enter and Escape, IDOK and
    // IDCANCEL, are not handled, so they do not close the dialog).
    virtual void OnBrowse() = 0;
    virtual void OnOK() = 0;
    virtual void OnCancel() { End(0); }
    // WM_CLOSE.
    virtual void OnClose() { OnCancel(); }

    // The file-open dialog over file (size characters, also the initial name);
    // true when the user picked a file.
    bool BrowseForFile(char* file, DWORD size, const char* filter, const char* title);
    void End(INT_PTR result) { EndDialog(m_dlg, result); }

    HWND m_dlg = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
};
