// The General page of the Camera Link plug-in: the control's time-out and
// the output image type, the latter through the page proxy. A change of the
// control's data format refills the type list.
#pragma once
#include "CGrabberPage.h"
#include "GrabberControls.h"
#include "KvclnPlugin.h"

class CKvclnGeneralPage : public CGrabberPage {
public:
    CKvclnGeneralPage();

    KV_PROPERTY_PAGE_COM_MAP(CKvclnGeneralPage)

    STDMETHOD(Apply)() override;
    STDMETHOD(OnChanged)(DISPID dispid) override;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;

    void FillImageTypeCombo();
    void RefillImageTypeCombo();
    // Selects the item whose data is the proxy's current type (none when no item has it).
    void SelectCurrentType();
    void UpdateControls(ICameraLinkGrabberControl* control);
    void ApplyValues(ICameraLinkGrabberControl* control);

    ComPtr<ICameraLinkGrabberControl> m_control;
    ComPtr<IKVGenPageProps> m_proxy;
    HWND m_imageTypeCombo = nullptr;
};
