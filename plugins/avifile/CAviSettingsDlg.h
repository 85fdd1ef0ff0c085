// The modal settings dialog of the AVI plug-in: shows the current AVI path
// and lets the user pick another file; the choice is read back after OK.
#pragma once
#include "FileSettingsDlg.h"

class CAviSettingsDlg : public FileSettingsDlg {
public:
    CAviSettingsDlg();

    // Copies up to 260 characters of path in; false for a null pointer.
    bool SetFileName(const char* path);
    // Copies up to size characters out; false for a null buffer or size below 1.
    bool GetFileName(char* buffer, int size) const;

    // Runs the dialog (template IDD_SETTINGS) modally; 1 after OK, 0 otherwise.
    INT_PTR DoModal(HWND owner);

protected:
    BOOL OnInitDialog() override;
    // Browses straight on the dialog's own path buffer.
    void OnBrowse() override;
    // Ends with 1: the path buffer already holds the choice.
    void OnOK() override;
    // Ends with 0 (the frame's answer, also to WM_CLOSE).

private:

    HWND m_filePath = nullptr;
    char m_szFileName[260];
};
