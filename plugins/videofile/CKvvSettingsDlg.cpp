/*
 * Edits the video file path and loop option in a modal dialog. The caller passes its settings in
 * with SetSettings, runs DoModal and, after a result of 1, fetches them with GetSettings.
 * OnInitDialog fills the controls from the private copy, and only OnOK reads them back, so
 * cancelling or closing changes nothing.
 */
#include "CKvvSettingsDlg.h"
#include "KvkvvResource.h"
#include <cstring>

CKvvSettingsDlg::CKvvSettingsDlg()
{
    memset(&m_settings, 0, sizeof(m_settings));
}

bool CKvvSettingsDlg::SetSettings(const KVV_SETTINGS* settings)
{
    if (!settings) return false;
    memcpy(&m_settings, settings, sizeof(m_settings));
    // The caller's path may lack a terminator, and SetWindowTextA needs one.
    m_settings.szFileName[sizeof(m_settings.szFileName) - 1] = '\0';
    return true;
}

bool CKvvSettingsDlg::GetSettings(KVV_SETTINGS* settings) const
{
    if (!settings) return false;
    memcpy(settings, &m_settings, sizeof(m_settings));
    return true;
}

INT_PTR CKvvSettingsDlg::DoModal(HWND owner)
{
    return RunModal(IDD_SETTINGS, owner);
}

BOOL CKvvSettingsDlg::OnInitDialog()
{
    m_filePath = GetDlgItem(m_dlg, IDC_FILE_PATH);
    m_loop = GetDlgItem(m_dlg, IDC_LOOP);
    SettingsToControls();
    return TRUE;
}

void CKvvSettingsDlg::SettingsToControls()
{
    SetWindowTextA(m_filePath, m_settings.szFileName);
    SendMessageA(m_loop, BM_SETCHECK, static_cast<WPARAM>(m_settings.bLoop), 0);
}

void CKvvSettingsDlg::ControlsToSettings()
{
    // At most 259 characters and the terminator.
    m_settings.szFileName[0] = '\0';
    GetWindowTextA(m_filePath, m_settings.szFileName, sizeof(m_settings.szFileName));
    m_settings.szFileName[sizeof(m_settings.szFileName) - 1] = '\0';
    m_settings.bLoop = static_cast<int32_t>(SendMessageA(m_loop, BM_GETCHECK, 0, 0));
}

void CKvvSettingsDlg::OnBrowse()
{
    char file[260] = {};
    // The filter holds pairs of label and pattern, each ended by a null; the literal's own
    // terminator supplies the extra null that ends the list. The choice goes only into the edit
    // control, and OnOK takes it from there.
    if (BrowseForFile(file, sizeof(file), "KVV Files (*.kvv)\0*.kvv\0", "Open Korvane Video File"))
        SetWindowTextA(m_filePath, file);
}

void CKvvSettingsDlg::OnOK()
{
    ControlsToSettings();
    End(1);
}

void CKvvSettingsDlg::OnCancel()
{
    End(0);
}

void CKvvSettingsDlg::OnClose()
{
    End(0);
}

void CKvvSettingsDlg::ShowWarning(const char* text)
{
    MessageBoxA(m_dlg, text, "Warning", MB_OK | MB_ICONWARNING);
}
