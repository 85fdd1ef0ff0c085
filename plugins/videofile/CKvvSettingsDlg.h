// The modal settings dialog of the video-file plug-in: the video file (picked
// with a file-open dialog) and the loop option, on a copy of the settings.
#pragma once
#include "FileSettingsDlg.h"
#include "KvvSettings.h"

class CKvvSettingsDlg : public FileSettingsDlg {
public:
    CKvvSettingsDlg();

    bool SetSettings(const KVV_SETTINGS* settings);
    bool GetSettings(KVV_SETTINGS* settings) const;

    // Runs the dialog (template IDD_SETTINGS) modally; 1 after OK, 0 otherwise.
    INT_PTR DoModal(HWND owner);

    void ShowWarning(const char* text);

protected:
    BOOL OnInitDialog() override;
    void OnClose() override;
    void OnBrowse() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void SettingsToControls();
    void ControlsToSettings();

    HWND m_filePath = nullptr;
    HWND m_loop = nullptr;
    KVV_SETTINGS m_settings;
};
