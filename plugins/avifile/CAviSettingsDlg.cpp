/*
 * Keeps one path buffer that callers fill before DoModal, browsing overwrites in place, and
 * callers read afterwards.
 */
#include "CAviSettingsDlg.h"
#include "KvaviResource.h"
#include <cstring>

CAviSettingsDlg::CAviSettingsDlg()
{
    memset(m_szFileName, 0, sizeof(m_szFileName));
}

bool CAviSettingsDlg::SetFileName(const char* path)
{
    if (!path) return false;
    strncpy(m_szFileName, path, sizeof(m_szFileName));
    // strncpy adds no terminator when the source fills the buffer, so a 300-character path keeps
    // its first 259.
    m_szFileName[sizeof(m_szFileName) - 1] = '\0';
    return true;
}

bool CAviSettingsDlg::GetFileName(char* buffer, int size) const
{
    if (!buffer || size < 1) return false;
    strncpy(buffer, m_szFileName, static_cast<size_t>(size));
    // With size 1 this overwrites the only copied character, giving an empty string.
    buffer[size - 1] = '\0';
    return true;
}

INT_PTR CAviSettingsDlg::DoModal(HWND owner)
{
    return RunModal(IDD_SETTINGS, owner);
}

BOOL CAviSettingsDlg::OnInitDialog()
{
    m_filePath = GetDlgItem(m_dlg, IDC_FILE_PATH);
    SetWindowTextA(m_filePath, m_szFileName);
    return TRUE;
}

void CAviSettingsDlg::OnBrowse()
{
    // Straight on the dialog's own path: the current path is the initial name.
    if (BrowseForFile(m_szFileName, sizeof(m_szFileName), "AVI Files (*.avi)\0*.avi\0", "Open Avi File"))
        SetWindowTextA(m_filePath, m_szFileName);
    // Runs after a cancelled browse too, so the buffer stays terminated either way.
    m_szFileName[sizeof(m_szFileName) - 1] = '\0';
}

void CAviSettingsDlg::OnOK()
{
    End(1);
}
