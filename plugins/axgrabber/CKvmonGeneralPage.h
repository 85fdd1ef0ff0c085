// The General page of the monochrome plug-in: the control's time-out, the
// output image type and the streaming settings, the last two through the
// page proxy.
#pragma once
#include "CGrabberPage.h"
#include "GrabberControls.h"
#include "KvmonPlugin.h"

class CKvmonGeneralPage : public CGrabberPage {
public:
    CKvmonGeneralPage();

    KV_PROPERTY_PAGE_COM_MAP(CKvmonGeneralPage)

    STDMETHOD(Apply)() override;
    STDMETHOD(OnChanged)(DISPID dispid) override;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;

    void FillComboBoxes();
    void UpdateControls(IGrabberControl* control);
    void ApplyValues(IGrabberControl* control);
    void OnStreamingClicked();
    void OnControlChange() { SetDirty(true); }
    // The page without a control or proxy: every control disabled.
    void DisableAll();

    // The control's dual interface; the page uses only what both controls share.
    ComPtr<IGrabberControl> m_control;
    ComPtr<IKVGenPageProps> m_proxy;
    HWND m_imageTypeCombo = nullptr;
    HWND m_sourceCombo = nullptr;
};
