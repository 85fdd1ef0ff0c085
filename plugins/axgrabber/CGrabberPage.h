// What the property pages of the frame-grabber plug-ins share beyond the page
// frame: the frame-grabber error box and the lists filled from the control's
// value names.
#pragma once
#include "PropertyPageBase.h"
#include "GrabberControls.h"

class CGrabberPage : public PropertyPageBase {
protected:
    explicit CGrabberPage(const PageResources& res);

    // The error box of a failed control call: the control's error
    // information, the help question, Yes and No, a warning icon.
    HRESULT ReportComError(HRESULT hr);

    // Appends to combo the names of the values of property dispid from the
    // control's value list, so that item i stands for value i. A list that is
    // not a one-dimensional array of texts adds nothing.
    static HRESULT FillValueNames(IPropertyValueList* list, DISPID dispid, HWND combo);
    // Selects item index of combo; an index outside its items selects nothing.
    static void SelectIndex(HWND combo, long index);
    // The selected index, or -1 when nothing is selected.
    static long SelectedIndex(HWND combo);
};
