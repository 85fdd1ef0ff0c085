// A small property page of the test plug-in that exercises the page frame:
// an edit bound to property 1 of the frame's object (read at initialisation,
// written by Apply), a check box that marks every click, and a label showing
// the last property-change notification.
#pragma once
#include "PropertyPageBase.h"

// {6D1F0C52-3A8E-4B7D-9C21-5E0A7B3F8D44}
extern const CLSID CLSID_KvtestPage;

class KvtestPage : public PropertyPageBase {
public:
    KvtestPage();

    KV_PROPERTY_PAGE_COM_MAP(KvtestPage)

    STDMETHOD(Apply)() override;
    STDMETHOD(OnChanged)(DISPID dispid) override;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;
};
