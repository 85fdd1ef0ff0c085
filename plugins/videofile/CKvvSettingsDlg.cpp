#include "CKvvSettingsDlg.h"
#include "KvkvvResource.h"
#include "ModuleLock.h"
#include <commdlg.h>
#include <cstring>

CKvvSettingsDlg::CKvvSettingsDlg()
{
    memset(&m_settings, 0, sizeof(m_settings));
}

bool CKvvSettingsDlg::SetSettings(const KVV_SETTINGS* settings)
{
    if (!settings) return false;
    memcpy(&m_settings, settings, sizeof(m_settings));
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
    return DialogBoxParamA(ModuleLock::Instance(), MAKEINTRESOURCEA(IDD_SETTINGS), owner,
                           &CKvvSettingsDlg::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CKvvSettingsDlg::DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    CKvvSettingsDlg* self = reinterpret_cast<CKvvSettingsDlg*>(GetWindowLongPtrA(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<CKvvSettingsDlg*>(lp);
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        self->m_dlg = dlg;
        return self->OnInitDialog();
    }
    if (!self) return FALSE;
    switch (msg) {
    case WM_CLOSE:
        self->OnClose();
        return TRUE;
    case WM_COMMAND:
        // Only the dialog's own buttons; Enter and Escape (IDOK, IDCANCEL) do nothing.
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
    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = m_dlg;
    ofn.lpstrFilter = "KVV Files (*.kvv)\0*.kvv\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrTitle = "Open Korvane Video File";
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameA(&ofn)) SetWindowTextA(m_filePath, file);
}

void CKvvSettingsDlg::OnOK()
{
    ControlsToSettings();
    EndDialog(m_dlg, 1);
}

void CKvvSettingsDlg::OnCancel()
{
    EndDialog(m_dlg, 0);
}

void CKvvSettingsDlg::OnClose()
{
    EndDialog(m_dlg, 0);
}

void CKvvSettingsDlg::ShowWarning(const char* text)
{
    MessageBoxA(m_dlg, text, "Warning", MB_OK | MB_ICONWARNING);
}
