// The Input page of the monochrome plug-in: synchronisation, trigger and pixel
// clock of the open board, six properties of the control each chosen from the
// control's own value names.
#pragma once
#include "CGrabberPage.h"
#include "GrabberControls.h"

class CKvmonInputPage : public CGrabberPage {
public:
    CKvmonInputPage();

    KV_PROPERTY_PAGE_COM_MAP(CKvmonInputPage)

    STDMETHOD(Apply)() override;
    STDMETHOD(OnChanged)(DISPID dispid) override;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;

    void FillComboBoxes();
    void UpdateControls(IMonoGrabberControl* control);
    void ApplyValues(IMonoGrabberControl* control);
    void OnSyncSourceChange();
    void OnTriggerTypeChange();

    ComPtr<IMonoGrabberControl> m_control;
};
