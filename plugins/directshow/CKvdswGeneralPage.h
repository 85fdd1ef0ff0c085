// The capture plug-in's own property page: the acquisition time-out and the
// output image type of the plug-in object, edited through IImageSource.
#pragma once
#include "PropertyPageBase.h"
#include "KvdswPlugin.h"

class CKvdswGeneralPage : public PropertyPageBase {
public:
    CKvdswGeneralPage();

    BEGIN_COM_MAP(CKvdswGeneralPage)
        COM_INTERFACE_ENTRY(IID_IPropertyPage, IPropertyPage)
    END_COM_MAP()

    STDMETHOD(Apply)() override;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;
    std::string HelpFile() const override;

    void FillImageTypeCombo(IImageSource* source);
    void UpdateControls(IImageSource* source);
    void ApplyValues(IImageSource* source);
    void OnControlChange();

    HWND m_imageTypeCombo = nullptr;
    HWND m_timeoutEdit = nullptr;
};
